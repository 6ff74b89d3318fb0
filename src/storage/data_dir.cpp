/*
 * Opens the data folder's database by trying weaker and weaker forms of storage: read-write
 * SQLite, read-only, immutable, and last a map in memory. openDataStorage walks down that list and
 * hands each SQLite storage it opens to checkIntegrity, which passes it on or puts the salvaged
 * rows in its place. Both fill the same OpenedStorage, so one opening can gather several notices.
 * A damaged file is copied aside before its files are deleted.
 */
#include "storage/data_dir.hpp"

#include "core/error.hpp"
#include "state/start_parameters.hpp"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace vrw::storage {

namespace fs = std::filesystem;

namespace {

const std::string notKept = "settings and saves will not be kept";

// Reads what it was given; keeps nothing.
class UnkeptStorage final : public MemoryStorage {
public:
  bool writable() const override { return false; }
};

// Fills the map through the ordinary write, which works because MemoryStorage does not consult
// writable().
std::unique_ptr<KeyValueStorage> unkept(const std::map<std::string, std::string>& rows = {}) {
  auto s = std::make_unique<UnkeptStorage>();
  std::vector<StorageChange> changes;
  for (const auto& [key, value] : rows) {
    changes.push_back({key, value});
  }
  s->write(changes);
  return s;
}

// Searches the whole error chain, since the outermost message may say only that the file could not
// be opened. The phrases are from SQLite's "file is not a database" and "database disk image is
// malformed"; with neither present, openDataStorage leaves the file in place.
bool isDamage(const std::exception& e) {
  for (const auto& m : core::errorChain(e)) {
    if (m.find("not a database") != std::string::npos || m.find("malformed") != std::string::npos) {
      return true;
    }
  }
  return false;
}

fs::path withSuffix(const fs::path& file, const std::string& suffix) {
  return fs::path(file.string() + suffix);
}

// Copies the file, and the log of commits not yet folded into it, beside it under a name not
// taken yet; returns that name.
fs::path keepCopy(const fs::path& file) {
  fs::path copy = withSuffix(file, ".damaged");
  // The first copy ends in ".damaged", the next in ".damaged-2", then ".damaged-3". A name whose
  // "-wal" is taken is passed over too, because SQLite would take that log for the copy's own.
  for (int n = 2; fs::exists(copy) || fs::exists(withSuffix(copy, "-wal")); ++n) {
    copy = withSuffix(file, ".damaged-" + std::to_string(n));
  }
  fs::copy_file(file, copy);
  if (fs::exists(withSuffix(file, "-wal"))) {
    fs::copy_file(withSuffix(file, "-wal"), withSuffix(copy, "-wal"));
  }
  return copy;
}

// A log left behind would have the name SQLite looks for beside the fresh database, so all three
// go. fs::remove just returns false for a missing file.
void removeDatabase(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(withSuffix(file, suffix));
  }
}

// A fresh file holding the rows, in place of a damaged one already copied aside.
std::unique_ptr<KeyValueStorage> startAfresh(const fs::path& file, const SqliteOptions& options,
                                             const std::map<std::string, std::string>& rows) {
  removeDatabase(file);
  auto fresh = std::make_unique<SqliteStorage>(file, options);
  std::vector<StorageChange> changes;
  for (const auto& [key, value] : rows) {
    changes.push_back({key, value});
  }
  fresh->write(changes);
  return fresh;
}

// The storage as opened, unless SQLite's quick check finds it damaged.
void checkIntegrity(OpenedStorage& out, std::unique_ptr<SqliteStorage> storage,
                    const fs::path& file, const SqliteOptions& options) {
  const std::string found = storage->quickCheck();
  if (found == "ok") {
    out.storage = std::move(storage);
    return;
  }
  // Read while the damaged file is still open; the rows then live in memory, so they can still be
  // served after the file is closed or deleted.
  const auto rows = storage->salvage();
  const std::string damaged = "storage " + file.string() + " is damaged (" + found + ")";
  if (!storage->writable()) {
    out.notices.push_back(damaged + "; reading what can still be read, " + notKept);
    out.storage = unkept(rows);
    return;
  }
  try {
    const auto copy = keepCopy(file);
    // Closes the connection before startAfresh deletes the files under it. The copy comes first,
    // so if copying throws, the original is still there.
    storage.reset();
    out.storage = startAfresh(file, options, rows);
    out.notices.push_back(damaged + "; kept a copy as " + copy.string() +
                          " and started from what could still be read (" +
                          std::to_string(rows.size()) + " entries)");
  } catch (const std::exception& e) {
    out.notices.push_back(damaged + " and could not be set aside (" + core::formatErrorChain(e) +
                          "); reading what can still be read, " + notKept);
    out.storage = unkept(rows);
  }
}

} // namespace

fs::path prepareDataDir(const std::optional<fs::path>& given) {
  const auto dir =
      given ? *given : state::defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Unlike openDataStorage, fails when the folder cannot be made. A folder that already exists is
  // no error.
  if (ec) {
    throw core::Error("cannot create the data folder " + dir.string() + ": " + ec.message());
  }
  return dir;
}

fs::path storageFile(const fs::path& dataDir) { return dataDir / "storage.sqlite3"; }

OpenedStorage openDataStorage(const std::optional<fs::path>& given,
                              const OpenStorageOptions& options) {
  OpenedStorage out;
  out.dataDir =
      given ? *given : state::defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  const auto& dir = out.dataDir;
  const auto canWrite = options.canWrite ? options.canWrite : [](const fs::path& p) {
    return ::access(p.c_str(), W_OK) == 0;
  };
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    out.notices.push_back("the data folder " + dir.string() + " is not a folder; " + notKept);
    out.storage = unkept();
    return out;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    out.notices.push_back("cannot create the data folder " + dir.string() + " (" + ec.message() +
                          "); " + notKept);
    out.storage = unkept();
    return out;
  }
  const auto file = storageFile(dir);
  // Asked before opening, which may create the file: if there was none and opening failed, the
  // read-only attempts are skipped.
  const bool exists = fs::exists(file, ec);
  // The folder must be writable as well as the file, since SQLite makes the WAL and its index
  // beside the database.
  if (canWrite(dir) && (!exists || canWrite(file))) {
    try {
      checkIntegrity(out, std::make_unique<SqliteStorage>(file, options.sqlite), file,
                     options.sqlite);
      return out;
    } catch (const std::exception& e) {
      if (isDamage(e)) {
        try {
          const auto copy = keepCopy(file);
          // Rows salvaged inside checkIntegrity do not reach this point, so the new file starts
          // empty. Unwinding has already closed the connection.
          out.storage = startAfresh(file, options.sqlite, {});
          out.notices.push_back("storage " + file.string() + " is not a database; kept it as " +
                                copy.string() + " and started afresh");
          return out;
        } catch (const std::exception& again) {
          out.notices.push_back("storage " + file.string() +
                                " is not a database and could not be " + "set aside (" +
                                core::formatErrorChain(again) + "); " + notKept);
          out.storage = unkept();
          return out;
        }
      }
      // Other failures, such as a lock held too long, may still allow reading, so control goes on
      // to the read-only attempts.
      out.notices.push_back("cannot write storage " + file.string() + " (" +
                            core::formatErrorChain(e) + "); " + notKept);
    }
  } else {
    out.notices.push_back("the data folder " + dir.string() + " cannot be written; " + notKept);
  }
  if (!exists) {
    out.storage = unkept();
    return out;
  }
  // Read-only; without the WAL's index file (which a read-only folder cannot get) SQLite reads
  // the file as immutable.
  for (const bool immutable : {false, true}) {
    try {
      SqliteOptions readOnly = options.sqlite;
      readOnly.readOnly = true;
      readOnly.immutable = immutable;
      checkIntegrity(out, std::make_unique<SqliteStorage>(file, readOnly), file, readOnly);
      return out;
    } catch (const std::exception& e) {
      // Only the second failure is told, as the immutable attempt may make good the first.
      if (immutable) {
        out.notices.push_back("cannot read storage " + file.string() + " (" +
                              core::formatErrorChain(e) + ")");
      }
    }
  }
  out.storage = unkept();
  return out;
}

} // namespace vrw::storage
