/*
 * Works out which keys, gamepad buttons and axes belong to each input action. Presets are built
 * once by stacking layers through mergeAssignments, where a later layer takes inputs away from the
 * earlier ones. A player's own change begins with startAssigning, gathers taps in
 * addInputDuringAssignment and ends in finishAssigning, which returns a new assignment and leaves
 * the stored one alone. assignmentToJson and assignmentFromJson turn an assignment into JSON and
 * back, naming actions by the same table that actionName uses.
 */
#include "state/input_assignment.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace vrw::state {

namespace {

using enum InputAction;

// The order must follow InputAction, since actionName indexes this table by the enum's value and
// actionFromName turns a position back into the enum. The names are also member names in the JSON
// form: after renaming one, assignmentFromJson would skip entries written under the old name.
constexpr std::array<std::string_view, inputActionCount> actionNames{
    "jump",
    "fire",
    "carry",
    "swop",
    "swop.quib",
    "swop.dorl",
    "hold",
    "cycleSprites",
    "toggleCrtFilter",
    "cycleResolution",
    "toggleShowFps",
    "rotateCameraClockwise",
    "rotateCameraAnticlockwise",
    "menu_select",
    "menu_openOrExit",
    "menu_exit",
    "map",
    "away",
    "towards",
    "left",
    "right",
    "lookShift",
    "lookUp",
    "lookDown",
    "lookLeft",
    "lookRight",
    "pageUp",
    "pageDown",
    "home",
    "end",
};

// The transparent std::less<> lets isRecognisedKeyName look up a string_view without building a
// std::string. The set is filled on the first call and shared from then on.
const std::set<std::string, std::less<>>& recognisedKeyNames() {
  static const auto names = [] {
    std::set<std::string, std::less<>> n;
    for (char c = 'A'; c <= 'Z'; ++c) {
      n.insert(std::string(1, c));
    }
    for (char c = '0'; c <= '9'; ++c) {
      n.insert(std::string(1, c));
      // Digits go in twice, so 7 and Numpad7 are separate keys.
      n.insert(std::string("Numpad") + c);
    }
    for (char c : std::string_view("!@#$%^&*()-_=+[]{};:',./<>?\\|\" `~")) {
      n.insert(std::string(1, c));
    }
    for (int f = 1; f <= 12; ++f) {
      n.insert("F" + std::to_string(f));
    }
    // The char loops above insert one byte at a time, so longer names are listed whole, and so are
    // the single letters outside ASCII, which take several bytes in UTF-8.
    for (const char* name :
         {"Å",          "Ä",       "Ö",         "Enter",       "Shift",   "Control",   "Alt",
          "Meta",       "Tab",     "Backspace", "Delete",      "ArrowUp", "ArrowDown", "ArrowLeft",
          "ArrowRight", "PageUp",  "PageDown",  "Home",        "End",     "Numpad+",   "Numpad-",
          "Numpad*",    "Numpad/", "Numpad.",   "NumpadEnter", "Numpad=", "Escape",    "§"}) {
      n.insert(name);
    }
    return n;
  }();
  return names;
}

// A layer written as the presets table writes it.
struct LayerBuilder {
  InputAssignment layer;
  // Appends rather than replaces, so naming an action twice adds up its keys, and returns the
  // builder so that calls chain. One layer may give a key to several actions, as arcadePlayerOne
  // does with Shift for jump and carry.
  LayerBuilder& keys(InputAction a, std::initializer_list<const char*> names) {
    for (const char* k : names) {
      layer[a].keys.emplace_back(k);
    }
    return *this;
  }
  LayerBuilder& buttons(InputAction a, std::initializer_list<int> indices) {
    layer[a].gamepadButtons.insert(layer[a].gamepadButtons.end(), indices);
    return *this;
  }
};

// Keeps the order of `from` and leaves out what is in `used` or already in the list. With list
// {A}, from {A, B, C} and used {C}, the list becomes {A, B}.
void appendUnused(std::vector<std::string>& list, const std::vector<std::string>& from,
                  const std::set<std::string>& used) {
  for (const auto& k : from) {
    if (!used.contains(k) && std::find(list.begin(), list.end(), k) == list.end()) {
      list.push_back(k);
    }
  }
}

void appendUnused(std::vector<int>& list, const std::vector<int>& from, const std::set<int>& used) {
  for (int i : from) {
    if (!used.contains(i) && std::find(list.begin(), list.end(), i) == list.end()) {
      list.push_back(i);
    }
  }
}

const InputAssignment& empty() {
  static const InputAssignment e;
  return e;
}

// The two arcade panels: player one on the arrows and the bottom-row keys, player two on the
// letter keys.
InputAssignment arcadePlayerOne() {
  LayerBuilder b;
  b.keys(right, {"ArrowRight"}).keys(towards, {"ArrowDown"}).keys(left, {"ArrowLeft"});
  b.keys(away, {"ArrowUp"}).keys(jump, {"Control", "Shift"}).keys(carry, {"Alt", "Shift"});
  b.keys(fire, {" "}).keys(swop, {"1"}).keys(hold, {"5"}).keys(menuOpenOrExit, {"Z"});
  b.keys(lookShift, {"X"});
  return b.layer;
}

InputAssignment arcadePlayerTwo() {
  LayerBuilder b;
  b.keys(lookDown, {"F"}).keys(lookLeft, {"D"}).keys(lookRight, {"G"}).keys(lookUp, {"R"});
  b.keys(swopQuib, {"A"}).keys(swopDorl, {"S"});
  return b.layer;
}

// The first preset must stay the default one: defaultInputAssignment takes the front, and
// currentPresetName answers Default when nothing is stored. Where a preset has keys of its own,
// they come after the shared layers in the stack and so win over them.
std::vector<InputPreset> buildPresets() {
  const auto keyboard = keyboardLayer();
  const auto pad = gamepadLayer(standardGamepadLayout());
  std::vector<InputPreset> p;
  {
    LayerBuilder b;
    b.keys(lookUp, {"I"}).keys(lookDown, {"K"}).keys(lookLeft, {"J"}).keys(lookRight, {"L"});
    b.keys(lookShift, {"C"});
    p.push_back({"Default",
                 "Combined key and joystick/gamepad assignment, should work on most setups",
                 mergeAssignments({keyboard, pad, b.layer})});
  }
  {
    LayerBuilder b;
    b.keys(right, {"P", "7"}).keys(towards, {"A", "8"}).keys(left, {"O", "6"});
    b.keys(away, {"Q", "9"}).keys(jump, {" ", "M", "N", "B", "Alt"});
    b.keys(carry, {" ", "Enter", "L", "K", "J"}).keys(fire, {"Shift", "Z", "X", "C", "V"});
    b.keys(swop, {"S", "D", "F", "G"}).keys(hold, {"H"});
    p.push_back({"Retro", "Q, A, O and P to move, with long rows of jump, carry and fire keys",
                 mergeAssignments({keyboard, pad, b.layer})});
  }
  {
    // F5 is bound to both carry and jump. The space goes to fire and so leaves the keyboard
    // layer's jump, which ends up as F5, backtick, Z and backslash.
    LayerBuilder b;
    b.keys(carry, {"F3", "F5"}).keys(fire, {" "}).keys(jump, {"F5"}).keys(swop, {"F1"});
    b.keys(hold, {"H"});
    p.push_back({"F-Keys", "Heavy on the F-keys", mergeAssignments({keyboard, pad, b.layer})});
  }
  {
    // No gamepad layer is stacked here, so this preset has no buttons or axes. The panels come
    // last and win: player two's D is lookLeft, so the keyboard layer's fire on D goes and fire
    // keeps just the space. Jump loses space, backtick and Z in the same way and ends as Control,
    // Shift and backslash.
    LayerBuilder b;
    b.keys(menuOpenOrExit, {"`", "Tab"});
    p.push_back(
        {"Arcade", "Arcade-style control panels",
         mergeAssignments({empty(), keyboard, b.layer, arcadePlayerOne(), arcadePlayerTwo()})});
  }
  {
    LayerBuilder b;
    b.keys(right, {"D"}).keys(towards, {"S"}).keys(left, {"A"}).keys(away, {"W"});
    b.keys(jump, {" ", "F", "P"}).keys(carry, {"Shift", "F", "I", "P"});
    b.keys(fire, {"E", "O", "Control"}).keys(swop, {"Q"}).keys(hold, {"H"});
    p.push_back(
        {"WASD", "Modern, minimalist WASD key layout", mergeAssignments({keyboard, pad, b.layer})});
  }
  {
    // What such a pad sends in keyboard mode: d-pad C D E F, a J, b G, x I, y H, rb M, start O,
    // select N.
    LayerBuilder b;
    // These letters overrule the keyboard layer: M now means swop, which leaves map with Tab as
    // its only key, and D moves towards instead of firing.
    b.keys(right, {"F"}).keys(towards, {"D"}).keys(left, {"E"}).keys(away, {"C"});
    b.keys(jump, {"J", "H"}).keys(carry, {"G", "H"}).keys(fire, {"I"}).keys(swop, {"M"});
    b.keys(hold, {"O"}).keys(menuOpenOrExit, {"N"});
    p.push_back({"\xF0\x9F\x95\xB9 8b kbd",
                 "8bitdo controllers in keyboard mode (identifies to OS as a keyboard). They work "
                 "as controllers even on phones that don\xE2\x80\x99t support controllers",
                 mergeAssignments({keyboard, pad, b.layer})});
  }
  // Takes the keyboard layer unchanged; what sets this preset apart is the button and axis
  // numbers, which come from the alternative layout.
  p.push_back({"\xF0\x9F\x95\xB9 8b U2c",
               "8Bitdo Ultimate 2c Wired reports in a non-standard way on some systems - use this "
               "if you have this controller and it doesn't work as expected",
               mergeAssignments({keyboard, gamepadLayer(alternativeGamepadLayout())})});
  return p;
}

// Works on const and non-const assignments alike.
template <class A> auto& axisListOf(A& a, ActionAxis axis) {
  switch (axis) {
  case ActionAxis::x: return a.axes.x;
  case ActionAxis::y: return a.axes.y;
  case ActionAxis::xLook: return a.axes.xLook;
  case ActionAxis::yLook: return a.axes.yLook;
  case ActionAxis::none: break;
  }
  // Callers rule out ActionAxis::none beforehand: actionAxisList returns null for it,
  // mergeAssignments walks the four real axes, and finishAssigning asks only for movement actions.
  throw core::Error("action has no axis");
}

// `where` is the path shown in the error, such as presses.jump.keys. The list is built aside, so a
// bad entry throws before the caller's list is touched.
template <class T> std::vector<T> listFromJson(const nlohmann::json& j, const std::string& where) {
  if (!j.is_array()) {
    throw core::Error(where + " must be a list");
  }
  std::vector<T> out;
  for (const auto& e : j) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (!e.is_string()) {
        throw core::Error(where + " must list key names");
      }
      out.push_back(e.get<std::string>());
    } else {
      // The JSON library stores a parsed non-negative number as unsigned but one put in from an
      // int as signed, so both kinds pass if not negative. A fraction such as 1.5 fails. The upper
      // bound is tested on 64 bits, so 2147483648 is refused instead of being narrowed to an int.
      const bool index =
          e.is_number_unsigned() || (e.is_number_integer() && e.get<std::int64_t>() >= 0);
      if (!index || e.get<std::uint64_t>() > std::numeric_limits<int>::max()) {
        throw core::Error(where + " must list indices (whole numbers from 0)");
      }
      out.push_back(e.get<int>());
    }
  }
  return out;
}

} // namespace

const std::array<InputAction, inputActionCount>& allInputActions() {
  // Makes each action from its index, so the enum's values must run from 0 without gaps.
  static const auto all = [] {
    std::array<InputAction, inputActionCount> a{};
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<InputAction>(i);
    }
    return a;
  }();
  return all;
}

std::string_view actionName(InputAction action) {
  return actionNames[static_cast<std::size_t>(action)];
}

std::optional<InputAction> actionFromName(std::string_view name) {
  // The match is exact, so upper and lower case differ.
  const auto it = std::find(actionNames.begin(), actionNames.end(), name);
  if (it == actionNames.end()) {
    return std::nullopt;
  }
  return static_cast<InputAction>(it - actionNames.begin());
}

// Opposite directions share an axis, so a list of axis indices belongs to the pair: changing it
// for left changes it for right.
ActionAxis actionAxis(InputAction action) {
  switch (action) {
  case left:
  case right: return ActionAxis::x;
  case away:
  case towards: return ActionAxis::y;
  case lookLeft:
  case lookRight: return ActionAxis::xLook;
  case lookUp:
  case lookDown: return ActionAxis::yLook;
  default: return ActionAxis::none;
  }
}

// Narrower than having an axis: the look actions have axes too, but axis taps are accepted and
// stored only for these four.
bool isMovementAction(InputAction action) {
  return action == away || action == towards || action == left || action == right;
}

bool isRecognisedKeyName(std::string_view name) { return recognisedKeyNames().contains(name); }

// The pointer leads into the caller's assignment and is valid only while that assignment lives and
// stays in place.
const std::vector<int>* actionAxisList(const InputAssignment& assignment, InputAction action) {
  const auto axis = actionAxis(action);
  if (axis == ActionAxis::none) {
    return nullptr;
  }
  return &axisListOf(assignment, axis);
}

// Walks the layers from last to first, so the strongest claims its inputs first and its entries
// lead each list. An input claimed by a later layer is dropped from all actions of the earlier
// ones. In the Retro preset, right becomes P, 7, ArrowRight, while hold keeps only H because the
// keyboard layer's P is already taken by right. No layers give an empty assignment.
InputAssignment mergeAssignments(const std::vector<InputAssignment>& layers) {
  InputAssignment merged;
  std::set<std::string> usedKeys;
  std::set<int> usedButtons, usedAxes, usedRadial;
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    // The copies hold what later layers claimed, without this layer's own inputs. Testing against
    // the growing sets instead would stop one layer from giving a key to two actions: the second
    // action would find it used.
    const auto keysBefore = usedKeys;
    const auto buttonsBefore = usedButtons;
    const auto axesBefore = usedAxes;
    const auto radialBefore = usedRadial;
    for (InputAction a : allInputActions()) {
      appendUnused(merged[a].keys, (*layer)[a].keys, keysBefore);
      appendUnused(merged[a].gamepadButtons, (*layer)[a].gamepadButtons, buttonsBefore);
      usedKeys.insert((*layer)[a].keys.begin(), (*layer)[a].keys.end());
      usedButtons.insert((*layer)[a].gamepadButtons.begin(), (*layer)[a].gamepadButtons.end());
    }
    // An axis index is claimed across all four lists, so one that a later layer uses for x is
    // dropped from an earlier layer's yLook as well. Radial axes are tracked in a set of their
    // own, so the same number may appear in both.
    for (auto axis : {ActionAxis::x, ActionAxis::y, ActionAxis::xLook, ActionAxis::yLook}) {
      const auto& from = axisListOf(*layer, axis);
      appendUnused(axisListOf(merged, axis), from, axesBefore);
      usedAxes.insert(from.begin(), from.end());
    }
    appendUnused(merged.radialAxes.xy, layer->radialAxes.xy, radialBefore);
    usedRadial.insert(layer->radialAxes.xy.begin(), layer->radialAxes.xy.end());
  }
  return merged;
}

std::optional<int> GamepadLayout::button(std::string_view n) const {
  for (const auto& [buttonName, index] : buttons) {
    if (buttonName == n) {
      return index;
    }
  }
  return std::nullopt;
}

std::optional<int> GamepadLayout::axis(std::string_view n) const {
  for (const auto& [axisName, index] : axes) {
    if (axisName == n) {
      return index;
    }
  }
  return std::nullopt;
}

const GamepadLayout& standardGamepadLayout() {
  static const GamepadLayout layout{
      "standard",
      {{"a", 0},
       {"b", 1},
       {"x", 2},
       {"y", 3},
       {"lb", 4},
       {"rb", 5},
       {"lt", 6},
       {"rt", 7},
       {"select", 8},
       {"start", 9},
       {"lPress", 10},
       {"rPress", 11},
       {"dPadUp", 12},
       {"dPadDown", 13},
       {"dPadLeft", 14},
       {"dPadRight", 15}},
      {{"lStickX", 0}, {"lStickY", 1}, {"rStickX", 2}, {"rStickY", 3}},
      std::nullopt};
  return layout;
}

// This layout names no d-pad buttons, so gamepadLayer gives the four movement actions no buttons
// here. The last member is the radial axis, which ends up in radialAxes.xy.
const GamepadLayout& alternativeGamepadLayout() {
  static const GamepadLayout layout{
      "alternative",
      {{"a", 0},
       {"b", 1},
       {"l3", 2},
       {"x", 3},
       {"y", 4},
       {"r3", 5},
       {"lb", 6},
       {"rb", 7},
       {"lt", 8},
       {"rt", 9},
       {"select", 10},
       {"start", 11},
       {"lStickPress", 13},
       {"rStickPress", 14}},
      {{"lStickX", 0}, {"lStickY", 1}, {"rStickX", 2}, {"rStickY", 5}},
      9};
  return layout;
}

// Lies under every preset. Enter serves both swop and menuSelect, and backtick, Z and backslash
// serve both jump and carry. A preset that claims one of these for itself takes it from both
// actions.
InputAssignment keyboardLayer() {
  LayerBuilder b;
  b.keys(right, {"ArrowRight"}).keys(towards, {"ArrowDown"}).keys(left, {"ArrowLeft"});
  b.keys(away, {"ArrowUp"}).keys(jump, {" ", "`", "Z", "\\"});
  b.keys(carry, {"Shift", "`", "Z", "\\"}).keys(fire, {"D"}).keys(swop, {"Enter"});
  b.keys(swopQuib, {"[", "A"}).keys(swopDorl, {"]", "S"}).keys(hold, {"P"});
  b.keys(map, {"M", "Tab"}).keys(menuOpenOrExit, {"Escape", "§"}).keys(menuExit, {"Backspace"});
  b.keys(menuSelect, {"Enter"}).keys(toggleCrtFilter, {"F8", "T"}).keys(toggleShowFps, {"F9"});
  b.keys(cycleSprites, {"F10"}).keys(cycleResolution, {"0"});
  b.keys(rotateCameraClockwise, {"."}).keys(rotateCameraAnticlockwise, {","});
  b.keys(pageDown, {"PageDown"}).keys(pageUp, {"PageUp"}).keys(home, {"Home"});
  b.keys(end, {"End"});
  return b.layer;
}

InputAssignment gamepadLayer(const GamepadLayout& layout) {
  // Actions are tied to button names, and the layout supplies the numbers. With the standard
  // layout jump becomes {0, 3} and carry {2, 3}, sharing y; with the alternative one they are {0,
  // 4} and {3, 4}.
  static const std::vector<std::pair<InputAction, std::vector<std::string_view>>> buttonNames{
      {right, {"dPadRight"}},  {towards, {"dPadDown"}},
      {left, {"dPadLeft"}},    {away, {"dPadUp"}},
      {jump, {"a", "y"}},      {carry, {"x", "y"}},
      {fire, {"b"}},           {lookShift, {"rb"}},
      {swopQuib, {"lt"}},      {swopDorl, {"rt"}},
      {hold, {"start"}},       {menuSelect, {"a"}},
      {menuExit, {"b"}},       {menuOpenOrExit, {"select"}},
      {map, {"lb"}},           {toggleCrtFilter, {"l3"}},
      {toggleShowFps, {"r3"}},
  };
  InputAssignment layer;
  for (const auto& [action, names] : buttonNames) {
    for (auto name : names) {
      // A name the layout doesn't have is passed over, so an action can end up with fewer buttons
      // or none.
      if (auto index = layout.button(name)) {
        layer[action].gamepadButtons.push_back(*index);
      }
    }
  }
  const auto addAxis = [&](std::vector<int>& list, std::string_view name) {
    if (auto index = layout.axis(name)) {
      list.push_back(*index);
    }
  };
  addAxis(layer.axes.x, "lStickX");
  addAxis(layer.axes.y, "lStickY");
  addAxis(layer.axes.xLook, "rStickX");
  addAxis(layer.axes.yLook, "rStickY");
  if (layout.radialXy) {
    layer.radialAxes.xy.push_back(*layout.radialXy);
  }
  return layer;
}

const std::vector<InputPreset>& inputAssignmentPresets() {
  // Built on the first call and not changed afterwards, so the references and pointers that
  // defaultInputAssignment and findPreset hand out stay valid while the program runs.
  static const auto presets = buildPresets();
  return presets;
}

const InputAssignment& defaultInputAssignment() {
  return inputAssignmentPresets().front().assignment;
}

const InputPreset* findPreset(std::string_view name) {
  for (const auto& p : inputAssignmentPresets()) {
    if (p.name == name) {
      return &p;
    }
  }
  return nullptr;
}

// With nothing stored the default preset is in force. A stored assignment is compared as a whole
// with each preset, so nullopt means the player has one that matches none of them.
std::optional<std::string> currentPresetName(const std::optional<InputAssignment>& stored) {
  if (!stored) {
    return "Default";
  }
  for (const auto& p : inputAssignmentPresets()) {
    if (p.assignment == *stored) {
      return p.name;
    }
  }
  return std::nullopt;
}

AssigningInput startAssigning(InputAction action) { return AssigningInput{action, {}, {}}; }

void addInputDuringAssignment(AssigningInput& assigning, const InputTap& tap) {
  // Repeated taps of one input, such as a key pressed twice, are kept once, in the order first
  // tapped.
  const auto addOnce = [](auto& list, const auto& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
      list.push_back(value);
    }
  };
  switch (tap.type) {
  case InputTap::Type::key: addOnce(assigning.presses.keys, tap.key); break;
  case InputTap::Type::gamepadButtons: addOnce(assigning.presses.gamepadButtons, tap.index); break;
  case InputTap::Type::gamepadAxes:
    // For other actions the tap is dropped and so doesn't count as collected in finishAssigning.
    if (isMovementAction(assigning.action)) {
      addOnce(assigning.axes, tap.index);
    }
    break;
  }
}

InputAssignment finishAssigning(const std::optional<InputAssignment>& stored,
                                const AssigningInput& assigning) {
  InputAssignment result = stored.value_or(defaultInputAssignment());
  const auto collected = assigning.presses.keys.size() + assigning.presses.gamepadButtons.size() +
                         assigning.axes.size();
  // Ending without any input changes nothing, so the action keeps what it had instead of losing
  // all its inputs.
  if (collected == 0) {
    return result;
  }
  // The new presses replace the old ones, keys and buttons together: an action on key Q and button
  // 4 that collects only W ends with W alone. Other actions using W keep it too.
  result[assigning.action] = assigning.presses;
  if (isMovementAction(assigning.action)) {
    axisListOf(result, actionAxis(assigning.action)) = assigning.axes;
  }
  return result;
}

// Actions with empty lists are written as well. Reading treats a missing action as having no
// inputs, not as having its default ones.
nlohmann::json assignmentToJson(const InputAssignment& assignment) {
  nlohmann::json presses = nlohmann::json::object();
  for (InputAction a : allInputActions()) {
    presses[std::string(actionName(a))] = {{"keys", assignment[a].keys},
                                           {"gamepadButtons", assignment[a].gamepadButtons}};
  }
  return {{"presses", presses},
          {"axes",
           {{"x", assignment.axes.x},
            {"y", assignment.axes.y},
            {"xLook", assignment.axes.xLook},
            {"yLook", assignment.axes.yLook}}},
          {"radialAxes", {{"xy", assignment.radialAxes.xy}}}};
}

// Missing members stay empty and are not filled in from a preset, while a known member of the
// wrong type throws. Since the assignment is returned only at the end, the caller gets a whole one
// or none.
InputAssignment assignmentFromJson(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw core::Error("an input assignment must be an object");
  }
  InputAssignment a;
  if (auto presses = json.find("presses"); presses != json.end()) {
    if (!presses->is_object()) {
      throw core::Error("presses must be an object");
    }
    for (const auto& [name, value] : presses->items()) {
      const auto action = actionFromName(name);
      // Tested before the type of the value, so whatever an unknown action holds can't fail the
      // rest.
      if (!action) {
        continue; // an action this build does not know
      }
      if (!value.is_object()) {
        throw core::Error("presses." + name + " must be an object");
      }
      if (auto k = value.find("keys"); k != value.end()) {
        a[*action].keys = listFromJson<std::string>(*k, "presses." + name + ".keys");
      }
      if (auto b = value.find("gamepadButtons"); b != value.end()) {
        a[*action].gamepadButtons = listFromJson<int>(*b, "presses." + name + ".gamepadButtons");
      }
    }
  }
  // The pointers passed in lead into `a`, so its lists are filled in place. A missing member
  // leaves them empty, and names outside the given list are passed over.
  const auto readLists =
      [&json](const char* member,
              std::initializer_list<std::pair<const char*, std::vector<int>*>> lists) {
        const auto m = json.find(member);
        if (m == json.end()) {
          return;
        }
        if (!m->is_object()) {
          throw core::Error(std::string(member) + " must be an object");
        }
        for (const auto& [name, list] : lists) {
          if (auto l = m->find(name); l != m->end()) {
            *list = listFromJson<int>(*l, std::string(member) + "." + name);
          }
        }
      };
  readLists(
      "axes",
      {{"x", &a.axes.x}, {"y", &a.axes.y}, {"xLook", &a.axes.xLook}, {"yLook", &a.axes.yLook}});
  readLists("radialAxes", {{"xy", &a.radialAxes.xy}});
  return a;
}

} // namespace vrw::state
