/*
 * Builds the options pages: general options, controls, presets, display, resolution and sound.
 * Each builder reads the current settings from the MenuContext and returns a fresh page; nothing
 * here writes a setting, so a switch only shows the value it was built with. Small helpers make
 * the recurring kinds of item, and the table from keyGroups supplies both the rows of the controls
 * page and the action names in its clash hints. The only thing kept from one call to the next is
 * the set of warnings already logged.
 */
#include "menus/page_parts.hpp"

#include "core/log.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace vrw::menus::parts {

namespace {

using state::InputAction;

ui::MenuItem onOff(std::string id, std::string label, bool on) {
  ui::MenuItem m = item(std::move(id), std::move(label));
  m.value = ui::OnOffSwitch{on};
  return m;
}

// An item that offers several labels with one chosen. An index outside the labels, such as the -1
// that callers pass for a value they can't place, is logged but still shown: the item gets the
// index as it is, along with the text in unknown.
ui::MenuItem multi(std::string id, std::string label, std::vector<std::string> labels, int index,
                   std::string unknown = {}) {
  if (index < 0 || index >= static_cast<int>(labels.size())) {
    // The page is built every frame: say it once per value.
    static std::set<std::string, std::less<>> said;
    std::string list;
    for (const auto& l : labels) {
      list += (list.empty() ? "" : ",") + l;
    }
    // A game speed of 3, for instance, is reported as not being in the list of the four speed
    // labels. The labels are part of the message, so the same value in a different switch counts
    // as a new warning.
    std::string message = "SwitchN: value " + unknown + " is not in values " + list;
    // insert reports true only when the message was not in the set yet.
    if (said.insert(message).second) {
      core::logWarn(message);
    }
  }
  ui::MenuItem m = item(std::move(id), std::move(label));
  // The moves come last because the message above still needs both the labels and the unknown
  // text.
  m.value = ui::MultiSwitch{std::move(labels), index, std::move(unknown)};
  return m;
}

// The id names the item on this page and menuId the page it opens; they may differ, as with
// "display" and "displayOptions".
ui::MenuItem subItem(std::string id, std::string label, std::string menuId,
                     std::initializer_list<std::string> h) {
  ui::MenuItem m = item(std::move(id), std::move(label));
  m.subMenuId = std::move(menuId);
  m.hint = hint(h);
  return m;
}

ui::TextBlock heading(std::string text) {
  return block(std::move(text), style(ui::Tone::highlight));
}

// A stream prints the shortest usual form, "1" or "1.2", where std::to_string would give
// "1.200000".
std::string speedLabel(double speed) {
  std::ostringstream out;
  out << speed;
  std::string s = out.str();
  if (const auto dot = s.find('.'); dot != std::string::npos) {
    // Replaces one byte with the three bytes of the UTF-8 sequence. A number has at most one
    // point, so one replacement is enough.
    s.replace(dot, 1, "\xEF\xBC\x8E"); // U+FF0E, the full-width full stop
  }
  return s;
}

// One line of the key list: an action, and how it is presented.
struct KeyRow {
  InputAction action;
  std::string label;
  // Markdown; when empty, the item gets no hint.
  std::string hint;
  std::string leader; // a sprite reference or a glyph; empty: the default pointer
};

// A heading with its rows. The order of groups and rows in the table is their order on the page.
struct KeyGroup {
  std::string heading;
  // Shown between the heading and the rows; when empty, no block is added.
  std::string note;
  std::vector<KeyRow> rows;
};

// Returns a new table on each call because the four movement labels depend on the argument: with
// screenArrows the first reads "Left ⬅", without it "Left ↖".
std::vector<KeyGroup> keyGroups(bool screenArrows) {
  const auto arrow = [screenArrows](const char* screen, const char* world) {
    return std::string(" ") + (screenArrows ? screen : world);
  };
  // Facings use the numbering of facingTowardsPointer: 0 looks up and left, 2 up and right, 4 down
  // and right, 6 down and left. They therefore match the world arrows, and stay the same when
  // screen arrows are shown.
  const auto quib = [](int d) { return "![](texture-quib_walking_d" + std::to_string(d) + "_2)"; };
  return {
      {"Movement",
       "",
       {{InputAction::left, "Left" + arrow("⬅", "↖"), "", quib(0)},
        {InputAction::right, "Right" + arrow("➡", "↘"), "", quib(4)},
        {InputAction::away, "Up" + arrow("⬆", "↗"), "", quib(2)},
        {InputAction::towards, "Down" + arrow("⬇", "↙"), "", quib(6)},
        {InputAction::jump, "Jump", "", "![](texture-spring_released)"}}},
      {"Character-specific Abilities",
       "**NOTE:** Some puzzles require Dorl to jump and pick up/down simultaneously - keep a key "
       "assigned to *both jump and carry*",
       {{InputAction::carry, "Carry", "Carrying is **Dorl only** and requires the bag", ""},
        {InputAction::fire, "Fire dough- nuts",
         "Firing doughnuts is **Quib only** and requires the hooter", ""}}},
      {"Character Swopping",
       "",
       {{InputAction::swop, "Swop",
         "*Cycles through* the characters, Moves *in and out of symbiosis* if quib is on top of "
         "dorl",
         ""},
        {InputAction::swopQuib, "Swop to quib",
         "Go *directly* to *Quib*, avoiding cycling if in symbiosis", ""},
        {InputAction::swopDorl, "Swop to **dorl**",
         "Go *directly* to *Dorl*, avoiding cycling if in symbiosis", ""}}},
      {"Stopping the Game",
       "",
       {{InputAction::map, "Map", "", ""},
        {InputAction::hold, "Pause", "", ""},
        {InputAction::menuOpenOrExit, "Menu", "", ""}}},
      {"Camera",
       "Rotate the camera to understand the room better.",
       {{InputAction::rotateCameraClockwise, "Rotate clockwise", "", "↻"},
        {InputAction::rotateCameraAnticlockwise, "Rotate anticlockwise", "", "↺"}}},
      {"Look controls",
       "Look controls are useful for seeing more of larger rooms that don’t fit on the screen.",
       {{InputAction::lookShift, "Look",
         "Hold the look key and press a direction to look around the room", ""},
        {InputAction::lookLeft, "Look ⬅", "", ""},
        {InputAction::lookRight, "Look ➡", "", ""},
        {InputAction::lookUp, "Look ⬆", "", ""},
        {InputAction::lookDown, "Look ⬇", "", ""}}},
      {"Display Toggles",
       "",
       {{InputAction::cycleSprites, "Next skin", "", ""},
        {InputAction::cycleResolution, "Cycle res- olution", "", ""},
        {InputAction::toggleCrtFilter, "Toggle CRT effect", "", ""}}},
  };
}

// Finds the label by walking through a newly built table, and returns a copy because that table is
// gone after the loop. An action that has no row falls back to its name.
std::string rowLabel(InputAction action) {
  for (const auto& g : keyGroups(false)) {
    for (const auto& r : g.rows) {
      if (r.action == action) {
        return r.label;
      }
    }
  }
  return std::string(state::actionName(action));
}

// Joins the text of the parts and drops their styles, since the hint sets its own emphasis.
std::string shownAs(const state::InputLabel& label) {
  std::string out;
  for (const auto& part : label) {
    out += part.text;
  }
  return out;
}

// The collected inputs that other actions use as well: reassigning leaves those in place.
std::vector<ui::RichText> clashHint(const MenuContext& c, const state::AssigningInput& a) {
  // The comparison is with the assignment in force, while the inputs collected so far are in
  // a.presses.
  const auto& assignment = state::currentInputAssignment(c.state->userSettings->userSettings);
  std::vector<ui::RichText> out;
  // Adds at most one line per input, naming all other actions for which uses is true. An input
  // shared by two of them gives a line such as "**Z** is also assigned to *Jump, Carry*"; an input
  // with no other use adds nothing.
  const auto report = [&](const std::string& shown, auto uses) {
    std::string others;
    for (InputAction other : state::allInputActions()) {
      // The action being assigned is skipped, as an input it already has is no clash with itself.
      if (other != a.action && uses(assignment[other])) {
        others += (others.empty() ? "" : ", ") + rowLabel(other);
      }
    }
    if (!others.empty()) {
      out.push_back(rich("**" + shown + "** is also assigned to *" + others + "*"));
    }
  };
  for (const auto& key : a.presses.keys) {
    report(shownAs(state::keyLabel(key)), [&](const state::ActionPresses& p) {
      return std::find(p.keys.begin(), p.keys.end(), key) != p.keys.end();
    });
  }
  // Buttons are matched by number in their own list, so a key and a button can't be taken for each
  // other.
  for (int button : a.presses.gamepadButtons) {
    report(shownAs(state::buttonLabel(button)), [&](const state::ActionPresses& p) {
      return std::find(p.gamepadButtons.begin(), p.gamepadButtons.end(), button) !=
             p.gamepadButtons.end();
    });
  }
  return out;
}

} // namespace

// The top options page: links to the detailed pages, then the game speed, the cheats and the item
// that deletes the data.
ui::Page optionsPage(const MenuContext& c) {
  const auto s = settings(c);
  const bool running = gameRunning(c);
  ui::Page p = titled("modernisationOptions", {"Options"});
  p.elements.emplace_back(subItem("controlOptions", "Controls", "controlOptions",
                                  {"*Select the keys* and other input settings"}));
  p.elements.emplace_back(subItem("sound", "Sounds", "sound", {"Footsteps getting annoying?"}));
  p.elements.emplace_back(
      subItem("display", "Display", "displayOptions", {"Change how the game looks"}));
  // The labels are made from this list, so a new speed needs only an entry here, apart from the
  // hint text that names them.
  const std::vector<double> speeds{1, 1.2, 1.5, 2};
  std::vector<std::string> speedLabels;
  for (double v : speeds) {
    speedLabels.push_back(speedLabel(v));
  }
  // The search compares doubles exactly. A setting of 1.5 is found at index 2; one that differs in
  // the last bit is not found, and then -1 and its label go to multi.
  const auto at = std::find(speeds.begin(), speeds.end(), s.gameSpeed);
  ui::MenuItem speed =
      multi("gameSpeed", "Game Speed", speedLabels,
            at == speeds.end() ? -1 : int(at - speeds.begin()), speedLabel(s.gameSpeed));
  speed.hint = hint({"Play at the classic **1x** speed, **1.2x (default)** or faster **1.5x** or "
                     "**2x** speeds"});
  p.elements.emplace_back(speed);
  p.elements.emplace_back(heading("Cheats"));
  p.elements.emplace_back(block("Magazines used to print memory locations to ‘*poke*’ values into "
                                "so that readers could modify their games; usually to cheat."));
  p.elements.emplace_back(
      block("A true hero leaves these **off**, but do modern gamers even know what lives are?"));
  ui::MenuItem lives = onOff("livesModel", "∞ Lives Poke", s.infiniteLives);
  // The two pokes can be changed only while no game is running; during a game they still show
  // their value.
  lives.disabled = running;
  lives.hint = s.infiniteLives
                   ? hint({"**On**: *Live forever*", "Extra life rabbits have no effect"})
                   : hint({"**Off**: Start with *8 lives*",
                           "Extra life rabbits spread thinly through the game"});
  p.elements.emplace_back(lives);
  ui::MenuItem doughnuts = onOff("infiniteDoughnutsPoke", "∞ Doughnuts Poke", s.infiniteDoughnuts);
  doughnuts.disabled = running;
  p.elements.emplace_back(doughnuts);
  p.elements.emplace_back(heading("Reset all data"));
  p.elements.emplace_back(block("Wipes saved games, key bindings, display and sound preferences, "
                                "and all other state. **Cannot be undone.**"));
  // Deleting takes two presses. The armed flag is kept in the context, and the page only changes
  // the label to ask for the second one.
  p.elements.emplace_back(item("clearAllData", c.items.clearAllDataArmed ? "Press again to confirm"
                                                                         : "Delete everything"));
  return p;
}

// Builds the page from the top down and may stop early: on a phone or tablet the key settings stay
// away until the player asks for them.
ui::Page controlsPage(const MenuContext& c) {
  const auto s = settings(c);
  const auto& slice = *c.state->userSettings;
  ui::Page p = titled("controlOptions", {"Options", "Controls"});
  p.backdrop = ui::Backdrop::goesBack;
  // The enum value is used directly as the index, so the labels here and the hints below must stay
  // in the order of the enumerators, and a new mode needs an entry in both.
  const int mode = static_cast<int>(s.inputDirectionMode);
  ui::MenuItem directions =
      multi("analogueControl", "Directions", {"4-way", "8-way", "anlg"}, mode);
  directions.hint = hint({std::vector<std::string>{
      "**4-way**: The classic way - move in 4 directions", "**8-way**: Adds *diagonal* movement",
      "**Analogue**: Move in *any* direction with analogue stick"}[std::size_t(mode)]});
  p.elements.emplace_back(directions);
  // Phones and tablets start with the short page; elsewhere the flag from the context makes no
  // difference.
  const bool phone = c.deviceType == "mobile" || c.deviceType == "tablet";
  const bool showAll = !phone || c.items.showAllControls;
  // The choice of axes is left out in 4-way mode, and also on the short page.
  if (s.inputDirectionMode != state::InputDirectionMode::fourWay && showAll) {
    const int rel = static_cast<int>(s.directionsRelativeTo);
    ui::MenuItem axes =
        multi("screenRelativeControl", "Input axes", {"world", "screen", "mixed"}, rel);
    // One list of lines for each setting, in enumerator order; the lists differ in length, which
    // is why they are nested.
    const std::vector<std::vector<std::string>> hints{
        {"**World**: Control is relative to directions in the *isometric world* - the classic way"},
        {"**Screen**: Control is relative to the *screen*.",
         "More intuitive if you find directions confusing in isometric games, but means hitting "
         "diagonals a lot"},
        {"**Mixed (default)**: *Analogue sticks* move relative to the *screen*, digital inputs "
         "like *keys* and *d-pad* move relative to the *world*"}};
    for (const auto& h : hints[std::size_t(rel)]) {
      axes.hint.push_back(rich(h));
    }
    // The names follow the same order as the labels: value 0 gives
    // "![](texture-animated-dorl_worldDirections)".
    axes.leader =
        rich("![](texture-animated-dorl_" +
             std::string(std::vector<const char*>{"world", "screen", "mixed"}[std::size_t(rel)]) +
             "Directions)");
    p.elements.emplace_back(axes);
  }
  // Added before the early return, so the touch switch is on the short page as well.
  ui::MenuItem touch = onOff("onScreenControls", "Touch controls", s.onScreenControls);
  touch.hint = hint({"Enables on-screen controls: for mobile, tablet, or any device with a "
                     "touch-screen.",
                     "You can turn this off for phones paired with joypads/keyboards"});
  p.elements.emplace_back(touch);
  // Ends the short page. The last item lets the player ask for the rest, which shows once
  // showAllControls is set.
  if (!showAll) {
    p.elements.emplace_back(block("Detected that you are on a phone or tablet"));
    p.elements.emplace_back(block(
        "Additional settings for keys and gamepad buttons are designed for desktop/laptops, "
        "but you can use them on phones/tablets if you have a keyboard or gamepad connected"));
    p.elements.emplace_back(item("showAllSettings", "Tap here to show all settings"));
    return p;
  }
  ui::MenuItem preset = subItem(
      "preset", "Key/button preset", "inputPreset",
      {"Varrowind comes with modern default mappings for keyboard and controller. You can also "
       "select presets for classic key layouts or different systems."});
  // The value is plain text, with no input labels and no cursor. An assignment for which no preset
  // name is found is shown as "custom".
  preset.value = ui::ValueText{
      rich(state::currentPresetName(slice.userSettings.inputAssignment).value_or("custom")),
      {},
      false};
  p.elements.emplace_back(preset);
  p.elements.emplace_back(heading("Select the Keys"));
  // Only the screen setting changes the arrows. With "mixed", keys still move relative to the
  // world, so the world arrows are right for them.
  const bool screenArrows = s.directionsRelativeTo == state::DirectionsRelativeTo::screen;
  for (const auto& group : keyGroups(screenArrows)) {
    p.elements.emplace_back(heading(group.heading));
    if (!group.note.empty()) {
      p.elements.emplace_back(block(group.note));
    }
    for (const auto& row : group.rows) {
      // The action's name serves as the id, so the id stays the same when the arrows in the label
      // change.
      ui::MenuItem m = item(std::string(state::actionName(row.action)), row.label);
      m.value = inputsValue(c, row.action);
      if (!row.hint.empty()) {
        m.hint = hint({row.hint});
      }
      if (!row.leader.empty()) {
        m.leader = rich(row.leader);
      }
      // Clashes are shown only on the row being assigned. This has to follow the row's own hint,
      // because that one is assigned and would overwrite lines added earlier.
      if (slice.assigningInput && slice.assigningInput->action == row.action) {
        for (auto& h : clashHint(c, *slice.assigningInput)) {
          m.hint.push_back(std::move(h));
        }
      }
      p.elements.emplace_back(std::move(m));
    }
  }
  // While keys are being collected, the bar names the inputs that open the menu, since those end
  // the selection.
  if (slice.assigningInput) {
    p.bottomBar = rich("Press: " + inputsText(c, InputAction::menuOpenOrExit) +
                       " when done selecting keys for " +
                       std::string(state::actionName(slice.assigningInput->action)));
  }
  return p;
}

ui::Page presetsPage(const MenuContext&) {
  ui::Page p = titled("inputPreset", {"Options", "Controls", "Presets"});
  for (const auto& preset : state::inputAssignmentPresets()) {
    // The preset's name is both id and label, so two presets of the same name would give items
    // that can't be told apart by id.
    ui::MenuItem m = item(preset.name, preset.name);
    m.hint = hint({preset.description});
    p.elements.emplace_back(std::move(m));
  }
  return p;
}

ui::Page displayPage(const MenuContext& c) {
  const auto s = settings(c);
  const bool cheats = c.state->debug->cheatsOn;
  ui::Page p = titled("displayOptions", {"Options", "Display"});
  // Comes from the context, not from the saved settings that feed the other switches on this page.
  p.elements.emplace_back(onOff("fullScreen", "Full Screen", c.fullscreen));
  std::vector<std::string> labels{"Tessarel", "Two-Tone", "Pellish"};
  // Added at the end, so the indices 0 to 2 mean the same with cheats on or off.
  if (cheats) {
    labels.emplace_back("Debug");
  }
  // The two-tone flag wins over the name of the sprite set, whichever set is chosen. The debug set
  // has an index only while its label is there; with cheats off it becomes -1, and multi then logs
  // it and receives the set's name to show.
  int index = s.sprites.uncolourised                        ? 1
              : s.sprites.name == state::SpriteSet::pellish ? 2
              : s.sprites.name == state::SpriteSet::debug   ? (cheats ? 3 : -1)
                                                            : 0;
  ui::MenuItem skin =
      multi("spritesOption", "Skin", labels, index, std::string(state::toName(s.sprites.name)));
  skin.hint = hint({s.sprites.uncolourised ? "Classic *two-tone* 8-bit graphics"
                    : s.sprites.name == state::SpriteSet::pellish ? "*Pellish*'s pixel art"
                                                                  : "Expanded 16-colour art",
                    "![](texture-animated-dorl_walking_d5)![](texture-turtle_d6_1)"
                    "![](texture-crown_safari)![](texture-whiteRabbit_extra-life)"
                    "![](texture-drum)![](texture-charles_d6)![](texture-animated-switch)"});
  p.elements.emplace_back(skin);
  ui::MenuItem crt = onOff("crtFilter", "CRT TV Effect", s.crtFilter);
  // The letters of "CRT" in a television's three primaries.
  crt.label.style.rainbow = ui::Rainbow{{0xFF4040, 0x40E040, 0x4080FF}, 3};
  crt.hint =
      hint({"Here for the nostalgia?", "Make your fancy new screen look like an old TV again."});
  p.elements.emplace_back(crt);
  ui::MenuItem res = item("emulatedResolution", "Emulated Resolution");
  res.subMenuId = "emulatedResolution";
  res.hint = hint({"See more of the room by choosing a higher resolution to emulate."});
  p.elements.emplace_back(res);
  ui::MenuItem fps = onOff("showFps", "Show FPS", s.showFps);
  fps.hint = hint({"Frames per second shown during gameplay."});
  p.elements.emplace_back(fps);
  return p;
}

ui::Page resolutionPage(const MenuContext& c) {
  const auto current = settings(c).emulatedResolution;
  ui::Page p = titled("emulatedResolution", {"Options", "Display", "Res."});
  for (const auto& r : state::emulatedResolutions()) {
    // The resolution's name is the id, and a leading "* " marks the one in use.
    ui::MenuItem m =
        item(std::string(r.name), (r.id == current ? "* " : "") + std::string(r.shownAs));
    // int() cuts off any fraction, so the hint shows whole numbers.
    m.hint = hint({std::to_string(int(r.width)) + " x " + std::to_string(int(r.height))});
    p.elements.emplace_back(std::move(m));
  }
  return p;
}

ui::Page soundPage(const MenuContext& c) {
  const auto s = settings(c);
  ui::Page p = titled("sound", {"Options", "Sounds"});
  p.elements.emplace_back(onOff("mute", "Mute", s.mute));
  // Used as an index into both the labels and the hints, so the two lists must keep the order of
  // the enumerators.
  const int tunes = static_cast<int>(s.roomEntryTunes);
  ui::MenuItem entry =
      multi("roomEntry", "Room entry jingles", {"always", "sparse", "never"}, tunes);
  // Muting disables the item but leaves its chosen value visible.
  entry.disabled = s.mute;
  entry.hint = hint({std::vector<std::string>{"Plays the jingle in *every* room",
                                              "Play jingles when the scenery changes",
                                              "Nope, off"}[std::size_t(tunes)]});
  p.elements.emplace_back(entry);
  // The setting is stored as a negative, hence the second "not". While muted the switch shows off,
  // yet noFootsteps itself is untouched, so the player's choice shows again once the sound is
  // back.
  ui::MenuItem footsteps = onOff("footsteps", "Footsteps", !s.mute && !s.noFootsteps);
  footsteps.disabled = s.mute;
  p.elements.emplace_back(footsteps);
  return p;
}

} // namespace vrw::menus::parts
