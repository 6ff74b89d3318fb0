/*
 * Tests the store's contract: reducers make new slices, the state takes them over together or not
 * at all, and listeners then run with the new state. Slices are held by pointer, so comparing
 * pointers tells whether a slice was replaced. The tests add their own reducers and listeners to a
 * full app store.
 */
#include "state/store.hpp"

#include "core/error.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::state {
namespace {

using testing::makeStore;

TEST(Store, OnlyTheChangedSliceIsReplaced) {
  auto store = makeStore();
  // Copying the state copies pointers to the slices, so this snapshot keeps the old ones alive for
  // comparison.
  const AppState before = store->state();
  store->dispatch(roomExplored("roduvidodi1"));
  EXPECT_NE(store->state().gameInPlay, before.gameInPlay);
  EXPECT_EQ(store->state().savedGames, before.savedGames);
  EXPECT_EQ(store->state().userSettings, before.userSettings);
  EXPECT_TRUE(before.gameInPlay->gameInPlay.roomsExplored.empty()) << "old slices never change";

  const auto explored = store->state().gameInPlay;
  store->dispatch(roomExplored("roduvidodi1"));
  EXPECT_EQ(store->state().gameInPlay, explored) << "an equal result keeps the slice";
}

TEST(Store, ARefusedActionChangesNoSlice) {
  auto store = makeStore();
  // Two reducers answer one action and the second throws. The first has by then set cheatsOn on
  // its slice, and that result must be dropped with the rest.
  store->addReducer<DebugSlice>("test/both", &AppState::debug,
                                [](DebugSlice& d, const Action&) { d.cheatsOn = true; });
  store->addReducer<AssetsLoadingSlice>(
      "test/both", &AppState::assetsLoading,
      [](AssetsLoadingSlice&, const Action&) { throw core::Error("refused"); });
  bool heard = false;
  store->listen(ActionMatch::any(), [&](const Action&, Store&) { heard = true; });
  EXPECT_THROW(store->dispatch(Action("test/both")), core::Error);
  EXPECT_FALSE(store->state().debug->cheatsOn);
  EXPECT_FALSE(heard);

  EXPECT_THAT(
      [&] {
        try {
          // The action type is real but its payload is an int where the reducer reads a string, so
          // the error must name the action.
          store->dispatch(Action(actionTypes::roomExplored, 42));
        } catch (const core::Error& e) {
          return std::string(e.what());
        }
        return std::string();
      }(),
      ::testing::HasSubstr("gameInPlay/roomExplored does not carry the payload"));
}

TEST(Store, ListenersRunAfterReducersInOrderAndMayDispatch) {
  auto store = makeStore();
  std::vector<std::string> log;
  store->listen(ActionMatch::type(actionTypes::roomExplored), [&](const Action& a, Store& s) {
    log.push_back("first saw " +
                  std::to_string(s.state().gameInPlay->gameInPlay.roomsExplored.size()));
    // The check ends the recursion: "a" dispatches "b", and "b" dispatches nothing.
    if (a.get<std::string>() == "a") {
      s.dispatch(roomExplored("b"));
    }
  });
  store->listen(ActionMatch::prefix("gameInPlay/"),
                [&](const Action& a, Store&) { log.push_back("second " + a.get<std::string>()); });
  store->listen(ActionMatch::prefix("savedGames/"),
                [&](const Action&, Store&) { log.push_back("x"); });
  store->dispatch(roomExplored("a"));
  // The nested dispatch runs to its end inside the first listener. Room "b" therefore reaches the
  // second listener before "a" does, and the first listener sees one room, then two.
  EXPECT_EQ(log, (std::vector<std::string>{"first saw 1", "first saw 2", "second b", "second a"}));
}

TEST(Store, AListenerRemovedDuringADispatchHearsNoMore) {
  auto store = makeStore();
  int calls = 0;
  Store::ListenerId second = 0;
  // Captures second by reference because its id is assigned on the next statement. When the
  // dispatch comes, the first listener removes one that was still due to run.
  store->listen(ActionMatch::any(), [&](const Action&, Store& s) { s.unlisten(second); });
  second = store->listen(ActionMatch::any(), [&](const Action&, Store&) { ++calls; });
  store->dispatch(assetsLoadingStarted());
  EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace vrw::state
