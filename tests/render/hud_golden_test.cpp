/*
 * Draws the HUD over a real room from the built-in campaign and compares the pixels with stored
 * pictures. drawHud loads the room, sets both characters' state by hand, ticks a GameView once and
 * renders its stage; expectGolden does the comparing. The game state is fixed in the code, so a
 * difference points to the drawing or to the campaign and its images.
 */
#include "../gfx/gl_helpers.hpp"
#include "golden_support.hpp"

#include "host/resource_table.hpp"
#include "render/game_view.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_tables.hpp"
#include "world/room_loading.hpp"

#include <memory>
#include <string>

namespace vrw::render {
namespace {

using namespace testing;

constexpr int width = 256;
constexpr int height = 192;

// The jail cell with both characters in it, Quib armed and shielded, Dorl carrying a cube,
// with the HUD over it; texts are the stand-in boxes.
class HudGolden : public gltest::GlTest {
protected:
  image::Image drawHud(bool onScreenControls) {
    // The inputs hold only pointers to this map, so it has to outlive the load; one empty map
    // serves all three records.
    static const world::FlagMap none;
    world::RoomLoadInputs inputs;
    inputs.pickupsCollected = &none;
    inputs.scrollsRead = &none;
    inputs.planetsLiberated = &none;
    inputs.newGame = true;
    auto room = std::make_shared<world::Room>(
        world::loadRoom(builtInCampaign().rooms.at("roduvidodi1quib"), inputs));
    world::Item* quib = room->items.find("quib");
    EXPECT_NE(quib, nullptr);
    auto& q = *quib->stateIf<world::QuibState>();
    q.hasHooter = true;
    q.doughnuts = 7;
    q.gameTime = 30000;
    q.shieldCollectedAt = 3000;
    world::Item dorl;
    dorl.id = "dorl";
    dorl.type = world::ItemType::dorl;
    dorl.config = world::emptyConfigFor(dorl.type);
    // Dorl starts from Quib's box moved 24 along x, so the two stand side by side at the same
    // height.
    world::Box box = quib->state.box;
    box.x += 24;
    dorl.state = world::initialState(dorl.type, dorl.id, dorl.config, box);
    auto& d = *dorl.stateIf<world::DorlState>();
    d.hasBag = true;
    d.bigJumps = 3;
    world::Item cube;
    cube.id = "cube";
    cube.type = world::ItemType::portableBlock;
    cube.config = world::StyleConfig{"cube"};
    cube.state = world::initialState(cube.type, cube.id, cube.config, {0, 0, 0, 16, 16, 12});
    d.carrying = world::ValuePtr<world::Item>(cube);
    // Dorl goes in last because d refers to the local item, which is moved from here.
    world::addItemToRoom(*room, std::move(dorl));

    world::GameState state;
    state.characterRooms.quib = room;
    state.characterRooms.dorl = room;
    state.currentCharacterName = world::ItemType::quib;
    GameView view(
        builtInCampaign(),
        [](const std::string& source) {
          return FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
        },
        renderer.get());
    ViewFrame frame;
    frame.screenSize = {width, height};
    frame.spriteOption = {"Tessarel", false};
    frame.showHud = true;
    frame.onScreenControls = onScreenControls;
    frame.showFps = true;
    view.tick(state, frame);
    return draw(*view.stage(), width, height);
  }
};

TEST_F(HudGolden, OnTheDesktopAndWithOnScreenControls) {
  // Each call loads a room and builds a view of its own, so the second picture inherits nothing
  // from the first. With the default share of 0.001, 49 of the 256 x 192 pixels may differ by more
  // than the channel tolerance.
  expectGolden("hud-desktop", drawHud(false));
  expectGolden("hud-on-screen-controls", drawHud(true));
}

} // namespace
} // namespace vrw::render
