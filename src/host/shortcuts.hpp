#pragma once

#include "host/input_events.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::host {

// A key with exact modifiers, written like "F11", "Alt+Enter" or "CmdOrCtrl+Shift+S".
struct Accelerator {
  KeyModifiers modifiers;
  std::string key; // a key name as KeyEvent has it

  // Fails with "invalid shortcut "<text>"" for an unknown key or modifier.
  static Accelerator parse(std::string_view text);
  bool matches(const KeyEvent& event) const;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Window-wide shortcuts: checked before the game sees a key press.
class GlobalShortcuts {
public:
  using Handler = std::function<void(const std::string& accelerator)>;

  void registerShortcuts(const std::vector<std::string>& accelerators, Handler handler);
  void unregisterShortcuts(const std::vector<std::string>& accelerators);
  bool isRegistered(std::string_view accelerator) const;

  // Runs the handler of a matching shortcut and says whether one matched (the press is then
  // not passed on). Repeats of a held shortcut are swallowed without running it again.
  bool dispatch(const KeyEvent& event);

private:
  struct Entry {
    std::string text;
    Accelerator accelerator;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

} // namespace vrw::host
