/*
 * Times room loading, neighbour queries, small moves and the collision queries, mostly on one
 * generated room of 150 items. Helpers write that room in its JSON form, loadRoom turns it into a
 * live room with a spatial index, and the query benchmarks then cycle through its ordinary items
 * as askers. Several benchmarks also compare the global allocation count before and after their
 * loop, and two of them fail if it has changed. Setup allocations must therefore come before the
 * first reading.
 */
#include "counting_allocator.hpp"

#include "world/campaign_codec.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <benchmark/benchmark.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vrw::world;
using nlohmann::json;

std::string numbered(std::string prefix, int n) { return prefix.append(std::to_string(n)); }

JsonItem item(const char* type, double x, double y, double z, json config = json::object()) {
  return {type, {x, y, z}, std::move(config)};
}

JsonItem wall(const char* direction, double x, double y, int tiles) {
  return item("wall", x, y, 0,
              {{"direction", direction}, {"tiles", std::vector<std::string>(tiles, "plain")}});
}

JsonItem door(const char* direction, double x, double y) {
  return item("door", x, y, 0, {{"direction", direction}, {"toRoom", "elsewhere"}});
}

// 150 room-format items: an 8 × 8 floor, walls with six doors, and stacks of blocks, monsters,
// pickups and movable things over the whole floor.
RoomJson busyRoom() {
  RoomJson room;
  room.id = "busy";
  room.planet = "roduvidodi";
  room.color = {"yellow", "basic"};
  room.meta = {{"subRooms", {{"*", {{"below", {{"room", "under"}}}}}}}};
  auto& items = room.items;
  items["f"] =
      item("floor", 0, 0, 0, {{"floorType", "standable"}, {"times", {{"x", 8}, {"y", 8}}}});
  const char* doorSides[] = {"towards", "towards", "right", "right", "away", "left"};
  // Pairs with doorSides by index: door 3 is on the "right" side at (0, 5).
  const double doorAt[][2] = {{1, 0}, {5, 0}, {0, 1}, {0, 5}, {3, 8}, {8, 3}};
  for (int i = 0; i < 6; ++i) {
    items[numbered("d", i)] = door(doorSides[i], doorAt[i][0], doorAt[i][1]);
  }
  // Each run is a start along the side and a length in tiles, and the gaps are left for the doors.
  // On "towards" the walls cover 0, 3 to 4 and 7, which leaves 1 to 2 and 5 to 6 for the doors at
  // 1 and 5. Moving a door means changing its runs too.
  const std::pair<const char*, std::vector<std::pair<double, int>>> wallRuns[] = {
      {"towards", {{0, 1}, {3, 2}, {7, 1}}},
      {"right", {{0, 1}, {3, 2}, {7, 1}}},
      {"away", {{0, 3}, {5, 3}}},
      {"left", {{0, 3}, {5, 3}}},
  };
  int w = 0;
  for (const auto& [side, runs] : wallRuns) {
    for (const auto& [at, tiles] : runs) {
      const std::string s = side;
      // One coordinate is fixed by the side and the other is the run's start. A "left" run {5, 3}
      // becomes a three-tile wall at (8, 5); an "away" run {5, 3} starts at (5, 8).
      const double x = s == "left"                      ? 8
                       : s == "right" || s == "towards" ? (s == "right" ? 0 : at)
                                                        : at;
      const double y = s == "away" ? 8 : s == "towards" ? 0 : at;
      // The number runs on across all four sides, giving w0 to w9. Starting again for each side
      // would repeat ids and overwrite earlier walls.
      items[numbered("w", w++)] = wall(side, x, y, tiles);
    }
  }
  const char* kinds[] = {"block",         "block",         "monster",    "pickup",
                         "pushableBlock", "portableBlock", "deadlyBlock"};
  // The floor, 6 doors and 10 walls make 17 items, so 133 fillers follow: two full layers of 64
  // and five on a third. The loop ends because each id is new and adds an entry. For k = 70 the
  // item is a block at (6, 0, 1).
  for (int k = 0; items.size() < 150; ++k) {
    const double x = k % 8;
    const double y = (k / 8) % 8;
    const double z = k / 64;
    const std::string kind = kinds[k % 7];
    json config = json::object();
    if (kind == "block") {
      config = {{"style", "artificial"}};
    } else if (kind == "monster") {
      config = {{"which", "dalek"}, {"movement", "patrol-randomly-xy4"}, {"activated", "on"}};
    } else if (kind == "pickup") {
      config = {{"gives", "extra-life"}};
    } else if (kind == "portableBlock") {
      config = {{"style", "cube"}};
    } else if (kind == "deadlyBlock") {
      config = {{"style", "volcano"}};
    }
    items[numbered("i", k)] = item(kind.c_str(), x, y, z, std::move(config));
  }
  return room;
}

// The things that move and get asked about: everything but walls, floors and the catcher.
std::vector<Item*> ordinaryItems(Room& room) {
  // The result points into room.items, so the room must outlive it and its items must stay where
  // they are in memory.
  std::vector<Item*> out;
  for (Item& i : room.items) {
    // Portals and blockers are left out as well.
    if (i.type != ItemType::wall && i.type != ItemType::floor && i.type != ItemType::outOfBounds &&
        i.type != ItemType::portal && i.type != ItemType::blocker) {
      out.push_back(&i);
    }
  }
  return out;
}

void BM_ItemCuboidNeighbourhood(benchmark::State& state) {
  Room room = loadRoom(busyRoom());
  const std::vector<Item*> askers = ordinaryItems(room);
  std::vector<Item*> out;
  out.reserve(room.items.size());
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(room.index->getItemCuboidNeighbourhood(*askers[k], out));
    // Steps through the askers in turn and wraps by comparison, which avoids a division inside the
    // timed loop.
    k = k + 1 == askers.size() ? 0 : k + 1;
  }
  // This is the size left by the last query, so it depends on which asker came last; it is not an
  // average.
  state.counters["candidates"] = static_cast<double>(out.size());
}
BENCHMARK(BM_ItemCuboidNeighbourhood)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadBusyRoom(benchmark::State& state) {
  // Shared, as the game shares the campaign's rooms; a room's teardown is not part of loading.
  const auto room = std::make_shared<const RoomJson>(busyRoom());
  const long before = allocationCount();
  for (auto _ : state) {
    Room loaded = loadRoom(room);
    benchmark::DoNotOptimize(loaded.items.size());
    state.PauseTiming();
    // Frees the loaded contents while the clock is stopped, so the destructor at the end of the
    // pass has only an empty room to handle. The allocation count is not paused and covers this
    // line too.
    loaded = Room();
    state.ResumeTiming();
  }
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadBusyRoom)->Unit(benchmark::kMicrosecond);

void BM_LoadEveryRoomOfTheBuiltInCampaign(benchmark::State& state) {
  const std::string path = std::string(VRW_BUILD_DIR) + "/resources/campaign.json";
  std::ifstream file(path, std::ios::binary);
  // Without the built campaign file the benchmark ends with an error that names the path, before
  // anything is decoded.
  if (!file) {
    const std::string reason = std::string("the built-in campaign is not built: ").append(path);
    state.SkipWithError(reason.c_str());
    return;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const Campaign campaign = decodeCampaignText(text.str());
  for (auto _ : state) {
    std::size_t items = 0;
    for (const auto& [id, room] : campaign.rooms) {
      // The loaded room is a temporary that dies in this statement, so its teardown is included in
      // the time, unlike in BM_LoadBusyRoom.
      items += loadRoom(room).items.size();
    }
    benchmark::DoNotOptimize(items);
  }
  state.counters["rooms"] = static_cast<double>(campaign.rooms.size());
}
BENCHMARK(BM_LoadEveryRoomOfTheBuiltInCampaign)->Unit(benchmark::kMillisecond);

// N pickups piled on one spot of a floor: each is in every other's neighbourhood, so initial
// standing must not look at all of them for each one.
void BM_LoadItemsOnOneSpot(benchmark::State& state) {
  RoomJson room;
  room.id = "pile";
  room.planet = "jail";
  room.color = {"white", "basic"};
  room.items["f"] =
      item("floor", 0, 0, 0, {{"floorType", "standable"}, {"times", {{"x", 4}, {"y", 4}}}});
  for (int i = 0; i < state.range(0); ++i) {
    room.items[numbered("p", i)] = item("pickup", 1, 1, 0, {{"gives", "extra-life"}});
  }
  const auto shared = std::make_shared<const RoomJson>(std::move(room));
  for (auto _ : state) {
    Room loaded = loadRoom(shared);
    benchmark::DoNotOptimize(loaded.items.size());
    state.PauseTiming();
    loaded = Room();
    state.ResumeTiming();
  }
  // Gives the pile size to the Complexity() fit below, which estimates how the time grows with the
  // number of items.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadItemsOnOneSpot)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Moving about inside the same cells touches nothing in the grid, so it allocates nothing.
void BM_MoveWithinCells(benchmark::State& state) {
  Room room = loadRoom(busyRoom());
  // Filler 4 is a pushable block that starts at (4, 0, 0) in the room data. Changing the order of
  // kinds in busyRoom changes what this id refers to.
  Item& crate = room.items.at("i4");
  const Box home = crate.state.box;
  const long before = allocationCount();
  double step = 0;
  for (auto _ : state) {
    // The offset runs 0.5, 1, up to 3, then returns to 0. Each target is computed from home and
    // not from the last position, so the crate cannot drift into another cell over a long run.
    step = step >= 3 ? 0 : step + 0.5;
    moveItemTo(room, crate, {home.x + step, home.y, home.z});
  }
  // Taken before the counters are touched, since adding one may allocate.
  const long allocations = allocationCount() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) {
    state.SkipWithError("moving within the same cells allocated");
  }
}
BENCHMARK(BM_MoveWithinCells);

// One collision test of the movement loop through the in-place forms: candidates into a reused
// vector, ordered, then separated; none of it may allocate once the vector has grown.
void BM_InPlaceCollisionQueries(benchmark::State& state) {
  Room room = loadRoom(busyRoom());
  const std::vector<Item*> askers = ordinaryItems(room);
  std::vector<Item*> touched;
  // Room for every item at once, so collecting candidates never has to grow the vector inside the
  // counted loop.
  touched.reserve(room.items.size());
  Xyz separation;
  Xyz exit;
  std::size_t k = 0;
  const long before = allocationCount();
  for (auto _ : state) {
    const Item& mover = *askers[k];
    overlappingItems(mover, *room.index, touched,
                     [&](const Item& other) { return isSolid(other, mover); });
    // The same movement vector is given to sweptExit below; keep the two equal so that the order
    // and the exits describe one move.
    collisionOrder({1, 0.5, -0.25}, touched);
    for (const Item* other : touched) {
      // separation and exit live outside the loop and are overwritten for each neighbour, so no
      // result object is created per pair. After a pass that touches nothing they still hold
      // earlier values.
      separationVector(mover.state.box, other->state.box, separation);
      sweptExit(mover.state.box, other->state.box, {1, 0.5, -0.25}, exit);
      benchmark::DoNotOptimize(footprintOverlapArea(mover.state.box, other->state.box));
    }
    benchmark::DoNotOptimize(separation);
    benchmark::DoNotOptimize(exit);
    k = k + 1 == askers.size() ? 0 : k + 1;
  }
  const long allocations = allocationCount() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) {
    state.SkipWithError("the in-place collision queries allocated");
  }
}
BENCHMARK(BM_InPlaceCollisionQueries);

} // namespace
