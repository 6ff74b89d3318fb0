/*
 * Keeps a room's items and their lookups in agreement. RoomItems owns the items in a list; a hash
 * by id, three direct slots and a vector of active items lead into its nodes, so insert and
 * extract update them together. addItemToRoom, setItemBox and removeItem build on that and also
 * update the spatial index and, except on removal, the change counter. A standing link is written
 * in both items, so it is undone while the item leaving is still in the room. A room read from
 * JSON or copied has no index until buildSpatialIndex runs.
 */
#include "world/room.hpp"

#include "core/error.hpp"
#include "world/item_json.hpp"
#include "world/item_sets.hpp"
#include "world/room_json_fields.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::world {

namespace {

[[noreturn]] void throwNotInRoom(std::string_view id) {
  throw core::Error("item " + std::string(id) + " is not in the room");
}

} // namespace

// ---- RoomItems

namespace {

// The slot of a character's id, or -1; cheaper than a hash of the id.
int characterSlot(std::string_view id) {
  if (id.size() == 4) {
    return id == "quib" ? 0 : id == "dorl" ? 1 : -1;
  }
  return id.size() == 8 && id == "quibdorl" ? 2 : -1;
}

} // namespace

RoomItems::RoomItems(const RoomItems& other) { *this = other; }

// Move-constructing a list keeps its nodes where they are, so the iterators and item pointers
// taken over stay good. The source's character slots are emptied by hand, or they would still lead
// to items it no longer owns.
RoomItems::RoomItems(RoomItems&& other) noexcept
    : list_(std::move(other.list_)), byId_(std::move(other.byId_)), nextOrder_(other.nextOrder_),
      departures_(other.departures_), active_(std::move(other.active_)),
      sleepRule_(other.sleepRule_), characters_(other.characters_) {
  other.list_.clear();
  other.byId_.clear();
  other.active_.clear();
  other.characters_ = {};
}

// Inserts copies one by one, since the other container's pointers lead to its own nodes. Orders
// start again from 0, so orders 2, 5 and 9 become 0, 1 and 2, and sleeping items come out active.
RoomItems& RoomItems::operator=(const RoomItems& other) {
  if (this == &other) {
    return *this;
  }
  list_.clear();
  byId_.clear();
  active_.clear();
  sleepRule_ = 0;
  characters_ = {};
  nextOrder_ = 0;
  ++departures_;
  for (const Item& item : other) {
    insert(item);
  }
  return *this;
}

RoomItems& RoomItems::operator=(RoomItems&& other) noexcept {
  if (this != &other) {
    // One more than the larger count, so a count noted from either container no longer matches: 4
    // and 9 give 10.
    const std::uint64_t departures = std::max(departures_, other.departures_) + 1;
    list_ = std::move(other.list_);
    byId_ = std::move(other.byId_);
    active_ = std::move(other.active_);
    sleepRule_ = other.sleepRule_;
    characters_ = std::exchange(other.characters_, {});
    other.list_.clear();
    other.byId_.clear();
    other.active_.clear();
    nextOrder_ = other.nextOrder_;
    departures_ = departures;
  }
  return *this;
}

Item* RoomItems::find(std::string_view id) {
  if (const int slot = characterSlot(id); slot >= 0) {
    return characters_[static_cast<std::size_t>(slot)];
  }
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &it->second->item;
}

const Item* RoomItems::find(std::string_view id) const {
  return const_cast<RoomItems*>(this)->find(id);
}

Item& RoomItems::at(std::string_view id) {
  if (Item* item = find(id)) {
    return *item;
  }
  throwNotInRoom(id);
}

const Item& RoomItems::at(std::string_view id) const {
  if (const Item* item = find(id)) {
    return *item;
  }
  throwNotInRoom(id);
}

Item& RoomItems::insert(Item&& item) {
  if (byId_.contains(item.id)) {
    throw core::Error("Item " + item.id + " is already in the room");
  }
  list_.emplace_back(std::move(item), nextOrder_++);
  const auto it = std::prev(list_.end());
  // The key must view the id inside the node, because the argument has been moved from by now.
  byId_.emplace(std::string_view(it->item.id), it);
  Item& added = it->item;
  if (const int slot = characterSlot(added.id); slot >= 0) {
    characters_[static_cast<std::size_t>(slot)] = &added;
  }
  added.roomMark.order = it->order;
  added.roomMark.active = true;
  // The new order is the highest so far, so appending keeps active_ sorted by order, which the
  // binary searches in wake and dropActive need.
  active_.push_back(Active{&added, it->order, added.state.box, false, added.id});
  return added;
}

Item RoomItems::extract(std::string_view id) {
  const auto it = byId_.find(id);
  if (it == byId_.end()) {
    throwNotInRoom(id);
  }
  const auto node = it->second;
  byId_.erase(it);
  ++departures_;
  dropActive(node->item);
  // The id may be a view of the item's own string, as when removeItemFromRoom is given an item, so
  // its last use comes before the item is moved out.
  if (const int slot = characterSlot(id); slot >= 0) {
    characters_[static_cast<std::size_t>(slot)] = nullptr;
  }
  Item item = std::move(node->item);
  list_.erase(node);
  return item;
}

const Item* RoomItems::findInsertedBefore(std::string_view id, std::uint64_t insertions) const {
  const Item* item = find(id);
  // insertions() is the next order to be given out. If it returned 5, orders 0 to 4 pass, and an
  // item put back afterwards has 5 or more and gives null.
  return item && item->roomMark.order < insertions ? item : nullptr;
}

bool RoomItems::insertedBefore(const Item& a, const Item& b) const {
  return a.roomMark.order < b.roomMark.order;
}

namespace {

bool activeBefore(const RoomItems::Active& a, std::uint64_t order) { return a.order < order; }

} // namespace

void RoomItems::wake(Item& item) {
  if (item.roomMark.active) {
    return;
  }
  const std::uint64_t order = item.roomMark.order;
  // With active orders 1, 4 and 6, order 5 goes in before 6. Inserting can move the vector's
  // storage, so iterators and references into active() must not be held across a call that may
  // wake an item.
  const auto at = std::lower_bound(active_.begin(), active_.end(), order, activeBefore);
  active_.insert(at, Active{&item, order, item.state.box, true, item.id});
  item.roomMark.active = true;
}

void RoomItems::keepSleepersOf(std::uint64_t rule) {
  // An unchanged rule leaves sleepers asleep. Otherwise active_ is rebuilt from the list, which is
  // already in the order it needs.
  if (rule == sleepRule_) {
    return;
  }
  sleepRule_ = rule;
  active_.clear();
  for (Node& node : list_) {
    node.item.roomMark.active = true;
    active_.push_back(Active{&node.item, node.order, node.item.state.box, true, node.item.id});
  }
}

void RoomItems::noteStepStart() {
  for (Active& a : active_) {
    a.startBox = a.item->state.box;
    a.atStart = true;
  }
}

void RoomItems::dropActive(const Item& item) {
  if (!item.roomMark.active) {
    return;
  }
  const auto at =
      std::lower_bound(active_.begin(), active_.end(), item.roomMark.order, activeBefore);
  if (at != active_.end() && at->item == &item) {
    active_.erase(at);
  }
}

bool RoomItems::operator==(const RoomItems& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

// ---- Room

Room::Room(const Room& other)
    : id(other.id), planet(other.planet), color(other.color), height(other.height),
      meta(other.meta), roomJson(other.roomJson), items(other.items), roomTime(other.roomTime),
      progression(other.progression) {}

Room& Room::operator=(const Room& other) {
  if (this != &other) {
    // Copying first means a failed copy leaves this room untouched. The copy has no index, so the
    // move also drops this room's old one, which was built over the items being replaced.
    Room copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void buildSpatialIndex(Room& room) {
  auto index = std::make_unique<SpatialIndex>();
  index->reserve(room.items.size());
  for (Item& item : room.items) {
    if (isIndexed(item)) {
      index->addItem(item);
    }
  }
  room.index = std::move(index);
}

SpatialIndex& spatialIndexOf(Room& room) {
  if (!room.index) {
    throw core::Error("room " + room.id + " has no spatial index");
  }
  return *room.index;
}

const SpatialIndex& spatialIndexOf(const Room& room) {
  if (!room.index) {
    throw core::Error("room " + room.id + " has no spatial index");
  }
  return *room.index;
}

// ---- bookkeeping

Item& addItemToRoom(Room& room, Item item, const std::optional<Xyz>& position) {
  if (position) {
    item.state.box.x = position->x;
    item.state.box.y = position->y;
    item.state.box.z = position->z;
  }
  // Looked up before the insertion, so a room without an index refuses an indexed item while
  // nothing has changed yet.
  SpatialIndex* index = isIndexed(item) ? &spatialIndexOf(room) : nullptr;
  Item& added = room.items.insert(std::move(item));
  room.progression += 1;
  added.state.movedOrResizedOnProgression = room.progression;
  if (index) {
    try {
      index->addItem(added);
    } catch (...) {
      // Without this the room would keep an item that its index failed to take in.
      room.items.extract(added.id);
      throw;
    }
  }
  return added;
}

void setItemBox(Room& room, Item& item, const Box& box) {
  // Waking comes first because it records the present box as the start box; after the assignment
  // the old box would be gone.
  room.items.wake(item);
  item.state.box = box;
  room.progression += 1;
  item.state.movedOrResizedOnProgression = room.progression;
  if (isIndexed(item)) {
    spatialIndexOf(room).updateItemSpatialIndex(item);
  }
}

void moveItemTo(Room& room, Item& item, const Xyz& position) {
  const Box& box = item.state.box;
  // An equal position neither raises progression nor wakes the item. The comparison is exact, so
  // the smallest difference counts as a move.
  if (box.x != position.x || box.y != position.y || box.z != position.z) {
    setItemBox(room, item, boxWithPositionAndSizeOf(boxFromPositionAndSize(position, {}), box));
  }
}

namespace {

// The order matters: stopStanding finds supports by id in the room, so links are cut while the
// item is still there, and the index lets go of it before extract moves it to another address.
Item removeItem(Room& room, std::string_view id, bool withIndex) {
  Item& item = room.items.at(id);
  if (isFreeItem(item)) {
    stopStanding(item, room);
  }
  forEachItemStandingOn(room, item, [&](Item& stander) { stopStanding(stander, room); });
  if (withIndex && isIndexed(item)) {
    spatialIndexOf(room).removeItem(item);
  }
  return room.items.extract(id);
}

} // namespace

Item removeItemFromRoom(Room& room, std::string_view id) { return removeItem(room, id, true); }

Item removeItemFromUnindexedRoom(Room& room, std::string_view id) {
  return removeItem(room, id, false);
}

// ---- standing

void standOn(Item& above, Item& below) {
  if (below.state.stoodOnBy.frozen()) {
    throw core::Error(above.id + " can't stand on " + below.id +
                      " - its standingOn is not extensible");
  }
  // Just this item's own fields are overwritten, so if it still stood on something else, its id
  // would stay behind in that item's stoodOnBy.
  above.state.previousStandingOnItemId = above.state.standingOnItemId;
  above.state.standingOnItemId = below.id;
  below.state.stoodOnBy.insert(above.id);
}

void stopStanding(Item& item, Room& room) {
  auto& standingOn = item.state.standingOnItemId;
  if (!standingOn) {
    return;
  }
  if (Item* support = room.items.find(*standingOn)) {
    support->state.stoodOnBy.erase(item.id);
    support->state.stoodOnUntilRoomTime = room.roomTime;
  }
  item.state.previousStandingOnItemId = std::move(standingOn);
  // Moving from an optional leaves it holding a value, so it has to be emptied explicitly.
  standingOn.reset();
  item.state.standingOnUntilRoomTime = room.roomTime;
}

void forEachItemStandingOn(Room& room, const Item& item, const std::function<void(Item&)>& f) {
  // Copied first: the callback usually unstands, which edits the set being walked.
  const std::vector<std::string> ids(item.state.stoodOnBy.begin(), item.state.stoodOnBy.end());
  for (const std::string& id : ids) {
    // Looked up at its turn, so a stander that the callback took out of the room earlier in the
    // walk fails as missing.
    Item* stander = room.items.find(id);
    if (!stander) {
      throw core::Error("item " + id + " in stoodOnBy is not in the room");
    }
    f(*stander);
  }
}

// ---- JSON

nlohmann::ordered_json inPlayRoomToJson(const Room& room) {
  nlohmann::ordered_json items = nlohmann::ordered_json::object();
  for (const Item& item : room.items) {
    items[item.id] = inPlayItemToJson(item);
  }
  return roomJsonWithItems(room, std::move(items));
}

namespace {

double numberField(const nlohmann::ordered_json& json, const char* key, double fallback) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) {
    return fallback;
  }
  if (!it->is_number() || !std::isfinite(it->get<double>())) {
    throw core::Error(std::string("room ") + key + " must be a number");
  }
  return it->get<double>();
}

} // namespace

Room inPlayRoomFromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) {
    throw core::Error("room must be a JSON object");
  }
  const auto idField = json.find("id");
  if (idField == json.end() || !idField->is_string()) {
    throw core::Error("room id must be a string");
  }
  Room room;
  room.id = idField->get<std::string>();
  try {
    const nlohmann::json fields(json);
    // A missing planet or color is passed on as null and rejected there.
    const RoomJson described =
        roomFieldsFromJson(nlohmann::json{{"id", room.id},
                                          {"planet", fields.value("planet", nlohmann::json())},
                                          {"color", fields.value("color", nlohmann::json())}},
                           room.id, "room " + room.id);
    room.planet = described.planet;
    room.color = described.color;
    // A room without a height keeps it unset, while an explicit null becomes 10.
    if (fields.contains("height")) {
      room.height = numberField(json, "height", 10);
    }
    room.meta = fields.value("meta", nlohmann::json());
    const auto roomJson = fields.find("roomJson");
    if (roomJson == fields.end()) {
      throw core::Error("room " + room.id + " has no roomJson");
    }
    // Wrapped as a campaign of one room, so that its fields and items go through the campaign
    // checks; begin() is that room.
    Campaign wrapped = campaignFromJson({{"rooms", {{room.id, *roomJson}}}});
    room.roomJson = std::make_shared<const RoomJson>(std::move(wrapped.rooms.begin()->second));
    room.roomTime = numberField(json, "roomTime", 0);
    room.progression = numberField(json, "progression", 0);
    // Taken from the ordered document, since fields has sorted its members and the insertion order
    // would be lost.
    const auto items = json.find("items");
    if (items == json.end() || !items->is_object()) {
      throw core::Error("room " + room.id + " items must be an object keyed by id");
    }
    for (const auto& [key, value] : items->items()) {
      Item item = inPlayItemFromJson(nlohmann::json(value));
      // insert files an item under its own id, so a differing key would otherwise disappear
      // unnoticed.
      if (item.id != key) {
        throw core::Error("room " + room.id + " item " + key + " has the id " + item.id);
      }
      room.items.insert(std::move(item));
    }
  } catch (...) {
    core::rethrowWithContext("could not read room " + room.id);
  }
  return room;
}

} // namespace vrw::world
