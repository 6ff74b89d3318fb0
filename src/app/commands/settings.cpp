/*
 * Reads or changes one user setting at a time from the command line, or prints them all. The words
 * are counted and checked before the data storage is opened, so a malformed call touches no data.
 * Both reading and writing go through an app store that the persistence object ties to that
 * storage: get and list print from its state, while set and reset dispatch an action and then
 * flush. Wrong usage returns 2 and a change that was not stored returns 1.
 */
#include "app/commands.hpp"
#include "core/error.hpp"
#include "state/app_store.hpp"
#include "storage/data_dir.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrw::app {

namespace {

constexpr const char* usage =
    "usage: varrowind settings get PATH | set PATH VALUE | reset PATH | list [--data-dir DIR]\n"
    "VALUE is JSON: true, 1.5, \"never\", {\"name\": \"Pellish\", \"uncolourised\": false}\n";

// Returns the exit code, so a caller can end with it in one statement. Bad paths and bad JSON take
// the other way out, as a thrown core::Error.
int usageError(const std::string& problem) {
  std::cerr << "varrowind settings: " << problem << "\n" << usage;
  return 2;
}

void requirePath(const std::string& path) {
  if (!state::isSettingPath(path)) {
    throw core::Error("unknown user setting " + path + " (see varrowind settings list)");
  }
}

// The text must be one whole JSON value: true and 1.5 pass, but a bare never fails and the message
// shows it again as "never".
nlohmann::json parseValue(const std::string& text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    throw core::Error("the value " + text + " is not JSON (write texts in double quotes, as \"" +
                      text + "\")");
  }
}

} // namespace

int runSettings(Args args) {
  std::vector<std::string> words;
  std::optional<std::filesystem::path> dataDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data-dir") {
      if (i + 1 >= args.size()) {
        return usageError("--data-dir needs a folder");
      }
      dataDir = std::string(args[++i]);
    } else {
      words.emplace_back(args[i]);
    }
  }
  // The counts include the command word itself, so set PATH VALUE is 3 and list is 1.
  const std::vector<std::pair<std::string, std::size_t>> arity{
      {"get", 2}, {"set", 3}, {"reset", 2}, {"list", 1}};
  if (words.empty()) {
    return usageError("say what to do");
  }
  const auto known =
      std::find_if(arity.begin(), arity.end(), [&](const auto& a) { return a.first == words[0]; });
  if (known == arity.end()) {
    return usageError("unknown settings command '" + words[0] + "'");
  }
  if (words.size() != known->second) {
    return usageError("wrong number of arguments for " + words[0]);
  }

  state::StartParameters start;
  auto opened = storage::openDataStorage(dataDir);
  for (const auto& notice : opened.notices) {
    std::cerr << "varrowind settings: " << notice << "\n";
  }
  auto store = state::createAppStore(start);
  // Written only by the flush below, so that a failure is known and said once.
  storage::Persistence persistence(*store, *opened.storage,
                                   storage::PersistOptions{std::chrono::hours(1)});
  const auto settings = [&]() -> const state::UserSettings& {
    return store->state().userSettings->userSettings;
  };
  const auto& command = words[0];
  if (command == "list") {
    for (const auto& path : state::settingPaths()) {
      const bool stored = !state::storedSettingValue(settings(), path).is_null();
      std::cout << path << " = "
                << state::effectiveSettingValue(settings(), path, start.deviceType()).dump()
                << (stored ? "" : "  (default)") << "\n";
    }
    return 0;
  }
  // list has returned by now, and the other three commands have at least two words, so words[1]
  // exists.
  requirePath(words[1]);
  if (command == "get") {
    std::cout << state::effectiveSettingValue(settings(), words[1], start.deviceType()).dump()
              << "\n";
    return 0;
  }
  // The value is parsed before the dispatch, so text that is not JSON throws with the store
  // unchanged.
  store->dispatch(command == "set" ? state::userSettingSet(words[1], parseValue(words[2]))
                                   : state::userSettingReset(words[1]));
  // The store in memory has changed by this point, but storage that cannot be written would lose
  // the change at exit, so the command reports failure.
  if (!opened.storage->writable()) {
    std::cerr << "varrowind settings: " << words[1] << " was not stored\n";
    return 1;
  }
  try {
    persistence.flush();
  } catch (...) {
    // Said once, and nothing is written later: the value is not stored, as the message says.
    persistence.discard();
    std::cerr << core::formatErrorChain(std::current_exception()) << "\n";
    return 1;
  }
  return 0;
}

} // namespace vrw::app
