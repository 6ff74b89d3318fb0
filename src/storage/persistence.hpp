#pragma once

// Keeps the persisted slices (userSettings, savedGames, spritesheetOverride) in storage. At
// start it converts the older combined key, then restores each slice (migrating it to the
// current version); afterwards every change of a restored slice is queued and written shortly
// after by a writer thread, so the game never waits for the disk. flush() waits for the disk.
// docs/save-format.md describes the stored form.
#include "state/rehydrate.hpp"
#include "state/store.hpp"
#include "state/store_keeper.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/slice_patch.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vrw::storage {

inline constexpr int persistVersion = 23;

inline constexpr std::string_view userSettingsKey = "persist:vrow/userSettings";
inline constexpr std::string_view savedGamesKey = "persist:vrow/savedGames";
inline constexpr std::string_view spritesheetOverrideKey = "persist:vrow/spritesheetOverride";
inline constexpr std::string_view oldCombinedKey = "persist:vrow/gameMenus/userSettings";

// Changes to write, applied on the writer thread to what is stored at the time of the write.
class PersistQueue {
public:
  PersistQueue(KeyValueStorage& storage, std::chrono::milliseconds delay);
  ~PersistQueue(); // writes what is still queued
  PersistQueue(const PersistQueue&) = delete;
  PersistQueue& operator=(const PersistQueue&) = delete;

  // Adds to anything queued for the key. Never waits for the disk. What `retired` holds is
  // released after the write, on the writer's thread: freeing an old save takes a while.
  void enqueue(std::string key, SlicePatch patch, std::shared_ptr<const void> retired = nullptr);
  // Writes everything queued, after any batch being written, and returns once committed.
  // Fails when the storage refuses the write; the batch stays queued.
  void flush();
  // Forgets what is queued: a command that reported a failed write must not write it later.
  void discard();

private:
  void run();
  // Call with writeMutex_ held.
  void writeBatch();

  KeyValueStorage& storage_;
  std::chrono::milliseconds delay_;
  std::mutex writeMutex_; // held while a batch is taken and committed: batches keep their order
  std::mutex queueMutex_;
  std::condition_variable wake_;
  struct Pending {
    SlicePatch patch;
    std::vector<std::shared_ptr<const void>> retired;
  };
  std::map<std::string, Pending> pending_;
  std::map<std::string, Pending> failed_;  // retried with the next batch, not on their own
  std::optional<std::string> lastFailure_; // logged once until a write succeeds
  bool stopping_ = false;
  std::thread writer_;
};

struct PersistOptions {
  std::chrono::milliseconds writeDelay{100};
};

// The older combined key, converted into the new keys where they are absent, then removed.
void convertOldLayout(KeyValueStorage& storage);

// Brings stored members of a slice from the given version up to the current one.
void migrateMembers(std::string_view slice, nlohmann::json& members, int storedVersion);

class Persistence final : public state::StoreKeeper {
public:
  // Converts, restores every persisted slice (logging and skipping any member, setting or save
  // it cannot read), and starts writing changes: each write changes only what this process
  // changed, on top of what is stored then. Storage that cannot be written is only read.
  Persistence(state::Store& store, KeyValueStorage& storage, PersistOptions options = {});
  ~Persistence() override; // flushes
  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;

  void flush() override;
  // Forgets the changes not yet written (after reporting that they could not be).
  void discard();
  bool restored(std::string_view slice) const;

private:
  struct Tracked;
  void restore(Tracked& slice);
  void onAction(const state::Action& action);

  state::Store& store_;
  KeyValueStorage& storage_;
  PersistQueue queue_;
  std::vector<Tracked> slices_;
  state::AppState lastSeen_; // the state the queued changes lead to
  state::Store::ListenerId listener_ = 0;
};

} // namespace vrw::storage
