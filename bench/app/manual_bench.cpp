#include "app/manual_pages.hpp"
#include "app/ui_sprites.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "host/resource_table.hpp"
#include "menus/manual.hpp"
#include "menus/pages.hpp"
#include "render/ui_theme.hpp"
#include "state/app_state.hpp"
#include "state/start_parameters.hpp"
#include "ui/font.hpp"
#include "ui/page_view.hpp"

#include <benchmark/benchmark.h>

using namespace vrw;

namespace {

render::FetchedImage fetchSheet(const std::string& source) {
  return {host::ResourceTable::embedded().read(source), "image/webp"};
}

// Opening a page from the manual list as the window does: the menus build the dialog, a fresh
// view lays out its Markdown with the sheet's sprites (text rasterised, textures uploaded) and,
// with `draw`, the renderer draws the first frame and waits for it. The sheet is loaded once,
// before, as the menus load it when the first dialog opens.
void openManualPage(benchmark::State& state, const char* page, bool draw) {
  gfx::HeadlessContext context;
  gfx::Renderer renderer;
  gfx::RenderTexture target(640, 512);
  const ui::Font font =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  app::SheetSprites sprites(fetchSheet);
  sprites.setOption({"Tessarel", false});
  const ui::Theme theme = render::tessarelUiTheme();

  state::AppState appState = state::initialAppState({});
  auto menus = std::make_shared<state::GameMenusSlice>();
  const std::string id = menus::manualDialogId(page);
  menus->openMenus = {{id, false, nlohmann::json::object(), std::nullopt},
                      {"readTheManual", false, nlohmann::json::object(), std::nullopt}};
  appState.gameMenus = menus;
  menus::MenuContext c;
  c.state = &appState;
  c.manual = app::loadManual(host::ResourceTable::embedded());

  ui::PageViewInput in;
  in.windowSize = {320, 256};
  in.totalUpscale = 2;
  in.theme = &theme;
  for (auto _ : state) {
    ui::PageView view(font, sprites);
    view.update(menus::buildPage(c), in);
    if (draw) {
      renderer.render(view.root(), target);
    }
    renderer.finish();
  }
}
BENCHMARK_CAPTURE(openManualPage, theGame, "theGame", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openManualPage, hintsAndTips, "hintsAndTips", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openManualPage, crowns, "crowns", false)->Unit(benchmark::kMillisecond);
// With the first frame drawn by the software renderer (llvmpipe here; a GPU draws it in far less).
BENCHMARK_CAPTURE(openManualPage, theGameDrawn, "theGame", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openManualPage, hintsAndTipsDrawn, "hintsAndTips", true)
    ->Unit(benchmark::kMillisecond);

} // namespace
