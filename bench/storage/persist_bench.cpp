// Writing a saved game: the change itself, and the change committed to an SQLite file on disk.
#include "busy_game.hpp"
#include "state/app_store.hpp"
#include "state/game_saver.hpp"
#include "storage/data_dir.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using nlohmann::json;
using namespace vrw::state;
using namespace vrw::storage;

json vector3(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

// A room in play as a save holds it: every item with its full state, and the room's source.
json busyRoom(const std::string& id, int items, double seed) {
  json inPlay = json::object();
  json source = json::object();
  for (int i = 0; i < items; ++i) {
    const double x = i % 12, y = (i / 12) % 12, z = i / 144;
    const std::string itemId = "block@" + std::to_string(i) + "," + id;
    source[itemId] = {{"type", "block"},
                      {"position", vector3(x, y, z)},
                      {"config", {{"style", "organic"}, {"times", {{"x", 1}, {"y", 1}}}}}};
    inPlay[itemId] = {
        {"id", itemId},
        {"jsonItemId", itemId},
        {"type", i % 9 == 0 ? "monster" : "block"},
        {"config", {{"style", "organic"}, {"which", "homingBot"}, {"activated", "onStand"}}},
        {"hash", std::fmod(seed * (i + 1) * 0.618033988749, 1.0)},
        {"fixedZIndex", nullptr},
        {"shadowCastTexture", "shadow.smallBlock"},
        {"state",
         {{"box",
           {{"x", x * 16}, {"y", y * 16}, {"z", z * 12}, {"xd", 16}, {"yd", 16}, {"zd", 12}}},
          {"vels",
           {{"gravity", vector3(0, 0, -0.0123 * i)},
            {"movingFloor", vector3(0.01 * i, 0, 0)},
            {"walking", vector3(0, 0.02 * i, 0)}}},
          {"standingOnItemId", i > 0 ? json("block@" + std::to_string(i - 1)) : json()},
          {"actedOnAt", {{"roomTime", -9007199254740991.0}, {"progression", 0}}},
          {"expires", nullptr},
          {"movedOrResizedOnProgression", i},
          {"facing", vector3(1, 0, 0)},
          {"activated", i % 2 == 0},
          {"switchedAtRoomTime", -9007199254740991.0}}}};
  }
  return {{"id", id},
          {"planet", "safari"},
          {"color", {{"hue", "cyan"}, {"shade", "basic"}}},
          {"roomTime", 123456.789},
          {"progression", 321},
          {"items", inPlay},
          {"roomJson", {{"id", id}, {"planet", "safari"}, {"items", source}}}};
}

SavedGame syntheticSave(double seed) {
  json progress = {{"planetsLiberated", {{"safari", true}}}, {"roomsExplored", json::object()}};
  for (int r = 0; r < 120; ++r) {
    progress["roomsExplored"]["safari" + std::to_string(r)] = true;
  }
  return savedGameFromValue(json{{"saveTime", 1.7e12 + seed},
                                 {"gameState",
                                  {{"characterRooms",
                                    {{"quib", busyRoom("safari12", 300, seed)},
                                     {"dorl", busyRoom("safari40", 300, seed + 1)}}},
                                   {"currentCharacterName", "quib"},
                                   {"gameTime", 98765.4},
                                   {"targetCameraAngle", {{"re", 1}, {"im", 0}}},
                                   {"pickupsCollected", {{"safari3", {{"fish", true}}}}}}},
                                 {"gameInPlay", progress}});
}

const CampaignLocator campaign{"@@original", "original", -1};

struct TempFile {
  std::filesystem::path dir;
  TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrw-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~TempFile() { std::filesystem::remove_all(dir); }
};

// dispatch + serialise + one SQLite commit, as the game pays for a save it must not lose.
// Every save is a new record, as in play, so nothing of it has been written before. Freeing the
// save it replaces is left out: in play the writer thread does that, after the write.
void persistSavedGame(benchmark::State& state) {
  TempFile tmp;
  SqliteStorage storage(storageFile(tmp.dir));
  auto store = createAppStore({});
  Persistence persistence(*store, storage, PersistOptions{std::chrono::hours(1)});
  const auto model = syntheticSave(1);
  SavedGame replaced;
  for (auto _ : state) {
    state.PauseTiming();
    replaced = saveFor(*store->state().savedGames, campaign); // freed here, not in the write
    auto save = savedGameFromText(model->text());
    state.ResumeTiming();
    store->dispatch(saveGameRecorded(std::move(save), campaign));
    persistence.flush();
  }
  state.counters["bytes"] = static_cast<double>(storage.get(savedGamesKey)->size());
}
BENCHMARK(persistSavedGame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What the game thread pays: the reducer and queueing; the writer thread does the rest.
void dispatchSavedGame(benchmark::State& state) {
  TempFile tmp;
  SqliteStorage storage(storageFile(tmp.dir));
  auto store = createAppStore({});
  Persistence persistence(*store, storage, PersistOptions{std::chrono::hours(1)});
  const SavedGame saves[2] = {syntheticSave(1), syntheticSave(2)};
  int i = 0;
  for (auto _ : state) {
    store->dispatch(saveGameRecorded(saves[i++ % 2], campaign));
  }
}
BENCHMARK(dispatchSavedGame)->Unit(benchmark::kMicrosecond);

// A store playing the busy game's campaign, its progress record as busyProgress's, and storage
// behind it as in play.
struct BusyPlay {
  CampaignLocator locator{"u", "c", -1};
  MemoryStorage storage;
  std::unique_ptr<Store> store = createAppStore({});
  Persistence persistence{*store, storage};
  vrw::world::GameState game = vrw::bench::busyGame();
  GameSaver saver{*store, false, [] { return 1700000000000.0; }};

  BusyPlay() {
    store->dispatch(gameStarted(locator));
    for (const auto& [room, explored] : vrw::bench::busyProgress()["roomsExplored"].items()) {
      store->dispatch(roomExplored(room));
    }
  }
};

// The goal: what the game thread pays for each pickup, death, room change and swop.
void BM_GameSaverSaveOfTwoBusyRooms(benchmark::State& state) {
  BusyPlay play;
  for (auto _ : state) {
    play.saver.saveGame(play.game);
  }
  state.counters["bytes"] =
      static_cast<double>(vrw::world::buildSaveText(play.game, "{}", 0).size());
}
BENCHMARK(BM_GameSaverSaveOfTwoBusyRooms)->Unit(benchmark::kMillisecond);

// Eating a fish: the point, then the ordinary save that now holds it too.
void BM_GameSaverReincarnationPointOfTwoBusyRooms(benchmark::State& state) {
  BusyPlay play;
  const ProgressRecord fresh = play.store->state().gameInPlay->gameInPlay;
  for (auto _ : state) {
    state.PauseTiming();
    play.store->dispatch(gameRestoreFromSave(fresh)); // else each point holds all before it
    state.ResumeTiming();
    play.saver.saveReincarnationPoint(play.game, vrw::world::ItemType::quib, "i2");
    play.saver.saveGame(play.game);
  }
}
BENCHMARK(BM_GameSaverReincarnationPointOfTwoBusyRooms)->Unit(benchmark::kMillisecond);

} // namespace
