/*
 * Checks which sprites an item is drawn with, given its config, its state, the room and the camera
 * angle, and the small formulas that place and time them. The table tests build a fresh Scene, add
 * an item, alter its state and compare the chosen drawing as a short string. The later tests call
 * the formulas with plain numbers or with a context. A context points into its Scene, so changes
 * made to the scene or the item after it was built are seen by the next call.
 */
#include "appearance_fixture.hpp"

#include "core/error.hpp"
#include "render/appearance_choice.hpp"
#include "render/character_appearance.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using appeartest::Scene;
using world::ItemType;
using world::MonsterKind;

namespace {

// Writes a drawing as one line that a case can spell out: parts in drawing order joined by " | ",
// "~" before an animation id, " flip" after a mirrored part. A part without a texture id must have
// an animation id, as that one is dereferenced unchecked.
std::string summary(const Drawing& d) {
  std::string out;
  for (const auto& p : d.parts) {
    if (!out.empty()) {
      out += " | ";
    }
    out += p.textureId ? *p.textureId : "~" + *p.animationId;
    if (p.flipX) {
      out += " flip";
    }
  }
  return out;
}

// The config says "on", but cases that depend on being active or not set the activated flag in the
// state themselves, through mover().
world::MonsterConfig monster(MonsterKind which) {
  world::MonsterConfig c;
  c.which = which;
  c.movement = "towards-player";
  c.activated = "on";
  return c;
}

world::PickupConfig pickup(std::string gives) {
  world::PickupConfig c;
  c.gives = std::move(gives);
  return c;
}

// Gives a reference into the item's own state, so assignments through it change the item. The item
// must be of a type whose state is a MoverState.
world::MoverState& mover(world::Item& item) { return item.stateAs<world::MoverState>(); }

// The two camera quarters used throughout: at q1, an odd quarter, symmetrical sprites are drawn
// flipped.
constexpr world::CameraAngle q0{1, 0};
constexpr world::CameraAngle q1{0, 1};

// One row of the table. The function in make adds the item to the scene it is given and returns
// the one to be drawn, so a case may add helper items or change the scene's general settings
// first.
struct Case {
  const char* what;
  std::string planet = "jail";
  std::string shade = "basic";
  world::CameraAngle camera = q0;
  bool reflection = false;
  std::function<world::Item&(Scene&)> make;
  std::string expected;
};

} // namespace

// Each row goes through chooseTableDrawing and summary. Neighbouring rows often differ in one
// input, so that a failure points at the rule that broke.
TEST(AppearanceTable, ChoosesFramesAnimationsVariantsAndFlips) {
  const std::vector<Case> cases = {
      {"a plain block", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         return s.add(ItemType::block, world::BlockConfig{"organic", {}, {}});
       },
       "block.organic"},
      {"a block in a dimmed room has a dark frame", "jail", "dimmed", q0, false,
       [](Scene& s) -> world::Item& {
         // Same block as in the row above; the room's shade alone adds the ".dark" ending.
         return s.add(ItemType::block, world::BlockConfig{"organic", {}, {}});
       },
       "block.organic.dark"},
      {"a crumbling block", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& b = s.add(ItemType::block, world::BlockConfig{"artificial", {}, {}});
         // Set on the state after creation, as when a block starts out whole. The barrier further
         // down gets the same property through its config, and both must lead to the
         // ".disappearing" frame.
         b.state.disappearing = world::Disappearing{"stand", {}};
         return b;
       },
       "block.artificial.disappearing"},
      {"a tower of a planet with its own", "moonbase", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The planet's name becomes part of the frame id here, while the next row has the same
         // config on a planet without its own tower and falls back to the plain frame.
         return s.add(ItemType::block, world::BlockConfig{"tower", {}, {}});
       },
       "tower.moonbase"},
      {"a tower elsewhere", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         return s.add(ItemType::block, world::BlockConfig{"tower", {}, {}});
       },
       "tower"},
      {"flipped at an odd quarter", "jail", "basic", q1, false,
       [](Scene& s) -> world::Item& { return s.add(ItemType::ball, world::NoConfig{}); },
       "ball flip"},
      {"reflected", "jail", "basic", q0, true,
       [](Scene& s) -> world::Item& { return s.add(ItemType::ball, world::NoConfig{}); },
       "ball.mirrorReflection"},
      {"a barrier along y that crumbles", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The axis picks the direction in the frame name: y gives d2. The crumbling ending is
         // then added after the direction.
         return s.add(ItemType::barrier,
                      world::BarrierConfig{world::Axis::y, {}, world::Disappearing{"touch", {}}});
       },
       "barrier.d2.disappearing"},
      {"a disabled toaster", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& t = s.add(ItemType::deadlyBlock, world::DeadlyBlockConfig{"toaster", {}, true});
         // The state decides, not the config: a disabled toaster gets a still frame, whereas the
         // working volcano in the next row gets an animation.
         t.stateAs<world::DeadlyBlockState>().disabled = true;
         return t;
       },
       "toaster.disabled"},
      {"a working volcano", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         return s.add(ItemType::deadlyBlock, world::DeadlyBlockConfig{"volcano", {}, {}});
       },
       "~volcano"},
      {"a pressed button", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& b = s.add(ItemType::button, world::ButtonConfig{"in-room", {}, {}});
         b.stateAs<world::ButtonState>().pressed = true;
         return b;
       },
       "buttonInGame.pressed"},
      {"a switch set by a user setting", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The setting answers true for this one path. That turns the switch to the right although
         // its config starts it on the left.
         s.general.userSettingFlag = [](std::string_view p) { return p == "sound.mute"; };
         return s.add(ItemType::switch_, world::SwitchConfig{"in-store", "left", {}, "sound.mute"});
       },
       "switch.right"},
      {"a reincarnation fish", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& { return s.add(ItemType::pickup, pickup("reincarnation")); },
       "~fish"},
      {"a shield rabbit", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& { return s.add(ItemType::pickup, pickup("shield")); },
       "whiteRabbit.shield"},
      {"a teleporter under a character flashes", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& t = s.add(ItemType::teleporter, world::TeleporterConfig{});
         // An id in stoodOnBy is enough to make it flash; no character of that name is in this
         // scene.
         t.state.stoodOnBy.insert("quib");
         return t;
       },
       "~teleporter.flashing"},
      {"a teleporter waiting for the store is a plain block", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         world::TeleporterConfig c;
         // The scene's game state has nothing stored under this path, so the teleporter has not
         // been activated yet and borrows the look of a block.
         c.activatedOnStoreValue = "somewhere.done";
         return s.add(ItemType::teleporter, c);
       },
       "block.artificial"},
      {"a lamp that is off, facing away", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The lamp's direction (0, 1, 0) is d2, pointing away from the viewer at q0. The state,
         // not the config, turns it off.
         auto& l = s.add(ItemType::lamp, world::LampConfig{{0, 1, 0}, {}});
         l.stateAs<world::LampState>().activated = false;
         return l;
       },
       "lamp.off.d2"},
      {"charles moved by a joystick", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The id "stick" ties the two items together: charles records below that it was acted on
         // by that id at the present room time, which lights up the whole base. Without a matching
         // joystick item there would be nothing to recognise the id by.
         s.add(ItemType::joystick, world::JoystickConfig{}, {32, 0, 0}, "stick");
         auto& c = s.add(ItemType::charles, world::CharlesConfig{});
         c.state.actedOnAt.roomTime = s.room.roomTime;
         c.state.actedOnAt.by.insert("stick");
         return c;
       },
       "headlessBase.all | charles.d6"},
      {"a deactivated charles", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // Both parts, base and head, have to show the deactivated variant.
         auto& c = s.add(ItemType::charles, world::CharlesConfig{false});
         c.stateAs<world::CharlesState>().activated = false;
         return c;
       },
       "headlessBase.deactivated | charles.d6.deactivated"},
      {"a dalek in a dimmed room whose planet has a dark floor", "zazudev", "dimmed", q0, false,
       [](Scene& s) -> world::Item& {
         // A dark animation needs two things together: a dimmed room and a planet with a dark
         // floor. The next row keeps the shade and changes the planet, and the ordinary animation
         // comes back.
         return s.add(ItemType::monster, monster(MonsterKind::dalek));
       },
       "~dalek.dark"},
      {"a dalek in a dimmed room whose planet has no dark floor", "safari", "dimmed", q0, false,
       [](Scene& s) -> world::Item& {
         return s.add(ItemType::monster, monster(MonsterKind::dalek));
       },
       "~dalek"},
      {"a stunned monster that is also off shows the stun", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& m = s.add(ItemType::monster, monster(MonsterKind::skiHead));
         // Two conditions compete for one ending. The stun wins, so the name ends in
         // ".doughnutted" and not in ".deactivated".
         mover(m).activated = false;
         mover(m).busyLickingDoughnutsOffFace = true;
         return m;
       },
       "skiHead.greenAndPink.d6.doughnutted"},
      {"and its reflection the mirror variant", "jail", "basic", q0, true,
       [](Scene& s) -> world::Item& {
         // The same state as above, seen in a mirror: the reflection ending takes the place of the
         // stun's, and the direction changes from d6 to d0.
         auto& m = s.add(ItemType::monster, monster(MonsterKind::skiHead));
         mover(m).activated = false;
         mover(m).busyLickingDoughnutsOffFace = true;
         return m;
       },
       // Facing towards, seen in the glass: facing left.
       "skiHead.greenAndPink.d0.mirrorReflection"},
      {"an active cyberman on its jet", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // The jet comes first in the drawing so that the body is drawn over it. Facing (1, 0) at
         // q0 is d0.
         auto& m = s.add(ItemType::monster, monster(MonsterKind::cyberman));
         mover(m).activated = true;
         mover(m).facing = {1, 0, 0};
         return m;
       },
       "~bubbles.jetpack | cyberman.d0"},
      {"a sleeping turtle", "jail", "basic", q1, false,
       [](Scene& s) -> world::Item& {
         auto& m = s.add(ItemType::monster, monster(MonsterKind::turtle));
         mover(m).activated = false;
         mover(m).facing = {1, 0, 0};
         return m;
       },
       // (1, 0) seen at the quarter (0, 1) is away (d2), drawn flipped as d0.
       "turtle.d0.1.deactivated flip"},
      {"a homing bot walking", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         auto& m = s.add(ItemType::monster, monster(MonsterKind::homingBot));
         mover(m).activated = true;
         // A walking speed other than zero is what separates a moving bot from a resting one here.
         m.state.vels.walking = {0.1, 0, 0};
         return m;
       },
       "~headlessBase.flash"},
      {"a statue of the pair", "jail", "basic", q0, false,
       [](Scene& s) -> world::Item& {
         // One item gives two animated parts, dorl before quib, both turned to d4 by the facing
         // (-1, 0).
         return s.add(ItemType::sceneryPlayer,
                      world::SceneryPlayerConfig{"quibdorl", world::Xyz{-1, 0, 0}});
       },
       "~dorl.idle.d4.sceneryPlayer | ~quib.idle.d4.sceneryPlayer"},
  };
  // A new scene for each row keeps state from leaking into the next. The camera is set before make
  // runs and the context is taken after it, so the drawing sees the finished item.
  for (const Case& c : cases) {
    Scene scene(c.planet, c.shade);
    scene.general.cameraAngle = c.camera;
    world::Item& item = c.make(scene);
    const auto drawing = chooseTableDrawing(scene.context(item, c.reflection));
    // Stops the test here, because the line below dereferences the drawing.
    ASSERT_TRUE(drawing) << c.what;
    EXPECT_EQ(summary(*drawing), c.expected) << c.what;
  }
}

// Both failures must surface as core::Error with a fixed beginning; the text after it is left
// unchecked.
TEST(AppearanceTable, FailsInTheGamesWords) {
  Scene scene;
  auto& sw = scene.add(ItemType::switch_, world::SwitchConfig{"in-store", "left", {}, "no.such"});
  // An empty optional, as opposed to false, means that the setting has no answer for the path. The
  // drawing then fails instead of assuming a side.
  scene.general.userSettingFlag = [](std::string_view) { return std::optional<bool>{}; };
  EXPECT_THAT([&] { chooseTableDrawing(scene.context(sw)); },
              ::testing::ThrowsMessage<core::Error>(::testing::StartsWith(
                  "Error getting switch setting from store for switch with path \"no.such\"")));
  // A number that matches no monster kind, to reach the branch for unknown ones.
  auto& m = scene.add(ItemType::monster, monster(static_cast<MonsterKind>(99)));
  EXPECT_THAT([&] { chooseTableDrawing(scene.context(m)); },
              ::testing::ThrowsMessage<core::Error>(::testing::StartsWith("unexpected monster {")));
}

// Repetition along x or y is placed by the quarter; along z alone it looks the same from
// every side, so a quarter turn only flips the sprite already built.
TEST(AppearanceTable, RepeatedItemsRebuildOnAQuarterTurnOnlyWhenRepeatedAcross) {
  struct RepeatCase {
    world::PartialXyz times;
    bool rebuilds;
  };
  for (const auto& c : {RepeatCase{{2, 1, 1}, true}, RepeatCase{{1, 1, 3}, false}}) {
    Scene scene;
    auto& block = scene.add(ItemType::block, world::BlockConfig{"organic", c.times, {}});
    // The drawing is copied before the camera turns, so that needsRebuild has an earlier and a
    // later one to compare.
    const Drawing before = *chooseTableDrawing(scene.context(block));
    scene.general.cameraAngle = q1;
    const Drawing after = *chooseTableDrawing(scene.context(block));
    // The repeat count along x, 2 or 1, tells in the output which of the two cases failed.
    EXPECT_EQ(needsRebuild(before, after), c.rebuilds) << c.times.x.value_or(1);
    // The odd quarter flips the sprite in both cases, whether or not a rebuild is needed.
    EXPECT_TRUE(after.parts[0].flipX);
  }
}

TEST(AppearanceTable, MonstersBobOnTheirTopPart) {
  Scene scene;
  auto& bot = scene.add(ItemType::monster, monster(MonsterKind::computerBot));
  mover(bot).activated = true;
  // With a hash of 0 the room time alone sets the point in the swing, so the peak can be worked
  // out.
  bot.hash = 0;
  scene.room.roomTime = 50 * std::numbers::pi / 2; // sin = 1
  auto bob = monsterBob(scene.context(bot));
  ASSERT_TRUE(bob);
  // Part 0 is the base, which stays still; the bob applies to part 1 on top of it. At the peak the
  // offset is 0.25 px, which becomes 0 below when rounded to whole pixels.
  EXPECT_EQ(bob->part, 1u);
  EXPECT_DOUBLE_EQ(bob->baseY, -12);
  EXPECT_NEAR(bob->offset, 0.25, 1e-9);
  scene.general.spriteOption.uncolourised = true; // whole pixels in two-tone mode
  EXPECT_DOUBLE_EQ(monsterBob(scene.context(bot))->offset, 0);
  mover(bot).activated = false;
  // An inactive monster has no bob at all, rather than one with offset 0.
  EXPECT_FALSE(monsterBob(scene.context(bot)));
}

// There are four views and a quarter turn moves two on, so a half turn comes back to the same one:
// view 1 at (1, 0) and again at (-1, 0). The last two arguments, when given, are the start time
// and direction of a flip.
TEST(MirrorView, FollowsOrientationCameraAndFlip) {
  EXPECT_EQ(mirrorViewNumber(q0, "awayLeft", 0, {}, {}), 1);
  EXPECT_EQ(mirrorViewNumber(q1, "awayLeft", 0, {}, {}), 3); // a quarter turn: two views on
  EXPECT_EQ(mirrorViewNumber(q0, "awayRight", 0, {}, {}), 3);
  EXPECT_EQ(mirrorViewNumber({-1, 0}, "awayLeft", 0, {}, {}), 1);
  // A quarter of the way through a flip the view has turned one and a half steps back.
  EXPECT_EQ(mirrorViewNumber(q0, "awayRight", 150, 100.0, "clockwise"), 2);
  // The start is 50 ms back. One and a half steps from view 3 are 1.5 one way, rounded to 2, and
  // 4.5 the other way, rounded to 5 and wrapped to 1. By 400 ms the flip is over and the view is 3
  // again.
  EXPECT_EQ(mirrorViewNumber(q0, "awayRight", 150, 100.0, "anticlockwise"), 1);
  EXPECT_EQ(mirrorViewNumber(q0, "awayRight", 400, 100.0, "clockwise"), 3);
}

TEST(FloatingText, LinesRiseOneAfterAnotherAndLastAWhile) {
  struct At {
    double roomTime;
    int line;
    bool visible;
  };
  // 12 px at 0.03 px/ms: a line every 400 ms; 36 px of rise: 1200 ms on screen.
  for (const At& a : {At{1, 0, true}, At{399, 1, false}, At{401, 1, true}, At{1599, 1, true},
                      At{1601, 1, false}, At{1199, 0, true}, At{1201, 0, false}}) {
    const double n = floatingTextLineProgress(floatingTextRise(a.roomTime, 0), a.line);
    EXPECT_EQ(floatingTextLineVisible(n), a.visible) << a.roomTime << " line " << a.line;
  }
  // The 36 px of rise are spread over 30 fade steps and rounded down: 18 / 36 * 30 = 15, and 35.9
  // gives 29.9, so 29, the last valid index.
  EXPECT_EQ(floatingTextFadeIndex(0.1, 30), 0u);
  EXPECT_EQ(floatingTextFadeIndex(18, 30), 15u);
  EXPECT_EQ(floatingTextFadeIndex(35.9, 30), 29u);
}

// Each tile starts three frames after its neighbour, wrapping at 7: tile 3 gives 9 mod 7 = 2. In
// reverse the count runs down from 6, so tile 1 has 3 and tile 2 has 0.
TEST(Conveyor, StaggersTilesAndSlowsToRest) {
  EXPECT_EQ(conveyorTileFrame(0, 7, false), 0);
  EXPECT_EQ(conveyorTileFrame(1, 7, false), 3);
  EXPECT_EQ(conveyorTileFrame(3, 7, false), 2);
  EXPECT_EQ(conveyorTileFrame(1, 7, true), 3);
  EXPECT_EQ(conveyorTileFrame(2, 7, true), 0);
  EXPECT_DOUBLE_EQ(conveyorSlowDown(0), 1);
  // The slowdown is 1 - (t / 250)^2: half way gives 1 - 0.25 = 0.75. Past 250 ms it is held at 0,
  // or the belt would get a negative rate.
  EXPECT_DOUBLE_EQ(conveyorSlowDown(125), 0.75);
  EXPECT_DOUBLE_EQ(conveyorSlowDown(250), 0);
  EXPECT_DOUBLE_EQ(conveyorSlowDown(1000), 0);
}

// The first argument counts in steps of 8, so 7.9 is still in the first step. A 1 in either of the
// other two swaps the frame as one such step would.
TEST(SpikyBall, AlternatesEveryEightPixelsAndShiftsByQuarter) {
  EXPECT_EQ(spikyBallFrame(0, 0, 0), "spikyBall.1");
  EXPECT_EQ(spikyBallFrame(7.9, 0, 0), "spikyBall.1");
  EXPECT_EQ(spikyBallFrame(8, 0, 0), "spikyBall.2");
  EXPECT_EQ(spikyBallFrame(0, 1, 0), "spikyBall.2");
  EXPECT_EQ(spikyBallFrame(0, 0, 1), "spikyBall.2");
}

TEST(LightBeam, TilesRunFromTheSourceAndTurnWithTheCamera) {
  Scene scene;
  auto& beam = scene.add(ItemType::lightBeam, world::LightBeamConfig{{-1, 0, 0}, "lamp"});
  // The box is 24 long in x, which makes three tiles of 8. Tile positions are relative to the
  // beam: their y is 0 although the box starts at y = 4.
  world::setItemBox(scene.room, beam, {0, 4, 0, 24, 8, 8});
  auto tiles = lightBeamTiles(beam, q0);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].at, (world::Xyz{16, 0, 0})); // a negative beam starts at its far end
  EXPECT_EQ(tiles[2].at, (world::Xyz{0, 0, 0}));
  EXPECT_TRUE(tiles[0].reverse);
  EXPECT_FALSE(tiles[0].flipX);
  tiles = lightBeamTiles(beam, {-1, 0}); // both axes reversed
  // With both axes reversed a tile is anchored at its opposite corner: the tile covering x 16 to
  // 24 and y 0 to 8 sits at (24, 8). The beam's direction on screen turns round too, so reverse
  // becomes false.
  EXPECT_EQ(tiles[0].at, (world::Xyz{24, 8, 0}));
  EXPECT_FALSE(tiles[0].reverse);
  EXPECT_TRUE(lightBeamTiles(beam, q1)[0].flipX);
  EXPECT_EQ(lightBeamFrame(0, 0.5, 3), 0);
  EXPECT_EQ(lightBeamFrame(80, 0.5, 3), 1);
  // 240 ms is three frames of 80 ms, one full cycle.
  EXPECT_EQ(lightBeamFrame(240, 0.5, 3), 0);
}

TEST(Characters, ChooseTheirPoseByTheRules) {
  Scene scene;
  world::Item& pair = world::addItemToRoom(
      scene.room, world::makePlayable(ItemType::quibdorl, {0, 0, 0, 12, 12, 24}));
  // One context serves every case, since the choice here varies by part and pose and not by the
  // item.
  const auto c = scene.context(pair);
  struct PoseCase {
    const char* what;
    std::string part;
    bool quibOfPair;
    CharacterPose pose;
    std::string expected;
  };
  auto pose = [](std::string action, int k = 6) {
    CharacterPose p;
    p.action = std::move(action);
    p.k = k;
    return p;
  };
  // The action stays "idle", so this shows that a teleport phase takes priority over it, with the
  // same fade as a death.
  CharacterPose teleporting = pose("idle");
  teleporting.teleportPhase = "out";
  // The rising flag tells the two halves of a jump apart: frame 1 on the way up, frame 2 on the
  // way down.
  CharacterPose rising = pose("jumping", 4);
  rising.rising = true;
  CharacterPose stoodOn = pose("idle");
  stoodOn.stoodOn = true;
  const std::vector<PoseCase> cases = {
      {"dying", "quib", false, pose("death"), "~quib.fadeOut"},
      {"teleporting", "dorl", false, teleporting, "~dorl.fadeOut"},
      {"walking", "dorl", false, pose("moving", 5), "~dorl.walking.d5"},
      {"the quib of the pair never walks", "quib", true, pose("moving"), "~quib.idle.d6"},
      {"rising in a jump", "quib", false, rising, "quib.walking.d4.1"},
      {"coming down", "quib", false, pose("jumping", 4), "quib.walking.d4.2"},
      {"falling", "quib", false, pose("falling"), "quib.falling.d6"},
      {"stood on", "quib", false, stoodOn, "quib.blinking.d6"},
      {"idle", "quib", false, pose("idle"), "~quib.idle.d6"},
      {"idle without an idle animation", "dorl", false, pose("idle", 2), "dorl.walking.d2.2"},
  };
  for (const auto& pc : cases) {
    const SpriteDescription d = chooseCharacterSprite(c, pc.part, pc.quibOfPair, pc.pose);
    EXPECT_EQ(d.textureId ? *d.textureId : "~" + *d.animationId, pc.expected) << pc.what;
  }
}

TEST(Characters, HighlightFlashAndShineFollowTheRecords) {
  Scene scene;
  world::Item& quib =
      world::addItemToRoom(scene.room, world::makePlayable(ItemType::quib, {0, 0, 0, 12, 12, 24}));
  // A highlight needs this to match the item's type as well as a recent switch.
  scene.game.currentCharacterName = ItemType::quib;
  auto& state = quib.stateAs<world::QuibState>();
  state.gameTime = 10000;
  state.switchedToAt = 9500;
  // All ages are taken against gameTime, not the room's time.
  state.lastDiedAt = 9000; // 1000 ms ago: (1000 + 50) mod 200 = 50, not flashing
  const auto c = scene.context(quib);
  EXPECT_TRUE(characterHighlighted(c));
  EXPECT_FALSE(characterFlashing(c));
  state.lastDiedAt = 9040; // 960 ms: (1010) mod 200 = 10
  // State changes show up without a new context, because c holds a pointer to the item. The flash
  // lasts for a short stretch at the start of each 200 ms, which takes in 10 but not 50.
  EXPECT_TRUE(characterFlashing(c));
  state.switchedToAt = 9200;
  // 800 ms after the switch the highlight is over; at 500 ms it was still on.
  EXPECT_FALSE(characterHighlighted(c));
  EXPECT_FALSE(characterShining(c));
  state.shieldCollectedAt = 5000;
  EXPECT_TRUE(characterShining(c));
  scene.game.currentCharacterName = ItemType::dorl;
  state.switchedToAt = 9900;
  EXPECT_FALSE(characterHighlighted(c)); // only the character being played
}
