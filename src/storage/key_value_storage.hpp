#pragma once

// Persistent storage of texts by key. Implementations are safe to call from two threads (the
// game's and the persistence writer's).
#include <chrono>
#include <filesystem>
#include <functional>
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

using StorageReader = std::function<std::optional<std::string>(std::string_view key)>;
// Reads what is stored and says what to change, inside one write transaction: no other process
// writes between its reads and the commit of its changes.
using StorageTransaction = std::function<std::vector<StorageChange>(const StorageReader& read)>;

class KeyValueStorage {
public:
  virtual ~KeyValueStorage() = default;

  virtual std::optional<std::string> get(std::string_view key) = 0;
  // After a crash either all of the transaction's changes are there or none. Fails when the
  // storage cannot be written; nothing is changed then.
  virtual void transact(const StorageTransaction& transaction) = 0;
  virtual std::vector<std::string> keys() = 0;
  // False when changes cannot be kept (a read-only folder): writing then fails.
  virtual bool writable() const { return true; }

  // The changes in one transaction.
  void write(std::span<const StorageChange> changes);
  void set(std::string_view key, std::string_view value);
  void remove(std::string_view key);
};

// For tests and headless runs.
class MemoryStorage : public KeyValueStorage {
public:
  std::optional<std::string> get(std::string_view key) override;
  void transact(const StorageTransaction& transaction) override;
  std::vector<std::string> keys() override;

  // Number of write calls so far (each a transaction).
  int writeCount() const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  int writes_ = 0;
};

struct SqliteOptions {
  // Only reads; writes fail. `immutable` also takes no locks: for a file in a folder nobody can
  // write, where SQLite cannot make the WAL's index file.
  bool readOnly = false;
  bool immutable = false;
  // How long a write waits for another process's write to finish.
  std::chrono::milliseconds busyTimeout{5000};
  // A ceiling on the file's size in pages: what a full disk does, for trying it.
  std::optional<int> maxPageCount;
};

// One SQLite database file, table kv(key TEXT PRIMARY KEY, value TEXT), in WAL mode. A process
// that dies mid-write leaves the last committed transaction in place. A write refused for want
// of space fails with "disk full".
class SqliteStorage : public KeyValueStorage {
public:
  // Creates the file and its table when missing (unless read-only); fails with "could not open
  // storage FILE" when the file is not a usable database.
  explicit SqliteStorage(const std::filesystem::path& file, SqliteOptions options = {});
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  std::optional<std::string> get(std::string_view key) override;
  void transact(const StorageTransaction& transaction) override;
  std::vector<std::string> keys() override;
  bool writable() const override;

  // "ok", or what SQLite's quick integrity check found wrong.
  std::string quickCheck();
  // Every key and value that can still be read from a damaged file.
  std::map<std::string, std::string> salvage();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::storage
