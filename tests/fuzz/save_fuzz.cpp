// Saved games restored into a game state.
#include "fuzz_target.hpp"

#include "world/game_state.hpp"
#include "world/room_format.hpp"
#include "world/saved_game.hpp"

#include <exception>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const nlohmann::json save = vrw::world::parseJsonText(vrw::fuzz::textOf(data, size), "save");
    vrw::world::GameState state;
    vrw::world::restoreSavedGame(save, state);
    // Reached only when the restore did not throw, so a state built from arbitrary bytes must also
    // survive being written. dump() throws on invalid UTF-8, which the catch below accepts.
    vrw::world::buildSave(state, nlohmann::json::object(), 0).dump();
  } catch (const std::exception&) {
  }
  return 0;
}
