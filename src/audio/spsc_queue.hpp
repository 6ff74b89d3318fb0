#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace vrw::audio {

// A fixed ring for one producer thread and one consumer thread: no locks, no allocation.
template <class T, std::size_t capacity> class SpscQueue {
  static_assert((capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
  // False when full; the caller keeps the item and tries again later.
  bool push(const T& item) {
    const auto tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == capacity) {
      return false;
    }
    items_[tail & (capacity - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  std::optional<T> pop() {
    const auto head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
      return std::nullopt;
    }
    T item = items_[head & (capacity - 1)];
    head_.store(head + 1, std::memory_order_release);
    return item;
  }

private:
  std::array<T, capacity> items_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace vrw::audio
