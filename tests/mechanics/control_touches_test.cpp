/*
 * Checks two controls that react to being touched: a joystick that drives charles items and a
 * mirror that turns. The tests build touches by hand and pass them to driveJoystick or flipMirror.
 * A joystick touch only queues latent movement, so room steps must follow before positions change,
 * while a mirror changes within the call. Both depend on room time, which limits a charles to one
 * push per moment and separates one mirror contact from the next.
 */
#include "control_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::ControlWorld;
using testing::cube;
using testing::makeItem;
using testing::placed;
using world::Item;
using world::ItemType;
using world::Xyz;

struct JoystickWorld : ControlWorld {
  Item& quib;
  Item& joystick;
  Item& ch1;
  Item& ch2;

  // Without a list the joystick drives every charles; with one, only those named. The two charles
  // items stand far enough apart to move 15 units without meeting each other.
  explicit JoystickWorld(std::optional<std::vector<std::string>> controls = std::nullopt)
      : quib(addPlayable(ItemType::quib, {10, 10, 0})),
        joystick(add(placed(makeItem("joy", ItemType::joystick, {60, 60, 0, 16, 16, 12},
                                     world::JoystickConfig{std::move(controls)})))),
        ch1(add(placed(makeItem("ch1", ItemType::charles, {20, 100, 0, 12, 12, 24})))),
        ch2(add(placed(makeItem("ch2", ItemType::charles, {100, 20, 0, 12, 12, 24})))) {
    settle();
  }

  // Quib held against the joystick at `at` for `ms`, one touch per 10 ms step, then left
  // long enough for the last of the driven movement to be taken.
  void push(const Xyz& at, double ms) {
    world::moveItemTo(room, quib, at);
    for (double t = 0; t < ms; t += 10) {
      driveJoystick(touch(quib, joystick, {1, 0, 0}, 10));
      step(10);
    }
    // A push made at time t runs from t + 1 to t + 11, so the last one outlives the final step of
    // the loop and needs this extra time.
    run(20, 10);
  }
  std::optional<Xyz> lastPush() const {
    return joystick.stateAs<world::JoystickState>().lastPushDirection;
  }
};

// 500 ms makes 50 touches, at 0, 10 and so on up to 490, which is the stamp expected at the end.
// Each adds 0.03 * 10 = 0.3 units, so the total is 15. The facing keeps that 0.3 and is not scaled
// to length 1. The listed name gone matches no item and is ignored.
TEST(DriveJoystick, PushedFromTheSideDrivesTheCharlesItControlsAtTheirGroundSpeed) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> controls;
    Xyz at; // Quib's position, overlapping one side of the joystick
    Xyz direction;
    bool ch2Moves;
  };
  const Case cases[] = {
      {"from -x, every charles", std::nullopt, {50, 62, 0}, {1, 0, 0}, true},
      {"from +y, every charles", std::nullopt, {62, 74, 0}, {0, -1, 0}, true},
      {"listed only", std::vector<std::string>{"ch1", "gone"}, {50, 62, 0}, {1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JoystickWorld w(c.controls);
    const Xyz from1 = testing::position(w.ch1);
    const Xyz from2 = testing::position(w.ch2);
    w.push(c.at, 500);
    EXPECT_EQ(w.lastPush(), c.direction);
    // 0.03 units per ms for 500 ms.
    const Xyz moved1 = testing::position(w.ch1) - from1;
    EXPECT_NEAR(moved1.x, 15 * c.direction.x, 1e-6);
    EXPECT_NEAR(moved1.y, 15 * c.direction.y, 1e-6);
    EXPECT_NEAR(moved1.z, 0, 1e-6);
    const Xyz moved2 = testing::position(w.ch2) - from2;
    EXPECT_NEAR(moved2.x, c.ch2Moves ? 15 * c.direction.x : 0, 1e-6);
    EXPECT_NEAR(moved2.y, c.ch2Moves ? 15 * c.direction.y : 0, 1e-6);
    const Xyz facing = w.ch1.stateAs<world::CharlesState>().facing;
    EXPECT_NEAR(facing.x, c.direction.x * 0.3, 1e-12); // the push of one 10 ms step
    EXPECT_NEAR(facing.y, c.direction.y * 0.3, 1e-12);
    EXPECT_EQ(w.ch1.state.controlledWithJoystickAtRoomTime, 490);
  }
}

TEST(DriveJoystick, StandingOnTheJoystickDrivesNothing) {
  JoystickWorld w;
  // Set beforehand so the test can see it cleared: a touch from above must remove the old
  // direction, not just leave it.
  w.joystick.stateAs<world::JoystickState>().lastPushDirection = Xyz{1, 0, 0};
  const Xyz from = testing::position(w.ch1);
  // The joystick is 12 high, so a base at 11 overlaps its top by 1, far less than the overlap on
  // the sides, and the touch counts as coming from above.
  w.push({62, 62, 11}, 200);
  EXPECT_FALSE(w.lastPush());
  EXPECT_EQ(testing::position(w.ch1), from);
  EXPECT_EQ(w.ch1.state.controlledWithJoystickAtRoomTime, world::neverTime);
}

// Two touches at the same room time must leave one queued movement. A second would push the
// charles twice for the same 10 ms.
TEST(DriveJoystick, DrivesEachCharlesOnlyOnceAtOneRoomTime) {
  JoystickWorld w;
  w.room.roomTime = 100;
  world::moveItemTo(w.room, w.quib, {50, 62, 0});
  driveJoystick(w.touch(w.quib, w.joystick, {1, 0, 0}, 10));
  driveJoystick(w.touch(w.quib, w.joystick, {1, 0, 0}, 10));
  EXPECT_EQ(w.ch1.state.latentMovement.size(), 1u);
  const world::LatentMovement& m = w.ch1.state.latentMovement.front();
  EXPECT_EQ(m.startAtRoomTime, 101);
  EXPECT_EQ(m.endAtRoomTime, 111);
  EXPECT_NEAR(m.velocity.x, 0.03, 1e-12);
  EXPECT_TRUE(w.ch1.state.actedOnAt.by.contains("joy"));
}

// The turn depends on which side of the centre the mover passes. In the first row the ball's
// centre is (56, 62), so it moves +x with y below 68 and turns the mirror clockwise; in the second
// its centre is (56, 76), above 68, and the turn is anticlockwise.
TEST(FlipMirror, TurnsOncePerContactTheWayTheTouchPushesIt) {
  struct Case {
    const char* name;
    world::Box mover;
    Xyz movement;
    const char* flipDirection;
  };
  // The mirror's footprint is 60..76 on both axes, centred on (68, 68).
  const Case cases[] = {
      {"moving +x, below the centre", {50, 56, 0, 12, 12, 12}, {1, 0, 0}, "clockwise"},
      {"moving +x, above the centre", {50, 70, 0, 12, 12, 12}, {1, 0, 0}, "anticlockwise"},
      {"moving +y, left of the centre", {56, 50, 0, 12, 12, 12}, {0, 1, 0}, "anticlockwise"},
      {"moving -y, left of the centre", {56, 74, 0, 12, 12, 12}, {0, -1, 0}, "clockwise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlWorld w;
    Item& mirror = w.add(placed(makeItem("mr", ItemType::mirror, {60, 60, 0, 16, 16, 12},
                                         world::MirrorConfig{"awayLeft"})));
    Item& ball = w.add(makeItem("ball", ItemType::ball, c.mover));
    const auto& state = mirror.stateAs<world::MirrorState>();
    w.room.roomTime = 300;
    flipMirror(w.touch(ball, mirror, c.movement));
    EXPECT_EQ(state.orientation, "awayRight");
    EXPECT_EQ(state.flipDirection, c.flipDirection);
    EXPECT_EQ(state.flippedAtRoomTime, 300);
    // Still the same contact 99 ms later, then a new one.
    w.room.roomTime = 399;
    flipMirror(w.touch(ball, mirror, c.movement));
    EXPECT_EQ(state.orientation, "awayRight");
    // 100 ms after the touch at 399, which is enough for a new contact, so the mirror turns back
    // to its first orientation.
    w.room.roomTime = 499;
    flipMirror(w.touch(ball, mirror, c.movement));
    EXPECT_EQ(state.orientation, "awayLeft");
    EXPECT_EQ(state.flippedAtRoomTime, 499);
  }
}

} // namespace
} // namespace vrw::mechanics
