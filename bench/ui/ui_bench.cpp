/*
 * Times the text UI from data to finished layout, with drawing as an option. One benchmark builds
 * an options-style page each frame and passes it to a page view, whose root the renderer may then
 * draw into an off-screen target; the other lays out one long marked-up text. Both share a single
 * font and a sprite provider with fixed 16 × 16 squares, so real sprite art plays no part in the
 * figures.
 */
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "host/resource_table.hpp"
#include "render/ui_theme.hpp"
#include "ui/font.hpp"
#include "ui/page_view.hpp"
#include "ui/rich_text.hpp"
#include "ui/sample_pages.hpp"

#include <benchmark/benchmark.h>

using namespace vrw;

namespace {

const ui::Font& font() {
  // Loaded by the first call and kept until the program exits, so later calls cost only the check
  // and the returned reference stays valid across benchmarks.
  static const ui::Font f =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  return f;
}

class FlatSprites : public ui::SpriteProvider {
public:
  std::optional<gfx::Vec2> size(const ui::SpriteDirective&) override { return gfx::Vec2{16, 16}; }
  std::shared_ptr<gfx::Container> make(const ui::SpriteDirective&) override {
    auto g = std::make_shared<gfx::Graphics>();
    g->fillRect({0, 0, 16, 16}, 0xE55F44);
    return g;
  }
};

// One frame of the options dialog as the game draws it: the menus build the page, the view
// lays it out and the renderer draws it. With moveFocus the focus steps every frame (the
// worst case: the page is laid out again); without, the page stands still.
void optionsPageFrame(benchmark::State& state, bool moveFocus, bool draw) {
  // Declared before the renderer, target and view because locals are destroyed in reverse order:
  // the context must outlive them.
  gfx::HeadlessContext context;
  gfx::Renderer renderer;
  gfx::RenderTexture target(640, 512);
  FlatSprites sprites;
  ui::PageView view(font(), sprites);
  const ui::Theme theme = render::tessarelUiTheme();
  const std::vector<std::string> focus{
      "controlOptions", "sound", "display", "gameSpeed", "infiniteDoughnutsPoke", "clearAllData"};
  ui::PageViewInput in;
  in.windowSize = {320, 256};
  in.totalUpscale = 2;
  in.theme = &theme;
  in.scrollableSelection = true;
  std::size_t frame = 0;
  for (auto _ : state) {
    const ui::Page page = ui::testing::optionsLikePage();
    // With six ids, frame 7 focuses index 1, "sound"; a still page keeps index 0.
    in.focusedItemId = focus[moveFocus ? frame % focus.size() : 0];
    // Time advances even when the focus stands still, by 16.7 ms a frame, so frame 60 is at 1002
    // ms.
    in.timeMs = static_cast<double>(frame) * 16.7;
    view.update(page, in);
    if (draw) {
      renderer.render(view.root(), target);
    }
    ++frame;
  }
  renderer.finish();
}
BENCHMARK_CAPTURE(optionsPageFrame, steady, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(optionsPageFrame, focusMoving, true, true)->Unit(benchmark::kMicrosecond);
// The same without drawing: what the page costs before the renderer sees it.
BENCHMARK_CAPTURE(optionsPageFrame, steadyLayoutOnly, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(optionsPageFrame, focusMovingLayoutOnly, true, false)
    ->Unit(benchmark::kMicrosecond);

std::string twoThousandWords() {
  const std::string para =
      "Quib glides over the *conveyor belts* while Dorl carries the **drum** to the switch; "
      "the ~~turtles~~ do not care, and the hooter sounds once more across the planet. ";
  std::string md = "## The Roduvidodi Empire\n\n";
  int words = 0;
  // The loop ends on the running tally, which adds fixed estimates instead of counting the text.
  // Each pass adds 58 and passes 4, 13, 22 and 31 add 11 more, so it stops after 34 passes at
  // 2016.
  for (int i = 0; words < 2000; ++i) {
    if (i % 6 == 0) {
      // No line break follows, so the image opens the same paragraph as the text. The list below
      // never comes between them, since no i is both a multiple of 6 and 4 more than a multiple of
      // 9.
      md += "![](texture-crown_viduradez ?float-right)";
    }
    if (i % 9 == 4) {
      md += "\n- a bag for Dorl\n- a hooter for Quib\n- doughnuts\n\n";
      words += 11;
    }
    md += para + para + "\n\n";
    words += 2 * 29;
  }
  return md;
}

void markdownLayout(benchmark::State& state) {
  const std::string md = twoThousandWords();
  FlatSprites sprites;
  const ui::Theme theme = render::tessarelUiTheme();
  ui::RichOptions o;
  o.width = 240;
  o.theme = &theme;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::layoutRichText(font(), &sprites, md, o));
  }
}
BENCHMARK(markdownLayout)->Unit(benchmark::kMillisecond);

} // namespace
