#pragma once

// Small rooms built in code for the mechanics tests: a room with an index, items made with
// their proper initial state (support/items.hpp), and a game state whose current character
// plays in it.
#include "mechanics/room_step.hpp"
#include "support/items.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"
#include "world/room.hpp"
#include "world/room_loading.hpp"

#include <memory>
#include <string>

namespace vrw::mechanics::testing {

using vrw::testing::block;
using vrw::testing::conveyor;
using vrw::testing::cube;
using vrw::testing::lift;
using vrw::testing::makeItem;
using vrw::testing::pushable;
using vrw::testing::standableFloor;

// A room of one 160 × 160 floor slab with its top at z = 0, and Quib current in it (Quib is
// added by the test when it needs him).
struct TestWorld {
  std::shared_ptr<world::Room> roomPtr = std::make_shared<world::Room>();
  world::Room& room = *roomPtr;
  world::GameState gameState;
  Physics physics;

  explicit TestWorld(bool withFloor = true) {
    room.id = "testRoom";
    world::buildSpatialIndex(room);
    gameState.characterRooms.quib = roomPtr;
    gameState.currentCharacterName = world::ItemType::quib;
    if (withFloor) {
      add(standableFloor("floor", {0, 0, -12, 160, 160, 12}));
    }
  }

  world::Item& add(world::Item item) { return world::addItemToRoom(room, std::move(item)); }
  world::Item& addPlayable(world::ItemType character, const world::Xyz& position) {
    world::Box box{position.x, position.y, position.z,
                   12,         12,         character == world::ItemType::quibdorl ? 24.0 : 12.0};
    return add(world::makePlayable(character, box));
  }
  // Quib on a ledge of his own out of the way, for rooms without a floor: the room only runs
  // while the current character is in it.
  world::Item& addQuibAside() {
    add(standableFloor("ledge", {200, 200, -12, 12, 12, 12}));
    return addPlayable(world::ItemType::quib, {200, 200, 0});
  }
  world::Item& item(std::string_view id) { return room.items.at(id); }
  // Makes the character current and places it in this room.
  void play(world::ItemType character) {
    gameState.characterRooms[character] = roomPtr;
    gameState.currentCharacterName = character;
  }

  // What loading does: every free item stands on what it rests on.
  void settle() {
    for (world::Item& item : room.items) {
      if (world::isFreeItem(item) && !item.state.standingOnItemId) {
        if (world::Item* support = world::findSupport(room, item)) {
          world::standOn(item, *support);
        }
      }
    }
  }

  void step(double ms) { roomStep(physics, gameState, ms); }
  void run(double totalMs, double stepMs) {
    for (double t = 0; t + 1e-9 < totalMs; t += stepMs) {
      step(stepMs);
    }
  }

  bool moveBy(world::Item& subject, const world::Xyz& delta, double deltaMS = 8,
              TouchHandler onTouch = {}) {
    return moveItem({.subjectItem = subject,
                     .posDelta = delta,
                     .gameState = gameState,
                     .room = room,
                     .deltaMS = deltaMS,
                     .onTouch = onTouch});
  }
};

inline world::Xyz position(const world::Item& item) { return world::positionOf(item.state.box); }

} // namespace vrw::mechanics::testing
