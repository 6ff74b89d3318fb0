#pragma once

// The cheats panel as plain data: its sections of buttons, built from the running game and the
// settings, and what a click on each button does. The window draws it and hands clicks back by
// button id; tests drive it headless.
#include "game/game_session.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::menus {

struct CheatButton {
  std::string id; // empty: a label among the buttons
  std::string label;
  bool highlighted = false;            // the chosen speed, a toggle that is on, the current room
  std::optional<std::uint32_t> colour; // 0xRRGGBB: a room's hue
  bool operator==(const CheatButton&) const = default;
};

// A text field the keyboard types into while it has the focus.
enum class CheatField { none, roomSearch, typeFilter };

struct CheatSection {
  std::string title;
  std::vector<CheatButton> buttons;
  // A field shown before the buttons: which, its text and its placeholder.
  CheatField field = CheatField::none;
  std::string fieldText;
  std::string placeholder;
  // Shown after the buttons in the dim tone ("and 12 more").
  std::string note;
  bool operator==(const CheatSection&) const = default;
};

struct CheatCallbacks {
  // "write to console": a line of the log.
  std::function<void(const std::string& text)> log;
  std::function<bool(const std::string& text)> copyToClipboard;
  // "Lose & restore WebGL context".
  std::function<void()> loseContext;
};

class CheatsPanel {
public:
  static constexpr std::size_t roomsShown = 12;

  CheatsPanel(game::GameSession& session, CheatCallbacks callbacks);

  std::vector<CheatSection> sections() const;
  // Runs the button's action; unknown ids do nothing. Failures (a room that went missing) go
  // to the log, not to the caller.
  void click(std::string_view buttonId);

  // The field keys type into; none until a field is clicked.
  CheatField focus() const { return focus_; }
  void setFocus(CheatField field) { focus_ = field; }
  void type(std::string_view text);
  void erase();
  const std::string& roomSearch() const { return roomSearch_; }

  bool chooserOpen() const { return chooserOpen_; }
  int summonCounter() const { return summonCounter_; }

private:
  CheatSection roomSection() const;
  CheatSection debugSection() const;
  CheatSection chooserSection() const;
  CheatSection characterSection() const;
  CheatSection summonSection() const;
  CheatSection speedSection() const;
  CheatSection pokeSection() const;
  CheatSection consoleSection() const;
  void openChooser();
  void toggleType(const std::string& type);
  void dump(std::string_view what, bool copy);
  void report(const std::string& line) const;

  game::GameSession& session_;
  CheatCallbacks callbacks_;
  CheatField focus_ = CheatField::none;
  std::string roomSearch_;
  std::string typeFilter_;
  bool chooserOpen_ = false;
  std::vector<std::string> typesInRoom_;
  std::vector<std::string> otherTypes_;
  int summonCounter_ = 0;
};

// The speed buttons' label: the number, "0." shortened to "." (".001", ".2").
std::string speedLabel(double speed);
const std::vector<double>& cheatGameSpeeds();

} // namespace vrw::menus
