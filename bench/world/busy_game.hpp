#pragma once

// A busy game for the save benchmarks, shared by the world and storage ones.
#include "world/game_state.hpp"

#include <nlohmann/json.hpp>

namespace vrw::bench {

// Quib and Dorl in two different crowded rooms (about 435 items), some way into the game.
world::GameState busyGame();

// A progress record that has explored 100 rooms, as JSON.
nlohmann::json busyProgress();

} // namespace vrw::bench
