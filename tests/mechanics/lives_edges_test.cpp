/*
 * Drives a hosted game to the points where a death, a teleport, a door or a last life meets a
 * room's own state, then checks what is left. Each test builds the fixture's rooms, sets up a
 * character directly through its item, and lets frames or a direct room change do the rest. The
 * character is looked up again through the game afterwards, since a room change can leave an
 * earlier reference pointing at an item that is gone.
 */
#include "lives_fixture.hpp"

#include "mechanics/playable_control.hpp"
#include "state/game_slices.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::Room;

// Dereferences the playable, so the character must still be in a room; the first test asserts that
// before calling it.
double livesOf(HostedGame& game, world::CharacterName c) {
  return world::characterRecord(*game.playable(c), c)->lives;
}

// Quib standing on hall's pad, its teleport to pad1 under way for `sinceMs`.
Item& quibTeleportingFromHall(HostedGame& game, double sinceMs = 0) {
  Room& hall = *game.roomOf(quib);
  placeAt(hall, *game.playable(quib), {50, 2, 12});
  game.frame();
  Item& q = *game.playable(quib);
  EXPECT_EQ(q.state.standingOnItemId, "hallpad");
  // Backdating the start makes the out phase partly done already: with 600, 120 of its 720 ms
  // remain.
  world::playableState(q)->teleporting = world::Teleporting{"out", "pad1", hall.roomTime - sinceMs};
  return q;
}

TEST(LivesEdges, ADeathDuringATeleportEndsWhereItBegan) {
  HostedGame game(apartRooms());
  // The pad would send Quib off 120 ms into his death.
  Item& q = quibTeleportingFromHall(game, 600);
  touchDeadly(game, q, game.roomOf(quib)->items.at("outOfBounds"));
  game.playFor(1500); // past the teleport's 720 ms

  ASSERT_NE(game.playable(quib), nullptr);
  EXPECT_EQ(game.roomOf(quib)->id, "hall");
  EXPECT_NE(world::playableState(*game.playable(quib))->action, world::PlayableAction::death);
  EXPECT_EQ(livesOf(game, quib), 7);
}

TEST(LivesEdges, ATeleportsSaveRunsItsArrivalOnTheNewRoomsClock) {
  HostedGame game(apartRooms());
  game.playFor(2000); // hall's clock runs ahead of pad1's, which starts at 0
  quibTeleportingFromHall(game);
  game.playFor(1000);
  ASSERT_EQ(game.roomOf(quib)->id, "pad1");

  const state::SavedGame save =
      state::saveFor(*game.store->state().savedGames, *game.campaign.locator);
  ASSERT_TRUE(save);
  for (const nlohmann::json& item : save->value()["gameState"]["characterRooms"]["quib"]["items"]) {
    if (item["id"] == "quib") {
      const nlohmann::json& teleporting = item["state"]["teleporting"];
      ASSERT_TRUE(teleporting.is_object()) << "the save was made on arrival, in the in phase";
      // Playing 1000 ms covers the 720 ms out phase, so pad1's clock is near 280 here. A start
      // time kept from hall's clock, past 2000, would exceed it.
      EXPECT_LE(teleporting["startRoomTime"].get<double>(), game.roomOf(quib)->roomTime);
    }
  }
}

TEST(LivesEdges, ArrivingThroughADoorForgetsTheOldRoomsSupport) {
  HostedGame game(apartRooms());
  Room& hall = *game.roomOf(quib);
  game.playFor(500);
  placeAt(hall, *game.playable(quib), {-12, 27, 0});
  changeCharacterRoom(game.gameState, "yard", RoomChangeType::portal, &portalTo(hall, "yard"));
  const Item& q = *game.playable(quib);
  ASSERT_EQ(game.roomOf(quib)->id, "yard");
  // Nothing of hall's floor, or of hall's clock, may count in yard.
  EXPECT_FALSE(q.state.previousStandingOnItemId);
  EXPECT_EQ(q.state.standingOnUntilRoomTime, world::neverTime);
}

TEST(LivesEdges, APairOutOfLivesLeavesNoRoomBehind) {
  HostedGame game(togetherRooms());
  ASSERT_TRUE(joinPlayables(game.gameState));
  Item& pair = *game.playable(quibdorl);
  // Quib and Dorl keep separate lives inside the pair, so both are set to 1 to make one shared
  // death the last.
  auto& parts = pair.stateAs<world::QuibdorlState>();
  parts.quib.lives = 1;
  parts.dorl.lives = 1;
  dieAndPlayOut(game, quibdorl);
  EXPECT_FALSE(game.gameState.characterRooms.quibdorl);
  EXPECT_TRUE(game.heard(state::actionTypes::lostAllLives));
}

} // namespace
} // namespace vrw::mechanics::testing
