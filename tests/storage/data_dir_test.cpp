/*
 * Opens data folders in good and bad states on a real temporary disk and checks what the player is
 * told and what bytes remain. Each folder test arranges the files, calls openDataStorage, then
 * looks at the notices, at writable() and at the contents. Storage is closed before a file is
 * rewritten or compared with its earlier bytes, so that whatever closing does to the file is
 * included. The full disk test works on SqliteStorage directly and then drives Persistence over
 * it, to show that play goes on when writes fail.
 */
#include "storage/data_dir.hpp"

#include "core/error.hpp"
#include "state/test_support.hpp"
#include "storage/persistence.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vrw::storage {
namespace {

using state::testing::TempDir;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than an error, so compare the result
// with text that is not empty.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A folder with a database of the given texts, closed (its log folded in).
void makeDatabase(const fs::path& dir, const std::map<std::string, std::string>& rows) {
  fs::create_directories(dir);
  SqliteStorage s(storageFile(dir));
  std::vector<StorageChange> changes;
  for (const auto& [key, value] : rows) {
    changes.push_back({key, value});
  }
  s.write(changes);
}

// Makes the folder read-only. Root writes anyway, so then the test says so through the seam.
struct ReadOnlyFolder {
  // The options' check captures this, so the object must stay where it was built for as long as
  // the options are in use.
  fs::path dir;
  OpenStorageOptions options;
  explicit ReadOnlyFolder(fs::path d) : dir(std::move(d)) {
    ::chmod(dir.c_str(), 0555);
    if (::geteuid() == 0) {
      // Refuses the folder itself and its direct entries, so both data and data/storage.sqlite3
      // count as not writable, while a path outside the folder does not.
      options.canWrite = [this](const fs::path& p) { return p != dir && p.parent_path() != dir; };
    }
  }
  // Gives the owner write permission back, so that the folder's entries can be deleted again. The
  // TempDir is declared earlier in the test and so is destroyed after this.
  ~ReadOnlyFolder() { ::chmod(dir.c_str(), 0755); }
};

TEST(OpenDataStorage, AReadOnlyFolderIsReadAndSaysOnceThatNothingIsKept) {
  TempDir tmp;
  const auto dir = tmp.path() / "data";
  // The slice is JSON whose members are themselves JSON texts, hence the inner escaped quotes.
  makeDatabase(dir, {{std::string(userSettingsKey),
                      R"({"userSettings":"{\"showFps\":true}","_persist":"{\"version\":23}"})"}});
  const auto before = bytesOf(storageFile(dir));
  ReadOnlyFolder readOnly(dir);
  auto opened = openDataStorage(dir, readOnly.options);
  ASSERT_EQ(opened.notices.size(), 1u) << state::testing::PrintToString(opened.notices);
  EXPECT_EQ(opened.notices[0], "the data folder " + dir.string() +
                                   " cannot be written; settings and saves will "
                                   "not be kept");
  EXPECT_FALSE(opened.storage->writable());
  {
    state::testing::CapturedLog log;
    auto store = state::createAppStore({});
    // With a delay of 1 ms the background writer has its chance to run too, so a write tried
    // behind the test's back would show up in the log or in the file.
    Persistence persistence(*store, *opened.storage, PersistOptions{std::chrono::milliseconds(1)});
    EXPECT_EQ(store->state().userSettings->userSettings.showFps, true);
    store->dispatch(state::setGameSpeed(2));
    persistence.flush();
    EXPECT_TRUE(log.lines.empty()) << state::testing::PrintToString(log.lines);
  }
  // Closes the file before the comparison. The block above has already destroyed the persistence,
  // which refers to this storage.
  opened.storage.reset();
  EXPECT_EQ(bytesOf(storageFile(dir)), before);
}

TEST(OpenDataStorage, AFileWhereTheFolderShouldBeIsLeftAlone) {
  TempDir tmp;
  const auto notAFolder = tmp.path() / "data";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // folder is opened.
  std::ofstream(notAFolder) << "my notes";
  auto opened = openDataStorage(notAFolder);
  ASSERT_EQ(opened.notices.size(), 1u);
  EXPECT_THAT(opened.notices[0], HasSubstr("is not a folder; settings and saves will not be kept"));
  EXPECT_FALSE(opened.storage->writable());
  // The storage handed back can still be asked for keys; it just has nothing in it.
  EXPECT_EQ(opened.storage->get(userSettingsKey), std::nullopt);
  EXPECT_EQ(bytesOf(notAFolder), "my notes");
  // A folder that cannot be made (its parent is a file) is the same.
  opened = openDataStorage(notAFolder / "inside");
  EXPECT_THAT(opened.notices.at(0), HasSubstr("cannot create the data folder"));
  EXPECT_FALSE(opened.storage->writable());
}

TEST(OpenDataStorage, ADamagedFileIsCopiedAsideAndWhatReadsIsKept) {
  TempDir tmp;
  const auto dir = tmp.path() / "data";
  std::map<std::string, std::string> rows;
  for (int i = 0; i < 60; ++i) {
    // The keys run from key100 to key159, and neighbouring rows hold different letters, so a value
    // that came back under the wrong neighbour's key would be noticed. At 3000 bytes each, the
    // rows fill far more than the two pages overwritten below.
    rows["key" + std::to_string(100 + i)] = std::string(3000, static_cast<char>('a' + i % 26));
  }
  makeDatabase(dir, rows);
  const auto file = storageFile(dir);
  {
    // Opening for both reading and writing keeps the contents; writing alone would truncate the
    // file. The seek rounds the middle down to a page start: 200704 bytes would give 100352, then
    // 24 whole pages, so offset 98304.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Garbage over two whole pages in the middle: a row is lost, not silently changed.
    f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2 / 4096 * 4096));
    f << std::string(8192, '\xA5');
  }
  const auto damaged = bytesOf(file);

  auto opened = openDataStorage(dir);
  ASSERT_EQ(opened.notices.size(), 1u) << state::testing::PrintToString(opened.notices);
  EXPECT_THAT(opened.notices[0], HasSubstr("is damaged"));
  EXPECT_THAT(opened.notices[0], HasSubstr("kept a copy as " + file.string() + ".damaged"));
  EXPECT_EQ(bytesOf(fs::path(file.string() + ".damaged")), damaged);
  // The cast throws if the result is some other kind of storage, so it also proves that the
  // repaired data lives in a database.
  auto& storage = dynamic_cast<SqliteStorage&>(*opened.storage);
  EXPECT_EQ(storage.quickCheck(), "ok");
  const auto keys = storage.keys();
  EXPECT_GT(keys.size(), 10u) << "what could be read is there";
  // Fewer rows than before proves that the garbage really hit row data; without that the test
  // would show nothing about recovery.
  EXPECT_LT(keys.size(), rows.size());
  for (const auto& key : keys) {
    // A key that was not among the originals makes rows.at throw, so invented rows fail as well as
    // altered ones.
    EXPECT_EQ(storage.get(key), rows.at(key)) << key;
  }
  storage.set("after", "writes work");
  EXPECT_EQ(storage.get("after"), "writes work");
}

TEST(OpenDataStorage, AFileThatIsNoDatabaseIsKeptAndPlayStartsAfresh) {
  TempDir tmp;
  const auto dir = tmp.path() / "data";
  fs::create_directories(dir);
  std::ofstream(storageFile(dir)) << std::string(5000, 'x');
  auto opened = openDataStorage(dir);
  ASSERT_EQ(opened.notices.size(), 1u);
  EXPECT_THAT(opened.notices[0], HasSubstr("is not a database; kept it as"));
  EXPECT_EQ(bytesOf(fs::path(storageFile(dir).string() + ".damaged")), std::string(5000, 'x'));
  EXPECT_TRUE(opened.storage->writable());
  EXPECT_TRUE(opened.storage->keys().empty());
  // A second damaged file does not replace the first copy.
  opened.storage.reset();
  std::ofstream(storageFile(dir), std::ios::trunc) << std::string(5000, 'y');
  opened = openDataStorage(dir);
  EXPECT_EQ(bytesOf(fs::path(storageFile(dir).string() + ".damaged-2")), std::string(5000, 'y'));
}

TEST(SqliteStorage, AFullDiskSaysSoAndKeepsWhatWasStored) {
  TempDir tmp;
  const auto file = tmp.path() / "storage.sqlite3";
  // The temporary closes here, so the database already exists with its row when it is reopened
  // under the page limit.
  SqliteStorage(file).set("kept", "small");
  SqliteOptions cramped;
  cramped.maxPageCount = 4; // no room to grow, like a full disk
  SqliteStorage storage(file, cramped);
  try {
    // At 4096 bytes a page this value needs about 25 pages, well over the limit of 4.
    storage.set("big", std::string(100000, 'b'));
    FAIL() << "stored";
  } catch (const core::Error& e) {
    const auto chain = core::errorChain(e);
    // The whole chain is searched because the cause may sit beneath a more general message.
    EXPECT_THAT(chain, ::testing::Contains("disk full")) << core::formatErrorChain(e);
  }
  EXPECT_EQ(storage.get("kept"), "small");
  EXPECT_EQ(storage.get("big"), std::nullopt);

  // Play goes on: the failure is logged once, however many changes follow.
  state::testing::CapturedLog log;
  auto store = state::createAppStore({});
  {
    Persistence persistence(*store, storage, PersistOptions{std::chrono::milliseconds(1)});
    for (int i = 0; i < 20; ++i) {
      // Each round stores a different letter, so every dispatch is a real change, and the 5 ms
      // pause is longer than the writer's delay, which lets it fail repeatedly.
      store->dispatch(state::setSpritesheetOverride(
          "Pellish", "data:," + std::string(50000, static_cast<char>('a' + i))));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An explicit flush reports the failure to its caller by throwing, even though the background
    // failure was logged.
    EXPECT_THROW(persistence.flush(), core::Error);
    // Drops the pending changes, since destroying the persistence would otherwise flush them
    // against the same full database.
    persistence.discard();
  }
  int failures = 0;
  for (const auto& line : log.lines) {
    failures += line.find("disk full") != std::string::npos;
  }
  EXPECT_EQ(failures, 1) << state::testing::PrintToString(log.lines);
  EXPECT_EQ(storage.get("kept"), "small");
}

TEST(DataDir, MadeWhenMissingWithTheDatabaseInIt) {
  state::testing::TempDir dir;
  const auto made = prepareDataDir(dir.path() / "a" / "b");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  EXPECT_EQ(storageFile(made), dir.path() / "a" / "b" / "storage.sqlite3");
}

} // namespace
} // namespace vrw::storage
