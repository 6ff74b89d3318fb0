// Frame costs of the renderer. The CPU side (walking the scene, batching, vertex upload and
// GL calls) is what remains on a real GPU; the *Finished figures include llvmpipe's own
// drawing and set the budget on this machine.
#include "gfx/filter.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/render_list.hpp"
#include "gfx/renderer.hpp"
#include "gfx/test_scene.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

using namespace vrw::gfx;

namespace {

constexpr int width = 800, height = 600;

HeadlessContext& context() {
  static HeadlessContext c(width, height);
  c.makeCurrent();
  return c;
}

// 2,000 32 × 32 sprites from one sheet in a few layers, as a busy room would have.
std::shared_ptr<Container> spriteField(int count) {
  Image sheet(256, 256, 0x80A0C0FF);
  Texture t = Texture::fromImage(sheet);
  auto stage = std::make_shared<Container>();
  std::vector<std::shared_ptr<Container>> layers;
  for (int l = 0; l < 4; ++l) {
    layers.push_back(std::make_shared<Container>());
    stage->addChild(layers.back());
  }
  for (int i = 0; i < count; ++i) {
    auto s = std::make_shared<Sprite>(t.region({(i % 8) * 32.0, (i / 8 % 8) * 32.0, 32, 32}));
    s->position = {(i * 37) % (width - 32) + 0.5, (i * 53) % (height - 32) + 0.25};
    s->anchor = {0.5, 1};
    s->flipX = i % 3 == 0;
    s->tint = i % 5 == 0 ? 0xFFD0D0 : 0xFFFFFF;
    s->setZIndex(i % 7);
    layers[static_cast<std::size_t>(i % 4)]->addChild(s);
  }
  return stage;
}

void BuildFrame2000Sprites(benchmark::State& state) {
  auto stage = spriteField(2000);
  auto white = TextureSource::fromImage(Image(1, 1, 0xFFFFFFFF));
  RenderList list;
  BuildTarget target;
  target.rect = {0, 0, width, height};
  for (auto _ : state) {
    list.clear();
    FrameBuilder builder(list, *white, true);
    builder.build(*stage, Matrix{}, target);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["draws"] = summarise(list).drawCalls;
}
BENCHMARK(BuildFrame2000Sprites)->Unit(benchmark::kMillisecond);

// Build plus GL submission (buffer upload, state, draw calls), without waiting for the picture.
void SubmitFrame2000Sprites(benchmark::State& state) {
  context();
  Renderer renderer;
  renderer.resize(width, height, width, height);
  auto stage = spriteField(2000);
  renderer.render(*stage);
  glFinish();
  for (auto _ : state) {
    renderer.render(*stage);
    state.PauseTiming();
    glFinish(); // llvmpipe's drawing is not the CPU cost being measured
    state.ResumeTiming();
  }
  state.counters["draws"] = renderer.lastStats().drawCalls;
}
BENCHMARK(SubmitFrame2000Sprites)->Unit(benchmark::kMillisecond);

void Finished(benchmark::State& state, Renderer& renderer, Container& stage,
              const std::function<void()>& before = {}) {
  for (auto _ : state) {
    if (before) {
      before();
    }
    renderer.render(stage);
    glFinish();
  }
}

void FinishedFrame2000Sprites(benchmark::State& state) {
  context();
  Renderer renderer;
  renderer.resize(width, height, width, height);
  auto stage = spriteField(2000);
  Finished(state, renderer, *stage);
}
BENCHMARK(FinishedFrame2000Sprites)->Unit(benchmark::kMillisecond)->UseRealTime();

void FinishedTestScene(benchmark::State& state) {
  context();
  Renderer renderer;
  renderer.resize(width, height, width, height);
  TestScene scene;
  Finished(state, renderer, scene.stage(), [&] { scene.prepare(renderer); });
  state.counters["draws"] = renderer.lastStats().drawCalls;
}
BENCHMARK(FinishedTestScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// One full-screen picture drawn plainly (0), through a pass-through program (1) and through the
// colour matrix (2): the differences are the cost of one full-screen pass.
void FinishedFullScreen(benchmark::State& state) {
  context();
  Renderer renderer;
  renderer.resize(width, height, width, height);
  Image picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.setPixel(x, y, static_cast<std::uint32_t>((x * 7) << 24 | (y * 5) << 16 | 0x40FF));
    }
  }
  auto stage = std::make_shared<Container>();
  stage->addChild(std::make_shared<Sprite>(Texture::fromImage(picture)));
  if (state.range(0) == 1) {
    stage->filters = {
        std::make_shared<Filter>("void main() { fragColor = texture(uSampler, vTextureCoord); }")};
  } else if (state.range(0) == 2) {
    stage->filters = {std::make_shared<ColorMatrixFilter>(ColorMatrixFilter::saturation(1.4))};
  }
  Finished(state, renderer, *stage);
}
BENCHMARK(FinishedFullScreen)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("filter")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

namespace {

// A menu layer as the UI draws it: clear around opaque panels, with antialiased text edges.
Image menuLayer() {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool panel = x > 100 && x < 700 && y > 80 && y < 520;
      std::uint32_t colour = panel ? 0x203040FF : 0;
      if (panel && (x * 7 + y * 3) % 29 == 0) {
        colour = 0xF0E0C000 | static_cast<std::uint32_t>((x + y) % 254 + 1);
      }
      image.setPixel(x, y, colour);
    }
  }
  return image;
}

} // namespace

static void ReplaceMenuLayerPixels(benchmark::State& state) {
  const Image layer = menuLayer();
  auto source = TextureSource::fromImage(layer);
  for (auto _ : state) {
    source->replacePixels(layer);
    benchmark::DoNotOptimize(source->premultipliedPixels().data());
  }
}
BENCHMARK(ReplaceMenuLayerPixels)->Unit(benchmark::kMicrosecond);
