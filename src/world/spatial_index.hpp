#pragma once

// A uniform grid over the horizontal plane that maps each 32 × 32 cell to the items whose boxes
// reach into it, so that "what might I overlap?" looks at a handful of items.
#include "world/geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace vrw::world {

inline constexpr double spatialCellSize = 32;

// (cell x mod 2^16) << 16 | (cell y mod 2^16), as a signed 32-bit number.
using CellKey = std::int32_t;

CellKey cellKey(int cellX, int cellY);
int cellKeyX(CellKey key);
int cellKeyY(CellKey key);

int worldXToCellX(double x);
int worldYToCellY(double y);

// The cells a box reaches, both ends inclusive: a far edge exactly on a boundary also counts
// the next cell (which only widens candidate sets).
struct CellRange {
  int minX = 0;
  int maxX = -1;
  int minY = 0;
  int maxY = -1;
  bool operator==(const CellRange&) const = default;
};

struct CellExtent {
  int minCellX = 0;
  int maxCellX = 0;
  int minCellY = 0;
  int maxCellY = 0;
  bool operator==(const CellExtent&) const = default;
};

// Fails with a message naming the item when the box is not finite or reaches past the cell
// coordinates a key can hold (a runaway item would otherwise wrap or take forever to register).
CellRange cellRangeOfBox(const Box& box, std::string_view itemId);
// The cells a query box reaches, clamped to those a key can hold; empty for a box that is not
// finite.
std::optional<CellRange> queryCellRange(const Box& box);

namespace detail {

// Hands out blocks of one size from chunks, reusing freed ones: a room's item nodes and index
// entries are many and come and go together (particles, bubbles), which the general heap serves
// slowly.
class NodePool {
public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();
  void* allocate(std::size_t bytes);
  void deallocate(void* p, std::size_t bytes) noexcept;

private:
  struct FreeBlock {
    FreeBlock* next;
  };
  std::size_t blockSize_ = 0;
  std::vector<void*> chunks_;
  std::size_t usedInChunk_ = 0;
  std::size_t chunkBlocks_ = 0;
  FreeBlock* free_ = nullptr;
};

// Shares one pool among the copies a container makes of its allocator; moves carry the pool
// along, so nodes never move.
template <class T> class PoolAllocator {
public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using propagate_on_container_copy_assignment = std::false_type;

  PoolAllocator() : pool_(std::make_shared<NodePool>()) {}
  // Copied even when moved from, so a moved-from container can still allocate.
  PoolAllocator(const PoolAllocator&) = default;
  PoolAllocator& operator=(const PoolAllocator&) = default;
  template <class U> PoolAllocator(const PoolAllocator<U>& other) : pool_(other.pool_) {}
  PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }

  // Only single nodes are pooled; arrays (a hash table's buckets) go to the general heap.
  T* allocate(std::size_t n) {
    return static_cast<T*>(n == 1 ? pool_->allocate(sizeof(T)) : ::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      pool_->deallocate(p, sizeof(T));
    } else {
      ::operator delete(p);
    }
  }

  template <class U> bool operator==(const PoolAllocator<U>& other) const {
    return pool_ == other.pool_;
  }

private:
  template <class U> friend class PoolAllocator;
  std::shared_ptr<NodePool> pool_;
};

[[noreturn]] void throwAlreadyIndexed(std::string_view id);
[[noreturn]] void throwNotIndexed(std::string_view id);
[[noreturn]] void throwUpdateNotIndexed();
std::string formatIndexDump(std::vector<std::pair<CellKey, std::vector<std::string_view>>> cells);
} // namespace detail

// T needs `const std::string& spatialId(const T&)` and `const Box& spatialBox(const T&)` found
// by argument-dependent lookup. The index keeps pointers: items must not move while indexed.
template <class T> class BasicSpatialIndex {
  // A cell holds its items by value with the first cell each reaches, so that a query reads
  // one contiguous run per cell.
  struct Slot {
    T* item;
    int minX;
    int minY;
  };
  using Cell = std::vector<Slot>;

public:
  // The items of one cell, in the order they entered it.
  class CellItems {
  public:
    class iterator {
    public:
      using value_type = T*;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      explicit iterator(typename Cell::const_iterator it) : it_(it) {}
      T* operator*() const { return it_->item; }
      iterator& operator++() {
        ++it_;
        return *this;
      }
      iterator operator++(int) {
        auto old = *this;
        ++it_;
        return old;
      }
      bool operator==(const iterator&) const = default;

    private:
      typename Cell::const_iterator it_;
    };
    explicit CellItems(const Cell& cell) : cell_(&cell) {}
    iterator begin() const { return iterator(cell_->begin()); }
    iterator end() const { return iterator(cell_->end()); }
    std::size_t size() const { return cell_->size(); }

  private:
    const Cell* cell_;
  };

  BasicSpatialIndex() = default;
  template <class Range> explicit BasicSpatialIndex(Range&& items) {
    for (auto& item : items) {
      addItem(item);
    }
  }
  // Holds pointers into itself: neither copied nor moved.
  BasicSpatialIndex(const BasicSpatialIndex&) = delete;
  BasicSpatialIndex& operator=(const BasicSpatialIndex&) = delete;

  void addItem(T& item) {
    if (entries_.contains(&item)) {
      detail::throwAlreadyIndexed(spatialId(item));
    }
    const CellRange cells = cellRangeOfBox(spatialBox(item), spatialId(item));
    entries_.emplace(&item, cells);
    forEachCell(cells, [&](int cx, int cy) {
      cellAt(cellKey(cx, cy)).push_back({&item, cells.minX, cells.minY});
    });
    extentStale_ = true;
  }

  void removeItem(const T& item) {
    auto it = entries_.find(&item);
    if (it == entries_.end()) {
      detail::throwNotIndexed(spatialId(item));
    }
    forEachCell(it->second, [&](int cx, int cy) { removeFromCell(cellKey(cx, cy), &item); });
    entries_.erase(it);
    extentStale_ = true;
  }

  // Moves the item to the cells of its current box; nothing is touched (and nothing allocated)
  // while the box stays within the same cells.
  void updateItemSpatialIndex(const T& item) {
    auto it = entries_.find(&item);
    if (it == entries_.end()) {
      detail::throwUpdateNotIndexed();
    }
    const CellRange next = cellRangeOfBox(spatialBox(item), spatialId(item));
    const CellRange previous = it->second;
    if (next == previous) {
      return;
    }
    // The item entered through addItem(T&), so handing it out as mutable again is sound.
    T* const self = const_cast<T*>(&item);
    forEachCell(previous, [&](int cx, int cy) {
      if (!contains(next, cx, cy)) {
        removeFromCell(cellKey(cx, cy), &item);
      } else if (Slot* slot = findSlot(cellKey(cx, cy), &item)) {
        slot->minX = next.minX;
        slot->minY = next.minY;
      }
    });
    forEachCell(next, [&](int cx, int cy) {
      if (!contains(previous, cx, cy)) {
        cellAt(cellKey(cx, cy)).push_back({self, next.minX, next.minY});
      }
    });
    it->second = next;
    extentStale_ = true;
  }

  // Room for this many items without rehashing.
  void reserve(std::size_t items) {
    entries_.reserve(items);
    cells_.reserve(items);
  }

  bool containsItem(const T& item) const { return entries_.contains(&item); }
  std::size_t itemCount() const { return entries_.size(); }
  std::size_t cellCount() const { return cells_.size(); }

  std::optional<CellItems> getCellByCellCoords(int cellX, int cellY) const {
    auto it = cells_.find(cellKey(cellX, cellY));
    if (it == cells_.end()) {
      return std::nullopt;
    }
    return CellItems(it->second);
  }

  std::optional<CellExtent> getOccupiedCuboidCellExtent() const {
    if (extentStale_) {
      extent_.reset();
      for (const auto& [key, cell] : cells_) {
        int cx = cellKeyX(key);
        int cy = cellKeyY(key);
        if (!extent_) {
          extent_ = CellExtent{cx, cx, cy, cy};
        } else {
          extent_->minCellX = std::min(extent_->minCellX, cx);
          extent_->maxCellX = std::max(extent_->maxCellX, cx);
          extent_->minCellY = std::min(extent_->minCellY, cy);
          extent_->maxCellY = std::max(extent_->maxCellY, cy);
        }
      }
      extentStale_ = false;
    }
    return extent_;
  }

  // Calls f(item) once for every item registered in a cell of the box, except `excluded`, until
  // f returns true; returns whether it did. Allocates nothing.
  template <class F> bool forEachCandidate(const Box& box, const T* excluded, F&& f) const {
    std::optional<CellRange> range = queryCellRange(box);
    if (range && cellArea(*range) > cells_.size()) {
      // A huge query need not look beyond the occupied cells.
      range = intersect(*range, getOccupiedCuboidCellExtent());
    }
    if (!range) {
      return false;
    }
    for (int cx = range->minX; cx <= range->maxX; ++cx) {
      for (int cy = range->minY; cy <= range->maxY; ++cy) {
        auto it = cells_.find(cellKey(cx, cy));
        if (it == cells_.end()) {
          continue;
        }
        for (const Slot& slot : it->second) {
          // An item spanning several cells of the query is taken in the first of them visited.
          if (slot.item != excluded && cx == std::max(slot.minX, range->minX) &&
              cy == std::max(slot.minY, range->minY) && f(*slot.item)) {
            return true;
          }
        }
      }
    }
    return false;
  }

  // Candidates only, each once: every item registered in a cell of the box, except `excluded`.
  // Clears `out` and reuses its capacity.
  std::vector<T*>& getCuboidNeighbourhood(const Box& box, const T* excluded,
                                          std::vector<T*>& out) const {
    out.clear();
    forEachCandidate(box, excluded, [&](T& item) {
      out.push_back(&item);
      return false;
    });
    return out;
  }
  std::vector<T*> getCuboidNeighbourhood(const Box& box, const T* excluded = nullptr) const {
    std::vector<T*> out;
    getCuboidNeighbourhood(box, excluded, out);
    return out;
  }

  std::vector<T*>& getItemCuboidNeighbourhood(const T& item, std::vector<T*>& out) const {
    return getCuboidNeighbourhood(spatialBox(item), &item, out);
  }
  std::vector<T*> getItemCuboidNeighbourhood(const T& item) const {
    return getCuboidNeighbourhood(spatialBox(item), &item);
  }

  std::string debugToString() const {
    std::vector<std::pair<CellKey, std::vector<std::string_view>>> dump;
    dump.reserve(cells_.size());
    for (const auto& [key, cell] : cells_) {
      std::vector<std::string_view> ids;
      ids.reserve(cell.size());
      for (const Slot& slot : cell) {
        ids.push_back(spatialId(*slot.item));
      }
      dump.emplace_back(key, std::move(ids));
    }
    return detail::formatIndexDump(std::move(dump));
  }

private:
  template <class F> static void forEachCell(const CellRange& range, F&& f) {
    for (int cx = range.minX; cx <= range.maxX; ++cx) {
      for (int cy = range.minY; cy <= range.maxY; ++cy) {
        f(cx, cy);
      }
    }
  }
  static std::size_t cellArea(const CellRange& r) {
    return static_cast<std::size_t>(r.maxX - r.minX + 1) *
           static_cast<std::size_t>(r.maxY - r.minY + 1);
  }
  static std::optional<CellRange> intersect(const CellRange& r,
                                            const std::optional<CellExtent>& extent) {
    if (!extent) {
      return std::nullopt;
    }
    CellRange out{std::max(r.minX, extent->minCellX), std::min(r.maxX, extent->maxCellX),
                  std::max(r.minY, extent->minCellY), std::min(r.maxY, extent->maxCellY)};
    if (out.minX > out.maxX || out.minY > out.maxY) {
      return std::nullopt;
    }
    return out;
  }
  static bool contains(const CellRange& r, int cx, int cy) {
    return cx >= r.minX && cx <= r.maxX && cy >= r.minY && cy <= r.maxY;
  }
  // A new cell starts with room for a stack of blocks, sparing it a few regrowths.
  Cell& cellAt(CellKey key) {
    auto [it, inserted] = cells_.try_emplace(key);
    if (inserted) {
      it->second.reserve(8);
    }
    return it->second;
  }
  Slot* findSlot(CellKey key, const T* item) {
    auto it = cells_.find(key);
    if (it == cells_.end()) {
      return nullptr;
    }
    auto pos = std::find_if(it->second.begin(), it->second.end(),
                            [&](const Slot& slot) { return slot.item == item; });
    return pos == it->second.end() ? nullptr : &*pos;
  }
  void removeFromCell(CellKey key, const T* item) {
    auto it = cells_.find(key);
    if (it == cells_.end()) {
      return;
    }
    auto& cell = it->second;
    auto pos =
        std::find_if(cell.begin(), cell.end(), [&](const Slot& slot) { return slot.item == item; });
    if (pos != cell.end()) {
      cell.erase(pos);
    }
    if (cell.empty()) {
      cells_.erase(it);
    }
  }

  // Node-pooled: building a room's index inserts an entry per item and a cell per tile at once.
  std::unordered_map<const T*, CellRange, std::hash<const T*>, std::equal_to<const T*>,
                     detail::PoolAllocator<std::pair<const T* const, CellRange>>>
      entries_; // the cells each item reaches
  std::unordered_map<CellKey, Cell, std::hash<CellKey>, std::equal_to<CellKey>,
                     detail::PoolAllocator<std::pair<const CellKey, Cell>>>
      cells_;
  mutable std::optional<CellExtent> extent_;
  mutable bool extentStale_ = false;
};

} // namespace vrw::world

namespace vrw::world {

struct Item;
const std::string& spatialId(const Item& item);
const Box& spatialBox(const Item& item);

// The index of a room's items (all but timers).
using SpatialIndex = BasicSpatialIndex<Item>;
extern template class BasicSpatialIndex<Item>;

} // namespace vrw::world
