/*
 * Draws a handful of items through their full pipelines at two camera angles and compares the
 * result with stored pictures. Setting VRW_UPDATE_GOLDEN, to any value, writes the pictures
 * instead of comparing.
 */
#include "../gfx/gl_helpers.hpp"
#include "appearance_fixture.hpp"

#include "image/png.hpp"

#include <cstdlib>
#include <filesystem>

using namespace vrw;
using namespace vrw::render;
using appeartest::Scene;
using world::ItemType;

namespace {

std::string goldenPath(const std::string& name, bool actual) {
  return std::string(VRW_TEST_DIR) + "/golden/" + name + (actual ? ".actual.png" : ".png");
}

// The skip and the failures end this helper at most, not the test calling it, so one run handles
// both angles.
void expectPicture(const std::string& name, const image::Image& actual) {
  if (std::getenv("VRW_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::string(VRW_TEST_DIR) + "/golden");
    image::writePngFile(goldenPath(name, false), actual);
    GTEST_SKIP() << "wrote " << goldenPath(name, false);
  }
  // Removes the result of an earlier run, so that an .actual.png left afterwards belongs to this
  // one.
  std::filesystem::remove(goldenPath(name, true));
  if (!std::filesystem::exists(goldenPath(name, false))) {
    image::writePngFile(goldenPath(name, true), actual);
    FAIL() << "no picture " << goldenPath(name, false) << " (VRW_UPDATE_GOLDEN=1 writes it)";
  }
  const image::Image expected = image::readPngFile(goldenPath(name, false));
  const auto diff = image::compareImages(expected, actual, 4);
  if (diff.differingPixels > 0) {
    image::writePngFile(goldenPath(name, true), actual);
    ADD_FAILURE() << name << ": " << diff.differingPixels << " pixels differ; see "
                  << goldenPath(name, true);
  }
}

} // namespace

class AppearanceGolden : public gltest::GlTest {};

// A few items through their whole pipelines, drawn with the Debug sheet: a block repeated
// along x (baked into one texture), a tall pile of spikes, a dalek, a ball and a lamp.
TEST_F(AppearanceGolden, ItemsDrawWhereAndAsTheyShould) {
  for (const world::CameraAngle angle : {world::CameraAngle{1, 0}, world::CameraAngle{0, 1}}) {
    Scene scene;
    // Must be set before the pipelines are created, as their contexts share these settings.
    scene.general.renderer = renderer.get();
    scene.general.cameraAngle = angle;
    scene.add(ItemType::block, world::BlockConfig{"organic", {2, 1, 1}, {}}, {0, 0, 0});
    scene.add(ItemType::spikes, world::TimesConfig{{1, 1, 2}}, {48, 0, 0});
    world::MonsterConfig dalek;
    dalek.which = world::MonsterKind::dalek;
    dalek.activated = "off";
    scene.add(ItemType::monster, dalek, {0, 32, 0});
    scene.add(ItemType::ball, world::NoConfig{}, {32, 32, 0});
    scene.add(ItemType::lamp, world::LampConfig{{1, 0, 0}, {}}, {64, 32, 0});
    gfx::Container stage;
    // Items further along x are projected left of the origin, so the stage is moved to keep them
    // in the picture.
    stage.position = {100, 100};
    std::vector<std::unique_ptr<ItemRenderPipeline>> pipelines;
    for (const world::Item& item : scene.room.items) {
      pipelines.push_back(createItemRenderPipeline(scene.context(item)));
    }
    ItemTickContext tick;
    // No time passes, which keeps the animations at their start and the picture repeatable.
    tick.deltaMS = 0;
    for (auto& p : pipelines) {
      // The tick places the output, so it has to come before drawing. Items are stacked in room
      // order, without depth sorting.
      p->tick(tick);
      stage.addChild(p->graphics->output());
    }
    const std::string name = angle.x == 1 ? "appearances-q0" : "appearances-q1";
    expectPicture(name, draw(stage, 240, 140));
  }
}
