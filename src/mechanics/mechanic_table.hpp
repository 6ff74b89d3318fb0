#pragma once

// Which mechanics each item type runs in the item step, and in which order; plus the hooks by
// which the room step reaches mechanics that live elsewhere (touch handlers, deaths, particles,
// the swop). Everything here is a plain table of function pointers, filled when a game starts.
#include "mechanics/mechanic_result.hpp"
#include "mechanics/move_item.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/item_types.hpp"
#include "world/room.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vrw::mechanics {

struct MechanicTable;
struct StepBuffers;
class SupportCache;

// The last support looked up, valid while no item has left the room (see supportOf).
struct SupportMemo {
  const world::Item* item = nullptr;
  world::Item* support = nullptr;
  std::uint64_t departures = 0;
};

// What one physics step shares with the mechanics of every item.
struct StepContext {
  world::GameState& gameState;
  world::Room& room;
  double deltaMS = 0;
  const MechanicTable& table;
  MoveScratch& moveScratch;               // pass it to every moveItem of the step
  TouchHandler onTouch;                   // the touch dispatcher; likewise
  StepBuffers* buffers = nullptr;         // the room step's own; null outside a room step
  const SupportCache* supports = nullptr; // supports as the last step left them, if known
  SupportMemo supportMemo{};
  state::InputStateTracker* input = nullptr; // the frame's input; null: nothing is pressed
};

// A mechanic appends zero or more results for the item; it may also act at once (put down,
// pick up and fire do) and append nothing.
using Mechanic = void (*)(world::Item& item, StepContext& ctx, MechanicResults& out);

// The order in which an item's mechanics run: an item runs those of its slots that are set, in
// this order. Free items run gravity and then the moving floor before anything else.
enum class MechanicSlot : std::uint8_t {
  gravity,      // every free item
  movingFloor,  // every free item
  walking,      // playables
  visualFacing, // playables
  teleporting,  // playables
  putDown,      // the current character, Dorl or quibdorl
  jumping,      // the current character
  pickUp,       // the current character, Dorl or quibdorl
  fire,         // the current character, Quib or quibdorl
  lift,         // lift
  activation,   // monster, movingPlatform
  movement,     // monster, movingPlatform
  emitting,     // emitter
  lightBeams,   // lamp
  timer,        // timer
  button,       // button
};
inline constexpr std::size_t mechanicSlotCount = static_cast<std::size_t>(MechanicSlot::button) + 1;

// Mechanics that live outside the room step and are reached through it. Null leaves that part
// out (tests of one mechanic run without the rest); gameMechanicTable() fills them all.
struct MechanicHooks {
  // Every move of play passes this to the resolver as its touch handler.
  void (*dispatchTouch)(const TouchEvent& event) = nullptr;
  // A playable standing on a hazard (a deadly item or spikes), or under a deadly item standing
  // on it: the event is the playable's touch of the hazard with movement (0, 0, -1).
  void (*killPlayable)(const TouchEvent& event) = nullptr;
  // A playable whose death ran out was removed from its room by the step; this ends the death.
  void (*loseLife)(world::GameState& gameState, world::Item& removedPlayable) = nullptr;
  // A playable standing on a pickup, or under a pickup standing on it, takes it.
  void (*collectPickup)(StepContext& ctx, world::Item& playable, world::Item& pickup) = nullptr;
  // An item with a disappearing rule goes (into bubbles).
  void (*vanish)(StepContext& ctx, world::Item& item) = nullptr;
  // A crown pickup may sparkle.
  void (*crownSparkle)(StepContext& ctx, world::Item& crown) = nullptr;
  // After every item has acted: the particles of fast steps and big jumps.
  void (*trailParticles)(StepContext& ctx) = nullptr;
  // Once per frame, before the steps: the swop input.
  void (*swopInput)(world::GameState& gameState, state::InputStateTracker* input) = nullptr;
};

struct MechanicTable {
  MechanicHooks hooks;

  // Sets (or with null clears) one slot of one type.
  void set(world::ItemType type, MechanicSlot slot, Mechanic mechanic);
  void setForTypes(std::span<const world::ItemType> types, MechanicSlot slot, Mechanic mechanic);
  // The three playable types.
  void setForPlayables(MechanicSlot slot, Mechanic mechanic);
  // Every free item type.
  void setForFreeItems(MechanicSlot slot, Mechanic mechanic);

  // The type's mechanics in slot order.
  std::span<const Mechanic> mechanicsOf(world::ItemType type) const {
    return byType_[static_cast<std::size_t>(type)].mechanics;
  }

private:
  struct TypeMechanics {
    std::vector<MechanicSlot> slots; // ascending
    std::vector<Mechanic> mechanics; // parallel to slots
  };
  std::array<TypeMechanics, world::itemTypeCount> byType_;
};

// Gravity and the moving floor for every free item, and the lift; every other slot and hook
// stays empty until its mechanic is added.
MechanicTable standardMechanicTable();

} // namespace vrw::mechanics
