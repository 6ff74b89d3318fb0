/*
 * Supplies the small constructors and settings queries that the page builders share, and declares
 * the builders themselves by dialog family. The constructors nest: item, hint and block go through
 * rich, and centred goes through block, so text and style are paired in one place. The queries
 * read through the context's state pointer without testing it, so a builder that uses them may run
 * only once that pointer is set. Apart from a constant palette, the inline helpers share no data
 * between calls.
 */
#pragma once

// Small pieces the page builders share; not part of the module's interface.
#include "menus/pages.hpp"
#include "state/input_assignment.hpp"
#include "state/input_labels.hpp"
#include "state/user_settings.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrw::menus::parts {

// Letter colours of the title's subtitle, the credits, the rank and "EMPEROR".
inline const ui::Rainbow rainbow{{0xff5555, 0xffff55, 0x55ff55, 0x55ffff, 0x5555ff, 0xff55ff}};

inline ui::TextStyle style(ui::Tone tone = ui::Tone::normal, bool doubleHeight = false) {
  ui::TextStyle s;
  s.tone = tone;
  s.doubleHeight = doubleHeight;
  return s;
}

// The string is read as Markdown, so text that comes from outside the program has to be escaped by
// the caller first.
inline ui::RichText rich(std::string markdown, ui::TextStyle s = {}) {
  return {std::move(markdown), s};
}

// Gives a RichText rather than a block, so a caller that wants it centred wraps it itself:
// ui::TextBlock{rainbowText("EMPEROR", true), true}.
inline ui::RichText rainbowText(std::string markdown, bool doubleHeight = false) {
  ui::TextStyle s = style(ui::Tone::normal, doubleHeight);
  s.rainbow = rainbow;
  return {std::move(markdown), s};
}

inline ui::TextBlock block(std::string markdown, ui::TextStyle s = {}, bool centred = false) {
  return {rich(std::move(markdown), s), centred};
}

inline ui::TextBlock centred(std::string markdown, ui::TextStyle s = {}) {
  return block(std::move(markdown), s, true);
}

// Sets only the id and the label; a builder adds the hint, isBack or doubleHeightWhenFocused
// afterwards. Clicks and focus go by the id, so keep it stable when the label changes.
inline ui::MenuItem item(std::string id, std::string label) {
  ui::MenuItem m;
  m.id = std::move(id);
  m.label = rich(std::move(label));
  return m;
}

inline std::vector<ui::RichText> hint(std::initializer_list<std::string> paragraphs) {
  std::vector<ui::RichText> out;
  for (const auto& p : paragraphs) {
    out.push_back(rich(p));
  }
  return out;
}

// The frame defaults to fill, and the path becomes the title bar's trail, for example {"Play",
// "Community"}.
inline ui::Page titled(std::string menuId, std::vector<std::string> path,
                       ui::FrameSize frame = ui::FrameSize::fill) {
  ui::Page p;
  p.menuId = std::move(menuId);
  p.titleBar = true;
  p.path = std::move(path);
  p.frame = frame;
  return p;
}

inline const state::AppState& app(const MenuContext& c) { return *c.state; }
// Works the settings out again on each call and returns them by value. A builder that needs
// several of them can keep one result.
inline state::EffectiveSettings settings(const MenuContext& c) {
  return state::effectiveSettings(c.state->userSettings->userSettings, c.deviceType);
}
inline bool gameRunning(const MenuContext& c) { return c.state->gameInPlay->gameRunning; }
// The quit and crash dialogs offer "Reincarnate" only when this is true.
inline bool hasReincarnationPoint(const MenuContext& c) {
  return c.state->gameInPlay->gameInPlay.reincarnationPoint != nullptr;
}
// Goes by the resolution in effect, which is a separate question from desktop() and its device
// type.
inline bool handheld(const MenuContext& c) {
  return settings(c).emulatedResolution == state::EmulatedResolution::handheld;
}
// An exact match: any other device type counts as a touch device in the prompts.
inline bool desktop(const MenuContext& c) { return c.deviceType == "desktop"; }
inline bool muted(const MenuContext& c) { return settings(c).mute; }

// An input label's runs in the page's styles.
std::vector<ui::StyledRun> runsOf(const state::InputLabel& label);
// The inputs of an action as shown in a row or a dialog line.
ui::ValueText inputsValue(const MenuContext& c, state::InputAction action,
                          std::optional<state::InputAction> without = std::nullopt);
// The same as plain text, for lines of a dialog ("P 🕹Start").
std::string inputsText(const MenuContext& c, state::InputAction action,
                       std::optional<state::InputAction> without = std::nullopt);

// Builders by dialog family.
ui::Page mainMenuPage(const MenuContext& c, const state::MenuEntry& e);
ui::Page whichGamePage(const MenuContext& c);
ui::Page aboutPage(const MenuContext& c);
ui::Page sureWantEditorPage(const MenuContext& c);
ui::Page communityGamesPage(const MenuContext& c);
ui::Page laterPage(const std::string& menuId, const std::string& title);
ui::Page unknownPage(const std::string& menuId);

ui::Page optionsPage(const MenuContext& c);
ui::Page controlsPage(const MenuContext& c);
ui::Page presetsPage(const MenuContext& c);
ui::Page displayPage(const MenuContext& c);
ui::Page resolutionPage(const MenuContext& c);
ui::Page soundPage(const MenuContext& c);

ui::Page holdPage(const MenuContext& c);
// Takes the entry because its menuParam carries the facts of the death. The quit dialog takes it
// for the focused item, and the error dialog for the caught errors.
ui::Page deathPage(const MenuContext& c, const state::MenuEntry& e);
ui::Page crownsPage(const MenuContext& c);
ui::Page emperorPage(const MenuContext& c);
ui::Page scorePage(const MenuContext& c);
ui::Page offerReincarnationPage(const MenuContext& c);
ui::Page reincarnatedPage(const MenuContext& c);
ui::Page quitGameConfirmPage(const MenuContext& c, const state::MenuEntry& e);
ui::Page errorPage(const MenuContext& c, const state::MenuEntry& e);

// The game's title with the two characters facing the pointer.
ui::TitleHeading titleHeading(const MenuContext& c, bool withSubtitle);

} // namespace vrw::menus::parts
