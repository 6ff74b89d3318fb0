#include "../render/golden_support.hpp"
#include "../ui/ui_support.hpp"
#include "app_support.hpp"

#include "app/menu_layer.hpp"
#include "host/resource_table.hpp"
#include "map/map_data.hpp"
#include "menus/pages.hpp"
#include "state/app_state.hpp"
#include "state/menu_slice.hpp"
#include "state/start_parameters.hpp"
#include "ui/font.hpp"
#include "world/game_state.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace vrw;

namespace {

using app::testing::compiledFont;
using app::testing::fetchSheet;

// The map dialog over a Lo-Res PAL window at twice its size, set up as the window does.
struct MapScene {
  state::AppState appState = state::initialAppState({});
  menus::MenuContext context;
  state::MenuEntry entry;
  state::GameMenusSlice stack;
  app::MenuLayer layer{compiledFont(), fetchSheet};
  app::MenuLayerFrame frame;

  MapScene(const map::MapInputs& inputs, const render::SpriteOption& option) {
    context.state = &appState;
    entry.menuId = "map";
    stack.openMenus = {entry};
    frame.windowSize = {640, 512};
    frame.totalUpscale = 2;
    frame.spriteOption = option;
    frame.map = &inputs;
  }
  ui::Page page() const { return menus::buildPage(context, entry); }
};

class MapGolden : public ui::testing::GlFixture {
protected:
  // The map dialog as the window draws it over a Lo-Res PAL window at twice its size.
  image::Image drawMap(const map::MapInputs& inputs, const render::SpriteOption& option) {
    MapScene scene(inputs, option);
    app::MenuLayer& layer = scene.layer;
    layer.update(scene.page(), scene.stack, scene.frame);
    if (std::exception_ptr failure = layer.takeMapFailure()) {
      std::rethrow_exception(failure);
    }
    EXPECT_TRUE(layer.mapShown());
    EXPECT_TRUE(layer.layout().items.empty());
    return draw(*layer.root(), 640, 512);
  }
};

const std::map<std::string, bool> explored{{"roduvidodi1quib", true}, {"roduvidodi3", true},
                                           {"roduvidodi11", true},    {"roduvidodi23dorl", true},
                                           {"moonbase4", true},       {"moonbase5", true}};

} // namespace

// The jail's layout in flat Debug colours: rooms where the doors put them, explored cells lit.
TEST_F(MapGolden, JailLayoutOnTheDebugSheet) {
  map::MapInputs in;
  in.campaign = &render::testing::builtInCampaign();
  in.roomsExplored = &explored;
  render::testing::expectGolden("map_jail_debug", drawMap(in, {"Debug", false}));
}

// A new game: Quib in his cell and Dorl in hers, the home world's bands behind them.
TEST_F(MapGolden, TheDialogDuringAGame) {
  const world::GameState game = world::createGameState(render::testing::builtInCampaign(), nullptr);
  map::MapInputs in;
  in.campaign = &render::testing::builtInCampaign();
  in.gameState = &game;
  in.roomsExplored = &explored;
  render::testing::expectGolden("map_dialog_tessarel", drawMap(in, {"Tessarel", false}));
  in.startRoomId = "moonbase4";
  render::testing::expectGolden("map_moonbase_tessarel", drawMap(in, {"Tessarel", false}));
}

// Clicks anywhere on the map go back; rooms are found under the pointer for the cheats.
TEST_F(MapGolden, RoomsAreFoundUnderThePointer) {
  map::MapInputs in;
  in.campaign = &render::testing::builtInCampaign();
  MapScene scene(in, {"Tessarel", false});
  app::MenuLayer& layer = scene.layer;
  const ui::Page page = scene.page();
  EXPECT_EQ(page.backdrop, ui::Backdrop::goesBack);
  layer.update(page, scene.stack, scene.frame);
  ASSERT_TRUE(layer.mapShown());
  EXPECT_TRUE(layer.outsideFrame({5, 5}));
  EXPECT_FALSE(layer.itemAt({320, 256}));
  std::set<std::string> rooms;
  for (double y = 0; y < 512; y += 4) {
    for (double x = 0; x < 640; x += 4) {
      if (auto room = layer.mapRoomAt({x, y})) {
        rooms.insert(*room);
      }
    }
  }
  EXPECT_TRUE(rooms.contains("roduvidodi1quib"));
  EXPECT_TRUE(rooms.contains("roduvidodi3"));
  EXPECT_FALSE(layer.mapRoomAt({2, 500}));
}

// Closing the map and opening it again centres it on the current room afresh.
TEST_F(MapGolden, ReopeningTheMapCentresItAgain) {
  const state::AppState appState = state::initialAppState({});
  menus::MenuContext context;
  context.state = &appState;
  state::MenuEntry entry;
  entry.menuId = "map";
  state::GameMenusSlice open;
  open.openMenus = {entry};
  app::MenuLayer layer(compiledFont(), fetchSheet);
  map::MapInputs in;
  in.campaign = &render::testing::builtInCampaign();
  app::MenuLayerFrame f;
  f.windowSize = {640, 512};
  f.totalUpscale = 2;
  f.spriteOption = {"Tessarel", false};
  f.map = &in;
  const ui::Page map = menus::buildPage(context, entry);
  layer.update(map, open, f);
  const image::Image opened = draw(*layer.root(), 640, 512);
  layer.scrollBy(-150, -100);
  layer.update(map, open, f);
  EXPECT_GT(image::compareImages(opened, draw(*layer.root(), 640, 512), 4).differingPixels, 1000);
  layer.update(ui::Page{}, state::GameMenusSlice{}, f);
  EXPECT_FALSE(layer.mapShown());
  layer.update(map, open, f);
  EXPECT_TRUE(layer.mapShown());
  EXPECT_EQ(image::compareImages(opened, draw(*layer.root(), 640, 512), 4).differingPixels, 0);
}
