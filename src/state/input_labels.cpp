/*
 * Turns the inputs assigned to an action into short styled texts for the dialogs. shownInputs
 * picks the keys, axes and buttons of one action, either from the assignment or from the inputs
 * being collected, and sorts the keys. shownInputLabels then hands each input to the label
 * function of its kind. No state is kept between calls, so equal arguments give equal labels.
 */
#include "state/input_labels.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace vrw::state {

namespace {

const std::string joystick = "\xF0\x9F\x95\xB9"; // 🕹

std::string displayName(const std::string& key) { return key == " " ? "Space" : key; }

// Code points, so that "§" and "Å" count as one character.
std::size_t textLength(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting all other bytes counts code
  // points. "§" is C2 A7; only C2 counts, giving 1.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// First sort criterion: 0 for ordinary keys, 1 for the arrows, 2 for the keypad.
int keyGroup(const std::string& key) {
  if (key.starts_with("Arrow")) {
    return 1;
  }
  return key.starts_with("Numpad") ? 2 : 0;
}

bool isFunctionKey(const std::string& key) {
  return key.size() > 1 && key[0] == 'F' &&
         std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <class T> void removeShared(std::vector<T>& list, const std::vector<T>& other) {
  std::erase_if(
      list, [&](const T& v) { return std::find(other.begin(), other.end(), v) != other.end(); });
}

} // namespace

std::vector<std::string> sortKeysForDisplay(std::vector<std::string> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    // The tuples compare group, then length, then text. "ArrowUp", " ", "Enter", "A" come out as
    // "A", "Enter", " ", "ArrowUp": "Space" is as long as "Enter" and follows it alphabetically.
    const auto da = displayName(a);
    const auto db = displayName(b);
    return std::tuple(keyGroup(a), textLength(da), da) <
           std::tuple(keyGroup(b), textLength(db), db);
  });
  return keys;
}

InputLabel keyLabel(const std::string& key) {
  static const std::vector<std::pair<std::string, std::string>> arrows{
      {"ArrowUp", "\xE2\xAC\x86"},    // ⬆
      {"ArrowDown", "\xE2\xAC\x87"},  // ⬇
      {"ArrowLeft", "\xE2\xAC\x85"},  // ⬅
      {"ArrowRight", "\xE2\x9E\xA1"}, // ➡
  };
  if (key == " ") {
    return {{"Space"}};
  }
  for (const auto& [name, glyph] : arrows) {
    if (key == name) {
      return {{"Cursor" + glyph}};
    }
  }
  // "Numpad" has six letters; the size test keeps the second part from being empty. "Numpad7"
  // gives a dim "Numpad" and a plain "7".
  if (key.starts_with("Numpad") && key.size() > 6) {
    return {{"Numpad", LabelStyle::dim}, {key.substr(6)}};
  }
  // Only function keys: the letter F on its own is an ordinary key.
  if (isFunctionKey(key)) {
    return {{"F", LabelStyle::dim}, {key.substr(1)}};
  }
  return {{key}};
}

InputLabel axisLabel(int index) {
  static const std::vector<std::string> names{
      "\xE2\xAC\x85\xE2\x9E\xA1",  // ⬅➡
      "\xE2\xAC\x86\xE2\xAC\x87",  // ⬆⬇
      "R\xE2\xAC\x85\xE2\x9E\xA1", // R⬅➡
      "R\xE2\xAC\x86\xE2\xAC\x87", // R⬆⬇
  };
  // Indices 0 to 3 have arrow glyphs; others, negative ones included, show their number, as in
  // "axis5".
  if (index >= 0 && index < static_cast<int>(names.size())) {
    return {{joystick + names[static_cast<std::size_t>(index)]}};
  }
  return {{joystick + "axis" + std::to_string(index)}};
}

InputLabel buttonLabel(int index) {
  static const std::vector<std::pair<std::string_view, LabelPart>> spelled{
      {"dPadDown", {"D-pad\xE2\xAC\x87"}},
      {"dPadUp", {"D-pad\xE2\xAC\x86"}},
      {"dPadLeft", {"D-pad\xE2\xAC\x85"}},
      {"dPadRight", {"D-pad\xE2\x9E\xA1"}},
      {"a", {"A", LabelStyle::green}},
      {"b", {"B", LabelStyle::red}},
      {"x", {"X", LabelStyle::blue}},
      {"y", {"Y", LabelStyle::yellow}},
      {"start", {"Start"}},
      {"select", {"Select"}},
  };
  std::optional<std::string_view> name;
  // The loop runs to the end, so if several names share an index, the last one listed is used.
  for (const auto& [n, i] : standardGamepadLayout().buttons) {
    if (i == index) {
      name = n;
    }
  }
  if (!name) {
    return {{joystick}, {std::to_string(index)}};
  }
  for (const auto& [n, part] : spelled) {
    if (n == *name) {
      return {{joystick}, part};
    }
  }
  // Names without an entry in the table are shown in capitals.
  std::string upper(*name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {{joystick}, {upper}};
}

ShownInputs shownInputs(InputAction action, const InputAssignment& assignment,
                        const std::optional<AssigningInput>& assigning,
                        std::optional<InputAction> without) {
  ShownInputs shown;
  if (assigning && assigning->action == action) {
    shown.keys = assigning->presses.keys;
    shown.gamepadButtons = assigning->presses.gamepadButtons;
    shown.axes = assigning->axes;
  } else {
    shown.keys = assignment[action].keys;
    shown.gamepadButtons = assignment[action].gamepadButtons;
    if (const auto* axes = actionAxisList(assignment, action)) {
      shown.axes = *axes;
    }
  }
  if (without) {
    // The inputs to leave out come from the assignment, even when the shown ones are still being
    // collected.
    removeShared(shown.keys, assignment[*without].keys);
    removeShared(shown.gamepadButtons, assignment[*without].gamepadButtons);
    if (const auto* axes = actionAxisList(assignment, *without)) {
      removeShared(shown.axes, *axes);
    }
  }
  // Axes and buttons keep their list order; only keys are sorted.
  shown.keys = sortKeysForDisplay(std::move(shown.keys));
  return shown;
}

std::vector<InputLabel> shownInputLabels(const ShownInputs& inputs) {
  std::vector<InputLabel> labels;
  for (const auto& k : inputs.keys) {
    labels.push_back(keyLabel(k));
  }
  for (int a : inputs.axes) {
    labels.push_back(axisLabel(a));
  }
  for (int b : inputs.gamepadButtons) {
    labels.push_back(buttonLabel(b));
  }
  return labels;
}

} // namespace vrw::state
