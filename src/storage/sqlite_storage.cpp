#include "core/error.hpp"
#include "storage/key_value_storage.hpp"

#include <cctype>
#include <sqlite3.h>
#include <thread>

namespace vrw::storage {

namespace {

// SQLite's own message, or "disk full" when the file could not grow.
core::Error sqliteError(sqlite3* db) {
  const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  if (db && (sqlite3_errcode(db) & 0xff) == SQLITE_FULL) {
    return core::Error("disk full", std::make_exception_ptr(core::Error(message)));
  }
  return core::Error(message);
}

class Statement {
public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw sqliteError(db);
    }
  }
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

private:
  sqlite3_stmt* stmt_ = nullptr;
};

void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // The texts outlive the statement step that reads them: no copy.
  sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

} // namespace

struct SqliteStorage::Impl {
  std::mutex mutex;
  sqlite3* db = nullptr;
  std::filesystem::path file;
  bool readOnly = false;

  [[noreturn]] void fail(const std::string& what) const {
    throw core::Error(what, std::make_exception_ptr(sqliteError(db)));
  }

  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(std::string("storage command failed: ") + sql);
    }
  }

  // Setting up a new file: two processes making it at once meet locks that SQLite does not wait
  // for (changing the journal mode), so wait here, as long as for any other writer.
  void execWaiting(const char* sql, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    int rc;
    while ((rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) != SQLITE_OK &&
           ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (rc != SQLITE_OK) {
      fail(std::string("storage command failed: ") + sql);
    }
  }

  // Runs a statement that returns no rows, or fails.
  void step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
      throw sqliteError(db);
    }
  }

  std::optional<std::string> read(std::string_view key) {
    Statement q(db, "SELECT value FROM kv WHERE key = ?1");
    bindText(q.get(), 1, key);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE) {
      return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
      fail("query failed");
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    if (!text) {
      return std::nullopt;
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(q.get(), 0)));
  }
};

namespace {

// A file name as SQLite's URI form takes it: file:PATH?immutable=1 with PATH escaped.
std::string immutableUri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (const unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      uri += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

} // namespace

SqliteStorage::SqliteStorage(const std::filesystem::path& file, SqliteOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  impl_->readOnly = options.readOnly || options.immutable;
  try {
    int rc;
    if (options.immutable) {
      rc = sqlite3_open_v2(immutableUri(file).c_str(), &impl_->db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
      rc = sqlite3_open_v2(file.c_str(), &impl_->db,
                           options.readOnly ? SQLITE_OPEN_READONLY
                                            : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
    }
    if (rc != SQLITE_OK) {
      impl_->fail("cannot open the file");
    }
    // Another process (a second game, the settings command) waits for a writer to finish.
    sqlite3_busy_timeout(impl_->db, static_cast<int>(options.busyTimeout.count()));
    if (impl_->readOnly) {
      // Reading the table proves the file is a database this build can read.
      Statement probe(impl_->db, "SELECT count(*) FROM sqlite_schema");
      if (sqlite3_step(probe.get()) != SQLITE_ROW) {
        impl_->fail("cannot read the file");
      }
    } else {
      // WAL: a commit is one append, and a process killed mid-write leaves the last commit
      // intact. NORMAL syncs at checkpoints only: process crashes lose nothing committed.
      impl_->execWaiting("PRAGMA journal_mode=WAL", options.busyTimeout);
      impl_->exec("PRAGMA synchronous=NORMAL");
      impl_->execWaiting("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT)",
                         options.busyTimeout);
      if (options.maxPageCount) {
        impl_->exec(("PRAGMA max_page_count=" + std::to_string(*options.maxPageCount)).c_str());
      }
    }
  } catch (...) {
    sqlite3_close(impl_->db);
    impl_->db = nullptr;
    core::rethrowWithContext("could not open storage " + file.string());
  }
}

SqliteStorage::~SqliteStorage() { sqlite3_close(impl_->db); }

bool SqliteStorage::writable() const { return !impl_->readOnly; }

std::optional<std::string> SqliteStorage::get(std::string_view key) {
  std::lock_guard lock(impl_->mutex);
  try {
    return impl_->read(key);
  } catch (...) {
    core::rethrowWithContext("could not read " + std::string(key) + " from storage " +
                             impl_->file.string());
  }
}

void SqliteStorage::transact(const StorageTransaction& transaction) {
  std::lock_guard lock(impl_->mutex);
  try {
    if (impl_->readOnly) {
      throw core::Error("it is open for reading only");
    }
    Statement upsert(impl_->db, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Statement erase(impl_->db, "DELETE FROM kv WHERE key = ?1");
    // IMMEDIATE takes the write lock before the reads, so nobody writes between them and the
    // commit; a held lock is waited for up to the busy timeout.
    impl_->exec("BEGIN IMMEDIATE");
    const auto changes = transaction([this](std::string_view key) { return impl_->read(key); });
    for (const auto& c : changes) {
      auto* stmt = c.value ? upsert.get() : erase.get();
      sqlite3_clear_bindings(stmt);
      bindText(stmt, 1, c.key);
      if (c.value) {
        bindText(stmt, 2, *c.value);
      }
      impl_->step(stmt);
    }
    impl_->exec("COMMIT");
  } catch (...) {
    if (impl_->db && !sqlite3_get_autocommit(impl_->db)) {
      sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    core::rethrowWithContext("could not write to storage " + impl_->file.string());
  }
}

std::vector<std::string> SqliteStorage::keys() {
  std::lock_guard lock(impl_->mutex);
  Statement q(impl_->db, "SELECT key FROM kv ORDER BY key");
  std::vector<std::string> out;
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
  }
  if (rc != SQLITE_DONE) {
    impl_->fail("could not list storage " + impl_->file.string());
  }
  return out;
}

std::string SqliteStorage::quickCheck() {
  std::lock_guard lock(impl_->mutex);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(impl_->db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK) {
    return sqlite3_errmsg(impl_->db);
  }
  Statement q(raw);
  std::string found;
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    found += (found.empty() ? "" : "; ") + std::string(line ? line : "");
  }
  if (rc != SQLITE_DONE) {
    found += (found.empty() ? "" : "; ") + std::string(sqlite3_errmsg(impl_->db));
  }
  return found;
}

std::map<std::string, std::string> SqliteStorage::salvage() {
  std::lock_guard lock(impl_->mutex);
  std::map<std::string, std::string> rows;
  const auto text = [](sqlite3_stmt* q, int column) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, column));
    return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(q, column)));
  };
  // The table in rowid order, as far as it reads; then the keys through their index, which may
  // reach rows behind a damaged page of the table.
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(impl_->db, "SELECT key, value FROM kv", -1, &raw, nullptr) == SQLITE_OK) {
    Statement q(raw);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      rows.emplace(text(q.get(), 0), text(q.get(), 1));
    }
  }
  std::vector<std::string> indexed;
  raw = nullptr;
  if (sqlite3_prepare_v2(impl_->db, "SELECT key FROM kv ORDER BY key", -1, &raw, nullptr) ==
      SQLITE_OK) {
    Statement q(raw);
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
      indexed.push_back(text(q.get(), 0));
    }
  }
  for (const auto& key : indexed) {
    if (!rows.contains(key)) {
      try {
        if (auto value = impl_->read(key)) {
          rows.emplace(key, std::move(*value));
        }
      } catch (const std::exception&) {
        // that row is lost with its page
      }
    }
  }
  return rows;
}

} // namespace vrw::storage
