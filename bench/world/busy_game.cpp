/*
 * Builds the fixed, heavily filled data that other benchmarks save and restore. Two rooms with the
 * same layout but different players go into a campaign, which is normalised and then turned into a
 * game state; a separate function makes the progress record. Nothing here is random, so repeated
 * calls start from the same input.
 */
#include "busy_game.hpp"

#include "world/campaign_normalise.hpp"

#include <string>

namespace vrw::bench {

using namespace world;
using nlohmann::json;

namespace {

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
  // The player's name is both the item id and its "which" value, so one room function serves both
  // characters.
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
  // Items fill 8 × 8 layers from (2, 2), clear of the player at (1, 1). For k = 75 the position is
  // (5, 3, 1) and the kind is index 5, a portable block. Since 64 % 7 is 1, things stacked on one
  // square are of successive kinds. The last layer holds only 8 items.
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

} // namespace

GameState busyGame() {
  Campaign campaign;
  campaign.rooms["west"] = crowdedRoom("west", "quib");
  campaign.rooms["east"] = crowdedRoom("east", "dorl");
  normaliseCampaign(campaign);
  GameState game = createGameState(campaign, nullptr);
  game.gameTime = 123456.5;
  for (int k = 0; k < 40; ++k) {
    // These ids match no item placed in the room, whose fillers are named "i0" onwards; they only
    // give the record forty entries to carry.
    game.pickupsCollected["west"]["p" + std::to_string(k)] = true;
  }
  return game;
}

json busyProgress() {
  json explored = json::object();
  for (int k = 0; k < 100; ++k) {
    explored["room" + std::to_string(k)] = true;
  }
  return {{"roomsExplored", explored},
          {"campaignLocator", {{"userId", "u"}, {"campaignName", "c"}}}};
}

} // namespace vrw::bench
