/*
 * Keeps the stack of open menus as a vector whose front is the dialog on top, and changes it
 * through reducers registered with the store. The action functions pack a payload under a type,
 * and the reducer for that type reads it back with a.get, so both sides must name the same payload
 * type. Navigation reducers push, pop or refocus the front entry, while flow reducers mostly
 * replace the whole stack with what the game brings up. Dialog parameters travel in the entry as
 * JSON, and the FromJson functions check them on the way back.
 */
#include "state/menu_slice.hpp"

#include "core/error.hpp"
#include "state/store.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vrw::state {

namespace {

using nlohmann::json;
using M = GameMenusSlice;

// Starts with no focussed item, and with an empty object as parameter unless one is given.
MenuEntry entry(std::string id, json param = json::object(), bool scrollable = false) {
  return MenuEntry{std::move(id), scrollable, std::move(param), std::nullopt};
}

// The false here is what the menuOpenOrExitPressed reducer looks for before it refuses to close
// the last menu.
MenuEntry closedOffMainMenu() { return entry("mainMenu", json{{"isClosable", false}}, true); }

bool isTop(const M& s, std::string_view id) {
  return !s.openMenus.empty() && s.openMenus.front().menuId == id;
}

// JSON has no infinity, and nlohmann::json would write one as null, so it is kept as a word that
// livesFromJson turns back.
json livesToJson(double lives) { return std::isinf(lives) ? json("infinite") : json(lives); }

// Accepts the word "infinite" or a number from zero up: 3 gives 3.0, while -1, another string or a
// missing member throws with the member's name.
double livesFromJson(const json& j, const char* member) {
  const auto it = j.find(member);
  if (it != j.end() && it->is_string() && *it == "infinite") {
    return infiniteLives;
  }
  if (it == j.end() || !it->is_number() || it->get<double>() < 0) {
    throw core::Error(std::string("death.") + member +
                      " must be a non-negative number or \"infinite\"");
  }
  return it->get<double>();
}

// Binds a reducer to the gameMenus slice, so the reducers below see only the menu stack and not
// the rest of the state.
void reduce(Store& store, std::string_view type, std::function<void(M&, const Action&)> r) {
  store.addReducer<M>(type, &AppState::gameMenus, std::move(r));
}

void addNavigationReducers(Store& store) {
  // One key both opens and leaves: on an empty stack it may open a closable main menu, otherwise
  // it removes the top entry.
  reduce(store, actionTypes::menuOpenOrExitPressed, [](M& s, const Action& a) {
    if (s.openMenus.empty()) {
      if (a.get<MenuOpenOrExitPressed>().openMainIfEmpty) {
        s.openMenus = {entry("mainMenu", json{{"isClosable", true}})};
      }
      return;
    }
    const MenuEntry& top = s.openMenus.front();
    // The main menu resists closing only when it is the sole entry and explicitly marked false.
    // With {score, closed-off mainMenu} the first press removes score and the second changes
    // nothing. The contains test must come before the lookup, because operator[] on a const object
    // requires the key to exist.
    const bool closedOff = s.openMenus.size() == 1 && top.menuId == "mainMenu" &&
                           top.menuParam.is_object() && top.menuParam.contains("isClosable") &&
                           top.menuParam["isClosable"] == false;
    if (!closedOff) {
      s.openMenus.erase(s.openMenus.begin());
    }
  });
  // The new menu goes in front, so the current one stays beneath it as the parent to return to.
  reduce(store, actionTypes::goToSubmenu, [](M& s, const Action& a) {
    s.openMenus.insert(s.openMenus.begin(), entry(a.get<std::string>()));
  });
  // Pops the front whatever its isClosable says; an empty stack stays as it is.
  reduce(store, actionTypes::backToParentMenu, [](M& s, const Action&) {
    if (!s.openMenus.empty()) {
      s.openMenus.erase(s.openMenus.begin());
    }
  });
  reduce(store, actionTypes::closeAllMenus, [](M& s, const Action&) { s.openMenus.clear(); });
  reduce(store, actionTypes::setFocussedMenuItemId, [](M& s, const Action& a) {
    // There is no front entry to write to on an empty stack, so the focus is dropped. Otherwise it
    // is stored in the entry itself, and a parent still has its own focus when its submenu closes.
    if (s.openMenus.empty()) {
      return;
    }
    const auto& p = a.get<SetFocussedMenuItemId>();
    s.openMenus.front().focussedItemId = p.focussedItemId;
    s.openMenus.front().scrollableSelection = p.scrollableSelection;
  });
  // Opening needs an empty stack and closing needs "hold" on top, so with another dialog in front
  // the request is ignored. Toggle passes both tests: it opens on empty and closes on "hold".
  reduce(store, actionTypes::holdPressed, [](M& s, const Action& a) {
    const HoldRequest request = a.get<HoldRequest>();
    if (s.openMenus.empty()) {
      if (request != HoldRequest::unhold) {
        s.openMenus = {entry("hold")};
      }
    } else if (isTop(s, "hold") && request != HoldRequest::hold) {
      s.openMenus.clear();
    }
  });
  // The map opens over the game or over the pause dialog, and a second press takes off only the
  // map: {hold} becomes {map, hold}, then {hold} again. Over other dialogs the press does nothing.
  reduce(store, actionTypes::mapPressed, [](M& s, const Action&) {
    if (s.openMenus.empty()) {
      s.openMenus = {entry("map")};
    } else if (isTop(s, "map")) {
      s.openMenus.erase(s.openMenus.begin());
    } else if (isTop(s, "hold")) {
      s.openMenus.insert(s.openMenus.begin(), entry("map"));
    }
  });
}

void addFlowReducers(Store& store) {
  // Keeps the chain in the order given and replaces the stack, so the error is not hidden behind
  // an open dialog.
  reduce(store, actionTypes::errorCaught, [](M& s, const Action& a) {
    json chain = json::array();
    for (const auto& e : a.get<std::vector<CaughtError>>()) {
      chain.push_back({{"message", e.message}, {"stack", e.stack}});
    }
    s.openMenus = {entry("errorCaught", std::move(chain))};
  });
  reduce(store, actionTypes::errorDismissed, [](M& s, const Action&) { s.openMenus.clear(); });
  // Unless a lone death dialog is showing, the new one replaces the stack: {map, hold} becomes
  // {death}.
  reduce(store, actionTypes::deathDialogShown, [](M& s, const Action& a) {
    MenuEntry death = entry("death", deathParamsToJson(a.get<DeathParams>()));
    // A second death waits under the first until that one is dismissed.
    if (s.openMenus.size() == 1 && isTop(s, "death")) {
      s.openMenus.push_back(std::move(death));
    } else {
      s.openMenus = {std::move(death)};
    }
  });
  // With all crowns, "proclaimEmperor" lies in front and the crowns dialog appears once it is
  // popped.
  reduce(store, actionTypes::crownsMenuShown, [](M& s, const Action& a) {
    const auto& p = a.get<CrownsMenuShown>();
    MenuEntry crowns = entry("crowns", json{{"playMusic", p.playMusic}});
    s.openMenus = p.allCrowns ? std::vector{entry("proclaimEmperor"), std::move(crowns)}
                              : std::vector{std::move(crowns)};
  });
  reduce(store, actionTypes::gameStartedMenusOpened, [](M& s, const Action& a) {
    if (a.get<GameStartedMenusOpened>().showCrowns) {
      s.openMenus = {entry("crowns", json{{"playMusic", true}})};
    } else {
      s.openMenus.clear();
    }
  });
  // The offer is tested first, so scoreAlreadyShown matters only without it. The score goes in
  // front of whatever follows, and is left out when the player has already seen it.
  reduce(store, actionTypes::gameEndedMenusOpened, [](M& s, const Action& a) {
    const auto& p = a.get<GameEndedMenusOpened>();
    if (p.offerReincarnation) {
      s.openMenus = {entry("score"), entry("offerReincarnation")};
    } else if (p.scoreAlreadyShown) {
      s.openMenus = {closedOffMainMenu()};
    } else {
      s.openMenus = {entry("score"), closedOffMainMenu()};
    }
  });
  // A manual page is named in the menu id itself, whereas other scrolls carry their text in the
  // parameter under one fixed id.
  reduce(store, actionTypes::scrollContentMenuShown, [](M& s, const Action& a) {
    const auto& p = a.get<ScrollRead>();
    if (p.source == "manual") {
      s.openMenus = {entry("markdown/" + p.page.value_or(""))};
    } else {
      s.openMenus = {entry("markdown/inline", json{{"markdown", p.markdown.value_or("")}})};
    }
  });
  reduce(store, actionTypes::reincarnationRestartMenuShown,
         [](M& s, const Action&) { s.openMenus = {entry("reincarnatedRestart")}; });
  // Returns to the slice's initial stack, which need not be an empty one.
  reduce(store, actionTypes::clearAllData, [](M& s, const Action&) { s = initialGameMenus(); });
  // A game restored at start waits behind the pause dialog.
  reduce(store, actionTypes::savedGameLoadedOnAppLoad,
         [](M& s, const Action&) { s.openMenus = {entry("hold")}; });
}

} // namespace

Action menuOpenOrExitPressed(bool openMainIfEmpty) {
  return {actionTypes::menuOpenOrExitPressed, MenuOpenOrExitPressed{openMainIfEmpty}};
}
// The payload is the bare string, matching the a.get<std::string>() in the reducer.
Action goToSubmenu(std::string menuId) { return {actionTypes::goToSubmenu, std::move(menuId)}; }
Action backToParentMenu() { return Action(actionTypes::backToParentMenu); }
Action closeAllMenus() { return Action(actionTypes::closeAllMenus); }
Action setFocussedMenuItemId(std::optional<std::string> itemId, bool scrollableSelection) {
  return {actionTypes::setFocussedMenuItemId,
          SetFocussedMenuItemId{std::move(itemId), scrollableSelection}};
}
Action holdPressed(HoldRequest request) { return {actionTypes::holdPressed, request}; }
Action mapPressed() { return Action(actionTypes::mapPressed); }
Action errorCaught(std::vector<CaughtError> chain) {
  return {actionTypes::errorCaught, std::move(chain)};
}
Action errorDismissed() { return Action(actionTypes::errorDismissed); }
Action deathDialogShown(DeathParams params) {
  return {actionTypes::deathDialogShown, std::move(params)};
}
Action crownsMenuShown(bool playMusic, bool allCrowns) {
  return {actionTypes::crownsMenuShown, CrownsMenuShown{playMusic, allCrowns}};
}
Action gameStartedMenusOpened(bool showCrowns) {
  return {actionTypes::gameStartedMenusOpened, GameStartedMenusOpened{showCrowns}};
}
Action gameEndedMenusOpened(bool offerReincarnation, bool scoreAlreadyShown) {
  return {actionTypes::gameEndedMenusOpened,
          GameEndedMenusOpened{offerReincarnation, scoreAlreadyShown}};
}
Action scrollContentMenuShown(ScrollRead scroll) {
  return {actionTypes::scrollContentMenuShown, std::move(scroll)};
}
Action reincarnationRestartMenuShown() {
  return Action(actionTypes::reincarnationRestartMenuShown);
}

// The member names must match those deathParamsFromJson looks up.
json deathParamsToJson(const DeathParams& p) {
  return {{"dyingCharacterName", p.dyingCharacterName},
          {"quibLives", livesToJson(p.quibLives)},
          {"dorlLives", livesToJson(p.dorlLives)}};
}

// Checks each member before use and throws at the first bad one, so a returned value has a known
// name and lives that are zero or more, or infinite.
DeathParams deathParamsFromJson(const json& param) {
  if (!param.is_object()) {
    throw core::Error("the death dialog's parameters must be an object");
  }
  DeathParams p;
  const auto name = param.find("dyingCharacterName");
  if (name == param.end() || !name->is_string() ||
      (*name != "quib" && *name != "dorl" && *name != "quibdorl")) {
    throw core::Error("death.dyingCharacterName must be \"quib\", \"dorl\" or \"quibdorl\"");
  }
  p.dyingCharacterName = name->get<std::string>();
  p.quibLives = livesFromJson(param, "quibLives");
  p.dorlLives = livesFromJson(param, "dorlLives");
  return p;
}

// Lenient, unlike the death parameters: anything but an array gives an empty list, elements that
// are not objects are skipped, and an absent message or stack becomes "". A member present with a
// non-string value still throws from value().
std::vector<CaughtError> caughtErrorsFromJson(const json& param) {
  std::vector<CaughtError> out;
  if (!param.is_array()) {
    return out;
  }
  for (const auto& e : param) {
    if (e.is_object()) {
      out.push_back({e.value("message", ""), e.value("stack", "")});
    }
  }
  return out;
}

// The pointer refers into the vector, so it must not be kept across a change to the stack.
const MenuEntry* topMenu(const GameMenusSlice& menus) {
  return menus.openMenus.empty() ? nullptr : &menus.openMenus.front();
}

// Looks past the top because goToSubmenu can put another menu over the error dialog.
bool selectHasError(const GameMenusSlice& menus) {
  return std::any_of(menus.openMenus.begin(), menus.openMenus.end(),
                     [](const MenuEntry& e) { return e.menuId == "errorCaught"; });
}

void addMenuReducers(Store& store) {
  addNavigationReducers(store);
  addFlowReducers(store);
}

} // namespace vrw::state
