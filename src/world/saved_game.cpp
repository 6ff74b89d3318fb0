/*
 * Writes the state of a running game as a save and reads one back. Saving has two parallel routes,
 * one appending JSON text directly and one building a JSON tree, and both share the walk over the
 * characters' rooms and the handling of a pickup being taken; a change to the format has to be
 * made in both. Loading upgrades items from older saves to the present shape before the item
 * reader sees them. A restored game is assembled aside and replaces the live one only after
 * everything has been read and its rooms indexed.
 */
#include "world/saved_game.hpp"

#include "core/error.hpp"
#include "world/campaign_normalise.hpp"
#include "world/hashes.hpp"
#include "world/item_json.hpp"
#include "world/item_tables.hpp"
#include "world/room_json_fields.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace vrw::world {

namespace {

using nlohmann::json;

// The order matters: rooms are saved in it, and a room shared by two characters is written under
// the earlier one.
constexpr std::array<CharacterName, 3> characters{ItemType::quib, ItemType::dorl,
                                                  ItemType::quibdorl};

std::string nameOf(CharacterName c) { return std::string(itemTypeName(c)); }

// ---- the reincarnation point's room

constexpr double floatingTextMs = 3000;

// The text gets a box of no size, centred on the pickup and 6 units above its middle. A pickup at
// (32, 32, 0) measuring 16 by 16 by 12 puts it at (40, 40, 12). The expiry is set after
// initialState because that call replaces the whole state.
Item reincarnationText(std::string id, const Box& pickupBox, double roomTime) {
  FloatingTextConfig config;
  config.textLines.assign(reincarnationRestoredLines.begin(), reincarnationRestoredLines.end());
  config.appearanceRoomTime = roomTime;
  const Box box{pickupBox.x + pickupBox.xd / 2,
                pickupBox.y + pickupBox.yd / 2,
                pickupBox.z + pickupBox.zd / 2 + 6,
                0,
                0,
                0};
  Item text;
  text.id = std::move(id);
  text.type = ItemType::floatingText;
  text.config = std::move(config);
  text.state = initialState(ItemType::floatingText, text.id, text.config, box);
  text.state.expires = roomTime + floatingTextMs;
  text.fixedZIndex = 1000;
  text.hash = positionHash(box);
  applyShadowFields(text);
  return text;
}

// The room as the reincarnation point keeps it: the pickup and the text it showed gone, the
// point's own text in their place.
Room roomWithoutPickup(const Room& room, const std::string& pickupId, const Box& pickupBox) {
  // Everything below works on a copy, so the room still in play keeps its pickup while the save
  // does without it.
  Room copy(room);
  const std::string textId = "floatingText-" + pickupId;
  for (const std::string& id : {pickupId, textId}) {
    // Either item may be absent. An earlier text must go first because the new one is inserted
    // under the same id.
    if (copy.items.contains(id)) {
      removeItemFromUnindexedRoom(copy, id);
    }
  }
  Item& text = copy.items.insert(reincarnationText(textId, pickupBox, copy.roomTime));
  // The text is stamped with the raised progression, so it counts as changed in the newest step of
  // the saved room.
  copy.progression += 1;
  text.state.movedOrResizedOnProgression = copy.progression;
  return copy;
}

// ---- reading the saved game state

[[noreturn]] void fail(const std::string& what) { throw core::Error("saved game " + what); }

// A null member counts as absent, so callers have one case to handle. The pointer leads into
// `object` and holds only as long as that member stays in place.
const json* memberOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An absent or null value takes the fallback, but one of the wrong type is an error and is not
// silently replaced.
double numberOr(const json& object, const char* key, double fallback) {
  const json* v = memberOf(object, key);
  if (!v) {
    return fallback;
  }
  if (!v->is_number()) {
    fail(std::string("gameState.") + key + " must be a number");
  }
  return v->get<double>();
}

const json& objectMember(const json& object, const char* key) {
  const json* v = memberOf(object, key);
  if (!v || !v->is_object()) {
    fail(std::string("gameState.") + key + " must be an object");
  }
  return *v;
}

CharacterRooms roomsFromJson(const json& saved) {
  CharacterRooms rooms;
  const json& byCharacter = objectMember(saved, "characterRooms");
  for (CharacterName c : characters) {
    if (const json* room = memberOf(byCharacter, nameOf(c).c_str())) {
      try {
        rooms[c] = std::make_shared<Room>(savedRoomFromJson(*room));
      } catch (const std::exception&) {
        core::rethrowWithContext("could not read the room of " + nameOf(c));
      }
    }
  }
  // Copies of one room came from one object: make them one again.
  if (rooms.quib && rooms.dorl && rooms.quib->id == rooms.dorl->id) {
    rooms.dorl = rooms.quib;
  }
  return rooms;
}

// A save without entry states gives an empty map. The name is converted inside the try as well, so
// an unknown character is reported with the same context as a bad entry.
std::map<CharacterName, PlayableEntryState> entryStatesFromJson(const json& saved) {
  std::map<CharacterName, PlayableEntryState> states;
  const json* entries = memberOf(saved, "entryState");
  if (!entries) {
    return states;
  }
  if (!entries->is_object()) {
    fail("gameState.entryState must be an object");
  }
  for (const auto& [name, entry] : entries->items()) {
    try {
      states[characterNameOf(name)] = entryStateFromJson(entry);
    } catch (const std::exception&) {
      core::rethrowWithContext("could not read the entry state of " + name);
    }
  }
  return states;
}

std::map<std::string, FlagMap, std::less<>> pickupsFromJson(const json& saved) {
  std::map<std::string, FlagMap, std::less<>> pickups;
  const json* byRoom = memberOf(saved, "pickupsCollected");
  if (!byRoom) {
    return pickups;
  }
  if (!byRoom->is_object()) {
    fail("gameState.pickupsCollected must be an object");
  }
  for (const auto& [roomId, items] : byRoom->items()) {
    if (!items.is_object()) {
      fail("gameState.pickupsCollected." + roomId + " must be an object");
    }
    // Indexing creates the room's entry even when it has no flags, so a room with an empty object
    // survives loading and saving. False flags are kept as well.
    FlagMap& flags = pickups[roomId];
    for (const auto& [itemId, flag] : items.items()) {
      if (!flag.is_boolean()) {
        fail("gameState.pickupsCollected." + roomId + "." + itemId + " must be true or false");
      }
      flags[itemId] = flag.get<bool>();
    }
  }
  return pickups;
}

CameraAngle cameraAngleFromJson(const json& saved) {
  const json* angle = memberOf(saved, "targetCameraAngle");
  // With no angle saved the first quarter angle is used. An angle lacking one part takes 1 for x
  // or 0 for y.
  if (!angle) {
    return quarterAngles[0];
  }
  if (!angle->is_object()) {
    fail("gameState.targetCameraAngle must be an object");
  }
  return {numberOr(*angle, "x", 1), numberOr(*angle, "y", 0)};
}

// ---- upgrades of older saves

double numberIn(const json& object, const char* key) {
  const json* v = object.is_object() ? memberOf(object, key) : nullptr;
  return v && v->is_number() ? v->get<double>() : 0;
}

Box boxIn(const json& box) {
  return {numberIn(box, "x"),  numberIn(box, "y"),  numberIn(box, "z"),
          numberIn(box, "xd"), numberIn(box, "yd"), numberIn(box, "zd")};
}

// Older saves kept a position and a size; what they held is checked when the box is read.
void boxFromPositionAndAabb(json& state) {
  const auto position = state.find("position");
  // An existing box wins, and the old fields are then merely dropped. Values are copied as they
  // are, whatever their type, and a missing part becomes 0.
  if (!state.contains("box") && position != state.end()) {
    const json aabb = state.value("aabb", json::object());
    const auto part = [](const json& v, const char* key) {
      return v.is_object() && v.contains(key) ? v[key] : json(0);
    };
    state["box"] = {{"x", part(*position, "x")}, {"y", part(*position, "y")},
                    {"z", part(*position, "z")}, {"xd", part(aabb, "x")},
                    {"yd", part(aabb, "y")},     {"zd", part(aabb, "z")}};
  }
  // The iterator `position` is still read above, so erasing has to come last.
  state.erase("position");
  state.erase("aabb");
}

// A direction as a name, whether the save wrote a name or a vector; empty when it is neither.
std::string directionNameIn(const json& direction) {
  if (direction.is_string()) {
    return direction.get<std::string>();
  }
  if (direction.is_object()) {
    const Xyz v{numberIn(direction, "x"), numberIn(direction, "y"), numberIn(direction, "z")};
    if (const auto d = directionOfVector(v)) {
      return std::string(directionName(*d));
    }
  }
  return {};
}

// Walls saved with a length get their tiles as the campaign would give them, counting from
// the wall's position along its run.
void wallTilesFromTimes(json& item, std::string_view roomId, std::string_view planet) {
  json* config = item.contains("config") && item["config"].is_object() ? &item["config"] : nullptr;
  if (!config) {
    return;
  }
  const bool hasTimes = memberOf(*config, "times") != nullptr;
  // Tiles without times mean the wall already has the present shape. When times is there the tiles
  // are worked out anew, even if some were saved.
  if (!hasTimes && memberOf(*config, "tiles")) {
    return;
  }
  // The start of the run comes from the saved box, turned back from world units into blocks by the
  // division below. The box must therefore already have been built from any old position.
  const Box box = boxIn(item.contains("state") ? item["state"].value("box", json()) : json());
  const std::string id = item.value("id", std::string("wall"));
  // A throwaway room holding just this wall goes through the campaign's own normaliser, so the
  // tile rules live in one place. Only the copied config has its direction rewritten as a name;
  // the saved item's direction stays as it was.
  RoomJson room;
  room.id = std::string(roomId);
  room.planet = std::string(planet);
  json wallConfig = *config;
  wallConfig["direction"] = directionNameIn(config->value("direction", json()));
  room.items[id] = JsonItem{"wall", {box.x / blockSize.x, box.y / blockSize.y, 0}, wallConfig};
  normaliseRoom(room);
  (*config)["tiles"] = room.items[id].config["tiles"];
  // With times gone, upgrading the same item again stops at the check above and leaves the tiles
  // alone.
  config->erase("times");
}

// Saves from before floors remembered which sides doors widened: a side is widened where the
// box reaches past the floor's own footprint.
void expandedSidesFromFootprint(json& item) {
  if (!item.contains("config") || !item["config"].is_object()) {
    return;
  }
  json& config = item["config"];
  // Sides that were saved, even as an empty list, are kept as they are.
  if (memberOf(config, "doorExpandedSides")) {
    return;
  }
  json sides = json::array();
  const json* footprint = memberOf(config, "naturalFootprint");
  if (footprint && footprint->is_object()) {
    const Box box = boxIn(item.contains("state") ? item["state"].value("box", json()) : json());
    const json position = footprint->value("position", json::object());
    const json aabb = footprint->value("aabb", json::object());
    const Box natural{numberIn(position, "x"), numberIn(position, "y"), 0,
                      numberIn(aabb, "x"),     numberIn(aabb, "y"),     0};
    // Near sides widen by moving the box's origin, far sides by moving its end. With a natural x
    // of 0 and a box x of -8, right is widened; with both ends at 128, left is not. The epsilon
    // keeps rounding differences from counting as widening.
    const std::pair<Direction, bool> widened[] = {
        {Direction::right, natural.x - box.x > epsilon},
        {Direction::left, maxAlong(box, Axis::x) - maxAlong(natural, Axis::x) > epsilon},
        {Direction::towards, natural.y - box.y > epsilon},
        {Direction::away, maxAlong(box, Axis::y) - maxAlong(natural, Axis::y) > epsilon},
    };
    for (const auto& [side, isWidened] : widened) {
      if (isWidened) {
        sides.push_back(directionName(side));
      }
    }
  }
  // A floor with no footprint gets an empty list, so the field is present either way.
  config["doorExpandedSides"] = std::move(sides);
}

Item savedItemFromJson(const json& saved, const Room& room) {
  // The upgrade edits in place, so it works on a copy and the loaded save stays unchanged.
  json item = saved;
  upgradeSavedItem(item, room.id, room.planet);
  return inPlayItemFromJson(item);
}

} // namespace

void upgradeSavedItem(json& item, std::string_view roomId, std::string_view planet) {
  if (!item.is_object()) {
    return; // the item reader says what is wrong
  }
  // This has to run before the wall and floor upgrades, since both read state.box, which for older
  // saves exists only after this step.
  if (const auto state = item.find("state"); state != item.end() && state->is_object()) {
    boxFromPositionAndAabb(*state);
  }
  const auto type = item.find("type");
  // An item without a readable type is passed on as it is, like one that is no object.
  if (type == item.end() || !type->is_string()) {
    return;
  }
  if (*type == "wall") {
    wallTilesFromTimes(item, roomId, planet);
  } else if (*type == "floor") {
    expandedSidesFromFootprint(item);
  }
}

namespace {

// roomToJson's value as text, its items written out rather than built first.
void appendRoomJsonText(std::string& out, const RoomJson& room) {
  std::string fields = roomFieldsToJson(room).dump();
  // A comma follows the fields directly, so the object must have at least one member for the
  // result to be valid JSON.
  fields.pop_back(); // the closing brace: the items follow
  out += fields;
  out += ",\"items\":{";
  bool first = true;
  for (const auto& [id, item] : room.items) {
    if (!first) {
      out += ',';
    }
    first = false;
    appendJsonString(out, id);
    out += ":{\"config\":";
    out += item.config.dump();
    out += ",\"position\":{\"x\":";
    appendJsonNumber(out, item.position.x);
    out += ",\"y\":";
    appendJsonNumber(out, item.position.y);
    out += ",\"z\":";
    appendJsonNumber(out, item.position.z);
    out += "},\"type\":";
    appendJsonString(out, item.type);
    out += '}';
  }
  out += "}}";
}

// Only a pickup that came from the room's JSON can match, since flags are keyed by that item's id.
// A flag of false does not count as collected, and a null map means nothing was.
bool isCollectedPickup(const Item& item, const FlagMap* collected) {
  if (!collected || item.type != ItemType::pickup || !item.jsonItemId) {
    return false;
  }
  const auto it = collected->find(*item.jsonItemId);
  return it != collected->end() && it->second;
}

const FlagMap* collectedIn(const GameState& gameState, const Room& room) {
  const auto it = gameState.pickupsCollected.find(room.id);
  return it == gameState.pickupsCollected.end() ? nullptr : &it->second;
}

void appendSavedRoomText(std::string& out, const Room& room, const FlagMap* collected) {
  // Items take about a kilobyte each; growing the text in steps would copy it many times.
  out.reserve(out.size() + 1024 * (room.items.size() + 32));
  out += "{\"id\":";
  appendJsonString(out, room.id);
  out += ",\"planet\":";
  appendJsonString(out, room.planet);
  out += ",\"color\":{\"hue\":";
  appendJsonString(out, room.color.hue);
  out += ",\"shade\":";
  appendJsonString(out, room.color.shade);
  out += '}';
  if (room.height) {
    out += ",\"height\":";
    appendJsonNumber(out, *room.height);
  }
  if (!room.meta.is_null()) {
    out += ",\"meta\":";
    out += room.meta.dump();
  }
  if (room.roomJson) {
    out += ",\"roomJson\":";
    appendRoomJsonText(out, *room.roomJson);
  }
  out += ",\"items\":[";
  // Skipped pickups make the position in the list useless for placing commas, so the first item
  // actually written is tracked instead.
  bool first = true;
  for (const Item& item : room.items) {
    if (isCollectedPickup(item, collected)) {
      continue;
    }
    if (!first) {
      out += ',';
    }
    first = false;
    appendInPlayItemJson(out, item);
  }
  out += "],\"roomTime\":";
  appendJsonNumber(out, room.roomTime);
  out += ",\"progression\":";
  appendJsonNumber(out, room.progression);
  out += '}';
}

} // namespace

// The tree form of appendSavedRoomText; both leave out the same collected pickups. A null
// `collected` keeps every item.
json savedRoomToJson(const Room& room, const FlagMap* collected) {
  json items = json::array();
  items.get_ref<json::array_t&>().reserve(room.items.size());
  for (const Item& item : room.items) {
    if (!isCollectedPickup(item, collected)) {
      items.push_back(inPlayItemToJson(item));
    }
  }
  return roomJsonWithItems(room, std::move(items));
}

Room savedRoomFromJson(const json& saved) {
  if (!saved.is_object()) {
    throw core::Error("a saved room must be an object");
  }
  // The room's own fields go through the room reader; its items are read here, in order.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [key, value] : saved.items()) {
    if (key != "items") {
      fields[key] = value;
    }
  }
  // The room reader is given an empty item object, because saved items carry play state and need
  // upgrading before they can be read.
  fields["items"] = nlohmann::ordered_json::object();
  // Outside the try on purpose or not, a failure here has no room id yet to report; the block
  // below can name the room because this line has read it.
  Room room = inPlayRoomFromJson(fields);
  try {
    // The room's JSON is shared as const, so a copy is normalised and then put in place of the old
    // one. The items come afterwards, once the room's id and planet are available to their
    // upgrade.
    RoomJson roomJson = *room.roomJson;
    normaliseRoom(roomJson);
    room.roomJson = std::make_shared<const RoomJson>(std::move(roomJson));
    const json* items = memberOf(saved, "items");
    if (items && items->is_array()) {
      for (const json& item : *items) {
        room.items.insert(savedItemFromJson(item, room));
      }
    } else if (items && items->is_object()) {
      // The keyed form repeats each id, and a key that disagrees with its item is refused so that
      // an item is not filed under an unexpected id.
      for (const auto& [key, item] : items->items()) {
        Item read = savedItemFromJson(item, room);
        if (read.id != key) {
          throw core::Error("item " + key + " has the id " + read.id);
        }
        room.items.insert(std::move(read));
      }
    } else {
      throw core::Error("items must be a list or an object keyed by id");
    }
  } catch (const std::exception&) {
    core::rethrowWithContext("could not read room " + room.id);
  }
  return room;
}

namespace {

// The room a pickup is taken in and the pickup's box; null without a pickup.
std::pair<const Room*, Box> pickupTaken(const GameState& gameState,
                                        const std::optional<PickupBeingTaken>& pickup) {
  if (!pickup) {
    return {nullptr, {}};
  }
  const Room* room = roomOf(gameState, pickup->character);
  if (!room) {
    throw core::Error(
        "how are we saving from a pickup if the character picking up is not in any room?");
  }
  const Item* taken = room->items.find(pickup->pickupId);
  if (!taken) {
    throw core::Error("pickup " + pickup->pickupId + " is not in room " + room->id);
  }
  return {room, taken->state.box};
}

// Every character's room in character order, with the earlier character already in that very
// room, if any: a shared room is written once and copied.
template <class F> void forEachSavedRoom(const GameState& gameState, F&& f) {
  for (std::size_t k = 0; k < characters.size(); ++k) {
    const Room* room = gameState.characterRooms[characters[k]].get();
    if (!room) {
      continue;
    }
    std::optional<CharacterName> sharedWith;
    // Sharing means the same Room object, not merely an equal id. The search stops at the earliest
    // holder, which has no earlier sharer itself, so `f` has already handled it without
    // `sharedWith`.
    for (std::size_t e = 0; e < k && !sharedWith; ++e) {
      if (gameState.characterRooms[characters[e]].get() == room) {
        sharedWith = characters[e];
      }
    }
    f(characters[k], *room, sharedWith);
  }
}

void appendSavedGameStateText(std::string& out, const GameState& gameState,
                              const std::optional<PickupBeingTaken>& pickup) {
  // Named, not bound: the lambda below reads them, and clang 14 cannot capture a binding.
  const auto taken = pickupTaken(gameState, pickup);
  const Room* const takerRoom = taken.first;
  const Box& pickupBox = taken.second;

  out += "{\"targetCameraAngle\":{\"x\":";
  appendJsonNumber(out, gameState.targetCameraAngle.x);
  out += ",\"y\":";
  appendJsonNumber(out, gameState.targetCameraAngle.y);
  out += "},\"characterRooms\":{";
  std::map<CharacterName, std::pair<std::size_t, std::size_t>> written; // start, length
  forEachSavedRoom(gameState, [&](CharacterName c, const Room& room, auto sharedWith) {
    // An opening brace is the last character only when nothing has been written into the object
    // yet, so this test decides on the comma without a flag. The loops below use it too.
    if (out.back() != '{') {
      out += ',';
    }
    appendJsonString(out, itemTypeName(c));
    out += ':';
    if (sharedWith) {
      // The start is kept as an offset because growing the text may move its storage. The entry is
      // sure to exist, since the earliest holder of a room is written in full.
      const auto [from, length] = written.at(*sharedWith);
      out.append(out, from, length);
      return;
    }
    const std::size_t from = out.size();
    // The comparison is by id, so another character's separate copy of the same room loses the
    // pickup as well. `pickup` is only dereferenced when takerRoom is set, which requires a
    // pickup.
    if (takerRoom && room.id == takerRoom->id) {
      appendSavedRoomText(out, roomWithoutPickup(room, pickup->pickupId, pickupBox),
                          collectedIn(gameState, room));
    } else {
      appendSavedRoomText(out, room, collectedIn(gameState, room));
    }
    written[c] = {from, out.size() - from};
  });
  out += "},\"currentCharacterName\":";
  appendJsonString(out, itemTypeName(gameState.currentCharacterName));
  out += ",\"entryState\":{";
  for (const auto& [c, entry] : gameState.entryState) {
    if (out.back() != '{') {
      out += ',';
    }
    appendJsonString(out, itemTypeName(c));
    out += ':';
    out += entryStateToJson(entry).dump();
  }
  out += "},\"gameTime\":";
  appendJsonNumber(out, gameState.gameTime);
  out += ",\"pickupsCollected\":{";
  for (const auto& [roomId, flags] : gameState.pickupsCollected) {
    if (out.back() != '{') {
      out += ',';
    }
    appendJsonString(out, roomId);
    out += ":{";
    for (const auto& [itemId, flag] : flags) {
      if (out.back() != '{') {
        out += ',';
      }
      appendJsonString(out, itemId);
      out += flag ? ":true" : ":false";
    }
    out += '}';
  }
  out += '}';
  if (gameState.previousPlayable) {
    out += ",\"previousPlayable\":";
    appendJsonString(out, itemTypeName(*gameState.previousPlayable));
  }
  out += '}';
}

} // namespace

// Holds the same content as appendSavedGameStateText, built as a tree. The pickup is checked first
// here too, so a bad one throws before any room is converted.
json savedGameStateToJson(const GameState& gameState,
                          const std::optional<PickupBeingTaken>& pickup) {
  // Named, not bound: the lambda below reads them, and clang 14 cannot capture a binding.
  const auto taken = pickupTaken(gameState, pickup);
  const Room* const takerRoom = taken.first;
  const Box& pickupBox = taken.second;
  json rooms = json::object();
  forEachSavedRoom(gameState, [&](CharacterName c, const Room& room, auto sharedWith) {
    // The reference stays good while another key is looked up below, because inserting into or
    // reading a JSON object does not move its other members.
    json& slot = rooms[nameOf(c)];
    if (sharedWith) {
      slot = rooms[nameOf(*sharedWith)];
    } else if (takerRoom && room.id == takerRoom->id) {
      slot = savedRoomToJson(roomWithoutPickup(room, pickup->pickupId, pickupBox),
                             collectedIn(gameState, room));
    } else {
      slot = savedRoomToJson(room, collectedIn(gameState, room));
    }
  });
  json entries = json::object();
  for (const auto& [c, entry] : gameState.entryState) {
    entries[nameOf(c)] = entryStateToJson(entry);
  }
  json pickups = json::object();
  for (const auto& [roomId, flags] : gameState.pickupsCollected) {
    pickups[roomId] = flags;
  }
  json out = {{"targetCameraAngle",
               {{"x", numberToJson(gameState.targetCameraAngle.x)},
                {"y", numberToJson(gameState.targetCameraAngle.y)}}},
              {"currentCharacterName", nameOf(gameState.currentCharacterName)},
              {"gameTime", numberToJson(gameState.gameTime)}};
  out["characterRooms"] = std::move(rooms);
  out["entryState"] = std::move(entries);
  out["pickupsCollected"] = std::move(pickups);
  if (gameState.previousPlayable) {
    out["previousPlayable"] = nameOf(*gameState.previousPlayable);
  }
  return out;
}

// The progress record is inserted exactly as given, so it must already be one complete JSON value;
// nothing here parses or checks it.
std::string buildSaveText(const GameState& gameState, std::string_view progressRecordText,
                          double saveTime, const std::optional<PickupBeingTaken>& pickup) {
  std::string out = "{\"saveTime\":";
  appendJsonNumber(out, saveTime);
  out += ",\"gameState\":";
  appendSavedGameStateText(out, gameState, pickup);
  out += ",\"gameInPlay\":";
  out += progressRecordText;
  out += '}';
  return out;
}

json buildSave(const GameState& gameState, const json& progressRecord, double saveTime,
               const std::optional<PickupBeingTaken>& pickup) {
  json save = json::object();
  save["saveTime"] = numberToJson(saveTime);
  save["gameState"] = savedGameStateToJson(gameState, pickup);
  save["gameInPlay"] = progressRecord;
  return save;
}

// Reads only gameState; saveTime and gameInPlay are left to the caller. A failure at any point
// throws with `into` untouched, because the result is assembled in a separate state.
void restoreSavedGame(const json& savedGame, GameState& into) {
  const json* saved = savedGame.is_object() ? memberOf(savedGame, "gameState") : nullptr;
  if (!saved || !saved->is_object()) {
    fail("has no gameState");
  }
  GameState restored;
  // The services are not part of a save, so they are carried over from the running game before it
  // is replaced.
  restored.playServices = into.playServices;
  restored.characterRooms = roomsFromJson(*saved);
  const json* current = memberOf(*saved, "currentCharacterName");
  if (!current || !current->is_string()) {
    fail("gameState.currentCharacterName must be a character name");
  }
  restored.currentCharacterName = characterNameOf(current->get<std::string>());
  // The current character must have a room, while the others may be without one. The rooms
  // therefore have to be read before this check.
  if (!restored.characterRooms[restored.currentCharacterName]) {
    fail("has no room for its current character " + current->get<std::string>());
  }
  if (const json* previous = memberOf(*saved, "previousPlayable")) {
    if (!previous->is_string()) {
      fail("gameState.previousPlayable must be a character name");
    }
    restored.previousPlayable = characterNameOf(previous->get<std::string>());
  }
  restored.entryState = entryStatesFromJson(*saved);
  restored.pickupsCollected = pickupsFromJson(*saved);
  restored.gameTime = numberOr(*saved, "gameTime", 0);
  restored.targetCameraAngle = cameraAngleFromJson(*saved);
  for (CharacterName c : characters) {
    // Characters sharing a room reach the same object, so the index test keeps the second from
    // building it again. It runs after the rooms have been merged and filled.
    if (Room* room = roomOf(restored, c); room && !room->index) {
      buildSpatialIndex(*room);
    }
  }
  into = std::move(restored);
}

} // namespace vrw::world
