/*
 * Runs a GameView on a small room without a renderer and inspects the scene tree it builds. Each
 * tick hands the game state and the ViewFrame to the view; the tests then read containers, tints
 * and filters, or compare the view's build counters before and after a change. The frame is kept
 * between ticks, so a setting stays in force until a test alters it.
 */
#include "room_test_support.hpp"

#include "host/resource_table.hpp"
#include "render/game_view.hpp"
#include "render/room_scroll.hpp"
#include "render/transition_effect.hpp"

#include <gtest/gtest.h>
#include <numbers>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;

namespace {

FetchedImage fromResources(const std::string& source) {
  return {host::ResourceTable::embedded().read(source), "image/webp"};
}

// The floor's top lies at z = 0, where Quib stands. The screen size is in game pixels: 320 x 200
// at an upscale of 2 fills 640 x 400 device pixels.
struct ViewFixture : ::testing::Test {
  TestRoom t;
  world::Campaign campaign;
  GameView view{campaign, fromResources};
  ViewFrame frame;

  void SetUp() override {
    t.floor({0, 0, -12, 64, 64, 12});
    t.quib({16, 16, 0});
    frame.spriteOption = {"Debug", false};
    frame.screenSize = {320, 200};
    frame.upscale = 2;
  }
  void tick() { view.tick(t.gameState, frame); }
};

} // namespace

TEST_F(ViewFixture, BuildsTheSceneTreeFromStageToRoom) {
  tick();
  ASSERT_TRUE(view.showingRoom());
  EXPECT_EQ(view.stage()->scale, (gfx::Vec2{2, 2}));
  EXPECT_EQ(view.mainContainer()->parent(), view.stage().get());
  EXPECT_EQ(view.worldContainer()->parent(), view.mainContainer().get());
  auto* scroll = dynamic_cast<RoomScrollRenderer*>(view.roomLayer());
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->output()->parent(), view.worldContainer().get());
  auto* effect = dynamic_cast<ColourClashCircleEffectRenderer*>(&scroll->inner());
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->output()->parent(), scroll->output().get());
  EXPECT_EQ(view.roomRenderer()->output()->parent(), effect->output().get());
  EXPECT_EQ(view.shownRoom(), t.room.get());
  EXPECT_TRUE(view.stage()->filters.empty());
}

TEST_F(ViewFixture, RebuildsTheRoomRendererOnlyOnTheChangesThatNeedIt) {
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuilt;
  };
  // The steps build on one another, as frame is never reset: "still paused" changes nothing only
  // because the step before it paused the game. Moving a step can change what it should expect.
  const std::vector<Step> steps{
      {"first frame", [] {}, true},
      {"nothing changed", [] {}, false},
      {"time passes", [&] { frame.deltaMS = 16; }, false},
      {"look input",
       [&] {
         frame.keyboardLook = {1, 0};
       },
       false},
      {"upscale", [&] { frame.upscale = 3; }, true},
      {"display settings", [&] { frame.displaySettings.showRoomScrollBounds = true; }, true},
      {"sound settings", [&] { frame.soundSettings.mute = true; }, true},
      {"footsteps setting", [&] { frame.soundSettings.noFootsteps = true; }, true},
      {"paused", [&] { frame.paused = true; }, true},
      {"still paused", [] {}, false},
      {"context restored", [&] { view.contextRestored(); }, true},
      {"sprite option",
       [&] {
         frame.spriteOption = {"Tessarel", false};
       },
       true},
  };
  for (const auto& step : steps) {
    // Taking the difference lets each step be judged alone, and also catches a step that builds
    // the renderer twice.
    const int before = view.roomRendererBuilds();
    step.change();
    tick();
    EXPECT_EQ(view.roomRendererBuilds() - before, step.rebuilt ? 1 : 0) << step.what;
  }
}

TEST_F(ViewFixture, RebakesTheSheetForANewRoom) {
  tick();
  const int baked = view.sheetRebuilds();
  // The copy has the same contents under another id and address, so the extra bake can come only
  // from the change of room.
  auto other = std::make_shared<world::Room>(*t.room);
  other->id = "otherRoom";
  world::buildSpatialIndex(*other);
  t.gameState.characterRooms.quib = other;
  tick();
  EXPECT_EQ(view.sheetRebuilds(), baked + 1);
  EXPECT_EQ(view.shownRoom(), other.get());
}

TEST_F(ViewFixture, PausedDimsThePictureUnlessItTurnsTwoTone) {
  struct Case {
    const char* sheet;
    bool paused;
    gfx::Colour tint;
    bool twoTone;
  };
  // All four cases run on one view, so they also check the way back: the third must clear the grey
  // tint left by the second, and the fourth must switch two-tone off again.
  for (const Case& c :
       {Case{"Debug", false, 0xFFFFFF, false}, Case{"Debug", true, 0x999999, false},
        Case{"Tessarel", true, 0xFFFFFF, true}, Case{"Tessarel", false, 0xFFFFFF, false}}) {
    frame.spriteOption = {c.sheet, false};
    frame.paused = c.paused;
    tick();
    EXPECT_EQ(view.mainContainer()->tint, c.tint) << c.sheet << " paused " << c.paused;
    EXPECT_EQ(view.renderContext().twoTone(), c.twoTone) << c.sheet << " paused " << c.paused;
  }
}

TEST_F(ViewFixture, TurnsThePictureAQuarterAndCoversTheScreenForTheCrt) {
  frame.rotate90 = true;
  frame.displaySettings.crtFilter = true;
  tick();
  EXPECT_DOUBLE_EQ(view.mainContainer()->rotation, std::numbers::pi / 2);
  // A quarter turn sends (x, y) to (-y, x), which lies left of the screen; moving it right by the
  // picture's height, 200, brings it back. The picture is then 200 wide and 320 high, and the
  // upscale of 2 gives the 400 x 640 checked below.
  EXPECT_EQ(view.mainContainer()->position, (gfx::Vec2{200, 0}));
  EXPECT_EQ(view.stage()->filters.size(), crtFilters(frame.displaySettings, frame.upscale).size());
  // Without this the comparison of sizes would also pass with no filters on either side.
  EXPECT_FALSE(view.stage()->filters.empty());
  // The stage's filters cover the whole (turned) screen in device pixels.
  const auto bounds = view.stage()->subtreeBounds(view.stage()->localTransform());
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->x, 0, 1e-9);
  EXPECT_NEAR(bounds->y, 0, 1e-9);
  EXPECT_NEAR(bounds->width, 400, 1e-9);
  EXPECT_NEAR(bounds->height, 640, 1e-9);
}

TEST_F(ViewFixture, DrawsNothingWithoutARoomForTheCurrentCharacter) {
  // Quib is the current character, so an empty room pointer for him leaves the view nothing to
  // draw.
  t.gameState.characterRooms.quib.reset();
  tick();
  EXPECT_FALSE(view.showingRoom());
}
