#pragma once

// Index numbers of a list of objects, found by address in constant time: an open-addressing
// table whose arrays are reused when the list is replaced, so that a frame's lookups and
// rebuilds allocate nothing once grown.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrw::render {

template <class T> class PointerIndex {
public:
  // Index i for list[i]; of repeated entries the first counts.
  void assign(std::span<const T* const> list) {
    std::size_t capacity = 16;
    while (capacity < 2 * list.size()) {
      capacity *= 2;
    }
    keys_.assign(capacity, nullptr);
    values_.resize(capacity);
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::size_t slot = slotOf(list[i]);
      while (keys_[slot] && keys_[slot] != list[i]) {
        slot = (slot + 1) & mask_;
      }
      if (!keys_[slot]) {
        keys_[slot] = list[i];
        values_[slot] = static_cast<std::uint32_t>(i);
      }
    }
  }

  std::optional<std::uint32_t> find(const T* key) const {
    if (keys_.empty() || !key) {
      return std::nullopt;
    }
    for (std::size_t slot = slotOf(key);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == key) {
        return values_[slot];
      }
      if (!keys_[slot]) {
        return std::nullopt;
      }
    }
  }

private:
  std::size_t slotOf(const T* key) const {
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask_;
  }

  std::vector<const T*> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
};

} // namespace vrw::render
