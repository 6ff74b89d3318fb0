#pragma once

// Pages from the game's state: every dialog of the menu stack as plain ui::Page data.
//
//   menus::MenuContext context{.state = &store.state()};
//   ui::Page page = menus::buildPage(context); // the top entry's dialog
#include "core/vec2.hpp"
#include "menus/game_flow.hpp"
#include "state/app_state.hpp"
#include "ui/page.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::menus {

// Addresses outside the game; an empty one makes its link do nothing.
struct MenuLinks {
  std::string sourceRepository;
  std::string releases;
  std::string communityChat;
  std::string issueTracker;
  std::string email; // "mailto:…"
  std::string editor;
  std::string sequelUserId; // the sequel campaign's maker in the remote store
};

// States of single items, lost when the dialog leaves the screen.
struct ItemStates {
  bool exitArmed = false;         // "Again to exit"
  bool clearAllDataArmed = false; // "Press again to confirm"
  bool reportCopied = false;      // "Error report copied"
  bool showAllControls = false;   // the phone notice of the controls dialog was tapped
};

// Where the pointer is, for the title's characters to face it (window units, y down).
struct HeadingPointer {
  std::optional<core::Vec2> pointer; // absent: outside the page
  core::Vec2 quibCentre, dorlCentre;
};

class Manual;

struct MenuContext {
  const state::AppState* state = nullptr;
  std::string deviceType = "desktop";
  bool fullscreen = false;
  MenuLinks links;
  std::vector<std::string> creditNames; // creditNamesFromText(resources/credits.txt)
  HeadingPointer heading;
  ItemStates items;
  int campaignRoomCount = 0; // of the campaign in play, for the score
  // The wall clock in seconds since 1970, for "Updated 3 days ago".
  double nowSeconds = 0;
  // Whether a community store is set up; without one its items say so instead of failing.
  bool communityStore = true;
  ErrorReportContext errorReport;
  std::shared_ptr<const Manual> manual; // the pages the game carries; none: every page is missing
};

// The names a credits text gives after "Made by".
std::vector<std::string> creditNamesFromText(std::string_view text);

// The 8-way facing (sprite direction index 0…7) of a character whose centre is at `centre` when
// the pointer is at `pointer`; `fallback` while the pointer is outside.
int facingTowardsPointer(const std::optional<core::Vec2>& pointer, core::Vec2 centre, int fallback);

// The top entry's dialog; an empty stack gives an empty page (menuId "").
ui::Page buildPage(const MenuContext& context);
ui::Page buildPage(const MenuContext& context, const state::MenuEntry& entry);
// What shows instead of a dialog while the menus' resources are still loading: Quib walking,
// facing the pointer from the middle of the window, inside the loading border.
ui::Page loadingPage(const MenuContext& context, core::Vec2 windowCentre);
// The ids the pages know, sorted ("markdown/" pages take any name after the slash).
std::vector<std::string> dialogIds();

// Item ids of a page in page order, with the title bar's back item first when it has one.
struct PageItemRef {
  std::string id;
  bool isBack = false;
  bool hidden = false;
  bool disabled = false;
};
std::vector<PageItemRef> pageItems(const ui::Page& page);

// The campaign a community dialog item starts ("campaign-" + user id + "-" + name), from the
// directory the dialog shows; absent for any other item.
std::optional<world::CampaignLocator> communityItemLocator(const MenuContext& context,
                                                           const std::string& itemId);

// The dialogs without items that a click or a selection dismisses.
bool dismissedByClick(const ui::Page& page, const MenuContext& context);

} // namespace vrw::menus
