#pragma once

// A uniform grid over the horizontal plane that maps each 32 × 32 cell to the items whose boxes
// reach into it, so that "what might I overlap?" looks at a handful of items.
#include "world/geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

namespace detail {
[[noreturn]] void throwAlreadyIndexed(std::string_view id);
[[noreturn]] void throwNotIndexed(std::string_view id);
[[noreturn]] void throwUpdateNotIndexed();
std::string formatIndexDump(std::vector<std::pair<CellKey, std::vector<std::string_view>>> cells);
} // namespace detail

// T needs `const std::string& spatialId(const T&)` and `const Box& spatialBox(const T&)` found
// by argument-dependent lookup. The index keeps pointers: items must not move while indexed.
template <class T> class BasicSpatialIndex {
  struct Entry {
    T* item;
    CellRange cells;
  };
  using Cell = std::vector<Entry*>;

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
      T* operator*() const { return (*it_)->item; }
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
    auto [it, inserted] = entries_.try_emplace(&item, Entry{&item, {}});
    if (!inserted) {
      detail::throwAlreadyIndexed(spatialId(item));
    }
    try {
      it->second.cells = cellRangeOfBox(spatialBox(item), spatialId(item));
    } catch (...) {
      entries_.erase(it);
      throw;
    }
    forEachCell(it->second.cells,
                [&](int cx, int cy) { cells_[cellKey(cx, cy)].push_back(&it->second); });
    extentStale_ = true;
  }

  void removeItem(const T& item) {
    auto it = entries_.find(&item);
    if (it == entries_.end()) {
      detail::throwNotIndexed(spatialId(item));
    }
    Entry* entry = &it->second;
    forEachCell(entry->cells, [&](int cx, int cy) { removeFromCell(cellKey(cx, cy), entry); });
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
    Entry* entry = &it->second;
    CellRange next = cellRangeOfBox(spatialBox(item), spatialId(item));
    CellRange previous = entry->cells;
    if (next == previous) {
      return;
    }
    forEachCell(previous, [&](int cx, int cy) {
      if (!contains(next, cx, cy)) {
        removeFromCell(cellKey(cx, cy), entry);
      }
    });
    forEachCell(next, [&](int cx, int cy) {
      if (!contains(previous, cx, cy)) {
        cells_[cellKey(cx, cy)].push_back(entry);
      }
    });
    entry->cells = next;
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

  // Candidates only, each once: every item registered in a cell of the box, except `excluded`.
  // Clears `out` and reuses its capacity.
  std::vector<T*>& getCuboidNeighbourhood(const Box& box, const T* excluded,
                                          std::vector<T*>& out) const {
    out.clear();
    CellRange range = cellRangeOfBox(box, "(query)");
    forEachCell(range, [&](int cx, int cy) {
      auto it = cells_.find(cellKey(cx, cy));
      if (it == cells_.end()) {
        return;
      }
      for (const Entry* entry : it->second) {
        // An item spanning several cells of the query is taken in the first of them visited.
        if (entry->item != excluded && cx == std::max(entry->cells.minX, range.minX) &&
            cy == std::max(entry->cells.minY, range.minY)) {
          out.push_back(entry->item);
        }
      }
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
      for (const Entry* entry : cell) {
        ids.push_back(spatialId(*entry->item));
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
  static bool contains(const CellRange& r, int cx, int cy) {
    return cx >= r.minX && cx <= r.maxX && cy >= r.minY && cy <= r.maxY;
  }
  void removeFromCell(CellKey key, const Entry* entry) {
    auto it = cells_.find(key);
    if (it == cells_.end()) {
      return;
    }
    auto& cell = it->second;
    auto pos = std::find(cell.begin(), cell.end(), entry);
    if (pos != cell.end()) {
      cell.erase(pos);
    }
    if (cell.empty()) {
      cells_.erase(it);
    }
  }

  std::unordered_map<const T*, Entry> entries_;
  std::unordered_map<CellKey, Cell> cells_;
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
