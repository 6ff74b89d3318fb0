/*
 * Parses shortcut texts such as "Alt+Enter" and runs a handler when a key press matches one.
 * Parsing yields the same kind of key name and modifier flags that KeyEvent carries, so matching
 * is plain equality. GlobalShortcuts keeps each entry's original text, which identifies it when
 * registering, removing and querying, beside the parsed form that dispatch compares with events.
 */
#include "host/shortcuts.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cctype>

namespace vrw::host {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Expects a name already in lower case and returns false for an unknown one. The either-or names
// such as "cmdorctrl" set control on every platform.
bool setModifier(KeyModifiers& m, const std::string& name) {
  if (name == "alt" || name == "option") {
    m.alt = true;
  } else if (name == "shift") {
    m.shift = true;
  } else if (name == "control" || name == "ctrl" || name == "cmdorctrl" ||
             name == "commandorcontrol") {
    m.control = true;
  } else if (name == "meta" || name == "super" || name == "command" || name == "cmd") {
    m.meta = true;
  } else {
    return false;
  }
  return true;
}

// Returns the key name in KeyEvent's form, or an empty string, which parse turns into an error.
std::string keyFor(std::string_view text) {
  static constexpr std::pair<const char*, const char*> aliases[] = {{"enter", "Enter"},
                                                                    {"return", "Enter"},
                                                                    {"space", " "},
                                                                    {"esc", "Escape"},
                                                                    {"escape", "Escape"},
                                                                    {"tab", "Tab"},
                                                                    {"backspace", "Backspace"},
                                                                    {"delete", "Delete"},
                                                                    {"insert", "Insert"},
                                                                    {"home", "Home"},
                                                                    {"end", "End"},
                                                                    {"pageup", "PageUp"},
                                                                    {"pagedown", "PageDown"},
                                                                    {"up", "ArrowUp"},
                                                                    {"down", "ArrowDown"},
                                                                    {"left", "ArrowLeft"},
                                                                    {"right", "ArrowRight"},
                                                                    {"arrowup", "ArrowUp"},
                                                                    {"arrowdown", "ArrowDown"},
                                                                    {"arrowleft", "ArrowLeft"},
                                                                    {"arrowright", "ArrowRight"},
                                                                    {"plus", "+"}};
  std::string l = lower(text);
  for (auto [from, to] : aliases) {
    if (l == from) {
      return to;
    }
  }
  if (l.size() >= 2 && l[0] == 'f' &&
      std::all_of(l.begin() + 1, l.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    int n = std::stoi(l.substr(1));
    // F1 to F24 pass. "F05" and "F25" fall through to the last check and, being longer than one
    // character, come back empty.
    if (n >= 1 && n <= 24 && l[1] != '0') {
      return "F" + std::to_string(n);
    }
  }
  // Letters are raised to match KeyEvent, so "s" gives "S". A non-ASCII letter takes several bytes
  // in UTF-8 and is rejected.
  if (text.size() == 1 && std::isprint(static_cast<unsigned char>(text[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
  }
  return "";
}

} // namespace

Accelerator Accelerator::parse(std::string_view text) {
  Accelerator a;
  auto fail = [&]() { return core::Error("invalid shortcut \"" + std::string(text) + "\""); };
  std::size_t start = 0;
  // "CmdOrCtrl+Shift+S" splits at positions 9 and 15: the first two parts must be modifiers, and
  // the last, with no '+' after it, is the key. Empty text goes straight to the key step and fails
  // there.
  while (true) {
    // A '+' right at the start of a part is the plus key itself ("Ctrl++").
    std::size_t plus = text.find('+', start + 1);
    std::string_view part =
        text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    if (plus == std::string_view::npos) {
      a.key = keyFor(part);
      if (a.key.empty()) {
        throw fail();
      }
      return a;
    }
    if (!setModifier(a.modifiers, lower(part))) {
      throw fail();
    }
    start = plus + 1;
    // Nothing after the '+' means the key is missing: "Ctrl+" gives start 5 and size 5, while
    // "Ctrl++" has size 6 and goes on.
    if (start >= text.size()) {
      throw fail();
    }
  }
}

bool Accelerator::matches(const KeyEvent& event) const {
  return event.down && event.key == key && event.modifiers == modifiers;
}

void GlobalShortcuts::registerShortcuts(const std::vector<std::string>& accelerators,
                                        Handler handler) {
  // All texts are parsed before anything changes, so one bad text throws and leaves the existing
  // entries as they were.
  std::vector<Entry> parsed;
  for (const auto& text : accelerators) {
    parsed.push_back({text, Accelerator::parse(text), handler});
  }
  // Old entries with these texts must go, as dispatch takes the first match and would keep running
  // the old handler.
  unregisterShortcuts(accelerators);
  entries_.insert(entries_.end(), parsed.begin(), parsed.end());
}

void GlobalShortcuts::unregisterShortcuts(const std::vector<std::string>& accelerators) {
  for (const auto& text : accelerators) {
    // Compares the text exactly: "Esc" does not remove "Escape", though both parse to the same
    // key.
    std::erase_if(entries_, [&](const Entry& e) { return e.text == text; });
  }
}

bool GlobalShortcuts::isRegistered(std::string_view accelerator) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.text == accelerator; });
}

bool GlobalShortcuts::dispatch(const KeyEvent& event) {
  // If two texts parse alike, the one registered earlier wins.
  for (const auto& e : entries_) {
    if (e.accelerator.matches(event)) {
      if (!event.repeat) {
        Handler h = e.handler; // the handler may unregister itself
        h(e.text);
      }
      return true;
    }
  }
  return false;
}

} // namespace vrw::host
