/*
 * Checks how menu input becomes focus moves, store changes and callbacks. The first tests call
 * navigationTarget directly with handmade items and positions. The rest run a MenuController on a
 * real store, with callbacks that record what they are given and a clock that moves only when a
 * test moves it. They send taps, clicks or store actions and read the result from the dialog
 * stack, the settings or the page built afresh. The tap methods return true for a tap they leave
 * to others and false for one they have used.
 */
#include "menus/menu_controller.hpp"

#include "state/app_store.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::menus {
namespace {

using state::InputAction;
using Ids = std::vector<std::string>;

TEST(Navigation, SkipsHiddenAndDisabledAndWraps) {
  // b is hidden and c disabled, which leaves indices 0, 3 and 4. Towards from 0 therefore gives 3,
  // and from 4 it wraps round to 0.
  const std::vector<PageItemRef> items{
      {"a"}, {"b", false, true}, {"c", false, false, true}, {"d"}, {"e"}};
  struct Case {
    std::size_t from;
    InputAction action;
    std::optional<std::size_t> to;
  };
  const std::vector<Case> cases{{0, InputAction::towards, 3},        {3, InputAction::away, 0},
                                {4, InputAction::towards, 0},        {0, InputAction::away, 4},
                                {3, InputAction::home, 0},           {0, InputAction::end, 4},
                                {0, InputAction::jump, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(navigationTarget(items, c.from, c.action, {}), c.to)
        << c.from << " " << state::actionName(c.action);
  }
  // With a single reachable item the arrows have no target at all, instead of wrapping back to the
  // item they started from.
  const std::vector<PageItemRef> one{{"only"}, {"gone", false, true}};
  for (auto a : {InputAction::towards, InputAction::away}) {
    EXPECT_EQ(navigationTarget(one, 0, a, {}), std::nullopt);
  }
  EXPECT_EQ(navigationTarget(one, 0, InputAction::home, {}), 0u); // the same: declined by caller
}

TEST(Navigation, PagesToTheItemNearestOneScreenAway) {
  // A two-column grid, rows 10 high, in a scrolling area 33 high; ties go to the first.
  std::vector<PageItemRef> items;
  PageLayout layout;
  layout.scrollAreaHeight = 33;
  layout.windowHeight = 1000;
  // Halving the index as an integer puts two items on each row, with tops 0, 0, 10, 10 and so on
  // up to 50, 50.
  for (int i = 0; i < 12; ++i) {
    const std::string id = "i" + std::to_string(i);
    items.push_back({id, false, i == 8, false});
    layout.items.push_back({id, double(i / 2) * 10, 10, 0, true});
  }
  EXPECT_EQ(navigationTarget(items, 0, InputAction::pageDown, layout), 6u); // top 30 (33 wanted)
  // Item 2 has its top at 10, so 43 is wanted. The row at 40 is nearest and holds 8 and 9, of
  // which 8 is hidden.
  EXPECT_EQ(navigationTarget(items, 2, InputAction::pageDown, layout), 9u); // not the hidden 8
  EXPECT_EQ(navigationTarget(items, 10, InputAction::pageUp, layout), 4u);  // top 20 (17 wanted)
  // Paging does not wrap. Item 1 shares the top of item 0, but an item on the same row is no
  // target when there is nothing further on.
  EXPECT_EQ(navigationTarget(items, 0, InputAction::pageUp, layout), std::nullopt);
  EXPECT_EQ(navigationTarget(items, 11, InputAction::pageDown, layout), std::nullopt);
  // Outside a scrolling area a page is the window's height.
  for (auto& b : layout.items) {
    b.scrollArea = -1;
  }
  // The window is 1000 high, far beyond the last row, so the nearest row is the one at 50. Items
  // 10 and 11 tie there and the first wins.
  EXPECT_EQ(navigationTarget(items, 0, InputAction::pageDown, layout), 10u);
}

// Counts the rebuilds and ignores the save it is handed, so a test can tell that reincarnating
// reached the running game.
struct FakeGame : RunningGame {
  void rebuildFromSave(const nlohmann::json&) override { ++rebuilt; }
  int rebuilt = 0;
};

class Controller : public ::testing::Test {
protected:
  Controller() {
    callbacks.playSound = [this](std::string_view s, double gain) {
      // Keeps the first four characters of the gain: 0.3 prints as "0.300000" and becomes "0.30".
      // The rest is cut off, not rounded, so "0.07" stands for anything from 0.07 to just under
      // 0.08.
      sounds.push_back(std::string(s) + "@" + std::to_string(gain).substr(0, 4));
    };
    callbacks.saveFlushAndExit = [this] { ++exits; };
    callbacks.copyToClipboard = [this](const std::string& text) {
      copied = text;
      return clipboardWorks;
    };
    callbacks.openLink = [this](const std::string& a) { links.push_back(a); };
    controller = std::make_unique<MenuController>(*store, callbacks);
    controller->setRunningGame(&game);
    // This first frame comes before any input, so each test starts with the main menu open and its
    // focus settled.
    controller->frame(now);
  }
  // The entry of the top dialog. At least one dialog must be open, as front() of an empty list is
  // undefined.
  const state::MenuEntry& top() const { return store->state().gameMenus->openMenus.front(); }
  Ids stack() const {
    Ids out;
    for (const auto& e : store->state().gameMenus->openMenus) {
      out.push_back(e.menuId);
    }
    return out;
  }
  // Builds the page again and returns a reference into the copy kept in shown. The next call of
  // item() or label() replaces that page, so a reference must not be used after it. A missing item
  // throws, which lets a test check for presence with EXPECT_NO_THROW.
  const ui::MenuItem& item(const std::string& id) {
    shown = controller->page();
    for (const auto& e : shown.elements) {
      if (const auto* m = std::get_if<ui::MenuItem>(&e); m && m->id == id) {
        return *m;
      }
    }
    throw std::runtime_error("no item " + id);
  }
  std::string label(const std::string& id) { return item(id).label.markdown; }
  // Leaves the stack empty, so a dialog opened afterwards is the only one.
  void startGame() {
    store->dispatch(state::gameStarted({"@@original", "original", -1}));
    store->dispatch(state::closeAllMenus());
  }
  void openPage(const std::string& id) {
    store->dispatch(state::goToSubmenu(id));
    controller->frame(now);
  }
  // Moves the clock and runs a frame, so taps sent afterwards are judged at the new time.
  void later(double ms) {
    now += ms;
    controller->frame(now);
  }
  const state::UserSettings& settings() const { return store->state().userSettings->userSettings; }

  // Must outlive the controller, so it is declared first; members are destroyed in reverse order.
  std::unique_ptr<state::Store> store = state::createAppStore({});
  MenuCallbacks callbacks;
  std::unique_ptr<MenuController> controller;
  FakeGame game;
  ui::Page shown;
  double now = 1000;
  std::vector<std::string> sounds, links;
  std::string copied;
  bool clipboardWorks = true;
  int exits = 0;
};

TEST_F(Controller, FirstFocusSkipsALeadingBackItem) {
  EXPECT_EQ(top().focussedItemId, "playGame");
  EXPECT_TRUE(top().scrollableSelection);
  openPage("modernisationOptions");
  EXPECT_EQ(top().focussedItemId, "controlOptions");
  // An item that leaves the page gives the focus back to the first.
  controller->context().deviceType = "mobile";
  openPage("controlOptions");
  controller->clickItem("showAllSettings");
  // The click has brought in the full list of controls and taken this item off the page. Setting
  // the focus to it by hand leaves a stale id, which the next frame has to replace.
  store->dispatch(state::setFocussedMenuItemId("showAllSettings", false));
  controller->frame(now);
  EXPECT_EQ(top().focussedItemId, "analogueControl");
  EXPECT_NO_THROW(item("jump"));
}

TEST_F(Controller, ExitNeedsTwoSelectionsAndResetsOnAnyFocus) {
  controller->navigationTap(InputAction::end);
  ASSERT_EQ(top().focussedItemId, "exit");
  controller->navigationTap(InputAction::menuSelect);
  EXPECT_EQ(label("exit"), "Again to exit");
  EXPECT_EQ(item("exit").leader->markdown, "!");
  // Pointing at the exit item itself also takes back the first selection, although the focus stays
  // on the same item.
  controller->pointerOver("exit");
  EXPECT_EQ(label("exit"), "Exit");
  controller->clickItem("exit");
  // The click above was a first selection again. The menu key drops it too, so the two clicks
  // below start from nothing and exit once, not twice.
  controller->shortcutTap(InputAction::menuOpenOrExit); // the closed-off main menu stays
  EXPECT_EQ(label("exit"), "Exit");
  EXPECT_EQ(exits, 0);
  controller->clickItem("exit");
  controller->clickItem("exit");
  EXPECT_EQ(exits, 1);
}

TEST_F(Controller, PokesCannotBeChangedWhileAGameRuns) {
  openPage("modernisationOptions");
  controller->clickItem("livesModel");
  EXPECT_EQ(settings().pokesEnabled.infiniteLives, true);
  // Switched on and off again before the game starts, so the value is a set false, and a later
  // click that worked would turn it to true.
  controller->clickItem("livesModel");
  startGame();
  openPage("modernisationOptions");
  EXPECT_TRUE(item("livesModel").disabled);
  controller->clickItem("livesModel");
  controller->clickItem("infiniteDoughnutsPoke");
  EXPECT_EQ(settings().pokesEnabled.infiniteLives, false);
  EXPECT_FALSE(settings().pokesEnabled.infiniteDoughnuts);
  // The step from the speed passes over items that are disabled while the game runs and stops at
  // clearAllData.
  store->dispatch(state::setFocussedMenuItemId("gameSpeed", true));
  controller->navigationTap(InputAction::towards);
  EXPECT_EQ(top().focussedItemId, "clearAllData");
}

TEST_F(Controller, DeleteEverythingAsksAgainUnlessTheFocusMoves) {
  // Gives the deletion something to remove: an empty speed at the end shows that the settings went
  // as well.
  store->dispatch(state::setGameSpeed(2));
  openPage("modernisationOptions");
  controller->clickItem("clearAllData");
  EXPECT_EQ(label("clearAllData"), "Press again to confirm");
  controller->pointerOver("gameSpeed");
  EXPECT_EQ(label("clearAllData"), "Delete everything");
  controller->clickItem("clearAllData");
  // Unlike the exit item, this one keeps its first selection when the pointer comes over the item
  // itself, so the next click deletes.
  controller->pointerOver("clearAllData");
  controller->clickItem("clearAllData");
  EXPECT_FALSE(settings().gameSpeed);
  EXPECT_EQ(stack(), Ids{"mainMenu"});
  // No game is running after the deletion, and the main menu that remains cannot be closed.
  EXPECT_EQ(top().menuParam["isClosable"], false);
}

TEST_F(Controller, FocusSoundsAreThrottledAndStackChangesLouder) {
  openPage("modernisationOptions");
  ASSERT_EQ(sounds, Ids{"menuSofter@0.30"});
  sounds.clear();
  // Four moves, at 50 ms steps, span 150 ms and give one quiet sound. The move 200 ms after the
  // last of them gives the second.
  for (int i = 0; i < 4; ++i) {
    later(50);
    controller->navigationTap(InputAction::towards);
  }
  EXPECT_EQ(sounds, Ids{"menuSofter@0.07"});
  later(200);
  controller->navigationTap(InputAction::towards);
  EXPECT_EQ(sounds.size(), 2u);
  later(500);
  store->dispatch(state::scrollContentMenuShown({"manual", "planets", std::nullopt}));
  // No frame has run since the dispatch, so the sound comes from the change in the store and not
  // from the next frame.
  EXPECT_EQ(sounds.back(), "scrollOpen@0.30");
  later(500);
  store->dispatch(state::toggleUserSetting("soundSettings.mute"));
  store->dispatch(state::goToSubmenu("about"));
  // Two focus sounds and the scroll make three. The dialog opened after muting adds none.
  EXPECT_EQ(sounds.size(), 3u);
}

TEST_F(Controller, SwitchesChangeSettingsWithTheirSounds) {
  openPage("modernisationOptions");
  controller->clickItem("gameSpeed"); // 1.2 -> 1.5, the third value
  EXPECT_EQ(settings().gameSpeed, 1.5);
  // The number in the sound's name is the index of the new value: 1.5 is the third speed, hence 2,
  // and a plain switch gives 1 for on and 0 for off.
  EXPECT_EQ(sounds.back(), "setting2@0.30");
  openPage("displayOptions");
  controller->clickItem("showFps");
  EXPECT_EQ(settings().showFps, true);
  EXPECT_EQ(sounds.back(), "setting1@0.30");
  controller->clickItem("showFps");
  EXPECT_EQ(sounds.back(), "setting0@0.30");
  openPage("emulatedResolution");
  controller->clickItem("classicMac");
  EXPECT_EQ(settings().displaySettings.emulatedResolution, state::EmulatedResolution::classicMac);
  // The asterisk marks the chosen option. Choosing leaves this dialog open, so the mark can be
  // seen at once.
  EXPECT_EQ(label("classicMac"), "* Classic Desktop");
  EXPECT_EQ(stack().front(), "emulatedResolution");
}

TEST_F(Controller, RebindingCollectsInputsAndShowsWhatElseUsesThem) {
  openPage("modernisationOptions");
  openPage("controlOptions");
  EXPECT_EQ(std::get<ui::ValueText>(item("preset").value).text.markdown, "Default");
  controller->clickItem("jump");
  ASSERT_TRUE(store->state().userSettings->assigningInput);
  // While inputs are collected, navigation and shortcuts leave their taps alone, so a key that
  // normally moves or closes something can be assigned.
  EXPECT_TRUE(controller->navigationTap(InputAction::towards)); // navigation is off
  EXPECT_TRUE(controller->shortcutTap(InputAction::hold));
  EXPECT_TRUE(controller->shortcutTap(InputAction::menuExit));
  state::InputStateTracker tracker;
  controller->assignmentInput({state::InputTap::Type::key, "J", 0}, tracker);
  // item() has also refreshed shown, so the bottom bar read below belongs to the same page as this
  // row.
  const ui::MenuItem& row = item("jump");
  EXPECT_TRUE(std::get<ui::ValueText>(row.value).cursor);
  ASSERT_FALSE(row.hint.empty());
  EXPECT_EQ(row.hint.back().markdown, "**J** is also assigned to *Look ⬅*");
  ASSERT_TRUE(shown.bottomBar);
  EXPECT_EQ(shown.bottomBar->markdown,
            "Press: § Escape 🕹Select when done selecting keys for jump");
  // Finishing replaces jump's former keys with the collected ones. Look left keeps its J: a shared
  // key is pointed out in the hint, not taken from the other action.
  EXPECT_FALSE(controller->assignmentTap(InputAction::menuOpenOrExit));
  EXPECT_FALSE(store->state().userSettings->assigningInput);
  const auto& assignment = *settings().inputAssignment;
  EXPECT_EQ(assignment[InputAction::jump].keys, Ids{"J"});
  EXPECT_EQ(assignment[InputAction::lookLeft].keys, Ids{"J"});
  EXPECT_EQ(std::get<ui::ValueText>(item("preset").value).text.markdown, "custom");

  // Nothing collected changes nothing; the key that finishes is not collected.
  controller->clickItem("fire");
  // Here the tracker knows that Escape is down, unlike the blank tracker used for J. Escape is the
  // key that finishes, so it must not be collected, and fire keeps its D.
  state::InputStateTracker escapeHeld;
  escapeHeld.keyDown("Escape", false);
  escapeHeld.update(0);
  controller->assignmentInput({state::InputTap::Type::key, "Escape", 0}, escapeHeld);
  controller->assignmentTap(InputAction::menuOpenOrExit);
  EXPECT_EQ((*settings().inputAssignment)[InputAction::fire].keys, Ids{"D"});

  openPage("inputPreset");
  controller->clickItem("Default");
  EXPECT_EQ(std::get<ui::ValueText>(item("preset").value).text.markdown, "Default");
  openPage("inputPreset");
  controller->clickItem("Retro");
  // Choosing a preset closes its dialog, which puts the control options back on top, where the
  // preset row can be read.
  EXPECT_EQ(stack().front(), "controlOptions");
  EXPECT_EQ(std::get<ui::ValueText>(item("preset").value).text.markdown, "Retro");
}

TEST_F(Controller, ShortcutsFollowTheirTable) {
  // True says the shortcut was turned down: this one needs all dialogs closed, while menuExit
  // needs one open.
  EXPECT_TRUE(controller->shortcutTap(InputAction::toggleShowFps)); // a dialog is open
  startGame();
  EXPECT_TRUE(controller->shortcutTap(InputAction::menuExit)); // none is
  EXPECT_FALSE(controller->shortcutTap(InputAction::toggleShowFps));
  EXPECT_EQ(settings().showFps, true);
  controller->shortcutTap(InputAction::menuOpenOrExit);
  EXPECT_EQ(stack(), Ids{"mainMenu"});
  // With a game running the main menu can be closed, so the same key opens and closes it.
  controller->shortcutTap(InputAction::menuOpenOrExit);
  EXPECT_TRUE(stack().empty());
  controller->shortcutTap(InputAction::hold);
  controller->shortcutTap(InputAction::map);
  EXPECT_EQ(stack(), (Ids{"map", "hold"}));
  controller->shortcutTap(InputAction::hold); // the map is on top
  // Only the top dialog goes: the map closes and the pause below it stays.
  controller->shortcutTap(InputAction::menuExit);
  EXPECT_EQ(stack(), Ids{"hold"});
  // These three work with the pause still open, unlike toggleShowFps, which the main menu held
  // back above.
  controller->shortcutTap(InputAction::cycleSprites);
  controller->shortcutTap(InputAction::toggleCrtFilter);
  controller->shortcutTap(InputAction::cycleResolution);
  EXPECT_EQ(settings().displaySettings.sprites,
            (state::SpriteOption{state::SpriteSet::tessarel, true}));
  EXPECT_EQ(settings().displaySettings.crtFilter, true);
  EXPECT_EQ(settings().displaySettings.emulatedResolution, state::EmulatedResolution::handheld);
}

TEST_F(Controller, DeathGoesOnlyWithJumpOrAClick) {
  startGame();
  store->dispatch(state::deathDialogShown({"quib", 3, 3}));
  // Select is left alone here, so the dialog cannot be dismissed by it.
  EXPECT_TRUE(controller->navigationTap(InputAction::menuSelect));
  EXPECT_FALSE(controller->navigationTap(InputAction::jump));
  EXPECT_TRUE(stack().empty());
  EXPECT_TRUE(controller->navigationTap(InputAction::jump)); // play gets it now
  store->dispatch(state::holdPressed(state::HoldRequest::hold));
  // The pause does not answer to jump, but the click below closes it.
  EXPECT_TRUE(controller->navigationTap(InputAction::jump));
  controller->clickDialog();
  EXPECT_TRUE(stack().empty());
}

TEST_F(Controller, EndingAndReincarnatingFromTheConfirmDialog) {
  startGame();
  // The progress comes from the current store, so it has the complete form that reading a save
  // expects. The game state may be empty because FakeGame does not look at it.
  store->dispatch(state::reincarnationFishEaten(state::savedGameFromValue(
      {{"saveTime", 1},
       {"gameState", nlohmann::json::object()},
       {"gameInPlay", state::progressToJson(store->state().gameInPlay->gameInPlay)}})));
  store->dispatch(state::menuOpenOrExitPressed(true));
  // The reincarnation point stored above adds the second half of this label.
  EXPECT_EQ(label("quitGame"), "End game / reincarnate");
  controller->clickItem("quitGame");
  controller->frame(now);
  // "Back" is a back item, so the focus starts on the next one.
  EXPECT_EQ(top().focussedItemId, "reincarnate");
  controller->pointerOver("no");
  EXPECT_EQ(controller->page().focusedHint->markdown, "Back to the game");
  controller->clickItem("reincarnate");
  EXPECT_EQ(game.rebuilt, 1);
  // Null takes the running game away again. Ending the game still works then, as the result
  // checked is in the store.
  controller->setRunningGame(nullptr);
  store->dispatch(state::goToSubmenu("quitGameConfirm"));
  controller->clickItem("yes");
  EXPECT_FALSE(store->state().gameInPlay->gameRunning);
}

TEST_F(Controller, ErrorReportIsCopiedForAWhile) {
  store->dispatch(state::errorCaught({{"outer", "Error: outer\nat x"}, {"inner", ""}}));
  controller->clickItem("copyClipboard");
  EXPECT_NE(copied.find("outer"), std::string::npos);
  EXPECT_EQ(label("copyClipboard"), "Error report copied");
  // The message lasts less than 2000 ms: it is still there at 1999 and gone one millisecond later.
  later(1999);
  EXPECT_EQ(label("copyClipboard"), "Error report copied");
  later(1);
  EXPECT_EQ(label("copyClipboard"), "Copy error to clipboard");
  clipboardWorks = false;
  // A copy that fails must not claim success, so the label stays as it was.
  controller->clickItem("copyClipboard");
  EXPECT_EQ(label("copyClipboard"), "Copy error to clipboard");
  controller->clickItem("tryContinue");
  EXPECT_TRUE(stack().empty());
}

TEST_F(Controller, LinksOpenOnlyWhenSet) {
  controller->context().links.releases = "https://example.org/releases";
  openPage("about");
  controller->clickItem("changelog");
  // This link has no address in the context, so the click opens nothing and only the changelog is
  // recorded.
  controller->clickItem("github");
  EXPECT_EQ(links, Ids{"https://example.org/releases"});
  controller->clickItem(ui::titleBarBackItemId);
  EXPECT_EQ(stack(), Ids{"mainMenu"});
}

TEST_F(Controller, TapsArriveThroughTheTrackersSubscriptions) {
  state::InputStateTracker tracker;
  tracker.startTicking();
  controller->subscribe(tracker);
  double t = 0;
  // Pressing and releasing each get a tick of their own, 16 ms apart, so a second press of the
  // same key counts as a new tap.
  const auto press = [&](const char* key) {
    tracker.keyDown(key, false);
    tracker.tick(t += 16);
    tracker.keyUp(key);
    tracker.tick(t += 16);
  };
  press("ArrowDown");
  EXPECT_EQ(top().focussedItemId, "options"); // past the hidden map and progress items
  press("Enter");
  EXPECT_EQ(stack().front(), "modernisationOptions");
  press("Escape");
  EXPECT_EQ(stack(), Ids{"mainMenu"});
  press("Escape"); // the closed-off main menu stays
  EXPECT_EQ(stack(), Ids{"mainMenu"});
  controller->unsubscribe(tracker);
  // The focus was left on options. A tap that still arrived would move it on.
  press("ArrowDown");
  EXPECT_EQ(top().focussedItemId, "options");
}

TEST(ControllerInline, MenuKeyClosesTheWindowForAnInlineCampaign) {
  auto store = state::createAppStore({});
  int closed = 0;
  MenuCallbacks callbacks;
  callbacks.closeWindow = [&] { ++closed; };
  MenuController controller(*store, callbacks, {.inlineCampaign = true});
  // The shortcut asks for the window to be closed where otherwise it would deal with the main
  // menu.
  controller.shortcutTap(InputAction::menuOpenOrExit);
  EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace vrw::menus
