#pragma once

// The one way items move in play: move by a delta, tell the touch handler about everything the
// moved box overlaps, push what can be pushed (recursively), back out of the rest, land on what
// is below, and nudge a walker round a corner it catches.
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::mechanics {

class MoveScratch;

struct MoveItemArgs {
  world::Item& subjectItem;
  world::Xyz posDelta;
  world::GameState& gameState;
  world::Room& room;
  // The step length: handed to handlers and used by the stuck test of the nudge.
  double deltaMS = 0;
  TouchHandler onTouch{}; // empty: no handler is called
  // The pushers above this call on the push chain; callers other than the resolver itself
  // pass nothing, or the carrier when putting something down.
  std::span<const std::string> visited{};
  // Default: the subject is a lift and `visited` is empty.
  std::optional<bool> forceful{};
  bool isHelpful = false; // this call is a nudge, so it never nudges again
  // Buffers reused from call to call; null uses a temporary set (fine outside the step).
  MoveScratch* scratch = nullptr;
  state::InputStateTracker* input = nullptr; // handed to the touch handlers
};

// Whether a helpful nudge was made, here or in the pushes this move caused.
bool moveItem(const MoveItemArgs& args);

// Records that `item` was acted on at the room's current time, by `by` if given; within one
// room time the ids and flags accumulate.
void markActedOn(world::Item& item, const world::Room& room, std::optional<std::string_view> by,
                 bool inXY, bool inZ);
// Records a contact that began at the room's current time.
void recordCollision(world::Item& item, const world::Room& room, std::string_view with);

// Whether the item blocks anything at all ("solid" with no other item named).
bool isSolidAlone(const world::Item& item);

// Buffers of the resolver, reused across calls so that a move allocates nothing once warm.
class MoveScratch {
public:
  MoveScratch();
  ~MoveScratch();
  MoveScratch(const MoveScratch&) = delete;
  MoveScratch& operator=(const MoveScratch&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::mechanics
