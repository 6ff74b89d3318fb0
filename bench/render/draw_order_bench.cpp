// The draw order of the busiest room of the built-in campaign while two of its items move: the
// sweep, the pairwise rule over its candidates and the sort, as the room renderer runs them each
// frame.
#include "host/resource_table.hpp"
#include "render/draw_order.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace vrw;
using world::Item;

std::unique_ptr<world::Room> busiestRoom() {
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

struct Frame {
  std::unique_ptr<world::Room> room = busiestRoom();
  std::vector<const Item*> items;
  std::vector<Item*> movers;
  render::RenderBoxes boxes;
  render::DrawOrderBroadPhase broadPhase;
  render::DirectedGraph graph;

  explicit Frame(const world::CameraAngle& quarter) {
    for (Item& item : room->items) {
      items.push_back(&item);
      if (world::isFreeItem(item) && movers.size() < 2) {
        movers.push_back(&item);
      }
      if (auto box = render::renderBoxOf(item, quarter, render::tessarelMeta())) {
        boxes[&item] = *box;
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

void drawOrderWhileTwoItemsMove(benchmark::State& state) {
  Frame frame({1, 0});
  int n = 0;
  for (auto _ : state) {
    frame.moveItems(n++);
    frame.update({1, 0});
  }
  state.counters["items"] = static_cast<double>(frame.items.size());
  state.counters["pairs"] = static_cast<double>(frame.broadPhase.candidatePairs().size());
}
BENCHMARK(drawOrderWhileTwoItemsMove)->Unit(benchmark::kMicrosecond);

// During a camera turn every projection changes from frame to frame.
void drawOrderDuringACameraTurn(benchmark::State& state) {
  Frame frame({1, 0});
  int n = 0;
  for (auto _ : state) {
    const double a = 0.7 * std::sin(n * 0.02);
    frame.moveItems(n++);
    frame.update({std::cos(a), std::sin(a)});
  }
  state.counters["items"] = static_cast<double>(frame.items.size());
}
BENCHMARK(drawOrderDuringACameraTurn)->Unit(benchmark::kMicrosecond);

} // namespace
