/*
 * Turns the menu state into page descriptions: values that name texts, sprites, items and links
 * for other code to draw and act on. buildPage takes the top entry of the open menus, finds the
 * builder for its menuId in one static table and returns the page that builder makes from the
 * MenuContext. Ids that start with "markdown/" but are not in the table go to the manual, and
 * other unlisted ids get a page that shows the id. The builders here change nothing in the
 * context, so a page shows the state at the moment it was built and has to be built again after a
 * change.
 */
#include "menus/manual.hpp"
#include "menus/page_parts.hpp"
#include "menus/pages.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

namespace vrw::menus {

using namespace parts;

namespace {

// Strips spaces, tabs and carriage returns from both ends. The carriage return matters because
// std::getline leaves it on lines that end in CR LF.
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank string must leave here: substr would throw std::out_of_range if it were given npos as
  // its start.
  if (first == std::string::npos) {
    return "";
  }
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Sprite references as the Markdown directive names them: dots become underscores.
std::string standing(std::string_view character, int facing) {
  // standing("quib", 4) gives "texture-quib_walking_d4_2".
  return "texture-" + std::string(character) + "_walking_d" + std::to_string(facing) + "_2";
}
std::string walking(std::string_view character, int facing) {
  return "texture-animated-" + std::string(character) + "_walking_d" + std::to_string(facing);
}

// Said where the remote store would be needed, when none is set up.
constexpr const char* noCommunityStore = "No community store is configured";

// The item's own id and the page it opens are separate names: "playGame" leads to "whichGame".
ui::MenuItem sub(std::string id, std::string label, std::string menuId) {
  ui::MenuItem m = item(std::move(id), std::move(label));
  m.subMenuId = std::move(menuId);
  return m;
}

ui::MenuItem linkItem(std::string id, std::string label, const std::string& address) {
  ui::MenuItem m = item(std::move(id), std::move(label));
  m.link = address;
  return m;
}

// Exit takes two presses. This only shows the armed state kept in the context: the wording changes
// as soon as it is armed, the warning tone also needs the focus to be on the item.
ui::MenuItem exitItem(const MenuContext& c, const state::MenuEntry& e) {
  const bool armed = c.items.exitArmed;
  ui::MenuItem m = item("exit", armed ? "Again to exit" : "Exit");
  // Comparing against a filled optional makes this false when no item has the focus, with no
  // separate test for an empty one.
  const bool focused = e.focussedItemId == std::optional<std::string>("exit");
  m.leader =
      rich(armed ? "!" : "X", style(armed && focused ? ui::Tone::warning : ui::Tone::normal));
  if (armed && focused) {
    m.label.style.tone = ui::Tone::warning;
  }
  m.gapBefore = true;
  return m;
}

} // namespace

// Collects names in text order from lines that contain "Made by ", up to the first colon after it.
// Names found twice are listed twice, and a text without such a line gives an empty list.
std::vector<std::string> creditNamesFromText(std::string_view text) {
  std::vector<std::string> names;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("Made by ");
    if (at == std::string::npos) {
      continue;
    }
    // 8 is the length of "Made by ". With no colon in the rest, find gives npos and the next
    // substr keeps the whole rest.
    std::string rest = line.substr(at + 8);
    rest = rest.substr(0, rest.find(':'));
    // "A, B and C"
    for (std::size_t pos = 0; pos != std::string::npos;) {
      // Cuts at whichever separator comes first. For "A, B and C" the cuts are at 1 and 4, so the
      // starting points are 0, 2 and 9, and the last piece runs to the end.
      const auto comma = rest.find(',', pos);
      const auto andAt = rest.find(" and ", pos);
      const auto cut = std::min(comma, andAt);
      // With no separator left, cut is npos and substr stops at the end of the string. Empty
      // pieces are dropped, which is what lets "A, and B" work: the comma and the " and " straight
      // after it enclose nothing.
      if (std::string n = trimmed(rest.substr(pos, cut - pos)); !n.empty()) {
        names.push_back(n);
      }
      // Steps over the separator, 1 character for a comma or 5 for " and ". The npos test has to
      // come first, since cut also equals comma when neither was found.
      pos = cut == std::string::npos ? cut : cut + (cut == comma ? 1 : 5);
    }
  }
  return names;
}

// Gives the facing, 0 to 7, that makes a sprite at centre look towards the pointer. 0 looks up and
// left in the window, 2 up and right, 4 down and right, 6 down and left, with the odd numbers
// between them.
int facingTowardsPointer(const std::optional<core::Vec2>& pointer, core::Vec2 centre,
                         int fallback) {
  if (!pointer) {
    return fallback;
  }
  // The vector runs from the pointer to the centre, so a pointer up and left of the sprite gives
  // positive x and y and, after the turn, an angle of 0.
  const double x = centre.x - pointer->x, y = centre.y - pointer->y;
  // On the centre itself there is no direction to take, so the caller's fallback decides.
  if (std::abs(x) < 1e-4 && std::abs(y) < 1e-4) {
    return fallback;
  }
  // Window y points down; a turn of -45 degrees lines the screen up with the world's axes.
  const double rx = (x + y) / std::numbers::sqrt2, ry = (y - x) / std::numbers::sqrt2;
  // Adding a half before floor rounds to the nearest eighth of a circle, so a facing covers 22.5
  // degrees on either side of its own direction.
  const double index = std::floor(8 * std::atan2(ry, rx) / (2 * std::numbers::pi) + 0.5);
  // The index lies between -4 and 4, and the mask folds it into 0 to 7. A pointer straight below
  // the centre gives -3, which becomes 5; -4 and 4 both become 4.
  return static_cast<int>(index) & 7;
}

// Lists what can be focused or selected in page order, with the title bar's back item first.
// Hidden and disabled items are included with their flags, so the caller has to test those; text
// and sprite blocks are left out.
std::vector<PageItemRef> pageItems(const ui::Page& page) {
  std::vector<PageItemRef> out;
  if (page.titleBar) {
    out.push_back({ui::titleBarBackItemId, true, false, false});
  }
  for (const auto& element : page.elements) {
    if (const auto* m = std::get_if<ui::MenuItem>(&element)) {
      out.push_back({m->id, m->isBack, m->hidden, m->disabled});
    }
  }
  return out;
}

// Tells whether a click on the page, rather than on one of its items, puts it away.
bool dismissedByClick(const ui::Page& page, const MenuContext& c) {
  static const std::vector<std::string> ids{"hold",  "death",  "proclaimEmperor",
                                            "score", "crowns", "reincarnatedRestart"};
  // Must come before the list below, which contains "crowns": while the state is still loading,
  // that page stays up.
  if (page.menuId == "crowns" && state::isLoading(*c.state)) {
    return false;
  }
  // Manual pages and scrolls: clicking the text, or selecting, puts the page away.
  if (page.menuId.starts_with("markdown/")) {
    return true;
  }
  return std::find(ids.begin(), ids.end(), page.menuId) != ids.end();
}

namespace parts {

// Keeps the parts in order and turns each label style into a text style. Blue and yellow set a
// colour directly, where the others use a tone; plain keeps the default style.
std::vector<ui::StyledRun> runsOf(const state::InputLabel& label) {
  std::vector<ui::StyledRun> runs;
  for (const auto& part : label) {
    ui::TextStyle s;
    switch (part.style) {
    case state::LabelStyle::plain: break;
    case state::LabelStyle::dim: s.tone = ui::Tone::dim; break;
    case state::LabelStyle::green: s.tone = ui::Tone::on; break;
    case state::LabelStyle::red: s.tone = ui::Tone::off; break;
    case state::LabelStyle::blue: s.colour = 0x5555ff; break;
    case state::LabelStyle::yellow: s.colour = 0xffff55; break;
    }
    runs.push_back({part.text, s});
  }
  return runs;
}

namespace {
// Both inputsValue and inputsText come through here, so an item's value and a sentence that names
// the same action agree on its inputs, also while a new assignment is being collected.
state::ShownInputs shown(const MenuContext& c, state::InputAction action,
                         std::optional<state::InputAction> without) {
  const auto& slice = *c.state->userSettings;
  return state::shownInputs(action, state::currentInputAssignment(slice.userSettings),
                            slice.assigningInput, without);
}
} // namespace

// Makes one list of styled runs for each input label of the action.
ui::ValueText inputsValue(const MenuContext& c, state::InputAction action,
                          std::optional<state::InputAction> without) {
  ui::ValueText v;
  for (const auto& label : state::shownInputLabels(shown(c, action, without))) {
    v.inputs.push_back(runsOf(label));
  }
  const auto& assigning = c.state->userSettings->assigningInput;
  // The cursor shows only on the action being assigned now; the optional is tested before it is
  // read.
  v.cursor = assigning && assigning->action == action;
  return v;
}

// The plain text counterpart of inputsValue: labels are separated by a space, the parts within a
// label are joined directly, and the styles are dropped.
std::string inputsText(const MenuContext& c, state::InputAction action,
                       std::optional<state::InputAction> without) {
  std::string out;
  for (const auto& label : state::shownInputLabels(shown(c, action, without))) {
    out += out.empty() ? "" : " ";
    for (const auto& part : label) {
      out += part.text;
    }
  }
  return out;
}

ui::TitleHeading titleHeading(const MenuContext& c, bool withSubtitle) {
  ui::TitleHeading h;
  h.title = "Varrowind";
  // Each character is measured from its own centre, so the two can face different ways for one
  // pointer. Without a pointer they take facings 4 and 6.
  const int quib = facingTowardsPointer(c.heading.pointer, c.heading.quibCentre, 4);
  const int dorl = facingTowardsPointer(c.heading.pointer, c.heading.dorlCentre, 6);
  h.quibSprite = standing("quib", quib);
  h.quibWalkingSprite = walking("quib", quib);
  h.dorlSprite = standing("dorl", dorl);
  h.dorlWalkingSprite = walking("dorl", dorl);
  if (withSubtitle) {
    h.subtitle = rainbowText("a Tessarel game");
  }
  return h;
}

// Two conditions shape this page: whether a game is running and whether the device is handheld.
// Items that make no sense without a game are either hidden or not added at all.
ui::Page mainMenuPage(const MenuContext& c, const state::MenuEntry& e) {
  const bool running = gameRunning(c), small = handheld(c);
  ui::Page p;
  p.menuId = "mainMenu";
  p.frame = ui::FrameSize::fill;
  // A handheld with a running game gives up the heading and sets its items in two columns. The
  // subtitle needs the full space: no game running and not a handheld.
  if (!(small && running)) {
    p.heading = titleHeading(c, !running && !small);
  }
  p.columns = running && small ? 2 : 1;
  std::vector<ui::MenuItem> items;
  if (running) {
    items.push_back(item("playGame", "Back to the game"));
  } else {
    // The id is "playGame" in both cases; only without a running game does the item open a
    // submenu.
    items.push_back(sub("playGame", "Play the game", "whichGame"));
  }
  ui::MenuItem map = sub("map", "View Map", "map");
  // Hidden rather than left out, so pageItems still reports the item, with its hidden flag set.
  map.hidden = !running;
  map.gapBefore = !small;
  items.push_back(map);
  ui::MenuItem crowns = item("viewCrowns", small ? "Progress" : "Check Progress");
  crowns.hidden = !running;
  items.push_back(crowns);
  items.push_back(sub("options", "Options", "modernisationOptions"));
  items.push_back(sub("about", small ? "About" : "About & Links", "about"));
  if (!running && desktop(c)) {
    items.push_back(sub("levelEditor", "Level Editor", "sureWantEditor"));
  }
  if (running) {
    // Only the wording depends on the reincarnation point; both versions lead to the same
    // confirmation page.
    ui::MenuItem quit =
        sub("quitGame", hasReincarnationPoint(c) ? "End game / reincarnate" : "End game",
            "quitGameConfirm");
    quit.gapBefore = true;
    items.push_back(quit);
  }
  items.push_back(exitItem(c, e));
  // Runs after all items are collected so that none misses the focus style. The items are moved
  // into the page, so the local vector must not be read afterwards.
  for (auto& m : items) {
    m.doubleHeightWhenFocused = true;
    p.elements.emplace_back(std::move(m));
  }
  if (!running && !small) {
    p.elements.emplace_back(centred("Made by"));
    for (const auto& name : c.creditNames) {
      p.elements.emplace_back(ui::TextBlock{rainbowText(name), true});
    }
  }
  return p;
}

ui::Page whichGamePage(const MenuContext& c) {
  ui::Page p = titled("whichGame", {"Select which game"});
  const auto game = [](std::string id, std::string label, std::string leader,
                       std::initializer_list<std::string> h) {
    ui::MenuItem m = item(std::move(id), std::move(label));
    m.doubleHeight = true;
    // The leader is an image directive in Markdown, such as "![](texture-quib_walking_d5_2)", so
    // rich turns a sprite name into a picture.
    m.leader = rich("![](" + leader + ")");
    m.hint = hint(h);
    return m;
  };
  p.elements.emplace_back(
      game("originalGame", "The Roduvidodi Empire", standing("quib", 5),
           {"All **276** rooms of the built-in adventure: free the five planets"}));
  ui::MenuItem sequel =
      game("sequel", "The Empire Returns", standing("dorl", 5),
           {"*Sequel* - The empire is back! All-new levels. **Work in progress!**"});
  // Without a store the item stays on the page, and the dim line follows its usual hint.
  if (!c.communityStore) {
    sequel.hint.push_back(rich(noCommunityStore, style(ui::Tone::dim)));
  }
  p.elements.emplace_back(sequel);
  ui::MenuItem community =
      game("community", "Community contributed", "texture-whiteRabbit_extra-life",
           {"Check out what people have made in the editor"});
  community.subMenuId = "communityGames";
  if (!c.communityStore) {
    community.hint.push_back(rich(noCommunityStore, style(ui::Tone::dim)));
  }
  p.elements.emplace_back(community);
  return p;
}

ui::Page aboutPage(const MenuContext& c) {
  ui::Page p = titled("about", {});
  ui::MenuItem manual = sub("manual", "Read the manual", "readTheManual");
  manual.hint =
      hint({"The game's manual: the story, the planets, the characters and the controls"});
  p.elements.emplace_back(manual);
  ui::MenuItem chat = linkItem("communityChat", "Community chat", c.links.communityChat);
  chat.leader = rich("\U0000F1FF");
  chat.hint = hint({"Come and talk with other players: share rooms, swap tips and ask for help"});
  p.elements.emplace_back(chat);
  ui::MenuItem source = linkItem("github", "Source code", c.links.sourceRepository);
  // U+E709 is in Unicode's private use area, so what appears depends on the font that draws it.
  source.leader = rich("\U0000E709");
  source.hint = hint({"Read the game's source code"});
  p.elements.emplace_back(source);
  ui::MenuItem changelog = linkItem("changelog", "Changelog", c.links.releases);
  changelog.leader = rich("\U0000E709");
  changelog.hint = hint({"What's new?"});
  p.elements.emplace_back(changelog);
  return p;
}

// A page between the menu and the external link. "yes" is the only item added here; a click on the
// backdrop goes back.
ui::Page sureWantEditorPage(const MenuContext& c) {
  ui::Page p = titled("sureWantEditor", {"Vrow-Ed"}, ui::FrameSize::standard);
  p.backdrop = ui::Backdrop::goesBack;
  p.elements.emplace_back(centred("The Tessareling Varrowind level editor"));
  p.elements.emplace_back(ui::SpriteBlock{"texture-animated-quib_walking_d5"});
  for (const char* line :
       {"**Design puzzles**!", "**Create adventures**!", "*Challenge* others to **solve them**!"}) {
    p.elements.emplace_back(centred(line));
  }
  p.elements.emplace_back(linkItem("yes", "Take me to the editor", c.links.editor));
  return p;
}

// The map draws itself over the whole window; a click anywhere on it goes back.
ui::Page mapPage() {
  ui::Page p;
  p.menuId = "map";
  p.frame = ui::FrameSize::fill;
  p.backdrop = ui::Backdrop::goesBack;
  return p;
}

ui::Page laterPage(const std::string& menuId, const std::string& title) {
  ui::Page p = titled(menuId, {title});
  p.elements.emplace_back(block("This page is still being written."));
  return p;
}

// The last resort of buildPage: it puts the id on the screen, so an entry without a builder can be
// recognised instead of showing as an empty page.
ui::Page unknownPage(const std::string& menuId) {
  ui::Page p;
  p.menuId = menuId;
  p.frame = ui::FrameSize::content;
  p.elements.emplace_back(block("unknown dialog: ‘" + menuId + "’"));
  return p;
}

} // namespace parts

// Takes its centre from the caller, as the sprite has no place in the title heading. It is not in
// the builder table, so it has to be called directly.
ui::Page loadingPage(const MenuContext& c, core::Vec2 windowCentre) {
  ui::Page p;
  p.menuId = "loading";
  p.frame = ui::FrameSize::content;
  p.errorBorder = true;
  p.elements.emplace_back(
      ui::SpriteBlock{walking("quib", facingTowardsPointer(c.heading.pointer, windowCentre, 4))});
  return p;
}

// With no menu open there is no top entry, and the result is a default page with no elements.
ui::Page buildPage(const MenuContext& context) {
  const state::MenuEntry* top = state::topMenu(*context.state->gameMenus);
  return top ? buildPage(context, *top) : ui::Page{};
}

namespace {

using Build = std::function<ui::Page(const MenuContext&, const state::MenuEntry&)>;

// Built on the first call and kept for the life of the program. Builders that need the menu entry
// are stored as they are; the lambdas drop the entry, and for the map the context too.
// "markdown/inline" would reach manualPage by its prefix as well, but being listed puts it in
// dialogIds.
const std::map<std::string, Build, std::less<>>& pageBuilders() {
  static const std::map<std::string, Build, std::less<>> builders{
      {"mainMenu", mainMenuPage},
      {"whichGame", [](auto& ctx, auto&) { return whichGamePage(ctx); }},
      {"modernisationOptions", [](auto& ctx, auto&) { return optionsPage(ctx); }},
      {"controlOptions", [](auto& ctx, auto&) { return controlsPage(ctx); }},
      {"inputPreset", [](auto& ctx, auto&) { return presetsPage(ctx); }},
      {"displayOptions", [](auto& ctx, auto&) { return displayPage(ctx); }},
      {"emulatedResolution", [](auto& ctx, auto&) { return resolutionPage(ctx); }},
      {"sound", [](auto& ctx, auto&) { return soundPage(ctx); }},
      {"about", [](auto& ctx, auto&) { return aboutPage(ctx); }},
      {"sureWantEditor", [](auto& ctx, auto&) { return sureWantEditorPage(ctx); }},
      {"hold", [](auto& ctx, auto&) { return holdPage(ctx); }},
      {"death", deathPage},
      {"crowns", [](auto& ctx, auto&) { return crownsPage(ctx); }},
      {"proclaimEmperor", [](auto& ctx, auto&) { return emperorPage(ctx); }},
      {"score", [](auto& ctx, auto&) { return scorePage(ctx); }},
      {"offerReincarnation", [](auto& ctx, auto&) { return offerReincarnationPage(ctx); }},
      {"reincarnatedRestart", [](auto& ctx, auto&) { return reincarnatedPage(ctx); }},
      {"quitGameConfirm", quitGameConfirmPage},
      {"errorCaught", errorPage},
      {"markdown/inline", manualPage},
      {"map", [](auto&, auto&) { return mapPage(); }},
      {"communityGames", [](auto& ctx, auto&) { return communityGamesPage(ctx); }},
      {"readTheManual", [](auto& ctx, auto&) { return manualListPage(ctx); }},
  };
  return builders;
}

} // namespace

// The ids come in the map's sorted order, not in the order written in the table. Manual pages
// reached only by their prefix are not among them.
std::vector<std::string> dialogIds() {
  std::vector<std::string> ids;
  for (const auto& [id, build] : pageBuilders()) {
    ids.push_back(id);
  }
  return ids;
}

ui::Page buildPage(const MenuContext& context, const state::MenuEntry& e) {
  const auto& builders = pageBuilders();
  // The exact id is tried before the prefix, so a single "markdown/" page can be given a builder
  // of its own by adding it to the table.
  if (const auto it = builders.find(e.menuId); it != builders.end()) {
    return it->second(context, e);
  }
  if (e.menuId.starts_with("markdown/")) {
    return manualPage(context, e);
  }
  return unknownPage(e.menuId);
}

} // namespace vrw::menus
