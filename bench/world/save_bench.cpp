#include "world/campaign_normalise.hpp"
#include "world/item_json.hpp"
#include "world/saved_game.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace vrw::world;
using nlohmann::json;

JsonItem at(const char* type, double x, double y, double z, json config) {
  return {type, {x, y, z}, std::move(config)};
}

// A 10 × 10 room crowded with about 200 things that keep state: stacked blocks, monsters,
// pickups, conveyors, springs and movable blocks, with walls, two doors and a player.
RoomJson crowdedRoom(const std::string& id, const char* player) {
  RoomJson room;
  room.id = id;
  room.planet = "roduvidodi";
  room.color = {"yellow", "basic"};
  auto& items = room.items;
  items["f"] =
      at("floor", 0, 0, 0, {{"floorType", "standable"}, {"times", {{"x", 10}, {"y", 10}}}});
  items["wa"] = at("wall", 0, 10, 0, {{"direction", "away"}, {"times", {{"x", 10}}}});
  items["wl"] = at("wall", 10, 0, 0, {{"direction", "left"}, {"times", {{"y", 10}}}});
  items["dr"] = at("door", 0, 4, 0, {{"direction", "right"}, {"toRoom", "elsewhere"}});
  items["dt"] = at("door", 4, 0, 0, {{"direction", "towards"}, {"toRoom", "elsewhere"}});
  items[player] = at("player", 1, 1, 0, {{"which", player}});
  const json kinds[] = {
      {{"type", "block"}, {"config", {{"style", "organic"}}}},
      {{"type", "monster"},
       {"config", {{"which", "turtle"}, {"movement", "clockwise"}, {"activated", "on"}}}},
      {{"type", "pickup"}, {"config", {{"gives", "doughnuts"}}}},
      {{"type", "conveyor"}, {"config", {{"direction", "left"}}}},
      {{"type", "spring"}, {"config", json::object()}},
      {{"type", "portableBlock"}, {"config", {{"style", "cube"}}}},
      {{"type", "pushableBlock"}, {"config", json::object()}},
  };
  for (int k = 0; k < 200; ++k) {
    const json& kind = kinds[k % 7];
    const double x = 2 + k % 8;
    const double y = 2 + (k / 8) % 8;
    const double z = k / 64;
    items["i" + std::to_string(k)] =
        at(kind["type"].get<std::string>().c_str(), x, y, z, kind["config"]);
  }
  return room;
}

// Quib and Dorl in two different crowded rooms, some way into the game.
GameState busyGame() {
  Campaign campaign;
  campaign.rooms["west"] = crowdedRoom("west", "quib");
  campaign.rooms["east"] = crowdedRoom("east", "dorl");
  normaliseCampaign(campaign);
  GameState game = createGameState(campaign, nullptr, nullptr);
  game.gameTime = 123456.5;
  for (int k = 0; k < 40; ++k) {
    game.pickupsCollected["west"]["p" + std::to_string(k)] = true;
  }
  return game;
}

json progress() {
  json explored = json::object();
  for (int k = 0; k < 100; ++k) {
    explored["room" + std::to_string(k)] = true;
  }
  return {{"roomsExplored", explored},
          {"campaignLocator", {{"userId", "u"}, {"campaignName", "c"}}}};
}

// The goal: the save of a busy game as JSON text.
void BM_BuildSaveOfTwoBusyRoomsToText(benchmark::State& state) {
  const GameState game = busyGame();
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
    std::string stored;
    appendJsonString(stored, text);
    benchmark::DoNotOptimize(stored.data());
  }
}
BENCHMARK(BM_QuoteSaveTextForStorage)->Unit(benchmark::kMillisecond);

// The same save built as a JSON value first, then written out.
void BM_BuildSaveValueOfTwoBusyRoomsToText(benchmark::State& state) {
  const GameState game = busyGame();
  const json progressRecord = progress();
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildSave(game, progressRecord, 1700000000000).dump().size());
  }
}
BENCHMARK(BM_BuildSaveValueOfTwoBusyRoomsToText)->Unit(benchmark::kMillisecond);

void BM_RestoreTwoBusyRoomsFromText(benchmark::State& state) {
  const std::string text = buildSaveText(busyGame(), progress().dump(), 1700000000000);
  for (auto _ : state) {
    GameState game;
    restoreSavedGame(json::parse(text), game);
    benchmark::DoNotOptimize(game.characterRooms.quib.get());
  }
}
BENCHMARK(BM_RestoreTwoBusyRoomsFromText)->Unit(benchmark::kMillisecond);

} // namespace
