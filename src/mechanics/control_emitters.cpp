/*
 * Creates new items at an emitter on a schedule kept in its state and measured in room time. Each
 * step passes through a series of gates: the total allowed, the player's presence where required,
 * the delay and period, and the number still alive. Only then are the described items built,
 * centred on the emitter and tested for room, and they enter the room all together or not at all.
 */
#include "mechanics/controls.hpp"

#include "mechanics/move_item.hpp"
#include "world/collision.hpp"
#include "world/hashes.hpp"
#include "world/item_sets.hpp"
#include "world/load_item.hpp"
#include "world/room_format.hpp"
#include "world/room_loading.hpp"
#include "world/room_structure.hpp"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr double floatingTextLifeMs = 3000;

std::string wholeNumber(double v) { return std::to_string(static_cast<long long>(std::floor(v))); }

// Comparing pointers, not just ids, makes sure the current character is the very item in this room
// and not a namesake elsewhere.
bool isInside(const Item& emitter, StepContext& ctx) {
  const Item* playable = world::currentPlayableItem(ctx.gameState);
  return playable && ctx.room.items.find(playable->id) == playable &&
         world::boxesOverlap(playable->state.box, emitter.state.box);
}

// What an emitter made never sleeps, so the room's active items hold all of it.
std::size_t aliveFrom(const Room& room, std::string_view emitterId) {
  std::size_t n = 0;
  for (const world::RoomItems::Active& a : room.items.active()) {
    const Item& item = *a.item;
    if (item.state.createdByEmitter && *item.state.createdByEmitter == emitterId) {
      ++n;
    }
  }
  return n;
}

bool blockedBySolid(const Item& item, const Room& room) {
  if (!isSolidAlone(item)) {
    return false;
  }
  const world::Box& box = item.state.box;
  return world::spatialIndexOf(room).forEachCandidate(box, nullptr, [&](const Item& other) {
    return world::boxesOverlap(box, other.state.box) && world::isSolid(other, item);
  });
}

// What the emitter describes, built as loading builds a room's items.
std::vector<Item> buildEmitted(const world::EmittedItem& emits, const std::string& id,
                               const Room& room) {
  world::JsonItem json;
  json.type = emits.type;
  const nlohmann::json& config = emits.config.get();
  // A description whose config is not an object is built with an empty one.
  json.config = config.is_object() ? config : nlohmann::json::object();

  world::ItemLoadContext context;
  context.room = room.roomJson.get();
  // Floors and the like need the room's structure; only those pay for it.
  std::unique_ptr<world::RoomStructure> structure;
  if ((emits.type == "floor" || emits.type == "wall" || emits.type == "door") && room.roomJson) {
    structure = std::make_unique<world::RoomStructure>(*room.roomJson);
    context.roomStructure = structure.get();
    context.builders = &world::structuralItemBuilders();
  }
  return world::loadItemFromJson(id, json, context);
}

} // namespace

void emitMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* state = item.stateIf<world::EmitterState>();
  const auto* config = item.configIf<world::EmitterConfig>();
  if (!state || !config) {
    return;
  }
  Room& room = ctx.room;
  const double now = room.roomTime;
  if (state->maximum && state->quantityEmitted >= *state->maximum) {
    return;
  }
  double start = 0;
  if (config->whenPlayerInside) {
    const bool inside = isInside(item, ctx);
    if (inside && !state->playerInsideAtRoomTime) {
      state->playerInsideAtRoomTime = now;
      // The last emission is backdated so that the first falls after the delay. Entering at 5000
      // with delay 200 and period 1000 stores 4200, and 4200 + 1000 lets it fire once the time
      // passes 5200. Without a delay the first wait is a full period.
      state->lastEmittedAtRoomTime = now + state->delay.value_or(state->period) - state->period;
      state->quantityEmitted = 0;
    } else if (!inside) {
      // Forgetting the entry time makes the next entry start the schedule afresh.
      state->playerInsideAtRoomTime.reset();
      return;
    }
    start = *state->playerInsideAtRoomTime;
  }
  if (now < start + state->delay.value_or(0) ||
      !(state->lastEmittedAtRoomTime + state->period < now)) {
    return;
  }
  // Recorded before the remaining checks, so a refused attempt also uses up the period and the
  // items are not built again on every step.
  state->lastEmittedAtRoomTime = now;
  if (state->maximumAtOnce && !(double(aliveFrom(room, item.id)) < *state->maximumAtOnce)) {
    return;
  }

  // The count and the whole milliseconds go into the id: the fourth emission of "e" at 5200.7 is
  // "e-3-5200".
  const std::string id =
      item.id + "-" + wholeNumber(state->quantityEmitted) + "-" + wholeNumber(now);
  std::vector<Item> made = buildEmitted(state->emits, id, room);
  if (made.empty()) {
    return;
  }
  const world::Box& from = item.state.box;
  const Xyz centre = Xyz{from.x + from.xd / 2, from.y + from.yd / 2, from.z + from.zd / 2} +
                     world::elementWiseProduct(config->offset.orZero(), world::blockSize);
  const world::Box& first = made.front().state.box;
  // The shift comes from the first part alone and is applied to all, which keeps the parts'
  // arrangement. With the centre at 24 and a first part at 0 that is 16 wide, everything moves by
  // 24 - 8 - 0 = 16.
  const Xyz shift =
      centre - Xyz{first.xd / 2, first.yd / 2, first.zd / 2} - world::positionOf(first);
  // Every part is moved and tested before any is added, so one blocked part never leaves half an
  // emission behind.
  for (Item& part : made) {
    world::Box& box = part.state.box;
    box.x += shift.x;
    box.y += shift.y;
    box.z += shift.z;
    part.state.createdByEmitter = item.id;
    part.hash = world::positionHash(box, {now});
    if (auto* text = part.configIf<world::FloatingTextConfig>()) {
      text->appearanceRoomTime = now;
      part.state.expires = now + floatingTextLifeMs;
    }
    if (blockedBySolid(part, room) || room.items.contains(part.id)) {
      return; // tried again a full period later
    }
  }
  for (Item& part : made) {
    world::addItemToRoom(room, std::move(part));
  }
  // Counts emissions, not parts, and only those that reached the room.
  state->quantityEmitted += 1;
}

} // namespace vrw::mechanics
