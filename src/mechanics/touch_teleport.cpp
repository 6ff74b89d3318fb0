#include "mechanics/touch_handlers.hpp"

#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/playable_support.hpp"
#include "mechanics/standing.hpp"
#include "world/item_sets.hpp"

#include <string>

namespace vrw::mechanics {

using world::Item;
using world::Room;

namespace {

constexpr double teleportPhaseMs = 720;

const world::TeleporterConfig* teleporterOf(const Item& item) {
  if (const auto* state = item.stateIf<world::TeleporterState>()) {
    return state;
  }
  return item.configIf<world::TeleporterConfig>();
}

} // namespace

bool isActiveTeleporter(const Item& item, const world::GameState& gameState) {
  if (!world::isTeleporter(item)) {
    return false;
  }
  const world::TeleporterConfig* t = teleporterOf(item);
  if (!t || !t->activatedOnStoreValue) {
    return true;
  }
  // Without a host there is no progress to read: such a pad stays off.
  const PlayHost* host = playHostOf(gameState);
  return host && host->progressFlag(*t->activatedOnStoreValue);
}

void teleportingMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* p = world::playableState(item);
  // A dying character goes nowhere: its death ends in this room.
  if (!p || p->action == world::PlayableAction::death) {
    return;
  }
  Room& room = ctx.room;
  Item* pad = supportOf(ctx, item);
  const bool onActivePad = pad && isActiveTeleporter(*pad, ctx.gameState);

  if (!p->teleporting) {
    const bool jump = playable::isCurrentCharacter(item, ctx.gameState) &&
                      playable::isDown(ctx.input, state::InputAction::jump);
    if (jump && onActivePad) {
      const world::TeleporterConfig* t = teleporterOf(*pad);
      p->teleporting =
          world::Teleporting{"out", t && t->toRoom ? *t->toRoom : room.id, room.roomTime};
    }
    return;
  }

  world::Teleporting& teleporting = *p->teleporting;
  if (teleporting.phase == "out") {
    if (!onActivePad) {
      p->teleporting.reset(); // stepped off, or the pad went dark
      return;
    }
    if (room.roomTime - teleporting.startRoomTime < teleportPhaseMs) {
      return;
    }
    const std::string destination = teleporting.otherRoom.value_or(room.id);
    teleporting = world::Teleporting{"in", room.id, room.roomTime};
    // The room change restarts the phase's clock on the destination room's.
    changeCharacterRoom(ctx.gameState, destination, RoomChangeType::teleport, pad, &item);
    return;
  }
  if (room.roomTime - teleporting.startRoomTime >= teleportPhaseMs) {
    p->teleporting.reset();
  }
}

} // namespace vrw::mechanics
