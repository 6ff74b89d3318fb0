/*
 * Draws a small room through the scenery and shadow renderers and compares the result with stored
 * pictures. A test loads a sheet, builds a scene on it and calls drawRoom, which sorts the items,
 * gives each a container at its projected position, fills it with the ticked renderers' output and
 * draws the stage. The sheets are declared before the scene so that they outlive it. The renderers
 * stay in the fixture after the draw, where the turning test inspects their meshes.
 */
#include "../gfx/gl_helpers.hpp"
#include "golden_support.hpp"
#include "scenery_test_support.hpp"

#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "render/camera_turn_surface.hpp"
#include "render/projection.hpp"
#include "render/shadows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vrw::render {
namespace {

using namespace testing;
using image::Image;

constexpr int width = 224;
constexpr int height = 192;

// A small room: floor, walls on all four sides, a door in the away wall and a raised door in
// the towards wall, and a block on the floor.
std::shared_ptr<world::RoomJson> fixtureRoom(const std::string& planet) {
  // Positions are in blocks on a 4 by 4 floor. The away and towards walls have pieces at 0 and 3
  // only, leaving 1 and 2 open for the doors. Jail uses bars throughout; other planets get a mix
  // of tiles.
  return roomJson(
      planet,
      {{"f", floorAt(0, 0, 4, 4)},
       {"wa1", wallAt("away", 0, 4, {planet == "jail" ? "bars" : "plain"})},
       {"wa2", wallAt("away", 3, 4, {planet == "jail" ? "bars" : "shield"})},
       {"wl",
        wallAt("left", 4, 0, std::vector<std::string>(4, planet == "jail" ? "bars" : "armour"))},
       {"wt1", wallAt("towards", 0, 0, {planet == "jail" ? "bars" : "plain"})},
       {"wt2", wallAt("towards", 3, 0, {planet == "jail" ? "bars" : "plain"})},
       {"wr",
        wallAt("right", 0, 0, std::vector<std::string>(4, planet == "jail" ? "bars" : "plain"))},
       {"d", doorAt("away", 1, 4)},
       {"n", doorAt("towards", 1, 0, 1)},
       {"b", world::JsonItem{"block", {2, 1, 1}, {{"style", "organic"}}}}},
      "cyan");
}

// The image is loaded before rebuild makes the sheets for the planet and colour. The caller must
// keep the result while a scene uses its sheets.
Spritesheets loadSheets(const std::string& name, const std::string& planet) {
  Spritesheets sheets([](const std::string& source) {
    return FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
  });
  sheets.loadImage(name);
  sheets.rebuild(planet, {"cyan", "basic"}, {name, false});
  return sheets;
}

// Far items first: a stand-in for the draw order, enough for fixed architecture.
double farness(const world::Item& item, const world::CameraAngle& q) {
  // Depth is x + y of the box's centre after turning, and larger values are drawn first. At q0 a
  // 16 by 16 box at 32, 16 has its centre at 40, 24 and scores 64. The floor's large bonus puts it
  // behind everything else.
  const world::Box& b = item.state.box;
  const world::Xyz c = world::rotateByCameraAngle({b.x + b.xd / 2, b.y + b.yd / 2, 0}, q);
  double f = c.x + c.y;
  if (item.type == world::ItemType::floor) {
    f += 100000;
  }
  if (item.type == world::ItemType::doorFrame) {
    // Fractions are enough to break ties: a door frame is drawn after something equally deep, and
    // its top after its sides.
    f -= item.configAs<world::DoorFrameConfig>().part == "top" ? 0.5 : 0.25;
  }
  return f;
}

class SceneryGolden : public gltest::GlTest {
protected:
  // The angle may lie between quarters. Positions use it exactly, while draw order and the block's
  // near corner use its quarter. The scene's renderer and angle are set first because the contexts
  // made below depend on them.
  Image drawRoom(SceneryScene& scene, const world::CameraAngle& angle, bool withTurn = false) {
    scene.general.renderer = renderer.get();
    scene.general.cameraAngle = angle;
    const world::CameraAngle q = world::cameraQuarter(angle);
    std::vector<const world::Item*> items;
    for (const world::Item& item : scene.room.items) {
      if (isSceneryType(item.type) || item.type == world::ItemType::block) {
        items.push_back(&item);
      }
    }
    // A stable sort keeps items of equal depth in room order, so the picture does not vary between
    // runs.
    std::stable_sort(items.begin(), items.end(),
                     [&](auto* a, auto* b) { return farness(*a, q) > farness(*b, q); });
    gfx::Container stage;
    // The point 32, 32 is the middle of the 64 by 64 floor. It lands at x = 112 and about y = 119
    // whatever the angle.
    const world::Xy centre = projectToScreen({32, 32, 0}, angle);
    stage.position = {width / 2.0 - centre.x, height * 0.62 - centre.y};
    renderers.clear();
    for (const world::Item* item : items) {
      auto place = std::make_shared<gfx::Container>();
      const world::Xy at =
          projectToScreen({item->state.box.x, item->state.box.y, item->state.box.z}, angle);
      place->position = {at.x, at.y};
      if (isSceneryType(item->type)) {
        auto r = createSceneryRenderer(scene.contextFor(*item));
        if (withTurn) {
          // The surface takes over the scenery renderer and stands in its place, so the tick and
          // output below go through it.
          r = createCameraTurnSurface(scene.contextFor(*item), std::move(r));
        }
        r->tick({});
        place->addChild(r->output());
        renderers.push_back(std::move(r));
      } else {
        // The block as a plain sprite at its near corner.
        auto s = scene.textures.sprite("block.organic");
        const world::Xyz near = nearCornerOffset({16, 16, 12}, {1, 1, 1}, q);
        const world::Xy n = projectToScreen(near, angle);
        s->position = {n.x, n.y};
        place->addChild(s);
      }
      // Items that receive no shadow give null here. The shadow is added after the item's own
      // picture and so lies over it.
      if (auto shadows = createShadowReceiver(scene.contextFor(*item))) {
        shadows->tick({});
        place->addChild(shadows->output());
        renderers.push_back(std::move(shadows));
      }
      stage.addChild(place);
    }
    gfx::Container root;
    auto back = std::make_shared<gfx::Graphics>();
    back->fillRect({0, 0, width, height}, 0x202020);
    root.addChild(back);
    // The stage lives on the stack, so this pointer gets a deleter that does nothing. The children
    // are removed before returning, and the pointer must not be kept beyond this function.
    root.addChild(std::shared_ptr<gfx::Container>(&stage, [](gfx::Container*) {}));
    Image picture = draw(root, width, height);
    root.removeChildren();
    return picture;
  }

  // Holds the renderers of the latest drawRoom only; the next call clears them.
  std::vector<std::unique_ptr<ItemRenderer>> renderers;
};

// The fixture room's floor, walls, doors and a block's shadow under each quarter.
TEST_F(SceneryGolden, DebugSheetRoomUnderEachQuarter) {
  const Spritesheets sheets = loadSheets("Debug", "jail");
  SceneryScene scene(fixtureRoom("jail"), sheets.spritesheetForCurrentRoom(),
                     sheets.originalSpritesheet());
  // One scene serves the four quarters, since drawRoom sets the angle and makes new renderers on
  // each call.
  for (int i = 0; i < 4; ++i) {
    expectGolden("scenery-debug-q" + std::to_string(i),
                 drawRoom(scene, world::quarterAngles[static_cast<std::size_t>(i)]));
  }
}

TEST_F(SceneryGolden, TessarelSheetRoom) {
  const Spritesheets sheets = loadSheets("Tessarel", "roduvidodi");
  SceneryScene scene(fixtureRoom("roduvidodi"), sheets.spritesheetForCurrentRoom(),
                     sheets.originalSpritesheet());
  expectGolden("scenery-tessarel-q0", drawRoom(scene, {1, 0}));
}

// Part way through a turn the architecture is drawn as its pictures deformed over its boxes.
TEST_F(SceneryGolden, DebugSheetRoomPartWayThroughATurn) {
  const Spritesheets sheets = loadSheets("Debug", "jail");
  SceneryScene scene(fixtureRoom("jail"), sheets.spritesheetForCurrentRoom(),
                     sheets.originalSpritesheet());
  // In radians, about 20 degrees: under the 45 at which the next quarter would be nearer, yet far
  // enough to deform the pictures.
  const double a = 0.35;
  expectGolden("scenery-debug-turning", drawRoom(scene, {std::cos(a), std::sin(a)}, true));
  for (const auto& r : renderers) {
    const auto info = cameraTurnMeshInfo(*r);
    // The list also holds shadow receivers, so only active turn surfaces are checked. A mesh needs
    // at least three vertices to form a triangle.
    if (info.active) {
      EXPECT_GT(info.vertices, 2u);
    }
  }
}

} // namespace
} // namespace vrw::render
