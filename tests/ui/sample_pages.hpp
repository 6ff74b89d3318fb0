/*
 * Builds complete pages in memory that resemble dialogs of the game, so that tests and benchmarks
 * work on realistic content. Each builder fills a fresh page and returns it by value, so callers
 * may change theirs freely. Elements are appended in the order given, mixing menu items, text
 * blocks and a sprite.
 */
#pragma once

// Pages like the options dialog and the death dialog, for the tests and the benchmarks.
#include "ui/page.hpp"

namespace vrw::ui::testing {

// Takes its strings by value and moves them into the item. Each hint becomes a separate rich text
// with default style; without hints the list stays empty.
inline MenuItem item(std::string id, std::string label, std::vector<std::string> hints = {}) {
  MenuItem m;
  m.id = std::move(id);
  m.label.markdown = std::move(label);
  for (auto& h : hints) {
    m.hint.push_back(RichText{std::move(h), {}});
  }
  return m;
}

inline Page optionsLikePage(bool gameRunning = true) {
  Page p;
  p.menuId = "modernisationOptions";
  p.titleBar = true;
  p.path = {"Options"};
  p.frame = FrameSize::fill;
  MenuItem back = item("back", "Back");
  back.isBack = true;
  // The page gets a copy, so every field of an item must be set before this call; later changes to
  // the local would not reach the page.
  p.elements.push_back(back);
  p.elements.push_back(
      item("controlOptions", "Controls", {"*Select the keys* and other input settings"}));
  p.elements.push_back(item("sound", "Sounds", {"Footsteps getting annoying?"}));
  p.elements.push_back(item("display", "Display", {"Change how the game looks"}));
  MenuItem speed = item("gameSpeed", "Game Speed",
                        {"Play at the classic **1x** speed, **1.2x (default)** or faster **1.5x** "
                         "or **2x** speeds"});
  // The labels use the full-width stop, not the ASCII dot of the hint above, so a search for "1.2"
  // will not find them.
  speed.value = MultiSwitch{{"1", "1．2", "1．5", "2"}, 1, ""};
  p.elements.push_back(speed);
  p.elements.push_back(TextBlock{
      {"### Cheats\n\nMagazines used to print memory locations to ‘*poke*’ values into so that "
       "readers could modify their games; usually to cheat.\n\nA true hero leaves these "
       "**off**, but do modern gamers even know what lives are?",
       {}},
      false});
  MenuItem lives =
      item("livesModel", "∞ Lives Poke",
           {"**Off**: Start with *8 lives*", "Extra life rabbits spread thinly through the game"});
  lives.value = OnOffSwitch{false};
  // The flag changes this one item only, so both forms of the page have the same elements in the
  // same order.
  lives.disabled = gameRunning;
  p.elements.push_back(lives);
  MenuItem doughnuts = item("infiniteDoughnutsPoke", "∞ Doughnuts Poke");
  doughnuts.value = OnOffSwitch{true};
  p.elements.push_back(doughnuts);
  MenuItem clear = item("clearAllData", "Delete everything");
  clear.gapBefore = true;
  p.elements.push_back(clear);
  return p;
}

// Mixes the kinds of text styling: a double-height title, a name coloured by its tone, and markup
// inside a sentence.
inline Page deathLikePage() {
  Page p;
  p.menuId = "death";
  TextStyle big;
  big.doubleHeight = true;
  p.elements.push_back(TextBlock{{"Uh-oh!", big}, true});
  p.elements.push_back(SpriteBlock{"texture-animated-quib_dying"});
  TextStyle dorl;
  dorl.tone = Tone::dorl;
  p.elements.push_back(TextBlock{{"Dorl", dorl}, true});
  p.elements.push_back(
      TextBlock{{"will donate 2 lives so *Quib* can continue with **1**", {}}, true});
  // Double tildes mean strong text in this dialect, not struck-out text.
  p.elements.push_back(TextBlock{{"Press ~~JUMP~~ to respawn: Space", {}}, true});
  return p;
}

// The error dialog: a wide, tall frame in the loading border with a report to read.
inline Page errorLikePage() {
  Page p;
  p.menuId = "errorCaught";
  p.frame = FrameSize::tallWide;
  p.errorBorder = true;
  TextStyle big;
  big.doubleHeight = true;
  p.elements.push_back(TextBlock{{"Oh no! The game crashed", big}, true});
  p.elements.push_back(item("tryContinue", "Ignore, hope it goes away"));
  p.elements.push_back(item("clearAllData", "Clear all data, reboot game"));
  // The report sits inside a code fence, so its line breaks and the row of underscores are kept as
  // preformatted text.
  p.elements.push_back(
      TextBlock{{"Error message for nerds:\n\n```\nrunning as: desktop\n____\n\nroom not found: "
                 "\"nowhere\"\n```",
                 {}},
                false});
  return p;
}

} // namespace vrw::ui::testing
