#include "core/error.hpp"
#include "storage/key_value_storage.hpp"

#include <sqlite3.h>

namespace vrw::storage {

namespace {

class Statement {
public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw core::Error(sqlite3_errmsg(db));
    }
  }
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

  [[noreturn]] void fail(const std::string& what) const {
    throw core::Error(what, std::make_exception_ptr(core::Error(sqlite3_errmsg(db))));
  }

  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(std::string("storage command failed: ") + sql);
    }
  }

  // Runs a statement that returns no rows, or fails.
  void step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
      throw core::Error(sqlite3_errmsg(db));
    }
  }
};

SqliteStorage::SqliteStorage(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
  impl_->file = file;
  try {
    if (sqlite3_open_v2(file.c_str(), &impl_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      impl_->fail("cannot open the file");
    }
    // Another process (a second game, the settings command) waits for a writer to finish.
    sqlite3_busy_timeout(impl_->db, 5000);
    // WAL: a commit is one append, and a process killed mid-write leaves the last commit intact.
    // NORMAL syncs at checkpoints only: process crashes lose nothing committed.
    impl_->exec("PRAGMA journal_mode=WAL");
    impl_->exec("PRAGMA synchronous=NORMAL");
    impl_->exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT)");
  } catch (...) {
    sqlite3_close(impl_->db);
    impl_->db = nullptr;
    core::rethrowWithContext("could not open storage " + file.string());
  }
}

SqliteStorage::~SqliteStorage() { sqlite3_close(impl_->db); }

std::optional<std::string> SqliteStorage::get(std::string_view key) {
  std::lock_guard lock(impl_->mutex);
  try {
    Statement q(impl_->db, "SELECT value FROM kv WHERE key = ?1");
    bindText(q.get(), 1, key);
    const int rc = sqlite3_step(q.get());
    if (rc == SQLITE_DONE) {
      return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
      impl_->fail("query failed");
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    if (!text) {
      return std::nullopt;
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(q.get(), 0)));
  } catch (...) {
    core::rethrowWithContext("could not read " + std::string(key) + " from storage " +
                             impl_->file.string());
  }
}

void SqliteStorage::write(std::span<const StorageChange> changes) {
  std::lock_guard lock(impl_->mutex);
  try {
    Statement upsert(impl_->db, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Statement erase(impl_->db, "DELETE FROM kv WHERE key = ?1");
    impl_->exec("BEGIN IMMEDIATE");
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
    if (!sqlite3_get_autocommit(impl_->db)) {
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

} // namespace vrw::storage
