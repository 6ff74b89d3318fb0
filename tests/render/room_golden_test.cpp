#include "../gfx/gl_helpers.hpp"
#include "golden_support.hpp"

#include "host/resource_table.hpp"
#include "render/game_view.hpp"
#include "world/campaign_codec.hpp"
#include "world/room_loading.hpp"

#include <memory>
#include <string>

namespace vrw::render {
namespace {

using namespace testing;

constexpr int width = 320;
constexpr int height = 240;

std::shared_ptr<world::Room> loadForNewGame(const std::string& id) {
  static const world::FlagMap none;
  world::RoomLoadInputs inputs;
  inputs.pickupsCollected = &none;
  inputs.scrollsRead = &none;
  inputs.planetsLiberated = &none;
  inputs.newGame = true;
  return std::make_shared<world::Room>(world::loadRoom(builtInCampaign().rooms.at(id), inputs));
}

// Whole rooms of the built-in campaign through the game view, Tessarel sheet, as the game
// shows them: floors, walls, doors, items, shadows and draw order together.
class RoomGolden : public gltest::GlTest {
protected:
  image::Image drawRoom(const std::shared_ptr<world::Room>& room, int quarter) {
    world::GameState state;
    state.characterRooms.quib = room;
    state.currentCharacterName = world::ItemType::quib;
    state.targetCameraAngle = world::quarterAngles[static_cast<std::size_t>(quarter)];
    GameView view(
        builtInCampaign(),
        [](const std::string& source) {
          return FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
        },
        renderer.get());
    ViewFrame frame;
    frame.screenSize = {width, height};
    frame.spriteOption = {"Tessarel", false};
    view.tick(state, frame);
    EXPECT_TRUE(view.showingRoom());
    return draw(*view.stage(), width, height);
  }
};

TEST_F(RoomGolden, AJailCellAndAMarketRoomAtTwoQuarters) {
  // The cell has Quib in it; the market room gets him copied in, so the view scrolls to it.
  const auto cell = loadForNewGame("roduvidodi1quib");
  const auto market = loadForNewGame("roduvidodi45market");
  if (!market->items.find("quib")) {
    world::Item quib = *cell->items.find("quib");
    const world::Item* floor = nullptr;
    for (const world::Item& item : market->items) {
      if (item.type == world::ItemType::floor && !floor) {
        floor = &item;
      }
    }
    ASSERT_NE(floor, nullptr);
    quib.state.box.x = floor->state.box.x + 32;
    quib.state.box.y = floor->state.box.y + 32;
    quib.state.box.z = floor->state.box.z + floor->state.box.zd;
    world::addItemToRoom(*market, std::move(quib));
  }
  for (int quarter : {0, 1}) {
    expectGolden("room-jail-cell-q" + std::to_string(quarter), drawRoom(cell, quarter));
    expectGolden("room-market-q" + std::to_string(quarter), drawRoom(market, quarter));
  }
}

} // namespace
} // namespace vrw::render
