/*
 * Draws a fixture picture through the teleport and death filter and holds the result against
 * golden images and against the picture itself. Separate tests, which draw nothing, check how a
 * room's state selects an effect and its progress, and which numbers each kind of effect gets. In
 * the drawn tests the caller gives kind and progress directly, so a fault in picking the subject
 * does not show there. The subject test is one sequence on one room: later expectations rely on
 * the state set by earlier lines.
 */
#include "../gfx/gl_helpers.hpp"
#include "golden_support.hpp"
#include "room_test_support.hpp"

#include "render/colour_rules.hpp"
#include "render/transition_effect.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;

namespace {

class ColourClash : public gltest::GlTest {
protected:
  // Builds a fresh scene on each call and draws it at the picture's own width and height, so that
  // a pixel of the result can be compared with the pixel at the same place in the picture.
  image::Image drawAt(TransitionKind kind, double progress) {
    const image::Image picture = fixturePicture();
    auto node = std::make_shared<gfx::Container>();
    node->addChild(std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(picture)));
    const SpriteOption option{"Tessarel", false};
    // The kind picks the lookup table here and the parameters below, so both must be given the
    // same kind.
    const Lut lut = kind == TransitionKind::death ? lutForDeath(option) : lutForTeleport(option);
    const double blackPoint = metaForOption(option).teleporterEffectBlackPoint;
    auto filter =
        std::make_shared<ColourClashFilter>(colourClashParameters(kind, 1, blackPoint, false), lut);
    filter->setProgress(progress);
    filter->setCentre({0.4, 0.5});
    node->filters = {filter};
    return draw(*node, picture.width, picture.height);
  }
};

} // namespace

TEST_F(ColourClash, TeleportClosesInOnTheCentre) {
  struct Case {
    const char* name;
    double progress;
  };
  for (const Case& c : {Case{"clash_teleport_0", 0}, Case{"clash_teleport_50", 0.5},
                        Case{"clash_teleport_100", 1}}) {
    SCOPED_TRACE(c.name);
    expectGolden(c.name, drawAt(TransitionKind::teleport, c.progress));
  }
}

TEST_F(ColourClash, StartsIntactAroundTheCentreAndEndsAllBlocks) {
  const image::Image picture = fixturePicture();
  const image::Image start = drawAt(TransitionKind::teleport, 0);
  const image::Image end = drawAt(TransitionKind::teleport, 1);
  // The centre (0.4, 0.5) shows the untouched picture at first.
  const int cx = static_cast<int>(0.4 * picture.width), cy = picture.height / 2;
  EXPECT_EQ(pixelAt(start, cx, cy), pixelAt(picture, cx, cy));
  // At the end nothing of the picture is left: every 8 × 8 block is one colour.
  for (int by = 0; by + 8 <= end.height; by += 8) {
    // Only whole blocks are checked; a strip narrower than 8 pixels at the right or bottom edge is
    // left out. drawAt passes 1 where the parameter test passes 3 and gets blocks of 24, hence 8.
    for (int bx = 0; bx + 8 <= end.width; bx += 8) {
      const image::Rgba first = pixelAt(end, bx, by);
      int other = 0;
      for (int y = by; y < by + 8; ++y) {
        for (int x = bx; x < bx + 8; ++x) {
          const image::Rgba p = pixelAt(end, x, y);
          // Black pixels of a block stay black: the ink shows only where the picture is lit.
          other += !(p == first) && !(p == image::Rgba{0, 0, 0, 255});
        }
      }
      EXPECT_LE(other, 0) << "block " << bx << "," << by;
    }
  }
}

TEST_F(ColourClash, DeathDarkensMoreSlowlyThanTeleport) {
  expectGolden("clash_death_50", drawAt(TransitionKind::death, 0.5));
}

TEST(TransitionSubject, FollowsTeleportsToOtherRoomsAndDeathsUnderTheDeathMenu) {
  TestRoom t;
  world::Item& quib = t.quib({0, 0, 0});
  auto& playable = *world::playableState(quib);
  t.room->roomTime = 1000;
  EXPECT_FALSE(transitionSubject(t.gameState, *t.room, false));

  playable.teleporting = world::Teleporting{"out", "testRoom", 820};
  EXPECT_FALSE(transitionSubject(t.gameState, *t.room, false)) << "a teleport in the same room";

  playable.teleporting = world::Teleporting{"out", "elsewhere", 820};
  auto subject = transitionSubject(t.gameState, *t.room, false);
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->kind, TransitionKind::teleport);
  // Room time is 1000, 180 ms past the teleport's 820, and 180 of 720 is a quarter.
  EXPECT_DOUBLE_EQ(subject->progress, 180.0 / 720);
  playable.teleporting->phase = "in";
  // The in phase runs the effect backwards, so the same moment gives 0.75.
  EXPECT_DOUBLE_EQ(transitionSubject(t.gameState, *t.room, false)->progress, 1 - 180.0 / 720);

  playable.teleporting.reset();
  playable.action = world::PlayableAction::death;
  quib.state.expires = 1360;
  EXPECT_FALSE(transitionSubject(t.gameState, *t.room, false)) << "no death menu";
  subject = transitionSubject(t.gameState, *t.room, true);
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->kind, TransitionKind::death);
  // The room time is still 1000, so 360 ms are left until 1360, which counts as half way.
  EXPECT_DOUBLE_EQ(subject->progress, 0.5);
}

TEST(ColourClashParameters, DifferByKindAndTwoTone) {
  const auto teleport = colourClashParameters(TransitionKind::teleport, 3, 0.2, true);
  EXPECT_EQ(teleport.blockSize, 24);
  EXPECT_EQ(teleport.zxCircleSpeed, 1.7);
  EXPECT_EQ(teleport.timeStep, 0.05);
  EXPECT_EQ(teleport.blackPoint, 0.2);
  const auto death = colourClashParameters(TransitionKind::death, 1, 0, false);
  EXPECT_EQ(death.blackCircleOffset, -0.5);
  EXPECT_EQ(death.blackCircleDarkening, 0.6);
  EXPECT_EQ(death.blackCircleFeathering, 0.8);
  EXPECT_EQ(death.distancePower, 6);
  EXPECT_EQ(death.timeStep, 0.0001);
  // With the other arguments unchanged, the last flag alone raises the death time step from 0.0001
  // to 0.005.
  EXPECT_EQ(colourClashParameters(TransitionKind::death, 1, 0, true).timeStep, 0.005);
}
