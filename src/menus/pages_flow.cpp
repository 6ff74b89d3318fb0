/*
 * Builds the dialogs that interrupt or end play, from the pause and a death to the score and a
 * crash. Each builder starts from a bare page carrying its menu id, appends elements in reading
 * order and returns the page by value. What a death leads to and how a score is computed is
 * decided by the game flow functions; the code here puts their results into words. The death and
 * crash dialogs get their facts as JSON in the menu entry, the others from the context.
 */
#include "menus/game_flow.hpp"
#include "menus/page_parts.hpp"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace vrw::menus::parts {

namespace {

using state::InputAction;

ui::TextStyle big(ui::Tone tone = ui::Tone::normal) { return style(tone, true); }

// Any name other than "quib" or "dorl" comes out as Quibdorl. The result is markup, so it belongs
// only in text that is rendered as rich text.
std::string shownName(const std::string& character) {
  return character == "quib"   ? "<span class=\"quib\">Quib</span>"
         : character == "dorl" ? "<span class=\"dorl\">Dorl</span>"
                               : "**Quibdorl**";
}

// The counterpart of titled() for dialogs that set no title bar or path.
ui::Page bare(std::string menuId, ui::FrameSize frame = ui::FrameSize::standard) {
  ui::Page p;
  p.menuId = std::move(menuId);
  p.frame = frame;
  return p;
}

// "Press JUMP to respawn:" and the inputs on a desktop, "Tap screen to respawn" elsewhere.
void pressToContinue(ui::Page& p, const MenuContext& c, const std::string& verb) {
  // The verb is pasted into Markdown and may itself carry markup, as the death dialog's "continue
  // as" does.
  if (desktop(c)) {
    p.elements.emplace_back(centred("Press JUMP to " + verb + ":"));
    p.elements.emplace_back(centred(inputsText(c, InputAction::jump, InputAction::carry)));
  } else {
    p.elements.emplace_back(centred("Tap screen to " + verb));
  }
}

std::string upper(std::string s) {
  for (auto& ch : s) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    // It works byte by byte, so it suits plain ASCII ranks.
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return s;
}

// One planet of the crowns dialog. The id completes the texture names, so it must match them, and
// the member pointer picks this planet's flag out of PlanetsLiberated.
struct PlanetShown {
  const char* id;
  const char* name;
  bool state::PlanetsLiberated::*liberated;
  ui::Rainbow colours;
};

} // namespace

ui::Page holdPage(const MenuContext& c) {
  ui::Page p = bare("hold");
  p.elements.emplace_back(centred("PAUSED", big()));
  if (desktop(c)) {
    p.elements.emplace_back(centred("To continue press:"));
    p.elements.emplace_back(centred(inputsText(c, InputAction::hold)));
    p.elements.emplace_back(centred("For Map press:"));
    p.elements.emplace_back(centred(inputsText(c, InputAction::map)));
  } else {
    p.elements.emplace_back(centred("Tap screen"));
    p.elements.emplace_back(centred("to continue"));
  }
  return p;
}

ui::Page deathPage(const MenuContext& c, const state::MenuEntry& e) {
  ui::Page p = bare("death");
  p.elements.emplace_back(centred("Uh-oh!", big()));
  state::DeathParams params;
  // Parameters that cannot be read throw. The message then becomes the dialog's text and the page
  // returns early, without a prompt, since there is no outcome to describe.
  try {
    params = state::deathParamsFromJson(e.menuParam);
  } catch (const std::exception& error) {
    p.elements.emplace_back(centred(error.what(), style(ui::Tone::warning)));
    return p;
  }
  const DeathOutcome outcome = deathOutcome(params);
  // Stands for both respawn and donate; the other two outcomes replace it before the prompt is
  // written.
  std::string verb = "respawn";
  switch (outcome.kind) {
  case DeathOutcomeKind::respawn: break;
  case DeathOutcomeKind::donate:
    // Here `other` gives and `dying` receives. With dorl as other, quib as dying and one life
    // donated, the lines read "Dorl will donate 1 life" and "so Quib can continue with 1".
    p.elements.emplace_back(centred(shownName(outcome.other) + " will donate " +
                                    std::to_string(outcome.livesDonated) +
                                    (outcome.livesDonated == 1 ? " life" : " lives")));
    p.elements.emplace_back(centred("so " + shownName(outcome.dying) + " can continue with 1"));
    break;
  case DeathOutcomeKind::carryOnAlone:
    p.elements.emplace_back(centred(shownName(outcome.dying) + " out of the game"));
    p.elements.emplace_back(centred(shownName(outcome.other) + " will carry on alone"));
    // On a desktop the prompt becomes "Press JUMP to continue as Dorl:" when dorl is the one left.
    verb = "continue as " + shownName(outcome.other);
    break;
  case DeathOutcomeKind::gameOver:
    p.elements.emplace_back(centred("Game over"));
    verb = "continue";
    break;
  }
  pressToContinue(p, c, verb);
  return p;
}

ui::Page crownsPage(const MenuContext& c) {
  ui::Page p = bare("crowns");
  p.black = true;
  p.elements.emplace_back(centred("The Roduvidodi Empire", big(ui::Tone::highlight)));
  // In the order of the cross: top left, top right, bottom left, bottom right, middle.
  static const std::vector<PlanetShown> planets{
      {"zazudev", "Zazudev", &state::PlanetsLiberated::zazudev, {{0x55ffff, 0x00aaaa}}},
      {"penitentiary",
       "Penitentiary",
       &state::PlanetsLiberated::penitentiary,
       {{0xff55ff, 0xaa00aa}}},
      {"safari", "Safari", &state::PlanetsLiberated::safari, {{0xffff55, 0xaaaa00}}},
      {"viduradez", "Viduradez", &state::PlanetsLiberated::viduradez, {{0x55ff55, 0x00aa00}}},
      {"roduvidodi", "Roduvidodi", &state::PlanetsLiberated::roduvidodi, {{0xffffff, 0xaaaaaa}}},
  };
  // A reference into the state, not a copy; it is used only while the page is being built.
  const auto& liberated = c.state->gameInPlay->gameInPlay.planetsLiberated;
  const bool twoTone = settings(c).sprites.uncolourised;
  for (const auto& planet : planets) {
    const bool free = liberated.*planet.liberated;
    // For zazudev this gives "crown_zazudev". With uncolourised sprites all planets share one
    // crown texture, while the planet pictures below keep their own.
    const std::string crown = twoTone ? "crown_uncolourised" : std::string("crown_") + planet.id;
    // Liberation changes only the tone; the planet's two colours are set either way.
    ui::TextStyle s = style(free ? ui::Tone::highlight : ui::Tone::dim);
    s.rainbow = planet.colours;
    // The blank lines split one block into three Markdown paragraphs: crown, planet and name. Each
    // planet therefore stays a single element, and the elements follow the table's order.
    p.elements.emplace_back(centred("![](texture-" + crown + ")\n\n![](texture-planet_" +
                                        planet.id + ")\n\n" + planet.name,
                                    s));
  }
  // Added after the planets, so their positions do not shift while something loads.
  if (state::isLoading(*c.state)) {
    ui::TextStyle s;
    s.flashing = true;
    p.elements.emplace_back(centred("LOADING", s));
  }
  return p;
}

ui::Page emperorPage(const MenuContext&) {
  ui::Page p = bare("proclaimEmperor");
  p.elements.emplace_back(centred("![](texture-crown_roduvidodi)![](texture-crown_roduvidodi)"));
  p.elements.emplace_back(centred("![](texture-quib_walking_d6_2)![](texture-dorl_walking_d6_2)"));
  p.elements.emplace_back(centred("The people salute your heroism"));
  p.elements.emplace_back(centred("and proclaim you"));
  p.elements.emplace_back(ui::TextBlock{rainbowText("EMPEROR", true), true});
  return p;
}

ui::Page scorePage(const MenuContext& c) {
  ui::Page p = bare("score");
  // The heading is left out at the handheld resolution.
  if (!handheld(c)) {
    p.heading = titleHeading(c, false);
  }
  const Score s = computeScore(c.state->gameInPlay->gameInPlay, c.campaignRoomCount);
  p.elements.emplace_back(ui::TextBlock{rainbowText(upper(s.rank), true), true});
  p.elements.emplace_back(centred("Score " + groupDigits(s.score)));
  for (const auto& character : s.freeCharacters) {
    p.elements.emplace_back(centred(shownName(character) + " is free"));
  }
  char percent[32];
  // Multiplying by 100.0 first makes the whole division floating point: 45 of 300 rooms gives
  // "15.0". A room count of zero gives "0.0" instead of dividing by it.
  std::snprintf(percent, sizeof percent, "%.1f",
                s.roomCount > 0 ? 100.0 * s.roomsExplored / s.roomCount : 0.0);
  p.elements.emplace_back(centred("Explored " + std::to_string(s.roomsExplored) + " / " +
                                  std::to_string(s.roomCount) + " rooms (" + percent + "%)"));
  p.elements.emplace_back(centred("Liberated " + std::to_string(s.planetsLiberated) + " planets"));
  return p;
}

ui::Page offerReincarnationPage(const MenuContext&) {
  ui::Page p = bare("offerReincarnation");
  p.elements.emplace_back(centred("Uh-oh! No lives left.", big()));
  p.elements.emplace_back(block("![](texture-animated-fish?float-left)Ah, But you ate a "
                                "Reincarnation Fish! Reincarnate?"));
  // The quit and crash dialogs use this same id, so a change here has to be made there and
  // wherever the selection is handled.
  p.elements.emplace_back(item("reincarnate", "Reincarnate"));
  p.elements.emplace_back(item("donotreincarnate", "Stay dead"));
  return p;
}

ui::Page reincarnatedPage(const MenuContext&) {
  ui::Page p = bare("reincarnatedRestart");
  p.elements.emplace_back(centred("You don’t go towards the light"));
  p.elements.emplace_back(centred("You have a horrible taste in your mouth"));
  p.elements.emplace_back(centred("You have reincarnated!", big()));
  p.elements.emplace_back(centred("Everything is back to how it was when you ate the fish"));
  p.elements.emplace_back(ui::SpriteBlock{"texture-animated-fish"});
  return p;
}

ui::Page quitGameConfirmPage(const MenuContext& c, const state::MenuEntry& e) {
  ui::Page p = bare("quitGameConfirm");
  p.elements.emplace_back(centred("End the Game?", big()));
  ui::MenuItem back = item("no", "Back");
  // With no title bar to hold a back item, an ordinary item is marked as the way back.
  back.isBack = true;
  p.elements.emplace_back(back);
  if (hasReincarnationPoint(c)) {
    p.elements.emplace_back(item("reincarnate", "Reincarnate"));
  }
  p.elements.emplace_back(item("yes", "End game"));
  // With nothing focused this is empty, no branch matches and the page has no hint. The hint is
  // fixed when the page is built, so a change of focus shows only after building it again.
  const std::string focus = e.focussedItemId.value_or("");
  if (focus == "no") {
    p.focusedHint = rich("Back to the game");
  } else if (focus == "reincarnate") {
    p.focusedHint = rich("Go back and continue from the last **Reincarnation Fish** you ate");
  } else if (focus == "yes") {
    p.focusedHint = rich("**Warning!** This game will end!");
  }
  return p;
}

ui::Page errorPage(const MenuContext& c, const state::MenuEntry& e) {
  ui::Page p = bare("errorCaught", ui::FrameSize::tallWide);
  p.errorBorder = true;
  p.elements.emplace_back(centred("Uh-oh! The game crashed!", big(ui::Tone::warning)));
  // An empty address leaves the bare words, so the bullet still reads properly but is no link.
  const auto link = [](const std::string& text, const std::string& address) {
    return address.empty() ? text : "[" + text + "](" + address + ")";
  };
  p.elements.emplace_back(block(
      "You could:\n\n- " + link("report the problem on the issue tracker", c.links.issueTracker) +
      "\n- " + link("e-mail the maker", c.links.email) + "\n- " +
      link("ask on the community chat", c.links.communityChat)));
  p.elements.emplace_back(item("tryContinue", "Ignore, hope it goes away"));
  if (hasReincarnationPoint(c)) {
    p.elements.emplace_back(item("reincarnate", "Try reincarnating"));
  }
  p.elements.emplace_back(item("clearAllData", "Clear all data, reboot game"));
  // Only the label follows reportCopied. The id stays the same, so focus can remain on the item
  // while its text changes.
  p.elements.emplace_back(item("copyClipboard", c.items.reportCopied ? "Error report copied"
                                                                     : "Copy error to clipboard"));
  p.elements.emplace_back(block("Error message for nerds:"));
  // The fence shows the report as preformatted text, keeping its line breaks. The closing fence
  // needs a line of its own, hence the newline before it.
  p.elements.emplace_back(block(
      "```\n" + errorReport(state::caughtErrorsFromJson(e.menuParam), c.errorReport) + "\n```"));
  return p;
}

} // namespace vrw::menus::parts
