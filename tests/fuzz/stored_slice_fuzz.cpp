// Stored slice values read back at start: the settings, the saved games and the sheet override,
// each given the same bytes, and written back.
#include "fuzz_target.hpp"

#include "state/app_store.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vrw;
  const std::string text(fuzz::textOf(data, size));
  storage::MemoryStorage kept;
  std::vector<storage::StorageChange> changes;
  for (const auto key :
       {storage::userSettingsKey, storage::savedGamesKey, storage::spritesheetOverrideKey}) {
    changes.push_back({std::string(key), text});
  }
  kept.write(changes);
  try {
    auto store = state::createAppStore({});
    storage::Persistence persistence(*store, kept, storage::PersistOptions{std::chrono::hours(1)});
    persistence.flush();
  } catch (const std::exception&) {
  }
  return 0;
}
