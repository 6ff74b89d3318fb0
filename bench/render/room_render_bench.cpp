// The drawing side of one frame in the busiest room of the built-in campaign: the CPU part
// (play, scene update, batching into a render list) and whole frames on the GPU at 800 × 600,
// with and without the CRT chain. Run: build/bench/bench/render/bench_room_render
#include "gfx/gl_context.hpp"
#include "gfx/render_list.hpp"
#include "gfx/renderer.hpp"
#include "host/resource_table.hpp"
#include "render/crt_filters.hpp"
#include "render/game_view.hpp"
#include "sim/simulation.hpp"
#include "world/campaign_codec.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vrw;

namespace {

const world::Campaign& campaign() {
  static const world::Campaign c =
      world::decodeCampaignText(host::ResourceTable::embedded().readText("/assets/campaign.json"));
  return c;
}

std::string busiestRoom() {
  std::string best;
  std::size_t most = 0;
  for (const auto& [id, room] : campaign().rooms) {
    if (room.items.size() > most) {
      most = room.items.size();
      best = id;
    }
  }
  return best;
}

struct Scene {
  sim::Simulation simulation;
  render::GameView view;
  render::ViewFrame frame;

  explicit Scene(gfx::Renderer* renderer, bool crt)
      : simulation(campaign(), setup()),
        view(
            campaign(),
            [](const std::string& source) {
              return render::FetchedImage{host::ResourceTable::embedded().read(source),
                                          "image/webp"};
            },
            renderer) {
    frame.screenSize = {266, 200};
    frame.upscale = 3;
    frame.deltaMS = sim::defaultFrameMs;
    frame.displaySettings.crtFilter = crt;
    view.tick(simulation.gameState(), frame);
  }
  static sim::SimulationSetup setup() {
    sim::SimulationSetup s;
    s.locator = world::CampaignLocator{std::string(world::originalUserId),
                                       std::string(world::originalCampaignName), -1};
    s.levelSelect = busiestRoom();
    return s;
  }
  void step() {
    simulation.frame({}, sim::defaultFrameMs);
    view.tick(simulation.gameState(), frame);
  }
};

// Play, the scene update and the batching: what a real GPU leaves on the CPU.
void roomFrameCpu(benchmark::State& state) {
  Scene scene(nullptr, false);
  gfx::RenderList list;
  auto white = gfx::TextureSource::fromImage(image::Image(1, 1, 0xFFFFFFFF));
  for (auto _ : state) {
    scene.step();
    list.clear();
    gfx::FrameBuilder builder(list, *white, true);
    gfx::BuildTarget target;
    target.rect = {0, 0, 800, 600};
    builder.build(*scene.view.stage(), {}, target);
    benchmark::DoNotOptimize(list.commands.data());
  }
  state.SetLabel(busiestRoom() + ", " +
                 std::to_string(scene.view.shownRoom() ? scene.view.shownRoom()->items.size() : 0) +
                 " items");
}
BENCHMARK(roomFrameCpu)->Unit(benchmark::kMillisecond);

// A whole frame drawn by the GPU (llvmpipe here) at 800 × 600.
void roomFrameGpu(benchmark::State& state, bool crt) {
  gfx::HeadlessContext context(800, 600);
  gfx::Renderer renderer;
  renderer.resize(800, 600, 800, 600);
  Scene scene(&renderer, crt);
  renderer.render(*scene.view.stage());
  renderer.finish();
  for (auto _ : state) {
    scene.step();
    renderer.render(*scene.view.stage());
    renderer.finish();
  }
}
BENCHMARK_CAPTURE(roomFrameGpu, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(roomFrameGpu, crt, true)->Unit(benchmark::kMillisecond);

// The CRT chain alone over a full 800 × 600 picture: four fused passes against nine.
void crtChain(benchmark::State& state, bool fused) {
  gfx::HeadlessContext context(800, 600);
  gfx::Renderer renderer;
  renderer.resize(800, 600, 800, 600);
  image::Image picture(800, 600, 0x3060A0FF);
  auto node = std::make_shared<gfx::Container>();
  node->addChild(std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(picture)));
  node->filters = render::crtPasses(render::crtParameters(3), fused);
  for (auto _ : state) {
    renderer.render(*node);
    renderer.finish();
  }
}
BENCHMARK_CAPTURE(crtChain, fused, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(crtChain, unfused, false)->Unit(benchmark::kMillisecond);

// One fused pass of the chain alone (-1: the picture without any), to see where the time goes.
void crtPass(benchmark::State& state) {
  gfx::HeadlessContext context(800, 600);
  gfx::Renderer renderer;
  renderer.resize(800, 600, 800, 600);
  image::Image picture(800, 600, 0x3060A0FF);
  auto node = std::make_shared<gfx::Container>();
  node->addChild(std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(picture)));
  if (state.range(0) >= 0) {
    auto passes = render::crtPasses(render::crtParameters(3), true);
    node->filters = {state.range(0) == 9 ? std::make_shared<gfx::AlphaFilter>(1.0)
                                         : passes.at(static_cast<std::size_t>(state.range(0)))};
  }
  for (auto _ : state) {
    renderer.render(*node);
    renderer.finish();
  }
}
BENCHMARK(crtPass)->DenseRange(-1, 3)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace

// From nothing to the first frame of a new game on screen: a graphics context, the renderer,
// the view with its sheets and room, one frame drawn and finished. With `fresh` every run gets
// an empty shader cache, as on a new install; otherwise Mesa's cache is warm after the first.
void firstFrame(benchmark::State& state, bool fresh) {
  int run = 0;
  const std::string base = "/tmp/vrw-bench-shader-cache-" + std::to_string(::getpid());
  for (auto _ : state) {
    if (fresh) {
      ::setenv("MESA_SHADER_CACHE_DIR", (base + "-" + std::to_string(run++)).c_str(), 1);
    }
    gfx::HeadlessContext context(800, 600);
    gfx::Renderer renderer;
    renderer.resize(800, 600, 800, 600);
    sim::SimulationSetup s;
    s.locator = world::CampaignLocator{std::string(world::originalUserId),
                                       std::string(world::originalCampaignName), -1};
    sim::Simulation simulation(campaign(), s);
    render::GameView view(
        campaign(),
        [](const std::string& source) {
          return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
        },
        &renderer);
    render::ViewFrame frame;
    frame.screenSize = {266, 200};
    frame.upscale = 3;
    frame.deltaMS = sim::defaultFrameMs;
    view.tick(simulation.gameState(), frame);
    renderer.render(*view.stage());
    renderer.finish();
  }
  if (fresh) {
    for (int i = 0; i < run; ++i) {
      std::filesystem::remove_all(base + "-" + std::to_string(i));
    }
  }
}
BENCHMARK_CAPTURE(firstFrame, warmShaderCache, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstFrame, freshShaderCache, true)->Unit(benchmark::kMillisecond)->Iterations(5);
