#include "../render/golden_support.hpp"
#include "../ui/ui_support.hpp"

#include "app/cheats_layer.hpp"
#include "app/debug_pages.hpp"
#include "game/game_session.hpp"
#include "host/resource_table.hpp"
#include "menus/cheats_panel.hpp"
#include "ui/font.hpp"

#include <gtest/gtest.h>

using namespace vrw;

namespace {

const ui::Font& compiledFont() {
  static const ui::Font font =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  return font;
}

render::FetchedImage fetchSheet(const std::string& source) {
  return {host::ResourceTable::embedded().read(source), "image/webp"};
}

class CheatsGolden : public ui::testing::GlFixture {};

} // namespace

// The panel open over an 800 × 600 window, a search typed and the chooser open, as the window
// draws it; a click on a room in it moves Quib there.
TEST_F(CheatsGolden, ThePanelOverTheWindow) {
  game::GameSession session(render::testing::builtInCampaign(), game::SessionSetup{});
  session.startNewGame();
  menus::CheatsPanel panel(session, {});
  app::CheatsLayer layer(compiledFont(), panel);
  layer.toggle();
  panel.setFocus(menus::CheatField::roomSearch);
  panel.type("moonbase1");
  panel.click("bb");
  layer.update({800, 600});
  render::testing::expectGolden("cheats_panel", draw(*layer.root(), 800, 600));

  // The first room of the list sits under the search field, on the right of the window.
  bool moved = false;
  for (double y = 20; y < 120 && !moved; y += 4) {
    layer.press({800 - 40 * 8 + 12, y});
    moved = session.currentRoom()->id == "moonbase1";
  }
  EXPECT_TRUE(moved);
  EXPECT_FALSE(layer.covers({10, 10}));
}

TEST_F(CheatsGolden, TheDebugPages) {
  const render::Spritesheet sheet = app::spritesPageSheet({"Tessarel", false}, fetchSheet);
  app::DebugPage sprites = app::buildSpritesPage(compiledFont(), sheet, {}, 800);
  EXPECT_GT(sprites.height, 2048);
  render::testing::expectGolden("page_sprites_top", draw(*sprites.root, 800, 600));
  app::DebugPage lut = app::buildLutPage(compiledFont(), 800);
  EXPECT_EQ(lut.width, 7 * (512 + 8) + 8);
  render::testing::expectGolden("page_lut", draw(*lut.root, 800, 600));
}
