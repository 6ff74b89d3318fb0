// Moving a character from room to room: through doors and the openings above and below, by
// teleporter, and by level select.
#include "core/error.hpp"
#include "core/log.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/lives_support.hpp"
#include "mechanics/move_item.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/touch_handlers.hpp"
#include "state/store.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"
#include "world/room_structure.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics {

using world::CharacterName;
using world::GameState;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

constexpr Xyz levelSelectFallback{16, 16, 96};
constexpr double doorArrivalSteps = 16;

bool isHorizontal(const Xyz& d) { return d.z == 0 && (d.x != 0 || d.y != 0); }

const world::PortalConfig& portalOf(const Item& item) {
  return item.configAs<world::PortalConfig>();
}

// Teleporters read their destination from their state; an item built without one falls back
// to its config.
const world::TeleporterConfig* teleporterOf(const Item& item) {
  if (const auto* state = item.stateIf<world::TeleporterState>()) {
    return state;
  }
  return item.configIf<world::TeleporterConfig>();
}

Xyz topOf(const Item& item) {
  return world::positionOf(item.state.box) + Xyz{0, 0, item.state.box.zd};
}

// Dorl, apart or joined, in the room, when what it carries passes the test.
template <class Test> Item* carrierIn(Room& room, Test&& test) {
  for (std::string_view id : {"dorl", "quibdorl"}) {
    if (Item* carrier = room.items.find(id)) {
      const auto* bag = world::dorlAbilities(*carrier);
      if (bag && bag->carrying && test(*bag->carrying)) {
        return carrier;
      }
    }
  }
  return nullptr;
}

// Where a teleport into `room` lands, or nothing (with a warning) when it has no target.
std::optional<Xyz> teleportDestination(Room& room, const Item& source, const Item& playable,
                                       const Xyz& k) {
  const world::TeleporterConfig* config = teleporterOf(source);
  if (config && config->toPosition) {
    return world::elementWiseProduct(*config->toPosition, world::blockSize) + k;
  }
  const Item* target = nullptr;
  if (config && config->toItemId) {
    const std::string& wanted = *config->toItemId;
    target = room.items.find(wanted);
    if (!target) {
      target = carrierIn(room, [&](const Item& carried) { return carried.id == wanted; });
    }
    if (!target) {
      core::logWarn("no item with id " + wanted + " in destination room " + room.id);
      return std::nullopt;
    }
  } else {
    int found = 0;
    for (const Item& item : room.items) {
      if (world::isTeleporter(item) && &item != &source) {
        target = &item;
        ++found;
      }
    }
    if (found > 1) {
      core::logWarn("no `config.toPosition` or `config.toItemId` given and multiple "
                    "teleporters in destination room " +
                    room.id);
      return std::nullopt;
    }
    if (!target) {
      target = carrierIn(
          room, [](const Item& carried) { return carried.type == ItemType::portableTeleporter; });
    }
    if (!target) {
      core::logWarn("no teleporters in destination room " + room.id);
      return std::nullopt;
    }
  }
  Xyz at = topOf(*target) + k;
  // The whole footprint lands on the target's.
  const world::Box& t = target->state.box;
  const world::Box& p = playable.state.box;
  at.x = std::clamp(at.x, t.x, std::max(t.x, t.x + t.xd - p.xd));
  at.y = std::clamp(at.y, t.y, std::max(t.y, t.y + t.yd - p.yd));
  return at;
}

const Item* findPortal(const Room& room, auto&& test) {
  for (const Item& item : room.items) {
    if (item.type == ItemType::portal && test(portalOf(item), item)) {
      return &item;
    }
  }
  return nullptr;
}

// The portal P comes out of in the destination: the way back through the one it went into.
const Item* arrivalPortal(const Room& destination, const std::string& fromRoomId,
                          RoomChangeType changeType, const Item* source) {
  using world::PortalConfig;
  if (changeType == RoomChangeType::portal) {
    const PortalConfig& through = portalOf(*source);
    return findPortal(destination, [&](const PortalConfig& c, const Item& item) {
      return c.toRoom == fromRoomId && c.direction == -through.direction &&
             (!through.toDoor || item.jsonItemId == through.toDoor);
    });
  }
  if (const Item* a = findPortal(destination, [&](const PortalConfig& c, const Item&) {
        return c.toRoom == fromRoomId && isHorizontal(c.direction);
      })) {
    return a;
  }
  if (const Item* a = findPortal(destination, [](const PortalConfig& c, const Item&) {
        return isHorizontal(c.direction);
      })) {
    return a;
  }
  if (const Item* a = findPortal(
          destination, [](const PortalConfig& c, const Item&) { return c.direction.z > 0; })) {
    return a;
  }
  return findPortal(destination, [](const PortalConfig&, const Item&) { return true; });
}

bool soundExists(const GameState& gameState, std::string_view soundId) {
  const PlayHost* host = playHostOf(gameState);
  if (host && host->soundExists) {
    return host->soundExists(soundId);
  }
  return soundId == "moonbaseDoor"; // the one planet door sound of the game's own set
}

void addDoorSound(GameState& gameState, Room& room, const Xyz& at) {
  const std::string id = "doorEntry/" + world::formatNumber(gameState.gameTime);
  if (room.items.contains(id)) {
    return;
  }
  const std::string planetDoor = room.planet + "Door";
  world::SoundEffectConfig config{
      world::SoundOptions{soundExists(gameState, planetDoor) ? planetDoor : "door",
                          room.planet == "moonbase" ? 0.3 : 1, 1}};
  const world::Box box = world::boxFromPositionAndSize(at, {});
  Item sound;
  sound.state = world::initialState(ItemType::soundEffect, id, config, box);
  sound.id = id;
  sound.type = ItemType::soundEffect;
  sound.config = std::move(config);
  world::addItemToRoom(room, std::move(sound));
}

// Walking in through a door: from a block outside, pushed in a unit at a time so that
// whatever stands in the doorway is shoved aside.
void walkInThroughDoor(GameState& gameState, Room& room, Item& playable, const Xyz& direction) {
  world::PlayableState& state = *world::playableState(playable);
  const Xyz in = -direction;
  state.autoWalk = true;
  state.facing = in;
  state.visualFacingVector = in;
  if (state.action == world::PlayableAction::idle) {
    state.action = world::PlayableAction::moving;
  }
  const Xyz inside = world::positionOf(playable.state.box);
  world::moveItemTo(room, playable, inside + direction * doorArrivalSteps);
  for (int i = 0; i < doorArrivalSteps; ++i) {
    moveItem({.subjectItem = playable,
              .posDelta = in,
              .gameState = gameState,
              .room = room,
              .deltaMS = 16,
              .forceful = true});
  }
  addDoorSound(gameState, room, world::positionOf(playable.state.box));
}

void recordEntry(GameState& gameState, CharacterName c, const Item& playable, bool newRoom) {
  auto& entries = gameState.entryState;
  if (newRoom) {
    entries[c] = world::entryStateOf(playable);
  }
  if (c == ItemType::quibdorl) {
    entries.erase(ItemType::quib);
    entries.erase(ItemType::dorl);
    return;
  }
  const CharacterName other = world::otherCharacter(c);
  const auto joined = entries.find(ItemType::quibdorl);
  if (joined != entries.end()) {
    if (!entries.contains(other)) {
      // As the pair would separate there: Dorl below, Quib a block up, each one block tall.
      world::PlayableEntryState alone = joined->second;
      alone.box.zd = 12;
      if (other == ItemType::quib) {
        alone.box.z += 12;
      }
      entries[other] = alone;
    }
    entries.erase(ItemType::quibdorl);
  }
}

const Item& sourceFor(const Item* source, RoomChangeType changeType) {
  if (!source) {
    throw core::Error(changeType == RoomChangeType::portal
                          ? "a room change through a portal needs the portal"
                          : "a teleport needs the teleporter it starts from");
  }
  return *source;
}

} // namespace

Room& changeCharacterRoom(GameState& gameState, std::string_view toRoomId,
                          RoomChangeType changeType, const Item* source, Item* playable) {
  const CharacterName c = playable ? playable->type : gameState.currentCharacterName;
  const std::string id = playable ? playable->id : std::string(world::itemTypeName(c));
  if (!world::isCharacterName(c)) {
    throw core::Error(id + " is not a playable");
  }
  const std::string to(toRoomId);
  // Held: the character may be the last one to leave it.
  const std::shared_ptr<Room> from = gameState.characterRooms[c];
  Item* p = from ? from->items.find(id) : nullptr;
  if (!p) {
    throw core::Error(id + " is not in a room on the gameState");
  }
  if (to == from->id && changeType != RoomChangeType::teleport) {
    throw core::Error("Can't move " + id + " to the same room \"" + to + "\"");
  }
  const PlayHost* host = playHostOf(gameState);
  const std::shared_ptr<Room> otherRoom =
      c == ItemType::quibdorl ? nullptr : gameState.characterRooms[world::otherCharacter(c)];
  const bool known = to == from->id || (otherRoom && otherRoom->id == to);
  if (host ? !host->roomExists(to) : !known) {
    throw core::Error("room " + to + " does not exist in campaign");
  }

  const Xyz at = world::positionOf(p->state.box);
  Xyz k;
  if (changeType == RoomChangeType::portal) {
    const Item& s = sourceFor(source, changeType);
    k = at - (world::positionOf(s.state.box) + portalOf(s).relativePoint);
  } else if (changeType == RoomChangeType::teleport) {
    k = at - topOf(sourceFor(source, changeType));
  }

  std::shared_ptr<Room> destination = to == from->id                     ? from
                                      : otherRoom && otherRoom->id == to ? otherRoom
                                                                         : nullptr;
  if (!destination) {
    destination = std::make_shared<Room>(host->buildRoom(gameState, to, from->planet));
  }

  // Every look-up before anything changes, so a failure leaves the world as it was.
  std::optional<Xyz> position;
  const Item* arrival = nullptr;
  if (changeType == RoomChangeType::teleport) {
    position = teleportDestination(*destination, *source, *p, k);
    if (!position) {
      destination = from; // nowhere to land: stay put
    }
  } else {
    arrival = arrivalPortal(*destination, from->id, changeType, source);
    if (arrival) {
      position = world::positionOf(arrival->state.box) + portalOf(*arrival).relativePoint + k;
      if (changeType == RoomChangeType::portal && portalOf(*source).direction.z > 0) {
        *position += Xyz{0, 0, 12}; // climbing through a ceiling lands a block up
      }
    } else if (changeType == RoomChangeType::levelSelect) {
      position = levelSelectFallback;
    } else {
      throw core::Error("trying to move " + id + " from " + from->id + " --to-> " + to +
                        " but no destination portal found to locate with");
    }
  }
  const Xyz arrivalDirection = arrival ? portalOf(*arrival).direction : Xyz{};
  const bool newRoom = destination != from;

  if (newRoom) {
    lives::dropCarried(*from, *p);
  }
  p->state.latentMovement.clear();
  // Quib bursts the hush puppies of a room he enters; staying put, or teleporting within the
  // room, enters nothing.
  if (lives::carriesQuib(c) && position && newRoom) {
    vanishHushPuppies(*destination, gameState);
  }
  if (newRoom && destination->items.contains(id)) {
    world::removeItemFromRoom(*destination, id); // a stale copy
  }

  if (position && !newRoom) {
    // Within the room the item keeps its place, so the mechanic that sent it may go on.
    std::vector<std::string> riders(p->state.stoodOnBy.begin(), p->state.stoodOnBy.end());
    for (const std::string& rider : riders) {
      if (Item* r = from->items.find(rider)) {
        world::stopStanding(*r, *from);
      }
    }
    world::stopStanding(*p, *from);
    world::moveItemTo(*from, *p, *position);
  } else if (position) {
    Item moving = world::removeItemFromRoom(*from, id);
    p = &world::addItemToRoom(*destination, std::move(moving), *position);
    gameState.characterRooms[c] = destination;
  }
  // Leaving its support (above) records it as the one just left, on the old room's clock:
  // nothing of it may count in the new place.
  p->state.previousStandingOnItemId.reset();
  p->state.standingOnUntilRoomTime = world::neverTime;
  p->state.stoodOnUntilRoomTime = world::neverTime;
  if (position && isHorizontal(arrivalDirection)) {
    walkInThroughDoor(gameState, *destination, *p, arrivalDirection);
  }
  // The teleport's "in" phase runs on the clock of the room it arrived in, and the entry
  // state and the save below should say so.
  if (auto& teleporting = world::playableState(*p)->teleporting;
      teleporting && changeType == RoomChangeType::teleport) {
    teleporting->startRoomTime = destination->roomTime;
  }

  recordEntry(gameState, c, *p, newRoom);
  lives::raise(gameState, state::roomExplored(destination->id));
  lives::raise(gameState, state::Action(state::actionTypes::characterRoomChange,
                                        CharacterRoomChange{c, destination->id}));
  lives::save(gameState);
  return *destination;
}

} // namespace vrw::mechanics
