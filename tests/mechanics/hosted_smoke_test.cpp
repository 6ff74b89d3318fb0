/*
 * Compiles a one-room campaign from text, plays it for 100 ms and checks that Quib is in that
 * room, the game clock advances and the host is attached.
 */
#include "hosted_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics::testing {
namespace {

TEST(HostedGame, StartsInTheRoomOfItsSource) {
  HostedGame game({roomSource("start", R"(room start
planet roduvidodi
color yellow basic
asks Does a hosted game start?
plan
#####
#.Q.#
#...#
#####
)")});
  ASSERT_NE(game.playable(world::ItemType::quib), nullptr);
  EXPECT_EQ(game.roomOf(world::ItemType::quib)->id, "start");
  game.playFor(100);
  EXPECT_GT(game.gameState.gameTime, 99);
  EXPECT_EQ(playHostOf(game.gameState), &game.host);
}

} // namespace
} // namespace vrw::mechanics::testing
