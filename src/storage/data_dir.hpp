#pragma once

// The folder where settings and saves are kept, and the database file in it.
#include "storage/key_value_storage.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::storage {

// The folder to use (the given one or the default from the environment), created if missing.
std::filesystem::path prepareDataDir(const std::optional<std::filesystem::path>& given);

// The database file in a data folder.
std::filesystem::path storageFile(const std::filesystem::path& dataDir);

struct OpenedStorage {
  std::filesystem::path dataDir;
  std::unique_ptr<KeyValueStorage> storage;
  // To be said once: that settings and saves will not be kept, that a damaged file was set aside.
  std::vector<std::string> notices;
};

struct OpenStorageOptions {
  SqliteOptions sqlite;
  // Whether this process may write a path; access(2) unless a test says otherwise (running as
  // root, a read-only folder is not read-only).
  std::function<bool(const std::filesystem::path&)> canWrite;
};

// Opens the data folder's storage so that play never depends on writing. A folder or file that
// cannot be written is opened for reading only; a missing one that cannot be made, or a data
// folder path that is a file, gives empty storage. Neither keeps anything (writable() is false)
// and a notice says so. A file that fails SQLite's quick check is copied beside itself
// ("storage.sqlite3.damaged") and the storage starts afresh from what can still be read of it.
OpenedStorage openDataStorage(const std::optional<std::filesystem::path>& given,
                              const OpenStorageOptions& options = {});

} // namespace vrw::storage
