#pragma once

// One physics step of the current character's room: the clock, expiry, every item acting in
// tick order, then the tidy passes (standing, snapping, riders).
#include "mechanics/mechanic_table.hpp"
#include "mechanics/move_item.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <memory>

namespace vrw::mechanics {

// The longest physics step: at least 110 steps a second of game time.
inline constexpr double maxStepMs = 1000.0 / 110.0;

// Ascending: lifts first, then Quib and Dorl, monsters, everything else, and last the blocks,
// walls and floors.
int tickPriority(world::ItemType type);

// What a running game keeps between steps besides the world: the mechanic table and the
// buffers every step reuses.
class Physics {
public:
  explicit Physics(MechanicTable table = standardMechanicTable());
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  MechanicTable& table() { return table_; }

  // The input every step reads (the session's tracker); null: nobody presses anything.
  void setInput(state::InputStateTracker* input) { input_ = input; }
  state::InputStateTracker* input() const { return input_; }
  const MechanicTable& table() const { return table_; }

  // The resolver's buffers, for moves made outside a room step.
  MoveScratch& moveScratch();

  struct Scratch;
  Scratch& scratch() { return *scratch_; }

private:
  MechanicTable table_;
  std::unique_ptr<Scratch> scratch_;
  state::InputStateTracker* input_ = nullptr;
};

// One step of `stepMs` of the current character's room; nothing when it has none. A failure
// of an item is wrapped as "error caught while ticking item " and the item's id in quotes.
void roomStep(Physics& physics, world::GameState& gameState, double stepMs);

// One item's share of a step.
void itemStep(world::Item& item, StepContext& ctx);

// The frame's play: the swop input once, then max(1, ⌈frameMs ÷ maxStepMs⌉) equal room steps.
void stepFrame(Physics& physics, world::GameState& gameState, double frameMs);

// How many equal steps a frame of that length takes.
int stepsForFrame(double frameMs);

} // namespace vrw::mechanics
