/*
 * Drives whole game sessions frame by frame with made-up input and checks what a player would
 * notice: saves carried over a restart, rooms explored, game over, game speed, and how open menus
 * slow or stop play. Tests act through the session's own methods or by dispatching actions to its
 * store, and mostly run a frame before looking at the effect. Sessions that keep a save share a
 * memory storage that outlives them.
 */
#include "game/game_session.hpp"

#include "campaign/campaign_sources.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"
#include "world/saved_game.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrw::game {
namespace {

using world::ItemType;

// One small room with only Quib in it, compiled on the first call and shared. The floor to his
// right is what lets the walking tests see his x grow.
const world::Campaign& campaign() {
  static const world::Campaign c = [] {
    world::Campaign compiled =
        world::campaignFromJson(campaign::compileCampaign({{"start.room", R"(room start
planet roduvidodi
color yellow basic
asks Does the session play?
plan
#######
#.....#
#..Q..#
#.....#
#######
)"}}));
    compiled.locator = world::CampaignLocator{"@@local", "sessions", -1};
    return compiled;
  }();
  return c;
}

// Quib walking right for a frame of 1/60 s at `atMs`.
state::InputSnapshot walkingRight(double atMs) {
  state::InputSnapshot s;
  s.hudInputState.directionVector = {1, 0, 0};
  s.atTime = atMs;
  return s;
}

// Settings for a session that keeps its store in the given storage. The storage is captured by
// reference, so it must outlive the session. Passing the same storage to a second session is how a
// restart is played out.
SessionSetup keptIn(storage::KeyValueStorage& storage) {
  SessionSetup setup;
  setup.keepStore = [&storage](state::Store& store) {
    return std::make_unique<storage::Persistence>(store, storage);
  };
  // A clock that stands still keeps the real time out of the results.
  setup.options.clock = [] { return 1.0; };
  return setup;
}

// Only the game state part of a save. The other arguments are fixed, so two sessions compare equal
// exactly when the game they would save is the same.
nlohmann::json gameOf(const GameSession& session) {
  return world::buildSave(session.gameState(), nlohmann::json::object(), 0)["gameState"];
}

TEST(GameSession, ContinuesItsSavedGameAfterARestart) {
  storage::MemoryStorage storage;
  nlohmann::json played;
  {
    // The first session lives in its own block, so it is destroyed, and its store written out,
    // before the second one reads the storage.
    GameSession first(campaign(), keptIn(storage));
    first.startOrContinue();
    const double startX = world::currentPlayableItem(first.gameState())->state.box.x;
    // Thirty frames of 1/60 s, half a second of walking.
    for (int i = 1; i <= 30; ++i) {
      first.frame(walkingRight(i * 1000.0 / 60), 1000.0 / 60);
    }
    // Without this the test could pass for nothing: if Quib had not moved, a fresh game might
    // equal the saved one.
    ASSERT_GT(world::currentPlayableItem(first.gameState())->state.box.x, startX);
    first.save();
    played = gameOf(first);
  } // flushes
  GameSession second(campaign(), keptIn(storage));
  second.startOrContinue();
  EXPECT_EQ(gameOf(second), played);
  EXPECT_TRUE(second.progress().campaignLocator);
}

TEST(GameSession, ANewGameWithoutASave) {
  storage::MemoryStorage storage;
  GameSession session(campaign(), keptIn(storage));
  session.startOrContinue();
  ASSERT_NE(session.currentRoom(), nullptr);
  EXPECT_EQ(session.currentRoom()->id, "start");
  EXPECT_EQ(session.gameState().currentCharacterName, ItemType::quib);
}

TEST(GameSession, ANewGameHasExploredTheRoomsTheCharactersStartIn) {
  // Declared before the session and so destroyed after it. Quib and Dorl start in different rooms,
  // and a third room has nobody in it.
  const world::Campaign apart = [] {
    world::Campaign compiled = world::campaignFromJson(campaign::compileCampaign(
        {{"quibroom.room", "room quibroom\nplanet roduvidodi\ncolor yellow basic\nasks Q?\nplan\n"
                           "#####\n#.Q.#\n#####\n"},
         {"dorlroom.room", "room dorlroom\nplanet roduvidodi\ncolor yellow basic\nasks D?\nplan\n"
                           "#####\n#.R.#\n#####\n"},
         {"unseen.room", "room unseen\nplanet roduvidodi\ncolor yellow basic\nasks U?\nplan\n"
                         "#####\n#...#\n#####\n"}}));
    compiled.locator = world::CampaignLocator{"@@local", "apart", -1};
    return compiled;
  }();
  GameSession session(apart, SessionSetup{});
  session.startOrContinue();
  // The whole map is compared, so unseen must be absent altogether, not present with the value
  // false.
  const std::map<std::string, bool> both{{"dorlroom", true}, {"quibroom", true}};
  EXPECT_EQ(session.progress().roomsExplored, both);
}

TEST(GameSession, LosingEveryLifeEndsTheGameAtOnceOnlyWhenHeadless) {
  // Both settings must end with the game over and one notice. They differ only in whether that
  // happens within the frame or waits for the dialog's answer.
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce);
    SessionSetup setup;
    setup.options.declineReincarnationAtOnce = atOnce;
    GameSession session(campaign(), std::move(setup));
    session.startOrContinue();
    std::vector<bool> overs;
    session.onGameOver([&](bool declined) { overs.push_back(declined); });
    // Reports the loss straight to the store, without playing out any deaths; the frame that
    // follows acts on it.
    session.store().dispatch(state::Action(state::actionTypes::lostAllLives));
    session.frame(walkingRight(16), 16);
    EXPECT_EQ(session.gameOver(), atOnce);
    EXPECT_EQ(session.awaitingReincarnation(), !atOnce);
    session.declineReincarnation(); // the dialog's answer; nothing once the game is over
    EXPECT_TRUE(session.gameOver());
    // One entry in both runs: with atOnce the call above must not report the end a second time,
    // and without it that call is what reports it.
    EXPECT_EQ(overs, std::vector<bool>{false}); // no reincarnation point to decline
  }
}

TEST(GameSession, AChangedGameSpeedTakesEffectOnTheNextFrame) {
  GameSession session(campaign(), {});
  session.startOrContinue();
  session.frame(walkingRight(10), 10);
  // Taken after a frame at the starting speed, so only the frame after the change is measured.
  const double first = session.gameState().gameTime;
  session.store().dispatch(state::setGameSpeed(2));
  session.frame(walkingRight(20), 10);
  // 10 ms at speed 2 move the game time on by 20 ms. Had the change waited a frame longer, the
  // difference would be smaller.
  EXPECT_NEAR(session.gameState().gameTime - first, 20, 1e-9);
}

TEST(GameSession, MenuStackGivesThePlayState) {
  using mechanics::MenuState;
  // Only the ids matter here; the other fields get plain values.
  const auto stack = [](std::vector<std::string> ids) {
    state::GameMenusSlice s;
    for (auto& id : ids) {
      s.openMenus.push_back({id, false, nlohmann::json::object(), std::nullopt});
    }
    return s;
  };
  EXPECT_EQ(menuStateOf(stack({})), MenuState::none);
  // The first entry decides: with death in front the answer is deathMenu, while hold in front of
  // death counts as any other menu. The map follows the same rule.
  EXPECT_EQ(menuStateOf(stack({"death", "hold"})), MenuState::deathMenu);
  EXPECT_EQ(menuStateOf(stack({"hold", "death"})), MenuState::otherMenu);
  EXPECT_EQ(menuStateOf(stack({"map"})), MenuState::map);
  EXPECT_EQ(menuStateOf(stack({"hold", "map"})), MenuState::otherMenu);
}

TEST(GameSession, WithTheWindowsMenusPlayStopsUnderDialogsAndFreezesForErrors) {
  SessionSetup setup;
  // The other sessions here play without closing any menu; with this option the store's open menus
  // decide whether play runs.
  setup.options.menusFromStore = true;
  GameSession session(campaign(), std::move(setup));
  session.startOrContinue();
  const auto x = [&] { return world::currentPlayableItem(session.gameState())->state.box.x; };
  double t = 0;
  // The time carries on across calls, so the input's timestamps keep rising through the whole
  // test.
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      t += 1000.0 / 60;
      session.frame(walkingRight(t), 1000.0 / 60);
    }
  };
  const double start = x();
  frames(10); // the main menu is open from the start
  EXPECT_EQ(x(), start);
  EXPECT_TRUE(session.lastFrame().paused);
  // Paused and frozen are separate: a menu pauses the frame, and only a caught error freezes the
  // session.
  EXPECT_FALSE(session.frozen());

  session.store().dispatch(state::closeAllMenus());
  frames(10);
  const double walked = x();
  EXPECT_GT(walked, start);
  // With no menu open the coefficient is 1.2 at the starting speed; the death dialog test scales
  // from the same figure.
  EXPECT_DOUBLE_EQ(session.lastFrame().speedCoefficient, 1.2);

  session.store().dispatch(state::errorCaught({{"boom", ""}}));
  frames(10);
  EXPECT_EQ(x(), walked);
  EXPECT_TRUE(session.frozen());
  session.store().dispatch(state::errorDismissed());
  // A frame has to run after the dismissal, since the check below looks at the state that frame
  // leaves.
  frames(1);
  EXPECT_FALSE(session.frozen());
}

TEST(GameSession, UnderTheDeathDialogADeathPlaysInSlowMotionAndEndsWhenItCloses) {
  SessionSetup setup;
  setup.options.menusFromStore = true;
  GameSession session(campaign(), std::move(setup));
  session.startOrContinue();
  world::Item& quib = *world::currentPlayableItem(session.gameState());
  const double roomTime = session.currentRoom()->roomTime;
  // Sets up the death by hand, as if Quib had just died: the action, and an expiry counted in room
  // time, not in the input's time.
  world::playableState(quib)->action = world::PlayableAction::death;
  quib.state.expires = roomTime + mechanics::deathDurationMs;
  // Clears the main menu first, so that the death dialog is the one in front; behind another menu
  // it would not count as the death menu.
  session.store().dispatch(state::closeAllMenus());
  session.store().dispatch(state::deathDialogShown({"quib", 3, 3}));
  session.frame(walkingRight(10), 10);
  // The usual 1.2 slowed to a fifth, 0.24, and still not paused, so the death goes on playing
  // under its dialog.
  EXPECT_NEAR(session.lastFrame().speedCoefficient, 1.2 * 0.2, 1e-9);
  EXPECT_FALSE(session.lastFrame().paused);

  session.store().dispatch(state::backToParentMenu());
  // A frame of zero length, so that the room time does not run on by itself.
  session.frame(walkingRight(20), 0);
  EXPECT_DOUBLE_EQ(session.lastFrame().speedCoefficient, 1.2);
  // Closing the dialog pulls the expiry back to the present room time instead of letting the rest
  // of deathDurationMs pass.
  EXPECT_EQ(quib.state.expires, session.currentRoom()->roomTime);
}

} // namespace
} // namespace vrw::game
