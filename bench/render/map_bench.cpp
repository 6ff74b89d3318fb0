// The whole map of the built-in campaign, as the map dialog builds it when asked for every
// room: the graph, the layout with each cell's contents, and the drawing list.
#include "host/resource_table.hpp"
#include "map/map_data.hpp"
#include "render/map_drawing.hpp"
#include "world/campaign_codec.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vrw;

const world::Campaign& builtIn() {
  static const world::Campaign campaign =
      world::decodeCampaignText(host::ResourceTable::embedded().readText("/assets/campaign.json"));
  return campaign;
}

void wholeCampaignMap(benchmark::State& state) {
  map::MapInputs in;
  in.campaign = &builtIn();
  in.wholeCampaign = true;
  in.availableWidth = 400;
  std::size_t primitives = 0;
  std::size_t cells = 0;
  for (auto _ : state) {
    const map::MapData data = map::buildMapData(in);
    const render::MapDrawing drawing = render::buildMapDrawing(data);
    cells = data.cells.size();
    primitives = drawing.items.size();
    benchmark::DoNotOptimize(drawing.items.data());
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["primitives"] = static_cast<double>(primitives);
}
BENCHMARK(wholeCampaignMap)->Unit(benchmark::kMillisecond);

// The map the dialog opens on: what the jail reaches, from Quib's cell.
void jailMap(benchmark::State& state) {
  map::MapInputs in;
  in.campaign = &builtIn();
  in.availableWidth = 400;
  for (auto _ : state) {
    const render::MapDrawing drawing = render::buildMapDrawing(map::buildMapData(in));
    benchmark::DoNotOptimize(drawing.items.data());
  }
}
BENCHMARK(jailMap)->Unit(benchmark::kMillisecond);

} // namespace
