#pragma once

// The game's store put together: every slice with its reducers and the shell's own listeners.
//
//   auto start = parseStartParameters(args);
//   SqliteStorage storage(storageFile(prepareDataDir(start.dataDir)));
//   auto store = createAppStore(start);
//   Persistence persistence(*store, storage); // restores the persisted slices
//   restoreLastGame(*store, start);
#include "shell/start_parameters.hpp"
#include "shell/store.hpp"

#include <memory>

namespace vrw::shell {

std::unique_ptr<Store> createAppStore(const StartParameters& start);
// The same store starting from a given state (the headless game starts with its settings).
std::unique_ptr<Store> createAppStore(const StartParameters& start, AppState initial);

// Continues or starts the game the command line names, else continues the campaign saved last.
// Call once the saved games are restored. A save that cannot be read is logged and skipped.
void restoreLastGame(Store& store, const StartParameters& start);

} // namespace vrw::shell
