/*
 * Compares the ways a busy game is turned into a save and back: written directly as text, built as
 * a JSON value and then dumped, quoted again as a JSON string, and parsed and restored. All start
 * from the same generated game and progress record, prepared before the loop, so the timings can
 * be set side by side.
 */
#include "busy_game.hpp"

#include "world/item_json.hpp"
#include "world/saved_game.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace vrw::world;
using nlohmann::json;
using vrw::bench::busyGame;

json progress() { return vrw::bench::busyProgress(); }

// The goal: the save of a busy game as JSON text.
void BM_BuildSaveOfTwoBusyRoomsToText(benchmark::State& state) {
  const GameState game = busyGame();
  // Serialised once here because buildSaveText takes the progress as ready text; its cost is not
  // in the loop.
  const std::string progressText = progress().dump();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = buildSaveText(game, progressText, 1700000000000);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["items"] = static_cast<double>(game.characterRooms.quib->items.size() +
                                                game.characterRooms.dorl->items.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildSaveOfTwoBusyRoomsToText)->Unit(benchmark::kMillisecond);

// The stored slice holds that text inside a JSON string: the extra pass storage adds.
void BM_QuoteSaveTextForStorage(benchmark::State& state) {
  const std::string text = buildSaveText(busyGame(), progress().dump(), 1700000000000);
  for (auto _ : state) {
    // A new string on each pass, so the growth of the buffer is part of the measured cost.
    std::string stored;
    appendJsonString(stored, text);
    benchmark::DoNotOptimize(stored.data());
  }
}
BENCHMARK(BM_QuoteSaveTextForStorage)->Unit(benchmark::kMillisecond);

// The same save built as a JSON value first, then written out.
void BM_BuildSaveValueOfTwoBusyRoomsToText(benchmark::State& state) {
  const GameState game = busyGame();
  // Kept as a JSON value, because buildSave takes it in that form; dumping it with the rest of the
  // save is timed.
  const json progressRecord = progress();
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildSave(game, progressRecord, 1700000000000).dump().size());
  }
}
BENCHMARK(BM_BuildSaveValueOfTwoBusyRoomsToText)->Unit(benchmark::kMillisecond);

void BM_RestoreTwoBusyRoomsFromText(benchmark::State& state) {
  const std::string text = buildSaveText(busyGame(), progress().dump(), 1700000000000);
  for (auto _ : state) {
    // Each pass restores into a new state, so nothing carries over from the last one. Parsing the
    // text and destroying the state are both inside the timing.
    GameState game;
    restoreSavedGame(json::parse(text), game);
    benchmark::DoNotOptimize(game.characterRooms.quib.get());
  }
}
BENCHMARK(BM_RestoreTwoBusyRoomsFromText)->Unit(benchmark::kMillisecond);

} // namespace
