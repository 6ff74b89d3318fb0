#include "counting_allocator.hpp"
#include "mechanics/controls.hpp"
#include "world/item_tables.hpp"
#include "world/room.hpp"

#include "support/items.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vrw;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

using vrw::testing::cube;
using vrw::testing::makeItem;

// A furnished room of 10 × 10 blocks with walls, a floor of single tiles, scattered blocks and
// a lamp whose beam zigzags over four mirrors before it ends on the far wall.
struct MirrorRoom {
  world::Room room;
  Item* lamp = nullptr;

  MirrorRoom() {
    room.id = "mirrors";
    world::buildSpatialIndex(room);
    world::FloorConfig floor;
    floor.floorType = "standable";
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) {
        const std::string id = "f" + std::to_string(x) + "_" + std::to_string(y);
        add(makeItem(id, ItemType::floor, {x * 16.0, y * 16.0, -12, 16, 16, 12}, floor));
      }
    }
    world::WallConfig wall;
    add(makeItem("wallLeft", ItemType::wall, {160, 0, 0, 16, 160, 9999}, wall));
    add(makeItem("wallAway", ItemType::wall, {0, 160, 0, 160, 16, 9999}, wall));
    add(makeItem("wallRight", ItemType::wall, {-16, 0, 0, 16, 160, 9999}, wall));
    add(makeItem("wallTowards", ItemType::wall, {0, -16, 0, 160, 16, 9999}, wall));
    world::BlockConfig block;
    block.style = "organic";
    // Above the beam, but in the cells it walks.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {32, 32}, {96, 48}, {128, 16}, {48, 96}, {112, 128}, {16, 144}, {80, 80}}) {
      add(makeItem("b" + std::to_string(int(x)) + "_" + std::to_string(int(y)), ItemType::block,
                   cube(x, y + 2, 12), block));
    }
    // +x, then +y, -x, +y, +x into the left wall.
    lamp = &add(makeItem("la", ItemType::lamp, cube(0, 0, 0), world::LampConfig{{1, 0, 0}, {}}));
    add(makeItem("m1", ItemType::mirror, cube(128, 0, 0), world::MirrorConfig{"awayLeft"}));
    add(makeItem("m2", ItemType::mirror, cube(128, 64, 0), world::MirrorConfig{"awayRight"}));
    add(makeItem("m3", ItemType::mirror, cube(16, 64, 0), world::MirrorConfig{"awayRight"}));
    add(makeItem("m4", ItemType::mirror, cube(16, 112, 0), world::MirrorConfig{"awayLeft"}));
  }
  Item& add(Item item) { return world::addItemToRoom(room, std::move(item)); }
};

void checkPath(benchmark::State& state, const std::vector<mechanics::BeamSegment>& path) {
  if (path.size() != 5 || path.back().end != "terminus") {
    state.SkipWithError("the beam does not take the four reflections it should");
  }
}

// One lamp's beam path with four reflections, traced as every lamp is in every step.
void BM_TraceBeamWithFourReflections(benchmark::State& state) {
  MirrorRoom r;
  std::vector<mechanics::BeamSegment> path;
  mechanics::traceLampBeams(r.room, *r.lamp, path);
  checkPath(state, path);
  const long before = allocationCount();
  for (auto _ : state) {
    mechanics::traceLampBeams(r.room, *r.lamp, path);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["allocs/trace"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceBeamWithFourReflections);

// The lamp's step: the same trace plus matching it against the beam items already there.
void BM_UpdateSteadyBeams(benchmark::State& state) {
  MirrorRoom r;
  mechanics::updateLightBeams(r.room, *r.lamp);
  const long before = allocationCount();
  for (auto _ : state) {
    mechanics::updateLightBeams(r.room, *r.lamp);
  }
  state.counters["allocs/update"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateSteadyBeams);

} // namespace
