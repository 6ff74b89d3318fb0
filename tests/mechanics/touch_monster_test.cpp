#include "hosted_test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::ItemType;

// A skiHead walking to and fro along Quib's row, with the whole table: the touch that kills
// him is also the bump that turns the monster back.
const char* corridor = R"(room corridor
planet roduvidodi
color yellow basic
asks Does a monster that walks into Quib kill him and turn back?
key M monster which=skiHead movement=back-forth activated=on startDirection=right id=ski
plan
##########
#........#
#.M....Q.#
#........#
##########
)";

TEST(TouchMonster, AMonsterWalkingIntoQuibKillsHimAndTurnsBack) {
  HostedGame game({roomSource("corridor", corridor)});
  const world::Room& room = *game.roomOf(ItemType::quib);
  const Item& ski = room.items.at("ski");
  ASSERT_LT(ski.stateAs<world::MoverState>().facing.x, 0); // towards Quib, at lower x
  for (int i = 0; i < 400 && !game.heard(state::actionTypes::lostLife); ++i) {
    game.frame();
  }
  ASSERT_TRUE(game.heard(state::actionTypes::lostLife));
  EXPECT_EQ(world::playableState(*game.playable(ItemType::quib))->action,
            world::PlayableAction::death);
  game.frame();
  EXPECT_GT(ski.stateAs<world::MoverState>().facing.x, 0) << "it bumped into him and turned";
}

TEST(TouchMonster, AStunnedMonsterStillKills) {
  HostedGame game({roomSource("corridor", corridor)});
  world::Room& room = *game.roomOf(ItemType::quib);
  Item& ski = room.items.at("ski");
  ski.stateAs<world::MoverState>().busyLickingDoughnutsOffFace = true;
  // Quib walks up to it: the monster stands still, licking, and kills on touch.
  for (int i = 0; i < 600 && !game.heard(state::actionTypes::lostLife); ++i) {
    game.frame({1, 0, 0});
  }
  EXPECT_TRUE(game.heard(state::actionTypes::lostLife));
  EXPECT_EQ(ski.state.vels.walking, world::Xyz{});
}

} // namespace
} // namespace vrw::mechanics::testing
