// The draw order of a crowded room while two of its items move: the sweep, the pairwise rule over
// its candidates and the sort, as the room renderer runs them each frame.
#include "host/resource_table.hpp"
#include "render/draw_order.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace vrw;
using world::Item;

std::unique_ptr<world::Room> busiestBuiltInRoom() {
  const world::Campaign campaign =
      world::decodeCampaignText(host::ResourceTable::embedded().readText("/assets/campaign.json"));
  std::unique_ptr<world::Room> busiest;
  for (const auto& [id, roomJson] : campaign.rooms) {
    auto room = std::make_unique<world::Room>(world::loadRoom(roomJson));
    if (!busiest || room->items.size() > busiest->items.size()) {
      busiest = std::move(room);
    }
  }
  return busiest;
}

world::JsonItem at(const char* type, double x, double y, double z, nlohmann::json config) {
  return {type, {x, y, z}, std::move(config)};
}

// A 12 × 12 room of 150 items once loaded: walls, two doorways, both characters, monsters,
// pickups, springs and movable blocks on the floor, and stacks of blocks with things on top.
std::unique_ptr<world::Room> crowdedRoom() {
  world::RoomJson room;
  room.id = "crowded";
  room.planet = "roduvidodi";
  room.color = {"yellow", "basic"};
  auto& items = room.items;
  items["f"] =
      at("floor", 0, 0, 0, {{"floorType", "standable"}, {"times", {{"x", 12}, {"y", 12}}}});
  const std::vector<std::string> tiles(12, "plain");
  items["wa"] = at("wall", 0, 12, 0, {{"direction", "away"}, {"tiles", tiles}});
  items["wl"] = at("wall", 12, 0, 0, {{"direction", "left"}, {"tiles", tiles}});
  items["dr"] = at("door", 0, 5, 0, {{"direction", "right"}, {"toRoom", "elsewhere"}});
  items["dt"] = at("door", 5, 0, 0, {{"direction", "towards"}, {"toRoom", "elsewhere"}});
  items["quib"] = at("player", 1, 1, 0, {{"which", "quib"}});
  items["dorl"] = at("player", 10, 10, 0, {{"which", "dorl"}});
  const nlohmann::json kinds[] = {
      {{"type", "block"}, {"config", {{"style", "organic"}}}},
      {{"type", "monster"},
       {"config", {{"which", "turtle"}, {"movement", "clockwise"}, {"activated", "on"}}}},
      {{"type", "block"}, {"config", {{"style", "tower"}}}},
      {{"type", "pickup"}, {"config", {{"gives", "doughnuts"}}}},
      {{"type", "monster"},
       {"config", {{"which", "cyberman"}, {"movement", "towards-player"}, {"activated", "on"}}}},
      {{"type", "spring"}, {"config", nlohmann::json::object()}},
      {{"type", "pushableBlock"}, {"config", nlohmann::json::object()}},
      {{"type", "portableBlock"}, {"config", {{"style", "cube"}}}},
  };
  // Every cell of the floor holds something; some inner ones a stack of two.
  int k = 0;
  for (int x = 1; x < 11; ++x) {
    for (int y = 1; y < 11; ++y) {
      if ((x == 1 && y == 1) || (x == 10 && y == 10)) {
        continue;
      }
      const nlohmann::json& kind = kinds[k % 8];
      items["i" + std::to_string(k++)] =
          at(kind["type"].get<std::string>().c_str(), x, y, 0, kind["config"]);
      if (x > 2 && x < 9 && y > 2 && y < 9 && k < 128) {
        items["i" + std::to_string(k++)] = at("block", x, y, 1, {{"style", "artificial"}});
      }
    }
  }
  world::RoomLoadInputs inputs;
  inputs.newGame = true;
  return std::make_unique<world::Room>(world::loadRoom(room, inputs));
}

struct Frame {
  std::unique_ptr<world::Room> room;
  std::vector<const Item*> items;
  std::vector<Item*> movers;
  render::RenderBoxes boxes;
  render::DrawOrderBroadPhase broadPhase;
  render::DirectedGraph graph;

  Frame(std::unique_ptr<world::Room> r, const world::CameraAngle& quarter) : room(std::move(r)) {
    for (Item& item : room->items) {
      items.push_back(&item);
      if (auto box = render::renderBoxOf(item, quarter, render::tessarelMeta())) {
        boxes[&item] = *box;
      }
    }
    // The free items move; a room of scenery lets two of its sortable items stand in.
    for (bool freeOnly : {true, false}) {
      for (Item& item : room->items) {
        if (movers.size() < 2 && (world::isFreeItem(item) || !freeOnly) &&
            render::isSortable(item, quarter) && item.type != world::ItemType::floor &&
            item.type != world::ItemType::wall &&
            std::find(movers.begin(), movers.end(), &item) == movers.end()) {
          movers.push_back(&item);
        }
      }
    }
    broadPhase.setQuarterAngle(quarter);
  }

  // Two items walk to and fro by a frame's step.
  void moveItems(int frame) {
    const double step = (frame / 40) % 2 == 0 ? 0.6 : -0.6;
    movers[0]->state.box.x += step;
    movers[1]->state.box.y -= step;
  }

  void update(const world::CameraAngle& angle) {
    broadPhase.updateManyItems(items, boxes, angle);
    updateZEdges(graph, *room, items, broadPhase, boxes);
    benchmark::DoNotOptimize(graph.topologicalSortInPlace().data());
  }
};

void report(benchmark::State& state, const Frame& frame) {
  state.counters["items"] = static_cast<double>(frame.items.size());
  state.counters["pairs"] = static_cast<double>(frame.broadPhase.candidatePairs().size());
}

void drawOrderWhileTwoItemsMove(benchmark::State& state, bool builtIn) {
  Frame frame(builtIn ? busiestBuiltInRoom() : crowdedRoom(), {1, 0});
  int n = 0;
  for (auto _ : state) {
    frame.moveItems(n++);
    frame.update({1, 0});
  }
  report(state, frame);
}
BENCHMARK_CAPTURE(drawOrderWhileTwoItemsMove, crowdedRoom, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawOrderWhileTwoItemsMove, busiestBuiltInRoom, true)
    ->Unit(benchmark::kMicrosecond);

// During a camera turn every projection changes from frame to frame.
void drawOrderDuringACameraTurn(benchmark::State& state) {
  Frame frame(crowdedRoom(), {1, 0});
  int n = 0;
  for (auto _ : state) {
    const double a = 0.7 * std::sin(n * 0.02);
    frame.moveItems(n++);
    frame.update({std::cos(a), std::sin(a)});
  }
  report(state, frame);
}
BENCHMARK(drawOrderDuringACameraTurn)->Unit(benchmark::kMicrosecond);

} // namespace
