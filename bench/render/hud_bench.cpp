// One frame of the HUD: its tick and the batching of its picture, on the desktop and with the
// on-screen controls, in a room of the built-in campaign. Goal: at most 0.1 ms a frame.
// Run: build/bench/bench/render/bench_hud
#include "gfx/render_list.hpp"
#include "host/resource_table.hpp"
#include "render/game_view.hpp"
#include "sim/simulation.hpp"
#include "world/campaign_codec.hpp"

#include <benchmark/benchmark.h>

using namespace vrw;

namespace {

const world::Campaign& campaign() {
  // Decoded on the first call and kept for the life of the process, so both captures share one
  // campaign and the reference handed to the simulation and the view stays valid.
  static const world::Campaign c =
      world::decodeCampaignText(host::ResourceTable::embedded().readText("/assets/campaign.json"));
  return c;
}

// Sets up a game and ticks its view once, then times only the HUD's own tick and the batching of
// its output. The simulation never advances inside the loop.
void hudFrame(benchmark::State& state, bool onScreenControls) {
  sim::SimulationSetup setup;
  setup.locator = world::CampaignLocator{std::string(world::originalUserId),
                                         std::string(world::originalCampaignName), -1};
  sim::Simulation simulation(campaign(), setup);
  render::GameView view(campaign(), [](const std::string& source) {
    return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
  });
  render::ViewFrame frame;
  frame.screenSize = {256, 192};
  frame.upscale = 3;
  frame.deltaMS = sim::defaultFrameMs;
  frame.frameMs = sim::defaultFrameMs;
  frame.onScreenControls = onScreenControls;
  frame.showHud = true;
  frame.showFps = true;
  frame.actionPressed = [](state::InputAction) { return false; };
  // This tick comes before the view is asked for its HUD and its shown room, both of which are
  // read below.
  view.tick(simulation.gameState(), frame);
  render::Hud& hud = *view.hud();

  render::HudTick tick;
  tick.screenSize = frame.screenSize;
  tick.deltaMS = frame.deltaMS;
  tick.frameMs = frame.frameMs;
  tick.room = view.shownRoom();
  tick.showFps = true;
  tick.actionPressed = frame.actionPressed;
  gfx::RenderList list;
  auto white = gfx::TextureSource::fromImage(image::Image(1, 1, 0xFFFFFFFF));
  double now = 0;
  for (auto _ : state) {
    now += tick.deltaMS;
    // The clock moves on by one frame's length each pass, so the HUD sees time advance in step
    // with deltaMS.
    tick.nowMs = now;
    hud.tick(tick);
    // One list serves every pass; emptying it keeps a frame's commands apart from the last one's.
    list.clear();
    gfx::FrameBuilder builder(list, *white, true);
    gfx::BuildTarget target;
    // The 256 × 192 screen at upscale 3: 256 * 3 = 768 and 192 * 3 = 576.
    target.rect = {0, 0, 768, 576};
    builder.build(*hud.output(), {}, target);
    benchmark::DoNotOptimize(list.commands.data());
  }
}
BENCHMARK_CAPTURE(hudFrame, desktop, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(hudFrame, onScreenControls, true)->Unit(benchmark::kMicrosecond);

} // namespace
