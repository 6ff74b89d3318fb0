/*
 * Drives the menu stack through a real store: each test dispatches actions and reads openMenus
 * back, where index 0 is the menu on top. A fixture gives every stack test its own store, which
 * starts with the main menu open, and a helper that builds a chosen stack. The tests fix which
 * actions push, pop or replace the stack, what an entry remembers while covered, and how menu
 * parameters survive the trip through JSON.
 */
#include "state/menu_slice.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::state {
namespace {

using nlohmann::json;

// Lists the stack top first, the same order that open() takes, so expected and starting stacks
// read alike.
std::vector<std::string> ids(const Store& store) {
  std::vector<std::string> out;
  for (const auto& e : store.state().gameMenus->openMenus) {
    out.push_back(e.menuId);
  }
  return out;
}

using Ids = std::vector<std::string>;

class MenuStack : public ::testing::Test {
protected:
  std::unique_ptr<Store> store = testing::makeStore();
  // Closes everything first because a new store already has the main menu open. goToSubmenu puts
  // its menu on top, so the list is walked backwards: for {"map", "hold"} it opens hold, then map.
  void open(const Ids& topFirst) {
    store->dispatch(closeAllMenus());
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
      store->dispatch(goToSubmenu(*it));
    }
  }
};

TEST_F(MenuStack, OpenOrExitLeavesTheClosedOffMainMenuAndTogglesAClosableOne) {
  // The main menu open at start is not closable, so the press must leave the whole slice equal to
  // its initial value, parameters included.
  store->dispatch(menuOpenOrExitPressed(true));
  EXPECT_EQ(ids(*store), Ids{"mainMenu"});
  EXPECT_EQ(*store->state().gameMenus, initialGameMenus());

  store->dispatch(closeAllMenus());
  // With false, a press on an empty stack opens nothing; with true it opens a main menu that can
  // be closed again.
  store->dispatch(menuOpenOrExitPressed(false));
  EXPECT_TRUE(ids(*store).empty());
  store->dispatch(menuOpenOrExitPressed(true));
  ASSERT_EQ(ids(*store), Ids{"mainMenu"});
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuParam["isClosable"], true);
  store->dispatch(goToSubmenu("modernisationOptions"));
  // From a submenu the press goes back one level, to the main menu. The next press, on the
  // closable main menu itself, empties the stack.
  store->dispatch(menuOpenOrExitPressed(true));
  EXPECT_EQ(ids(*store), Ids{"mainMenu"});
  store->dispatch(menuOpenOrExitPressed(true));
  EXPECT_TRUE(ids(*store).empty());
}

TEST_F(MenuStack, HoldAndMapFollowTheirTables) {
  struct Case {
    Ids before;
    Action action;
    Ids after;
  };
  // Toggling with hold on top closes the whole stack, so {"hold", "mainMenu"} becomes empty, while
  // the map key takes off just the map and leaves the hold below it. Neither key opens its menu
  // over the wrong one: hold does nothing on the map, and map does nothing on the main menu.
  const std::vector<Case> cases{
      {{}, holdPressed(HoldRequest::toggle), {"hold"}},
      {{}, holdPressed(HoldRequest::hold), {"hold"}},
      {{}, holdPressed(HoldRequest::unhold), {}},
      {{"hold"}, holdPressed(HoldRequest::toggle), {}},
      {{"hold"}, holdPressed(HoldRequest::unhold), {}},
      {{"hold"}, holdPressed(HoldRequest::hold), {"hold"}},
      {{"map"}, holdPressed(HoldRequest::toggle), {"map"}},
      {{"hold", "mainMenu"}, holdPressed(HoldRequest::toggle), {}},
      {{}, mapPressed(), {"map"}},
      {{"map"}, mapPressed(), {}},
      {{"hold"}, mapPressed(), {"map", "hold"}},
      {{"map", "hold"}, mapPressed(), {"hold"}},
      {{"mainMenu"}, mapPressed(), {"mainMenu"}},
  };
  for (const auto& c : cases) {
    open(c.before);
    store->dispatch(c.action);
    EXPECT_EQ(ids(*store), c.after) << c.action.type << " on " << testing::PrintToString(c.before);
  }
}

TEST_F(MenuStack, FocusIsKeptPerEntry) {
  open({"modernisationOptions", "mainMenu"});
  store->dispatch(setFocussedMenuItemId("sound", true));
  store->dispatch(goToSubmenu("sound"));
  // A newly opened entry starts without focus; the choice made in the menu below stays with that
  // menu's own entry and is found again after going back.
  EXPECT_FALSE(store->state().gameMenus->openMenus[0].focussedItemId);
  store->dispatch(backToParentMenu());
  const auto& top = store->state().gameMenus->openMenus[0];
  EXPECT_EQ(top.focussedItemId, "sound");
  EXPECT_TRUE(top.scrollableSelection);
  store->dispatch(closeAllMenus());
  store->dispatch(setFocussedMenuItemId("x", false)); // nothing to focus in
  // Going back with no menu open must be harmless, leaving the stack empty.
  store->dispatch(backToParentMenu());
  EXPECT_TRUE(ids(*store).empty());
}

TEST_F(MenuStack, ASecondDeathWaitsUnderTheFirst) {
  open({});
  store->dispatch(deathDialogShown({"quib", 3, 2}));
  store->dispatch(deathDialogShown({"dorl", 3, 1}));
  // The inner parentheses keep the preprocessor from taking the comma between the braces as a
  // macro argument separator.
  ASSERT_EQ(ids(*store), (Ids{"death", "death"}));
  // The first death stays on top at index 0 and the later one goes in at index 1, so the dialogs
  // are seen in the order the deaths happened.
  EXPECT_EQ(
      deathParamsFromJson(store->state().gameMenus->openMenus[0].menuParam).dyingCharacterName,
      "quib");
  EXPECT_EQ(
      deathParamsFromJson(store->state().gameMenus->openMenus[1].menuParam).dyingCharacterName,
      "dorl");
  store->dispatch(backToParentMenu());
  // Closing quib's dialog left dorl's on top, so this third death queues under it and the stack is
  // two deep again.
  store->dispatch(deathDialogShown({"quibdorl", infiniteLives, 1}));
  EXPECT_EQ(ids(*store), (Ids{"death", "death"}));
  // Under any other dialog the death replaces the stack.
  open({"hold"});
  store->dispatch(deathDialogShown({"quib", 2, 2}));
  EXPECT_EQ(ids(*store), Ids{"death"});
}

TEST_F(MenuStack, FlowStacksReplaceWhatWasOpen) {
  struct Case {
    Action action;
    Ids after;
  };
  const std::vector<Case> cases{
      {crownsMenuShown(true, false), {"crowns"}},
      {crownsMenuShown(false, true), {"proclaimEmperor", "crowns"}},
      {gameStartedMenusOpened(true), {"crowns"}},
      {gameStartedMenusOpened(false), {}},
      {gameEndedMenusOpened(true, false), {"score", "offerReincarnation"}},
      {gameEndedMenusOpened(false, true), {"mainMenu"}},
      {gameEndedMenusOpened(false, false), {"score", "mainMenu"}},
      {reincarnationRestartMenuShown(), {"reincarnatedRestart"}},
      {errorCaught({{"outer", "s1"}, {"inner", "s2"}}), {"errorCaught"}},
      {errorDismissed(), {}},
      {scrollContentMenuShown({"manual", "planets", std::nullopt}), {"markdown/planets"}},
      {scrollContentMenuShown({"inline", std::nullopt, "a\n\nb"}), {"markdown/inline"}},
  };
  for (const auto& c : cases) {
    // Starting each case from two open menus shows that the action replaces the stack; a push
    // would leave them in the result.
    open({"mainMenu", "hold"});
    store->dispatch(c.action);
    EXPECT_EQ(ids(*store), c.after) << c.action.type;
  }
  store->dispatch(gameEndedMenusOpened(false, false));
  // Index 1 is the main menu lying under the score. It must not be closable, since no game is left
  // to go back to once the score is dismissed.
  const auto& main = store->state().gameMenus->openMenus[1];
  EXPECT_EQ(main.menuParam, (json{{"isClosable", false}}));
  EXPECT_TRUE(main.scrollableSelection);
}

TEST_F(MenuStack, ErrorsAreFoundAnywhereInTheStack) {
  store->dispatch(errorCaught({{"outer", "s1"}, {"inner", "s2"}}));
  EXPECT_TRUE(selectHasError(*store->state().gameMenus));
  EXPECT_EQ(caughtErrorsFromJson(store->state().gameMenus->openMenus[0].menuParam),
            (std::vector<CaughtError>{{"outer", "s1"}, {"inner", "s2"}}));
  // With "about" on top the error is no longer at index 0, so both the selector and the dismissal
  // have to search below the top entry.
  store->dispatch(goToSubmenu("about"));
  EXPECT_TRUE(selectHasError(*store->state().gameMenus));
  store->dispatch(errorDismissed());
  EXPECT_FALSE(selectHasError(*store->state().gameMenus));
}

TEST_F(MenuStack, ClearingAllDataAndRestoringAtStart) {
  open({"sound", "modernisationOptions"});
  store->dispatch(clearAllData());
  EXPECT_EQ(*store->state().gameMenus, initialGameMenus());
  // Loading a save at app start replaces the main menu that clearAllData brought back, so the
  // player resumes on hold.
  store->dispatch(savedGameLoadedOnAppLoad(ProgressRecord{}));
  EXPECT_EQ(ids(*store), Ids{"hold"});
}

TEST(DeathParams, RoundTripAndRefuseNonsense) {
  const DeathParams p{"quibdorl", infiniteLives, 0};
  EXPECT_EQ(deathParamsFromJson(deathParamsToJson(p)), p);
  // Infinite lives are stored as the word "infinite" in place of a number, and must read back to
  // the same constant.
  EXPECT_EQ(deathParamsToJson(p)["quibLives"], "infinite");
  EXPECT_THROW(deathParamsFromJson(json{{"dyingCharacterName", "bob"}}), std::exception);
  // The name and dorl's count are acceptable here, which leaves the negative count as the reason
  // to refuse.
  EXPECT_THROW(deathParamsFromJson(
                   json{{"dyingCharacterName", "quib"}, {"quibLives", -1}, {"dorlLives", 1}}),
               std::exception);
}

} // namespace
} // namespace vrw::state
