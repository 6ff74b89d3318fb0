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

// Texts to write, made on the writer thread from immutable slices.
class PersistQueue {
public:
  using Render = std::function<std::string()>;

  PersistQueue(KeyValueStorage& storage, std::chrono::milliseconds delay);
  ~PersistQueue(); // writes what is still queued
  PersistQueue(const PersistQueue&) = delete;
  PersistQueue& operator=(const PersistQueue&) = delete;

  // Replaces anything queued for the key. Never waits for the disk. What `retired` holds is
  // released after the write, on the writer's thread: freeing an old save takes a while.
  void enqueue(std::string key, Render render, std::shared_ptr<const void> retired = nullptr);
  // Writes everything queued, after any batch being written, and returns once committed.
  // Fails when the storage refuses the write; the batch stays queued.
  void flush();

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
    Render render;
    std::vector<std::shared_ptr<const void>> retired;
  };
  std::map<std::string, Pending> pending_;
  std::map<std::string, Pending> failed_; // retried with the next batch, not on their own
  bool stopping_ = false;
  std::thread writer_;
};

struct PersistOptions {
  std::chrono::milliseconds writeDelay{100};
};

// A stored member: its name and how to make its JSON text (on the writer thread), already in the
// quoted form it has inside the stored object (state/json_text.hpp).
using MemberText = std::pair<std::string, std::function<std::string()>>;

// The stored text of a slice: an object of each member's JSON text, plus _persist. A member
// whose text cannot be made is logged and left out.
std::string storedText(const std::vector<MemberText>& members);

// The older combined key, converted into the new keys where they are absent, then removed.
void convertOldLayout(KeyValueStorage& storage);

// Brings stored members of a slice from the given version up to the current one.
void migrateMembers(std::string_view slice, nlohmann::json& members, int storedVersion);

class SaveTexts;

class Persistence final : public state::StoreKeeper {
public:
  // Converts, restores every persisted slice (logging and skipping any it cannot read), and
  // starts writing changes.
  Persistence(state::Store& store, KeyValueStorage& storage, PersistOptions options = {});
  ~Persistence() override; // flushes
  Persistence(const Persistence&) = delete;
  Persistence& operator=(const Persistence&) = delete;

  void flush() override;
  bool restored(std::string_view slice) const;

private:
  struct Tracked;
  void restore(Tracked& slice);
  void onAction();

  state::Store& store_;
  KeyValueStorage& storage_;
  std::shared_ptr<SaveTexts> saveTexts_;
  PersistQueue queue_;
  std::vector<Tracked> slices_;
  state::Store::ListenerId listener_ = 0;
};

} // namespace vrw::storage
