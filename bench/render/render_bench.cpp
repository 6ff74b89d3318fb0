/*
 * Times the colour work behind a room's sprites: building lookup tables, preparing a base sheet
 * and baking a room's sheet from it. The bake benchmark prepares its base once, outside the timed
 * loop, and hands one target image from each bake to the next.
 */
#include "host/resource_table.hpp"
#include "render/colour_rules.hpp"
#include "render/spritesheets.hpp"

#include <benchmark/benchmark.h>

using namespace vrw::render;

namespace {

FetchedImage fromResources(const std::string& path) {
  return {vrw::host::ResourceTable::embedded().read(path), "image/webp"};
}

// The largest sparse filter of a bake: every palette colour to its dim colour.
void sparseLut(benchmark::State& state) {
  // Pairs are gathered before the loop, so only the table build is timed. Each colour finds its
  // dim partner by name, not by position in the palette.
  std::vector<std::pair<Colour, Colour>> swops;
  for (const auto& c : tessarelPalette().colours()) {
    swops.emplace_back(c.colour, tessarelPaletteDim().at(c.name));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(buildSparseLut(swops));
  }
}
BENCHMARK(sparseLut)->Unit(benchmark::kMillisecond);

void voronoiLut(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(lutForDeath({"Tessarel", false}));
  }
}
BENCHMARK(voronoiLut)->Unit(benchmark::kMillisecond);

void loadBaseSheet(benchmark::State& state) {
  for (auto _ : state) {
    // The resource is read inside the loop, so its cost counts along with the preparation.
    benchmark::DoNotOptimize(prepareBaseSheet("Tessarel", fromResources("/assets/sprites.webp")));
  }
}
BENCHMARK(loadBaseSheet)->Unit(benchmark::kMillisecond);

void bakeRoom(benchmark::State& state, SpriteOption option, std::string planet, RoomColour colour) {
  const Spritesheet base =
      prepareBaseSheet(option.name, fromResources(sheetResourcePath(option.name)));
  // Empty for the first bake only. Each pass moves it into the bake and takes the finished image
  // back, so later bakes receive the previous one's image.
  Image target;
  for (auto _ : state) {
    Spritesheet room = bakeRoomSheet(base, option, planet, colour, std::move(target));
    target = std::move(room.image);
  }
}
BENCHMARK_CAPTURE(bakeRoom, tessarelBasic, SpriteOption{"Tessarel", false}, "roduvidodi",
                  RoomColour{"white", "basic"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bakeRoom, tessarelDimmed, SpriteOption{"Tessarel", false}, "zazudev",
                  RoomColour{"yellow", "dimmed"})
    ->Unit(benchmark::kMillisecond);
// Same sheet as the captures above, but with the option's flag set.
BENCHMARK_CAPTURE(bakeRoom, twoTone, SpriteOption{"Tessarel", true}, "jail",
                  RoomColour{"cyan", "basic"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bakeRoom, pellish, SpriteOption{"Pellish", false}, "moonbase",
                  RoomColour{"magenta", "dimmed"})
    ->Unit(benchmark::kMillisecond);

} // namespace
