/*
 * Builds the single-change calls on transact, and gives the in-memory implementation, whose
 * methods share one mutex over the map and the write count.
 */
#include "storage/key_value_storage.hpp"

namespace vrw::storage {

void KeyValueStorage::write(std::span<const StorageChange> changes) {
  transact([&](const StorageReader&) {
    return std::vector<StorageChange>(changes.begin(), changes.end());
  });
}

void KeyValueStorage::set(std::string_view key, std::string_view value) {
  const StorageChange change{std::string(key), std::string(value)};
  write({&change, 1});
}

void KeyValueStorage::remove(std::string_view key) {
  const StorageChange change{std::string(key), std::nullopt};
  write({&change, 1});
}

std::optional<std::string> MemoryStorage::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) {
    return std::nullopt;
  }
  return it->second;
}

void MemoryStorage::transact(const StorageTransaction& transaction) {
  std::lock_guard lock(mutex_);
  // The mutex is held while the callback runs, so it must read through the reader it is given:
  // calling get() would lock the same mutex twice. If it throws, nothing is changed or counted.
  const auto changes = transaction([this](std::string_view key) -> std::optional<std::string> {
    const auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  });
  ++writes_;
  // Applied in order, so the last change to a repeated key wins; removing an absent key does
  // nothing.
  for (const auto& c : changes) {
    if (c.value) {
      values_.insert_or_assign(c.key, *c.value);
    } else if (const auto it = values_.find(c.key); it != values_.end()) {
      values_.erase(it);
    }
  }
}

std::vector<std::string> MemoryStorage::keys() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> k;
  for (const auto& [key, value] : values_) {
    k.push_back(key);
  }
  return k;
}

int MemoryStorage::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

} // namespace vrw::storage
