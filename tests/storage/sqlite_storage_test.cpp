/*
 * Checks SqliteStorage on real files: texts across a reopening, refusal of files it cannot open,
 * and saves made by forked processes. In the process tests a child dispatches to its own store,
 * Persistence flushes that into the file, and the parent then reopens the file with a new store
 * and Persistence to see what survived. The child functions leave through _exit, with 0 for
 * success, 3 for an exception and 4 for a failed report, so a child never runs on into the
 * parent's test code.
 */
#include "core/error.hpp"
#include "state/test_support.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrw::storage {
namespace {

using namespace vrw::state;
using state::testing::TempDir;

// Reads through a connection of its own, so the answer comes from the file and not from a
// SqliteStorage. The callback overwrites the result for each row, which leaves the first column of
// the last row, or an empty text if there was no row.
std::string pragma(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string result;
  sqlite3_exec(
      db, sql,
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        // Zero tells sqlite3_exec to carry on; any other value would abort the query.
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

TEST(SqliteStorage, KeepsTextsAcrossReopening) {
  TempDir dir;
  const auto file = dir.path() / "storage.sqlite3";
  {
    SqliteStorage s(file);
    s.set("a", "first");
    s.set("a", "second");
    // The explicit length counts four letters, the NUL and three more letters. Without it the text
    // would end at the NUL.
    s.set("b", std::string("with\0nul", 8));
    s.set("gone", "x");
    // In a batch a value of nullopt removes its key, so "gone" must be missing after reopening
    // while "c" appears.
    const std::vector<StorageChange> batch{{"c", "3"}, {"gone", std::nullopt}};
    s.write(batch);
    s.remove("never there");
  }
  SqliteStorage s(file);
  EXPECT_EQ(s.get("a"), "second");
  EXPECT_EQ(s.get("b"), std::string("with\0nul", 8));
  EXPECT_EQ(s.get("gone"), std::nullopt);
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "b", "c"}));
  // WAL mode is recorded in the database file, so this separate connection sees it too.
  EXPECT_EQ(pragma(file, "PRAGMA journal_mode"), "wal");
}

TEST(SqliteStorage, RefusesAFileThatIsNotADatabase) {
  TempDir dir;
  const auto file = dir.path() / "storage.sqlite3";
  std::ofstream(file) << "these are not the pages you are looking for, not at all, no";
  try {
    SqliteStorage s(file);
    FAIL() << "opened";
  } catch (const core::Error& e) {
    const auto chain = core::errorChain(e);
    // The chain runs from the root cause at the front to the outermost message at the back.
    EXPECT_EQ(chain.back(), "could not open storage " + file.string());
    EXPECT_THAT(chain.front(), ::testing::HasSubstr("not a database"));
  }
  // A missing file is created, as the test above relies on, but a missing directory is not.
  EXPECT_THROW(SqliteStorage(dir.path() / "missing" / "storage.sqlite3"), core::Error);
}

// The child writes a burst of saves, each flushed, and reports every commit on the pipe.
[[noreturn]] void writeBurst(const std::filesystem::path& file, int reportFd) {
  try {
    SqliteStorage storage(file);
    auto store = createAppStore({});
    Persistence persistence(*store, storage, PersistOptions{std::chrono::milliseconds(1)});
    const std::string filler(50000, 'x'); // large values, so a kill often lands mid-write
    for (int i = 1; i < 1000000; ++i) {
      // The speed and the save's "n" both carry i, so the parent can tell which commit it finds: i
      // = 200 is stored as speed 1.02.
      store->dispatch(setGameSpeed(1 + i / 10000.0)); // within the speed range
      store->dispatch(saveGameRecorded(
          savedGameFromValue(nlohmann::json{{"n", i}, {"filler", filler}}), testing::original()));
      persistence.flush();
      // Reported after the flush, so a number the parent has read stands for a finished commit. A
      // write this small to a pipe is atomic, so the parent does not see half a number.
      if (::write(reportFd, &i, sizeof i) != sizeof i) {
        ::_exit(4);
      }
    }
  } catch (...) {
    ::_exit(3);
  }
  ::_exit(0);
}

TEST(SqliteStorage, AProcessKilledMidBurstLosesNothingCommitted) {
  TempDir dir;
  const auto file = dir.path() / "storage.sqlite3";
  // The temporary is destroyed at the end of the statement, so no storage object is carried
  // through the fork.
  SqliteStorage(file).set("campaign/kept", "offline copy");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    writeBurst(file, fds[1]);
  }
  ::close(fds[1]);
  int last = 0;
  // Let it commit a good number of batches, then kill it wherever it is.
  while (last < 150) {
    pollfd p{fds[0], POLLIN, 0};
    // The wait is limited to two minutes, so a stuck writer fails the test and does not hang it.
    ASSERT_GT(::poll(&p, 1, 120000), 0) << "the writer went quiet";
    int n = 0;
    ASSERT_EQ(::read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n)) << "the writer died";
    last = n;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Being ended by the signal shows that the writer was still at work and had not exited by
  // itself.
  EXPECT_TRUE(WIFSIGNALED(status));
  // Reports sent between the last read and the kill are still in the pipe. The parent closed its
  // own write end, so read returns 0 once they are used up and the loop ends.
  for (int n = 0; ::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) {
    last = n;
  }
  ::close(fds[0]);

  EXPECT_EQ(pragma(file, "PRAGMA integrity_check"), "ok");
  SqliteStorage storage(file);
  EXPECT_EQ(storage.get("campaign/kept"), "offline copy");
  auto store = createAppStore({});
  // The capture starts before Persistence is built, to catch whatever it logs while loading.
  testing::CapturedLog log;
  Persistence persistence(*store, storage);
  EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
  const auto speed = store->state().userSettings->userSettings.gameSpeed.value_or(0);
  // The kill can fall between a commit and its report, so the file may be one step ahead: with
  // last = 200 the speed is 1.02 or 1.0201.
  EXPECT_THAT(speed, ::testing::AnyOf(1 + last / 10000.0, 1 + (last + 1) / 10000.0));
  const auto save = saveFor(*store->state().savedGames, testing::original());
  ASSERT_NE(save, nullptr);
  EXPECT_THAT(save->value().at("n").get<int>(), ::testing::AnyOf(last, last + 1));
}

// One of two processes saving side by side: its own campaign's save and its own setting.
[[noreturn]] void saveRepeatedly(const std::filesystem::path& file, const CampaignLocator& campaign,
                                 const std::string& setting) {
  try {
    SqliteStorage storage(file);
    auto store = createAppStore({});
    Persistence persistence(*store, storage, PersistOptions{std::chrono::milliseconds(1)});
    // 75 and 150 are multiples of 3, so the setting and the final save are each followed by a
    // flush in the same pass.
    for (int i = 1; i <= 150; ++i) {
      store->dispatch(saveGameRecorded(
          savedGameFromValue(nlohmann::json{{"n", i}, {"by", campaign.campaignName}}), campaign));
      if (i == 75) {
        store->dispatch(toggleUserSetting(setting, true));
      }
      if (i % 3 == 0) {
        persistence.flush();
      }
    }
  } catch (...) {
    ::_exit(3);
  }
  ::_exit(0);
}

TEST(SqliteStorage, TwoProcessesSavingSideBySideKeepBothSaves) {
  TempDir dir;
  const auto file = dir.path() / "storage.sqlite3";
  SqliteStorage(file).set("campaign/kept", "offline copy");
  const CampaignLocator mine{"me", "mine", 1}, theirs{"them", "theirs", 1};
  for (int round = 0; round < 10; ++round) {
    std::vector<pid_t> children;
    for (const auto& [campaign, setting] :
         {std::pair{mine, "showFps"}, std::pair{theirs, "soundSettings.mute"}}) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        saveRepeatedly(file, campaign, setting);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      // An exit code of 3 here means that the child caught an exception.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    SqliteStorage storage(file);
    auto store = createAppStore({});
    Persistence persistence(*store, storage);
    const auto& saves = *store->state().savedGames;
    for (const auto& campaign : {mine, theirs}) {
      const auto save = saveFor(saves, campaign);
      ASSERT_NE(save, nullptr) << "round " << round << ": lost " << campaign.campaignName;
      EXPECT_EQ(save->value().at("n"), 150);
    }
    // The two children switched different settings, so finding both on shows that neither
    // overwrote the other's change.
    EXPECT_EQ(store->state().userSettings->userSettings.showFps, true);
    EXPECT_EQ(store->state().userSettings->userSettings.soundSettings.mute, true);
    EXPECT_EQ(storage.get("campaign/kept"), "offline copy");
    // A save left from this round would also hold 150 and would hide a loss in the next one.
    storage.remove(savedGamesKey);
    storage.remove(userSettingsKey);
  }
}

} // namespace
} // namespace vrw::storage
