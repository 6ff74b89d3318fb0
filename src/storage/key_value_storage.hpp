#pragma once

// Persistent storage of texts by key. Implementations are safe to call from two threads (the
// game's and the persistence writer's).
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::storage {

// A value to write, or the key to remove when value is empty.
struct StorageChange {
  std::string key;
  std::optional<std::string> value;
};

class KeyValueStorage {
public:
  virtual ~KeyValueStorage() = default;

  virtual std::optional<std::string> get(std::string_view key) = 0;
  // All the changes in one transaction: after a crash either all of them are there or none.
  virtual void write(std::span<const StorageChange> changes) = 0;
  virtual std::vector<std::string> keys() = 0;

  void set(std::string_view key, std::string_view value);
  void remove(std::string_view key);
};

// For tests and headless runs.
class MemoryStorage : public KeyValueStorage {
public:
  std::optional<std::string> get(std::string_view key) override;
  void write(std::span<const StorageChange> changes) override;
  std::vector<std::string> keys() override;

  // Number of write calls so far (each a transaction).
  int writeCount() const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  int writes_ = 0;
};

// One SQLite database file, table kv(key TEXT PRIMARY KEY, value TEXT), in WAL mode. A process
// that dies mid-write leaves the last committed transaction in place.
class SqliteStorage : public KeyValueStorage {
public:
  // Creates the file and its table when missing; fails with "could not open storage FILE"
  // when the file is not a usable database.
  explicit SqliteStorage(const std::filesystem::path& file);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  std::optional<std::string> get(std::string_view key) override;
  void write(std::span<const StorageChange> changes) override;
  std::vector<std::string> keys() override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::storage
