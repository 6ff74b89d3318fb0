/*
 * Does the grid arithmetic, node memory and error text behind the spatial index template. Boxes
 * become inclusive cell ranges, and each cell's coordinates are packed into one key for the cell
 * map. Registering an item uses the strict range, which throws, while queries use the clamped one,
 * which may be empty. The pool supplies the index's map nodes, and the index is instantiated here
 * for room items.
 */
#include "world/spatial_index.hpp"

#include "core/error.hpp"
#include "world/item.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <sstream>

namespace vrw::world {

namespace {
// A key holds 16 signed bits per axis; at 32 units a cell, that covers coordinates from -1048576
// up to, but not including, 1048576.
constexpr double minCell = -32768;
constexpr double maxCell = 32767;

// Floor, not truncation: -1 falls in cell -1, where a plain cast would put it in cell 0.
double cellOf(double v) { return std::floor(v / spatialCellSize); }
} // namespace

CellKey cellKey(int cellX, int cellY) {
  // The mask keeps a negative y from spilling into the x half: (-1, 2) packs to 0xffff0002, which
  // is -65534.
  auto bits = (static_cast<std::uint32_t>(cellX) & 0xffffu) << 16 |
              (static_cast<std::uint32_t>(cellY) & 0xffffu);
  return static_cast<CellKey>(bits);
}

int cellKeyX(CellKey key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) >> 16);
}
int cellKeyY(CellKey key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) & 0xffffu);
}

int worldXToCellX(double x) { return static_cast<int>(cellOf(x)); }
int worldYToCellY(double y) { return static_cast<int>(cellOf(y)); }

CellRange cellRangeOfBox(const Box& box, std::string_view itemId) {
  // Kept as doubles until checked, since casting an out-of-range double to int is undefined.
  double x0 = cellOf(box.x);
  double x1 = cellOf(box.x + box.xd);
  double y0 = cellOf(box.y);
  double y1 = cellOf(box.y + box.yd);
  // Written so that NaN fails too.
  if (!(x0 >= minCell && x1 <= maxCell && y0 >= minCell && y1 <= maxCell && x0 <= x1 && y0 <= y1)) {
    throw core::Error("Item " + std::string(itemId) + " is outside the spatial index's range");
  }
  return {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1)};
}

std::optional<CellRange> queryCellRange(const Box& box) {
  // The argument order matters: with NaN first, std::max and std::min return it, so the test below
  // fails and the result is empty.
  const double x0 = std::max(cellOf(box.x), minCell);
  const double x1 = std::min(cellOf(box.x + box.xd), maxCell);
  const double y0 = std::max(cellOf(box.y), minCell);
  const double y1 = std::min(cellOf(box.y + box.yd), maxCell);
  if (!(x0 <= x1 && y0 <= y1)) {
    return std::nullopt;
  }
  return CellRange{static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
                   static_cast<int>(y1)};
}

namespace detail {

NodePool::~NodePool() {
  for (void* chunk : chunks_) {
    ::operator delete(chunk, std::align_val_t(alignof(std::max_align_t)));
  }
}

void* NodePool::allocate(std::size_t bytes) {
  if (blockSize_ == 0) {
    constexpr std::size_t align = alignof(std::max_align_t);
    // The first request fixes the block size, rounded up for alignment: 40 bytes become 48 when
    // the alignment is 16.
    blockSize_ = (std::max(bytes, sizeof(FreeBlock)) + align - 1) / align * align;
  }
  if (bytes > blockSize_) {
    return ::operator new(bytes);
  }
  if (free_) {
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  if (chunks_.empty() || usedInChunk_ == chunkBlocks_) {
    // Chunks double, from a typical room's worth, up to a few hundred blocks.
    chunkBlocks_ = chunks_.empty() ? 32 : std::min<std::size_t>(chunkBlocks_ * 2, 256);
    chunks_.push_back(
        ::operator new(chunkBlocks_* blockSize_, std::align_val_t(alignof(std::max_align_t))));
    usedInChunk_ = 0;
  }
  return static_cast<std::byte*>(chunks_.back()) + blockSize_ * usedInChunk_++;
}

void NodePool::deallocate(void* p, std::size_t bytes) noexcept {
  // Must mirror the test in allocate, so callers pass the same size to both.
  if (bytes > blockSize_) {
    ::operator delete(p);
    return;
  }
  // The link is stored in the freed block itself, hence the minimum block size.
  free_ = new (p) FreeBlock{free_};
}

void throwAlreadyIndexed(std::string_view id) {
  throw core::Error("Item " + std::string(id) + " is already in the spatial index");
}

void throwNotIndexed(std::string_view id) {
  throw core::Error("Item " + std::string(id) + " is not in the spatial index");
}

void throwUpdateNotIndexed() { throw core::Error("Item not in index"); }

std::string formatIndexDump(std::vector<std::pair<CellKey, std::vector<std::string_view>>> cells) {
  // Map order is unspecified, so sorting makes the dump repeatable. Within a column, negative y
  // follows positive: (0,-1) has key 65535.
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::ostringstream out;
  out << "SpatialIndex (" << cells.size() << " cells) {\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& [key, ids] = cells[i];
    if (i > 0) {
      out << ",\n";
    }
    out << "  (" << cellKeyX(key) << "," << cellKeyY(key) << ") [raw " << key << "] => [";
    for (std::size_t j = 0; j < ids.size(); ++j) {
      out << (j > 0 ? ", " : "") << ids[j];
    }
    out << "]";
  }
  out << "\n}";
  return out.str();
}

} // namespace detail
} // namespace vrw::world

namespace vrw::world {

const std::string& spatialId(const Item& item) { return item.id; }
const Box& spatialBox(const Item& item) { return item.state.box; }

template class BasicSpatialIndex<Item>;

} // namespace vrw::world
