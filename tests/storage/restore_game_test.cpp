/*
 * Plays a game in one store, flushes it to a MemoryStorage, then checks what restoreLastGame
 * brings back in a second store built over the same storage.
 */
#include "state/app_store.hpp"
#include "state/test_support.hpp"
#include "storage/persistence.hpp"

#include <gtest/gtest.h>

namespace vrw::storage {
namespace {

using namespace vrw::state;
using state::testing::original;

TEST(RestoreLastGame, AGameLeftDuringPlayComesBackPaused) {
  // Declared outside the block below so that it outlives the first store, as a disk outlives the
  // program.
  MemoryStorage storage;
  {
    auto store = createAppStore({});
    Persistence persistence(*store, storage);
    restoreLastGame(*store, {});
    store->dispatch(gameStarted(original()));
    store->dispatch(roomExplored("penitentiary7"));
    ProgressRecord progress = store->state().gameInPlay->gameInPlay;
    store->dispatch(
        saveGameRecorded(savedGameFromValue(nlohmann::json{
                             {"saveTime", 1}, {"gameInPlay", progressToJson(progress)}}),
                         original()));
    persistence.flush(); // as closing the window does
  }
  auto store = createAppStore({});
  Persistence persistence(*store, storage);
  restoreLastGame(*store, {});
  EXPECT_TRUE(store->state().gameInPlay->gameRunning);
  EXPECT_TRUE(store->state().gameInPlay->gameInPlay.roomsExplored.contains("penitentiary7"));
  // Being paused shows as the open hold menu, while gameRunning stays true.
  EXPECT_EQ(store->state().gameMenus->openMenus.at(0).menuId, "hold");
}

} // namespace
} // namespace vrw::storage
