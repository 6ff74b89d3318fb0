/*
 * Finds rooms, puts items and characters into a running game, changes lives and turns the game's
 * state into text. Nothing is remembered between calls: the functions work on the campaign or game
 * state they are given, and the fixed tables are constant. A summon starts in summonableItems,
 * which describes items as JSON, and ends in summonItem, which loads that JSON and adds the result
 * to the current room. Functions that need a current room or character look it up afresh and have
 * their own answer when there is none: an exception, silence or a short text.
 */
#include "game/cheats.hpp"

#include "core/error.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/playable_control.hpp"
#include "world/item_json.hpp"
#include "world/load_item.hpp"
#include "world/room.hpp"
#include "world/saved_game.hpp"
#include "world/spatial_index.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace vrw::game {

namespace {

using nlohmann::json;

// Lowers one byte at a time. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

world::JsonItem jsonItem(std::string type, json config) {
  world::JsonItem item;
  item.type = std::move(type);
  item.config = std::move(config);
  return item;
}

// A direction of one unit along negative y, shared by the turtle and the ski head.
const json towards = {{"x", 0}, {"y", -1}, {"z", 0}};

// Builds the config from three defaults and then merges extra over them, so a key given in both,
// such as "activated", takes its value from extra.
json monster(std::string which, std::string movement, json extra = json::object()) {
  json config = {
      {"which", std::move(which)}, {"activated", "on"}, {"movement", std::move(movement)}};
  config.update(extra);
  return config;
}

std::string indented(const json& value) { return value.dump(2); }

} // namespace

const std::vector<FixedRoom>& fixedRooms() {
  // Built once, on the first call. The views point at string literals, so they stay valid in
  // copies such as those fixedRoomsIn returns.
  static const std::vector<FixedRoom> rooms = {
      {"Starting room", "roduvidodi1quib"},
      {"Final room", "finalroom"},
      {"Mkt", "roduvidodi45market"},
      {"Mb", "moonbase1"},
      {"Egy", "zazudev1"},
      {"Saf", "safari1"},
      {"BkWd", "viduradez1"},
      {"Pen", "penitentiary1"},
  };
  return rooms;
}

std::vector<FixedRoom> fixedRoomsIn(const world::Campaign& campaign) {
  std::vector<FixedRoom> out;
  for (const FixedRoom& r : fixedRooms()) {
    if (campaign.rooms.contains(std::string(r.roomId))) {
      out.push_back(r);
    }
  }
  return out;
}

// Walks both texts with separate indexes, comparing digit runs by value and other characters by
// code. For "room2" and "room10" the letters match, then the runs "2" and "10" have lengths 1 and
// 2, so the first is smaller. Case counts here, unlike in the search.
bool naturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
        ++ei;
      }
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
        ++ej;
      }
      // Numbers compare by value: fewer digits (leading zeros aside) is smaller.
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // One digit is kept, so "000" becomes "0" and not an empty run.
      while (na.size() > 1 && na.front() == '0') {
        na.remove_prefix(1);
      }
      while (nb.size() > 1 && nb.front() == '0') {
        nb.remove_prefix(1);
      }
      if (na.size() != nb.size()) {
        return na.size() < nb.size();
      }
      // Equal lengths make text order the same as numeric order. No run is converted to a number,
      // so a long one cannot overflow.
      if (na != nb) {
        return na < nb;
      }
      // Equal values can have runs of different length, as "07" and "7" do, so each index skips
      // its own run.
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) {
      return a[i] < b[j];
    }
    ++i;
    ++j;
  }
  // At least one text has run out here, and the one with less left comes first: "room" before
  // "room2", as 0 < 1. With nothing left in either the result is false, as std::sort requires of
  // equivalent elements.
  return a.size() - i < b.size() - j;
}

std::vector<std::string> searchRooms(const world::Campaign& campaign, std::string_view text) {
  const std::string wanted = lowered(text);
  std::vector<std::string> out;
  for (const auto& [id, room] : campaign.rooms) {
    // Both sides are lowered only for the comparison; the id is returned in its own spelling. An
    // empty search text is found at position 0 of every id.
    if (lowered(id).find(wanted) != std::string::npos) {
      out.push_back(id);
    }
  }
  std::sort(out.begin(), out.end(), naturalLess);
  return out;
}

// Only the ski head depends on the counter: an odd one gives "starsAndStripes", an even one such
// as the default 0 gives "greenAndPink".
std::vector<SummonableItem> summonableItems(int counter) {
  std::vector<SummonableItem> items = {
      {"cube", jsonItem("portableBlock", {{"style", "cube"}})},
      {"ball", jsonItem("ball", json::object())},
      {"spring", jsonItem("spring", json::object())},
      {"dalek", jsonItem("monster", monster("dalek", "patrol-randomly-diagonal"))},
      {"turtle",
       jsonItem("monster", monster("turtle", "clockwise", {{"startDirection", towards}}))},
      {"skiHead",
       jsonItem("monster", monster("skiHead", "clockwise",
                                   {{"startDirection", towards},
                                    {"style", counter % 2 ? "starsAndStripes" : "greenAndPink"}}))},
      {"guardian",
       jsonItem("monster", monster("emperorsGuardian", "towards-analogue-unless-planet-crowns"))},
  };
  for (const char* gives : {"bag", "hooter", "doughnuts"}) {
    items.push_back({gives, jsonItem("pickup", {{"gives", gives}})});
  }
  for (const char* planet : {"viduradez", "zazudev", "safari", "penitentiary", "roduvidodi"}) {
    // The crowns share one "gives" value, so the planet goes into both the label and the config to
    // tell them apart.
    items.push_back({std::string("crown ") + planet,
                     jsonItem("pickup", {{"gives", "crown"}, {"planet", planet}})});
  }
  for (const char* gives : {"extra-life", "shield", "fast", "jumps", "reincarnation"}) {
    items.push_back({gives, jsonItem("pickup", {{"gives", gives}})});
  }
  return items;
}

// Both lookups are checked before anything is loaded, so a failure there leaves the room as it
// was. The id comes from the counter alone, so a caller wanting distinct ids has to pass a
// different counter each time.
std::vector<std::string> summonItem(world::GameState& gameState, const world::JsonItem& item,
                                    int counter) {
  world::Room* room = world::currentRoom(gameState);
  const world::Item* playable = world::currentPlayableItem(gameState);
  if (!room || !playable) {
    throw core::Error("no current character to summon an item above");
  }
  const world::Box& at = playable->state.box;
  world::ItemLoadContext context;
  context.room = room->roomJson.get();
  // One JSON item can load as several items. They are all put at the same spot: for a character at
  // z 12, that is z 36.
  const std::vector<world::Item> built =
      world::loadItemFromJson("summoned" + std::to_string(counter), item, context);
  std::vector<std::string> ids;
  for (const world::Item& b : built) {
    // Loading centres narrow items in their block; the summon puts the box itself in place.
    const world::Item& added =
        world::addItemToRoom(*room, b, world::Xyz{at.x, at.y, at.z + summonHeight});
    ids.push_back(added.id);
  }
  return ids;
}

void summonCharacter(world::GameState& gameState, world::CharacterName character,
                     const std::function<void(const std::string&)>& log) {
  using world::ItemType;
  if (gameState.currentCharacterName == character) {
    return;
  }
  const world::Room* previous = world::currentRoom(gameState);
  // The id is copied before anyone moves, because the swop and the level selects below can change
  // which room is current.
  const std::string previousRoom = previous ? previous->id : std::string();
  const std::string name(world::itemTypeName(character));
  if (character != ItemType::quibdorl) {
    // Checked before the swop, so a missing character leaves the current one in control.
    if (!world::playableItemOf(gameState, character)) {
      log("can't summon " + name + " who is not in the game");
      return;
    }
    mechanics::swopPlayables(gameState, character);
    // Without a previous room the character is only made current and is not moved.
    if (!previousRoom.empty()) {
      mechanics::levelSelectStart(gameState, character, previousRoom);
    }
    return;
  }
  // Quibdorl is made from two characters, so both must be present before either is moved.
  if (!world::playableItemOf(gameState, ItemType::quib) ||
      !world::playableItemOf(gameState, ItemType::dorl)) {
    log("cant summon quibdorl - one of the individuals is not in the game to combine");
    return;
  }
  // A campaign without "finalroom" fails here, before anyone has moved.
  mechanics::levelSelectStart(gameState, ItemType::quib, "finalroom");
  mechanics::levelSelectStart(gameState, ItemType::dorl, "finalroom");
  // The join is tried only once both have been sent to the same room. When it works, the joined
  // character goes on to the room remembered at the start.
  if (!mechanics::joinPlayables(gameState)) {
    log("cant summon quibdorl - quib and dorl could not be joined in finalroom");
    return;
  }
  if (!previousRoom.empty()) {
    mechanics::levelSelectStart(gameState, ItemType::quibdorl, previousRoom);
  }
}

void pokeLives(world::GameState& gameState, double delta) {
  world::Item* playable = world::currentPlayableItem(gameState);
  // With no current character this quietly does nothing, where summonItem throws.
  if (!playable) {
    return;
  }
  // Adding to +infinity leaves it unlimited.
  if (auto* joined = playable->stateIf<world::QuibdorlState>()) {
    // Each half gets the whole delta, so 2 adds two lives to Quib and two to Dorl.
    joined->quib.lives += delta;
    joined->dorl.lives += delta;
  } else if (world::PlayableState* s = world::playableState(*playable)) {
    s->lives += delta;
  }
}

std::string gameStateDump(const world::GameState& gameState) {
  return indented(world::savedGameStateToJson(gameState));
}

std::string roomJsonDump(const world::GameState& gameState) {
  const world::Room* room = world::currentRoom(gameState);
  // A room without its roomJson gets the same text as no room at all.
  if (!room || !room->roomJson) {
    return "no current room";
  }
  return indented(world::roomToJson(*room->roomJson));
}

// Shows the room as it stands now, in its saved form, where roomJsonDump shows its roomJson.
std::string roomStateDump(const world::GameState& gameState) {
  const world::Room* room = world::currentRoom(gameState);
  return room ? indented(world::savedRoomToJson(*room)) : "no current room";
}

std::string spatialIndexDump(const world::GameState& gameState) {
  const world::Room* room = world::currentRoom(gameState);
  // A room without an index also reads as no current room; the test comes before spatialIndexOf is
  // called.
  return room && room->index ? world::spatialIndexOf(*room).debugToString() : "no current room";
}

std::string playableDump(const world::GameState& gameState) {
  const world::Item* playable = world::currentPlayableItem(gameState);
  return playable ? indented(world::inPlayItemToJson(*playable)) : "no playable item";
}

} // namespace vrw::game
