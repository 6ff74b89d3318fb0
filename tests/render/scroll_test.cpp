/*
 * Checks where a room is placed on the screen, from measuring it to moving it frame by frame.
 * roomExtents feeds homeLayout, which feeds scrollTarget; these are tested on their own with fixed
 * numbers. The fixture then runs the same chain to work out where RoomScrollRenderer should be
 * heading. The renderer keeps its position and look offset between ticks, so the order of ticks
 * within a test matters.
 */
#include "room_test_support.hpp"

#include "core/error.hpp"
#include "render/projection.hpp"
#include "render/room_scroll.hpp"
#include "world/camera.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;

namespace {

// Left, right, top, bottom and near corner in screen pixels. The floors' top equals the room's
// top, so these rooms have no walls rising above their floors.
RoomExtents extents(double l, double r, double t, double b, double n) {
  RoomExtents e;
  e.edgeLeftX = l;
  e.edgeRightX = r;
  e.topY = t;
  e.floorsTopY = t;
  e.floorsBottomY = b;
  e.nearCornerX = n;
  return e;
}

// On this width the middle fifth runs from 128 to 192, and the 40% mark of the height is 80.
constexpr world::Xy screen{320, 200};

} // namespace

TEST(HomeLayout, PlacesTheRoomByWhetherItFitsAndTheControls) {
  struct Case {
    const char* what;
    RoomExtents e;
    bool controls;
    world::Xy home;
    bool left, right, up;
  };
  // In the symmetric case the floors' centre goes to 320 / 2 = 160 and their bottom to 200 - 16,
  // so y is 184 - 50 = 134. With the near corner at 40 the shift is 20, giving x = 140 and y = 134
  // - 10 = 124. A room 350 high does not fit in 200, and its floors' bottom then lands on the
  // screen's: 200 - 50 = 150.
  const std::vector<Case> cases{
      {"fits, symmetric", extents(-100, 100, -100, 50, 0), false, {160, 134}, false, false, false},
      // Half-way from the floors' centre towards the near corner, 16 above the bottom less
      // half the shift.
      {"fits, near corner right",
       extents(-100, 100, -100, 50, 40),
       false,
       {140, 124},
       false,
       false,
       false},
      {"fits, on-screen controls",
       extents(-100, 100, -100, 50, 40),
       true,
       {160, 125},
       false,
       false,
       false},
      {"too wide", extents(-300, 300, -100, 50, 0), false, {160, 134}, true, true, false},
      {"too tall", extents(-100, 100, -300, 50, 0), false, {160, 150}, false, false, true},
      {"too tall, controls", extents(-100, 100, -300, 50, 0), true, {160, 154}, false, false, true},
  };
  for (const auto& c : cases) {
    const HomeLayout h = homeLayout(c.e, screen, c.controls);
    EXPECT_DOUBLE_EQ(h.home.x, c.home.x) << c.what;
    EXPECT_DOUBLE_EQ(h.home.y, c.home.y) << c.what;
    EXPECT_EQ(h.scrollableLeft, c.left) << c.what;
    EXPECT_EQ(h.scrollableRight, c.right) << c.what;
    EXPECT_EQ(h.scrollableUp, c.up) << c.what;
  }
}

TEST(ScrollTarget, FollowsTheCharacterOnlyPastTheMiddleFifthAndNotBeyondTheEdges) {
  const HomeLayout wide = homeLayout(extents(-300, 300, -100, 50, 0), screen, false);
  const HomeLayout wideControls = homeLayout(extents(-300, 300, -100, 50, 0), screen, true);
  const HomeLayout tall = homeLayout(extents(-100, 100, -300, 50, 0), screen, false);
  struct Case {
    const char* what;
    // Held by reference, so the layouts must outlive the table. The controls flag is passed
    // separately, and "far left with controls" pairs it with the layout made without them. Its
    // limit is 300 + 64 = 364, so 128 + 200 = 328 is not cut, while 128 + 290 = 418 in the next
    // case is.
    const HomeLayout& layout;
    world::Xyz origin; // world position; with the initial angle, screen x = y − x
    bool controls;
    world::Xy target;
  };
  // At (50, 0, 0) the character is at screen x -50, so from home it shows at 110, left of 128, and
  // the room moves to 128 + 50 = 178. At (200, 0, 0) that would be 328, but the left edge at -300
  // stops it at 300. At (0, 250, 0) the wanted 192 - 250 = -58 is stopped at 320 - 300 = 20.
  const std::vector<Case> cases{
      {"middle: home", wide, {0, 0, 0}, false, {160, 134}},
      {"left of 40%", wide, {50, 0, 0}, false, {178, 134}},
      {"far left: floors' edge at the screen edge", wide, {200, 0, 0}, false, {300, 134}},
      {"right of 60%", wide, {0, 250, 0}, false, {20, 134}},
      {"far left with controls: 64 beyond the edge", wide, {200, 0, 0}, true, {328, 134}},
      {"at the edge with controls", wideControls, {290, 0, 0}, true, {364, 125}},
      {"high up", tall, {0, 0, 180}, false, {160, 260}},
      {"low: home", tall, {0, 0, 0}, false, {160, 150}},
  };
  for (const auto& c : cases) {
    // Height works the same way against the 40% mark: at z = 180 the character is at screen y
    // -180, and a target of 260 shows it at 80.
    const world::Xy t = scrollTarget(c.layout, c.origin, {1, 0}, screen, c.controls);
    EXPECT_DOUBLE_EQ(t.x, c.target.x) << c.what;
    EXPECT_DOUBLE_EQ(t.y, c.target.y) << c.what;
  }
}

TEST(RoomExtents, CountsFloorTopsWallsFiftyHighAndLeavesOutHiddenWalls) {
  TestRoom t;
  // The box runs from z = -36 up to 0, so the floor's top face is at height 0 and adds nothing to
  // screen y.
  t.floor({0, 0, -36, 64, 32, 36});
  world::Item wall = makeItem("wall", world::ItemType::wall, {0, 32, 0, 64, 16, 200});
  wall.configAs<world::WallConfig>().direction = {0, 1, 0}; // away: seen at the initial angle
  t.add(std::move(wall));
  // If this wall counted, its corner (64, -16) would move the left edge to -80 and its corner (0,
  // -16) would move the bottom to 8.
  world::Item near = makeItem("near", world::ItemType::wall, {0, -16, 0, 64, 16, 500});
  near.configAs<world::WallConfig>().direction = {0, -1, 0}; // towards: hidden
  t.add(std::move(near));

  const RoomExtents e = roomExtents(*t.room, {1, 0});
  // Floor corners (x, y) → screen (y − x, −(x + y)/2): (64, 0) is leftmost, (0, 32) rightmost,
  // (64, 32) highest and (0, 0) lowest, the near corner.
  EXPECT_DOUBLE_EQ(e.edgeLeftX, -64);
  // The away wall's corner (0, 48) projects to 48, yet the edge stays at the floor's 32: the wall
  // raises the top but does not widen the room.
  EXPECT_DOUBLE_EQ(e.edgeRightX, 32);
  EXPECT_DOUBLE_EQ(e.floorsBottomY, 0);
  EXPECT_DOUBLE_EQ(e.floorsTopY, -48);
  EXPECT_DOUBLE_EQ(e.nearCornerX, 0);
  // The away wall's top far corner (64, 48, 50).
  EXPECT_DOUBLE_EQ(e.topY, -(64 + 48) / 2.0 - 50);
}

namespace {

class FixedLayer : public RoomLayer {
public:
  FixedLayer() : out_(std::make_shared<gfx::Container>()) {}
  void tick(const RoomTick&) override { ++ticks; }
  const std::shared_ptr<gfx::Container>& output() const override { return out_; }
  int ticks = 0;

private:
  std::shared_ptr<gfx::Container> out_;
};

struct ScrollFixture : ::testing::Test {
  TestRoom t;
  // Borrowed from the room in t. At (420, 320) its screen x is -100, so with the room's origin at
  // 160 it shows at 60, well left of 128.
  world::Item* quib = nullptr;
  FixedLayer* inner = nullptr;
  std::unique_ptr<RoomScrollRenderer> scroll;

  void SetUp() override {
    // 40 × 40 blocks: far wider than the screen.
    t.floor({0, 0, -12, 640, 640, 12});
    // Left of 40% of the screen: the room follows every move.
    quib = &t.quib({420, 320, 0});
    auto layer = std::make_unique<FixedLayer>();
    // Taken before the move below; the scroll renderer owns the layer from then on, so this
    // pointer is valid only as long as scroll is.
    inner = layer.get();
    scroll = std::make_unique<RoomScrollRenderer>(t.context, t.room, std::move(layer));
  }
  // Recomputed from the quib's current box on each call, for the first quarter and without
  // controls, so it does not apply during or after a turn.
  world::Xy target() const {
    const HomeLayout h = homeLayout(roomExtents(*t.room, {1, 0}), screen, false);
    const auto& b = quib->state.box;
    return scrollTarget(h, {b.x, b.y, b.z}, {1, 0}, screen, false);
  }
  RoomTick frame(double d, world::Xy look = {}, world::Xy touch = {}) const {
    RoomTick tick;
    tick.deltaMS = d;
    tick.screenSize = screen;
    tick.keyboardLook = look;
    tick.touchLook = touch;
    return tick;
  }
  // What is shown: the position plus the look offset, rounded to device pixels. position() leaves
  // out both the offset and the rounding.
  gfx::Vec2 placed() const { return scroll->output()->position; }
};

} // namespace

TEST_F(ScrollFixture, JumpsToTheTargetFirstThenGlidesUnlessWithinSixPixels) {
  scroll->tick(frame(16));
  EXPECT_EQ(scroll->position(), target());
  EXPECT_EQ(inner->ticks, 1);

  // 5 pixels of screen x: the room stays where it is.
  const world::Xy before = scroll->position();
  // Opposite moves of 2.5 change y - x by 5 and leave x + y alone, so only the horizontal target
  // shifts.
  world::moveItemTo(*t.room, *quib, {quib->state.box.x + 2.5, quib->state.box.y - 2.5, 0});
  // Makes sure the target really moved, or the unchanged position below would prove nothing.
  EXPECT_EQ(target().x, before.x + 5);
  scroll->tick(frame(16));
  EXPECT_EQ(scroll->position(), before);

  // Further: a glide of d/300 of the way per frame.
  world::moveItemTo(*t.room, *quib, {quib->state.box.x + 50, quib->state.box.y - 50, 0});
  const world::Xy aim = target();
  // 30 / 300 is a tenth. The two moves put the target 105 pixels from the position in x, so this
  // frame covers 10.5.
  scroll->tick(frame(30));
  EXPECT_NEAR(scroll->position().x, before.x + (aim.x - before.x) * 0.1, 1e-9);
  EXPECT_NEAR(scroll->position().y, before.y + (aim.y - before.y) * 0.1, 1e-9);
}

TEST_F(ScrollFixture, LookOffsetMovesWithInputAndDriftsBackAfterAPause) {
  // One device pixel per screen pixel, so the whole-number offsets here are not altered by
  // rounding.
  t.context.upscale = 1;
  scroll->tick(frame(10));
  const gfx::Vec2 rest = placed();
  scroll->tick(frame(10, {1, 0}));
  EXPECT_EQ(placed().x, rest.x + 2); // 0.2 px per ms
  // A touch drag moves the room with the finger.
  scroll->tick(frame(10, {}, {-3, 4}));
  // The touch value is subtracted: -3 adds 3 to the 2 left from the keyboard, and 4 down gives -4.
  EXPECT_EQ(placed().x, rest.x + 5);
  EXPECT_EQ(placed().y, rest.y - 4);

  // Within 1250 ms of room time nothing decays.
  t.room->roomTime += 1250;
  scroll->tick(frame(30));
  EXPECT_EQ(scroll->lookOffset(), (world::Xy{5, -4}));
  // The pause runs on room time, which the test advances by hand, and 1250 itself still counts as
  // within it. One more millisecond starts the decay of 30 / 300 per frame: 5 becomes 4.5 and -4
  // becomes -3.6.
  t.room->roomTime += 1;
  scroll->tick(frame(30));
  EXPECT_NEAR(scroll->lookOffset().x, 4.5, 1e-12);
  EXPECT_NEAR(scroll->lookOffset().y, -3.6, 1e-12);
}

TEST_F(ScrollFixture, RoundsToDevicePixels) {
  t.context.upscale = 3;
  scroll->tick(frame(10));
  scroll->tick(frame(1, {0.5, 0}));
  const double x = placed().x * 3;
  // At an upscale of 3 the steps are thirds of a pixel, so three times the placement has to be
  // whole.
  EXPECT_DOUBLE_EQ(x, std::round(x));
  // Shows that rounding changed something; otherwise the check above could pass on a sum that was
  // already on the grid.
  EXPECT_NE(placed().x, scroll->position().x + scroll->lookOffset().x);
}

TEST_F(ScrollFixture, GlidesBetweenTheQuartersTargetsDuringATurn) {
  scroll->tick(frame(10));
  t.gameState.targetCameraAngle = {1, 0};
  world::startCameraTurn(t.gameState, world::TurnDirection::anticlockwise);
  world::advanceCameraTurn(t.gameState, 150);
  // The context does not follow the game state by itself, so the angle is copied over after each
  // advance of the turn.
  t.context.cameraAngle = world::geometryCameraAngle(t.gameState);
  scroll->tick(frame(10));

  const auto& b = quib->state.box;
  const world::Xyz origin{b.x, b.y, b.z};
  // Both ends use the quib's same position but measure the room afresh at their own quarter, as
  // extents and home differ between the two.
  const world::Xy s = scrollTarget(homeLayout(roomExtents(*t.room, {1, 0}), screen, false), origin,
                                   {1, 0}, screen, false);
  const world::Xy e = scrollTarget(homeLayout(roomExtents(*t.room, {0, 1}), screen, false), origin,
                                   {0, 1}, screen, false);
  // The transition is dereferenced, so this has to run while the turn is still in progress.
  const double eased = world::easedProgress(*t.gameState.cameraTransition);
  EXPECT_NEAR(scroll->position().x, s.x + (e.x - s.x) * eased, 1e-9);
  EXPECT_NEAR(scroll->position().y, s.y + (e.y - s.y) * eased, 1e-9);

  // The turn ends: straight to the new quarter's target.
  world::advanceCameraTurn(t.gameState, 1000);
  t.context.cameraAngle = world::geometryCameraAngle(t.gameState);
  scroll->tick(frame(10));
  // Exact equality after a single 10 ms frame: the d/300 glide is not used to settle after a turn.
  EXPECT_EQ(scroll->position(), e);
}

TEST(RoomScrollRenderer, NeedsGraphicsToScroll) {
  struct Empty : RoomLayer {
    void tick(const RoomTick&) override {}
    const std::shared_ptr<gfx::Container>& output() const override { return none; }
    // Left null, which is what the constructor must reject before any tick.
    std::shared_ptr<gfx::Container> none;
  };
  TestRoom t;
  try {
    RoomScrollRenderer r(t.context, t.room, std::make_unique<Empty>());
    // Reached only if the constructor accepts the layer. An exception of another type is not
    // caught below and fails the test as well.
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "can't scroll a renderer without graphics");
  }
}
