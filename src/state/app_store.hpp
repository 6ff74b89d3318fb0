#pragma once

// The game's store put together: every slice with its reducers and the application's own listeners.
//
//   auto start = parseStartParameters(args);
//   storage::SqliteStorage storage(storage::storageFile(storage::prepareDataDir(start.dataDir)));
//   auto store = createAppStore(start);
//   storage::Persistence persistence(*store, storage); // restores the persisted slices
//   restoreLastGame(*store, start);
#include "state/start_parameters.hpp"
#include "state/store.hpp"

#include <memory>

namespace vrw::state {

std::unique_ptr<Store> createAppStore(const StartParameters& start);
// The same store starting from a given state (the headless game starts with its settings).
std::unique_ptr<Store> createAppStore(const StartParameters& start, AppState initial);

// Continues or starts the game the command line names, else continues the campaign saved last.
// Call once the saved games are restored. A save that cannot be read is logged and skipped.
void restoreLastGame(Store& store, const StartParameters& start);

} // namespace vrw::state
