#pragma once

// What the resolver tells the touch handlers when a moving item overlaps another.
#include "mechanics/function_ref.hpp"
#include "world/game_state.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

namespace vrw::state {
class InputStateTracker;
}

namespace vrw::mechanics {

struct TouchEvent {
  world::Item& movingItem;
  world::Item& touchedItem;
  // The mover's displacement so far in this move: its box position now minus at the start.
  world::Xyz movementVector;
  world::GameState& gameState;
  double deltaMS = 0;
  world::Room& room;
  state::InputStateTracker* input = nullptr; // the frame's input, for handlers that read it
};

// May add, remove and move items, the two of the event included.
using TouchHandler = FunctionRef<void(const TouchEvent&)>;

} // namespace vrw::mechanics
