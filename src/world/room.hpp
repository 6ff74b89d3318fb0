#pragma once

// A room in play: its items in insertion order (the order is behaviour: it is the order items
// act and are found in), its clock, its change counter and its spatial index.
#include "world/item.hpp"
#include "world/room_format.hpp"
#include "world/spatial_index.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vrw::world {

// Items keyed by id, iterated in insertion order, each at a stable address for as long as it
// stays in the room.
class RoomItems {
  struct Node {
    Node(Item&& i, std::uint64_t o) : item(std::move(i)), order(o) {}
    Item item;
    std::uint64_t order;
  };
  using List = std::list<Node, detail::PoolAllocator<Node>>;

public:
  template <class NodeIt, class Value> class Iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    explicit Iterator(NodeIt it) : it_(it) {}
    Value& operator*() const { return it_->item; }
    Value* operator->() const { return &it_->item; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    Iterator operator++(int) {
      auto old = *this;
      ++it_;
      return old;
    }
    Iterator& operator--() {
      --it_;
      return *this;
    }
    Iterator operator--(int) {
      auto old = *this;
      --it_;
      return old;
    }
    bool operator==(const Iterator&) const = default;

  private:
    NodeIt it_;
  };
  using iterator = Iterator<List::iterator, Item>;
  using const_iterator = Iterator<List::const_iterator, const Item>;

  RoomItems() = default;
  RoomItems(const RoomItems& other);
  RoomItems& operator=(const RoomItems& other);
  RoomItems(RoomItems&& other) noexcept;
  RoomItems& operator=(RoomItems&& other) noexcept;

  iterator begin() { return iterator(list_.begin()); }
  iterator end() { return iterator(list_.end()); }
  const_iterator begin() const { return const_iterator(list_.begin()); }
  const_iterator end() const { return const_iterator(list_.end()); }
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }

  // Room for this many ids without rehashing.
  void reserve(std::size_t items) { byId_.reserve(items); }

  Item* find(std::string_view id);
  const Item* find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  // Fails with "item <id> is not in the room".
  Item& at(std::string_view id);
  const Item& at(std::string_view id) const;

  // Appends; fails with "Item <id> is already in the room" rather than leave a second item of
  // the same id behind in the index. An item's id must not change while it is in the room.
  Item& insert(Item&& item);
  Item& insert(const Item& item) { return insert(Item(item)); }
  // Takes the item out; fails like `at` when it is absent.
  Item extract(std::string_view id);

  // Grows whenever items leave (taken out, or replaced by an assignment): code that holds item
  // pointers across calls that might remove items tells cheaply that none of them has gone.
  std::uint64_t departures() const { return departures_; }

  // Counts insertions: an item inserted later has a higher order than this returned earlier.
  std::uint64_t insertions() const { return nextOrder_; }
  // The item of that id if it was inserted before the `insertions()` count given: an item
  // taken out and put back since (possibly at its old address) is not it.
  const Item* findInsertedBefore(std::string_view id, std::uint64_t insertions) const;

  // Whether `a` was inserted before `b` (both in this room).
  bool insertedBefore(const Item& a, const Item& b) const;

  bool operator==(const RoomItems& other) const;

  // The items a step looks at, in room order: every item but those the step has put to sleep
  // (walls, floors, blocks nobody touches), so that a quiet item costs nothing per step.
  // Inserting an item makes it active; so do `wake` and every change of its box.
  struct Active {
    Item* item;
    std::uint64_t order;
    Box startBox; // the box when the step began, or when the item woke during it
    bool atStart; // in the room when the step began
    std::string id;
  };
  const std::vector<Active>& active() const { return active_; }
  // Makes the item active, if it is not, with its present box as its start box.
  void wake(Item& item);
  // Every active item is there from the start of a step, with the box it has now.
  void noteStepStart();
  // Sleepers chosen under another rule (say, a mechanic table with other acting types) may
  // have to act now: every item wakes when the rule changes.
  void keepSleepersOf(std::uint64_t rule);
  // Puts to sleep the active items `asleep` picks.
  template <class Pred> void sleepWhere(Pred asleep) {
    std::erase_if(active_, [&](const Active& a) {
      if (!asleep(std::as_const(*a.item))) {
        return false;
      }
      a.item->roomMark.active = false;
      return true;
    });
  }

private:
  void dropActive(const Item& item);

  List list_;
  // Keyed by a view of the id inside the node, which outlives the entry.
  std::unordered_map<std::string_view, List::iterator> byId_;
  std::uint64_t nextOrder_ = 0;
  std::uint64_t departures_ = 0;
  std::vector<Active> active_;
  std::uint64_t sleepRule_ = 0;
  // The items whose ids are "quib", "dorl" and "quibdorl": looked up all the time, by name.
  std::array<Item*, 3> characters_{};
};

struct Room {
  std::string id;
  std::string planet;
  RoomColor color;
  std::optional<double> height;
  nlohmann::json meta;
  // The room as the campaign gives it; play builds items from its room-format descriptions
  // (emitters, bubbles). Never changed, so rooms and their copies share it.
  std::shared_ptr<const RoomJson> roomJson;
  RoomItems items;
  double roomTime = 0;    // ms spent in this room while it was the current room
  double progression = 0; // incremented whenever an item is added, moved or resized
  // Not part of the room's data: copies and saves leave it out; restoring rebuilds it.
  std::unique_ptr<SpatialIndex> index;

  Room() = default;
  // Copies everything but the index, as a saved game's deep copy does.
  Room(const Room& other);
  Room& operator=(const Room& other);
  Room(Room&&) noexcept = default;
  Room& operator=(Room&&) noexcept = default;
  ~Room() = default;
};

// A fresh index over every item but timers.
void buildSpatialIndex(Room& room);
// Fails with "room <id> has no spatial index".
SpatialIndex& spatialIndexOf(Room& room);
const SpatialIndex& spatialIndexOf(const Room& room);

// ---- bookkeeping: every change of the item set or of a box goes through these, keeping the
// items, the index and `progression` in step.

// Puts the item into the room (at `position`, keeping its size, when given) and indexes it
// unless it is a timer. Returns the item in its place in the room.
Item& addItemToRoom(Room& room, Item item, const std::optional<Xyz>& position = std::nullopt);
void setItemBox(Room& room, Item& item, const Box& box);
// Nothing happens when the item is already there.
void moveItemTo(Room& room, Item& item, const Xyz& position);
// Unstands the item and everything standing on it, then takes it out of the room and index.
Item removeItemFromRoom(Room& room, std::string_view id);
inline Item removeItemFromRoom(Room& room, const Item& item) {
  return removeItemFromRoom(room, item.id);
}
// The same for the rooms of a saved game being prepared, which have no index.
Item removeItemFromUnindexedRoom(Room& room, std::string_view id);

// ---- standing links (A's id is in B's stoodOnBy exactly when A stands on B)

// `above` stands on `below`; callers make it stop standing first. Fails with "<above> can't
// stand on <below> - its standingOn is not extensible" when below never takes standers.
void standOn(Item& above, Item& below);
// Clears the item's support, if any, at the room's time.
void stopStanding(Item& item, Room& room);
// The items of the room in the item's stoodOnBy; fails with "item <id> in stoodOnBy is not in
// the room" for a stander that is missing.
void forEachItemStandingOn(Room& room, const Item& item, const std::function<void(Item&)>& f);

// ---- JSON (without the index); items keep their order.

nlohmann::ordered_json inPlayRoomToJson(const Room& room);
// Fails naming the field at fault. The result has no index: see buildSpatialIndex.
Room inPlayRoomFromJson(const nlohmann::ordered_json& json);

} // namespace vrw::world
