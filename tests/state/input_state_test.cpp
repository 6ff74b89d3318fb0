/*
 * Drives an input state tracker with made-up keyboard, pad, on-screen, pointer and window events
 * and checks the presses, directions and snapshots that come out. A Rig holds the tracker and a
 * hand-stepped clock, so timing is exact and no test waits. Events change the tracker's live
 * state; a frame then records it as a snapshot, and action presses and direction vectors are read
 * after that frame. Events therefore have to be sent before the frame that should see them.
 * Movement depends on several buffered snapshots, which is why movement tests run more frames than
 * press tests. The replay test feeds recorded snapshots to a second tracker in place of events.
 */
#include "state/input_state.hpp"

#include "app/input_bridge.hpp"
#include "core/error.hpp"
#include "test_support.hpp"
#include "world/directions.hpp"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numbers>

namespace vrw::state {
namespace {

using enum InputAction;
using world::Direction;
using world::Xy;
using world::Xyz;

constexpr double frameMs = 1000.0 / 60;

// A tracker ticked at 60 frames a second from time 0.
struct Rig {
  InputStateTracker tracker;
  double step = frameMs;
  // Time of the next frame, not of the last one: after frame() has run once at 0, this is already
  // one step ahead.
  double now = 0;
  int frames = 0;

  explicit Rig(InputDirectionMode mode = InputDirectionMode::eightWay,
               DirectionsRelativeTo relative = DirectionsRelativeTo::world) {
    // Settings go in before ticking starts, so the first frame already uses the requested modes.
    InputStateSettings s;
    s.inputDirectionMode = mode;
    s.directionsRelativeTo = relative;
    tracker.setSettings(std::move(s));
    tracker.startTicking();
  }
  void frame() {
    tracker.tick(now);
    ++frames;
    // Multiplying the frame count instead of adding the step each time keeps rounding errors from
    // building up over long runs.
    now = frames * step;
  }
  void frames_(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
    }
  }
  // Connects the pad in slot 0. The defaults leave room for the d-pad, whose right button is index
  // 15; a pad with fewer buttons would have that input skipped.
  void withPad(int buttons = 17, int axes = 4) { tracker.gamepadConnected(0, buttons, axes); }
  ActionPress press(InputAction a) const { return tracker.currentActionPress(a); }
  Xyz dir() const { return tracker.directionVector(); }
};

// The tolerance absorbs rounding from the trigonometry and scaling. Each check prints the whole
// vector, so one failing component still shows the other two.
void expectNear(const Xyz& actual, const Xyz& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << actual;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << actual;
  EXPECT_NEAR(actual.z, expected.z, 1e-9) << actual;
}

Xyz vec(Direction d) { return world::directionVector(d); }

// Both a key and an on-screen button are down here, yet nothing is visible because no frame has
// taken a snapshot of them.
TEST(InputState, EverythingReadsReleasedUntilTheFirstFrame) {
  Rig r;
  r.tracker.keyDown("ArrowUp", false);
  r.tracker.hudInputState()[jump] = true;
  EXPECT_EQ(r.press(away), ActionPress::released);
  EXPECT_EQ(r.press(jump), ActionPress::released);
  EXPECT_EQ(r.dir(), Xyz{});
  EXPECT_FALSE(r.tracker.inputTap());
}

// Every kind of input presses its action for a tap frame, then holds, then releases.
TEST(InputState, EachInputSourceTapsHoldsAndReleases) {
  struct Case {
    const char* name;
    InputAction action;
    // Called with false as well as true, so each case must be able to put its input into a
    // released state, not just press it.
    std::function<void(InputStateTracker&, bool down)> set;
    bool useAlternativePad = false;
  };
  // Stick values 0.51 and 0.49 sit on either side of the 0.5 press threshold. The hat reports all
  // directions on axis 9, in steps of 2/7 from -1 for up: down-left is step 5, so -1 + 10/7, about
  // 0.43. The value 1.2857 lies past the last step and reads as released.
  const std::vector<Case> cases{
      {"key", away, [](auto& t, bool d) { d ? t.keyDown("ArrowUp", false) : t.keyUp("ArrowUp"); }},
      {"space", jump, [](auto& t, bool d) { d ? t.keyDown(" ", false) : t.keyUp(" "); }},
      {"lower-case name", fire, [](auto& t, bool d) { d ? t.keyDown("d", false) : t.keyUp("d"); }},
      {"pad button", carry, [](auto& t, bool d) { t.gamepadButton(0, 2, d); }},
      {"d-pad", right, [](auto& t, bool d) { t.gamepadButton(0, 15, d); }},
      {"on-screen button", swop, [](auto& t, bool d) { t.hudInputState()[swop] = d; }},
      {"stick right", right, [](auto& t, bool d) { t.gamepadAxis(0, 0, d ? 0.51 : 0.49); }},
      {"stick down", towards, [](auto& t, bool d) { t.gamepadAxis(0, 1, d ? 0.8 : 0); }},
      {"hat up", away, [](auto& t, bool d) { t.gamepadAxis(0, 9, d ? -1 : 1.2857); }, true},
      {"hat down-left", left,
       [](auto& t, bool d) { t.gamepadAxis(0, 9, d ? -1 + 2 * 5 / 7.0 : 1.2857); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.useAlternativePad) {
      // This is a copy, so the changed assignment takes effect only through setSettings. The pad
      // then needs 10 axes for the hat's axis 9 to exist.
      auto s = r.tracker.settings();
      s.inputAssignment = findPreset("\xF0\x9F\x95\xB9 8b U2c")->assignment;
      r.tracker.setSettings(s);
      r.withPad(16, 10);
    } else {
      r.withPad();
    }
    // Starting from the released value proves that it does not count as a press, which matters for
    // 0.49 and for the hat's resting value.
    c.set(r.tracker, false);
    r.frame();
    EXPECT_EQ(r.press(c.action), ActionPress::released);
    c.set(r.tracker, true);
    r.frame();
    EXPECT_EQ(r.press(c.action), ActionPress::tap);
    r.frame();
    EXPECT_EQ(r.press(c.action), ActionPress::hold);
    r.frame();
    EXPECT_EQ(r.press(c.action), ActionPress::hold);
    c.set(r.tracker, false);
    r.frame();
    EXPECT_EQ(r.press(c.action), ActionPress::released);
  }
}

// A key pressed and let go between two frames (a slow frame, a quick tap) is held for exactly
// one frame; a key held across a frame is let go at once.
TEST(InputState, TapsShorterThanAFrameReachOneFrame) {
  Rig r;
  r.frame();
  r.tracker.keyDown("ArrowUp", false);
  // The key is already up when the next frame runs, so the tracker has to remember the press until
  // a snapshot has shown it.
  r.tracker.keyUp("ArrowUp");
  r.frame();
  EXPECT_EQ(r.press(away), ActionPress::tap);
  r.frame();
  EXPECT_EQ(r.press(away), ActionPress::released);

  // Pressed again before the frame: one press, still held afterwards.
  r.tracker.keyDown("D", false);
  // The second keyDown has to cancel this pending release; otherwise the key would drop out after
  // one frame although it is still held.
  r.tracker.keyUp("D");
  r.tracker.keyDown("D", false);
  r.frame();
  EXPECT_EQ(r.press(fire), ActionPress::tap);
  r.frame();
  EXPECT_EQ(r.press(fire), ActionPress::hold);
  r.tracker.keyUp("D");
  r.frame();
  EXPECT_EQ(r.press(fire), ActionPress::released);

  // Losing focus drops a pending tap too.
  r.tracker.keyDown(" ", false);
  r.tracker.keyUp(" ");
  r.tracker.focusChanged(false);
  r.frame();
  EXPECT_EQ(r.press(jump), ActionPress::released);
}

TEST(InputState, PadsAndIndicesThatDoNotExistAreSkipped) {
  Rig r;
  // The pad goes into slot 1 while slot 0 stays empty, so reading the pads must cope with a gap
  // before a connected one as well as with short button and axis lists.
  r.tracker.gamepadConnected(1, 4, 1); // too few buttons for the d-pad, one axis
  r.tracker.gamepadButton(1, 15, true);
  r.tracker.gamepadAxis(1, 1, 1);
  r.tracker.gamepadButton(3, 0, true); // no pad there
  r.frame();
  EXPECT_EQ(r.press(right), ActionPress::released);
  EXPECT_EQ(r.press(towards), ActionPress::released);
  EXPECT_EQ(r.press(jump), ActionPress::released);

  r.tracker.gamepadConnected(0, 17, 4);
  r.tracker.gamepadButton(0, 0, true);
  r.frame();
  EXPECT_EQ(r.press(jump), ActionPress::tap);
  // Disconnecting empties the slot instead of removing it, so pad 1 keeps its index. The held
  // button 0 goes with its pad, without a button-up event.
  r.tracker.gamepadDisconnected(0);
  r.frame();
  EXPECT_EQ(r.press(jump), ActionPress::released);
  EXPECT_EQ(r.tracker.newestSnapshot()->gamepads.size(), 2u); // slot 0 empty, slot 1 kept
  EXPECT_FALSE(r.tracker.newestSnapshot()->gamepads[0]);
}

// Each accepted press takes the next serial: Ä gets 1, A 2, Shift 3 and ! 4. The unrecognised key
// and the repeat of A use none, which is why pressing A again later gives 5.
TEST(InputState, KeysAreNamedRecognisedAndRepeatsIgnored) {
  testing::CapturedLog log;
  Rig r;
  r.tracker.keyDown("Hyper", false);
  EXPECT_TRUE(log.contains("unrecognised key \"Hyper\""));
  r.tracker.keyDown("\xC3\xA4", false); // ä
  r.tracker.keyDown("A", false);
  r.tracker.keyDown("A", true);
  r.tracker.keyDown("Shift", false);
  r.tracker.keyDown("!", false); // what the host names Shift+1
  // Held by reference, so the last check sees the list as it stands after the later key events.
  const auto& keys = r.tracker.liveKeyboard();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], (KeyPress{"\xC3\x84", 1}));
  EXPECT_EQ(keys[1], (KeyPress{"A", 2}));
  EXPECT_EQ(keys[3], (KeyPress{"!", 4}));
  // Pressing again moves the key to the end with a new serial.
  r.tracker.keyUp("A");
  r.tracker.keyDown("A", false);
  EXPECT_EQ(keys.back(), (KeyPress{"A", 5}));
}

TEST(InputState, LosingFocusReleasesEveryKey) {
  Rig r;
  r.tracker.keyDown("ArrowUp", false);
  r.tracker.keyDown("Z", false);
  r.frame();
  EXPECT_EQ(r.press(jump), ActionPress::tap);
  // No keyUp is sent for either key. Without this clearing, a key let go while another window has
  // the focus would stay pressed.
  r.tracker.focusChanged(false);
  r.frame();
  EXPECT_EQ(r.press(jump), ActionPress::released);
  EXPECT_EQ(r.press(away), ActionPress::released);
}

// The resize at 1000 clears at once and opens a window until 1100. The one at 1030 waits for that
// moment, and carrying it out at 1100 opens the next window, so 1150 is too early and 1250 is late
// enough. Z is pressed again after each clearing so that there is something to remove.
TEST(InputState, ResizesClearKeysAtMostEvery100MsTakingTheLastToo) {
  Rig r;
  r.tracker.keyDown("Z", false);
  r.tracker.windowResized(1000); // first of a burst: at once
  EXPECT_TRUE(r.tracker.liveKeyboard().empty());
  r.tracker.keyDown("Z", false);
  r.tracker.windowResized(1030); // inside the window: deferred to 1100
  EXPECT_EQ(r.tracker.liveKeyboard().size(), 1u);
  r.tracker.update(1090);
  EXPECT_EQ(r.tracker.liveKeyboard().size(), 1u);
  r.tracker.update(1100);
  EXPECT_TRUE(r.tracker.liveKeyboard().empty());
  r.tracker.keyDown("Z", false);
  r.tracker.windowResized(1150); // not 100 ms after the trailing check yet
  EXPECT_EQ(r.tracker.liveKeyboard().size(), 1u);
  r.tracker.windowResized(1250);
  EXPECT_TRUE(r.tracker.liveKeyboard().empty());
}

// Ten frames end at 150 ms, so the limit is 105. The snapshots at 150, 133.3 and 116.7 are inside
// it, and the one at 100 is the extra, which makes four. The extra one ensures that the buffer
// spans the full 45 ms. The newest is at the front.
TEST(InputState, BufferKeepsFortyFiveMillisecondsPlusOne) {
  Rig r;
  r.frames_(10);
  const auto& buf = r.tracker.snapshots();
  ASSERT_EQ(buf.size(), 4u);
  EXPECT_GT(buf.front().atTime, buf.back().atTime);
  EXPECT_LT(buf.back().atTime, buf.front().atTime - 45);
  EXPECT_GE(buf[2].atTime, buf.front().atTime - 45);
}

// With equal times no snapshot is ever older than 45 ms, so dropping by age would remove none of
// them. The fixed maximum is what bounds the buffer here.
TEST(InputState, SnapshotsSharingOneTimeDoNotPileUp) {
  Rig r;
  for (int i = 0; i < 5000; ++i) {
    r.tracker.update(1000);
  }
  EXPECT_EQ(r.tracker.snapshots().size(), InputStateTracker::maxBufferedSnapshots);
}

TEST(InputState, ConsumedTapStaysReleasedUntilTheKeyIsLetGo) {
  Rig r;
  std::vector<InputAction> menuSaw;
  std::vector<InputAction> laterSaw;
  // Returning false takes the tap: later subscriptions do not get it, and the action reads as
  // released while the key stays down. Returning true passes it on.
  r.tracker.subscribeActionTap({menuOpenOrExit}, [&](InputAction a) {
    menuSaw.push_back(a);
    return false;
  });
  r.tracker.subscribeActionTap({menuOpenOrExit, menuExit}, [&](InputAction a) {
    laterSaw.push_back(a);
    return false;
  });
  r.tracker.keyDown("Escape", false);
  r.frames_(5);
  EXPECT_EQ(menuSaw, std::vector{menuOpenOrExit});
  EXPECT_TRUE(laterSaw.empty()); // the first subscription hid it
  EXPECT_EQ(r.press(menuOpenOrExit), ActionPress::released);
  // The second argument reads the press without regard to its having been handled, so the key
  // still shows as held.
  EXPECT_EQ(r.tracker.currentActionPress(menuOpenOrExit, true), ActionPress::hold);
  r.tracker.keyUp("Escape");
  // This frame lets the tracker see the key up, which ends the handled state; the next press then
  // counts as a new tap.
  r.frame();
  r.tracker.keyDown("Escape", false);
  r.frame();
  EXPECT_EQ(menuSaw.size(), 2u);
}

TEST(InputState, DeclinedTapsPassOnAndDisabledSubscriptionsSeeNothing) {
  Rig r;
  int declined = 0;
  int taken = 0;
  const auto off = r.tracker.subscribeActionTap({jump}, [&](InputAction) { return true; });
  r.tracker.subscribeActionTap({jump}, [&](InputAction) {
    ++declined;
    return true;
  });
  // Subscriptions run in the order they were added, so this one gets the tap only after the one
  // above has declined it.
  r.tracker.subscribeActionTap({jump}, [&](InputAction) {
    ++taken;
    return false;
  });
  r.tracker.setSubscriptionDisabled(off, true);
  r.tracker.keyDown("Z", false);
  r.frame();
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(taken, 1);
  // Z also presses carry, which was not in the subscription and stays readable.
  EXPECT_EQ(r.press(carry), ActionPress::tap);
  EXPECT_EQ(r.press(jump), ActionPress::released);
}

TEST(InputState, SubscriptionsMayUnsubscribeThemselvesWhileRunning) {
  Rig r;
  int calls = 0;
  // Declared before the lambda that captures it by reference. The callback first runs in a frame,
  // by which time the id has been assigned.
  InputStateTracker::SubscriptionId self = 0;
  self = r.tracker.subscribeInputTap([&](const InputTap& tap, InputStateTracker& t) {
    ++calls;
    EXPECT_EQ(tap, (InputTap{InputTap::Type::key, "Q", 0}));
    // Removing the running subscription and adding another both change the subscriptions while
    // they are being gone through, so the tracker must tolerate that in the middle of a call.
    t.unsubscribe(self);
    t.subscribeActionTap({jump}, [](InputAction) { return false; });
  });
  r.tracker.keyDown("Q", false);
  r.frame();
  r.tracker.keyUp("Q");
  r.frame();
  r.tracker.keyDown("Q", false);
  r.frame();
  EXPECT_EQ(calls, 1);
}

TEST(InputState, HandledForADurationRepeatsWhileHeld) {
  Rig r;
  // A 20 ms step divides 500 evenly, so each expiry falls exactly on a frame.
  r.step = 20;
  std::vector<int> firedAtFrame;
  r.tracker.keyDown("D", false);
  for (int i = 0; i < 70; ++i) {
    r.frame();
    if (r.press(fire) != ActionPress::released) {
      firedAtFrame.push_back(r.frames);
      // With a duration, the handled state runs out while the key is still down, which turns one
      // long hold into repeated presses. The next one would come at frame 76, after the loop has
      // ended.
      r.tracker.inputWasHandled(fire, 500);
    }
  }
  // Frame n runs at (n - 1) × 20 ms: 500 ms after frame 1 is frame 26.
  EXPECT_EQ(firedAtFrame, (std::vector{1, 26, 51}));
}

// Only inputs that are new in the latest frame count. X stays down throughout, yet the later
// frames report button 5 and axis 3, or nothing. Pad inputs are told apart by index and leave the
// key name empty, and an axis counts in its negative direction too.
TEST(InputState, InputTapFindsTheFirstNewInput) {
  Rig r;
  r.withPad();
  r.tracker.keyDown("X", false);
  r.frame();
  EXPECT_EQ(r.tracker.inputTap(), (InputTap{InputTap::Type::key, "X", 0}));
  r.frame();
  EXPECT_FALSE(r.tracker.inputTap());
  r.tracker.gamepadButton(0, 5, true);
  r.frame();
  EXPECT_EQ(r.tracker.inputTap(), (InputTap{InputTap::Type::gamepadButtons, "", 5}));
  r.tracker.gamepadAxis(0, 3, -0.7);
  r.frame();
  EXPECT_EQ(r.tracker.inputTap(), (InputTap{InputTap::Type::gamepadAxes, "", 3}));
  r.frame();
  EXPECT_FALSE(r.tracker.inputTap());
}

// ---- movement

struct Timeline {
  // Milliseconds on the rig's clock. Lists of these must be in ascending order, because an event
  // is only looked at once those before it have been applied.
  double at;
  std::function<void(InputStateTracker&)> event;
};

// Runs frames at 60 per second until `untilMs`, applying each event before the first frame at
// or after its time; returns the direction vector of every frame.
std::vector<Xyz> run(Rig& r, std::vector<Timeline> events, double untilMs) {
  std::vector<Xyz> out;
  std::size_t next = 0;
  // Since now is the time of the next frame, a frame falling exactly on untilMs still runs. For a
  // new rig, entry i of the result belongs to the frame at i × step.
  while (r.now <= untilMs) {
    while (next < events.size() && events[next].at <= r.now) {
      events[next++].event(r.tracker);
    }
    r.frame();
    out.push_back(r.dir());
  }
  return out;
}

auto down(const char* k) {
  // The lambda keeps the pointer, not a copy of the text, so the name must outlive the event;
  // string literals do.
  return [k](InputStateTracker& t) { t.keyDown(k, false); };
}
auto up(const char* k) {
  return [k](InputStateTracker& t) { t.keyUp(k); };
}

TEST(InputState, EightWaySingleKeyStartsOnceTheWholeBufferShowsIt) {
  Rig r;
  // Pressed before frame 3 (t = 33.3): its snapshot is the first that has the key.
  const auto dirs = run(r, {{20, down("ArrowRight")}}, 150);
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE(i);
    // Index 2 is the first snapshot with the key. Four such snapshots, at 33.3, 50, 66.7 and 83.3
    // ms, fill the buffer after index 5, and the vector reads what the previous frame left, so
    // movement starts at index 6.
    expectNear(dirs[i], i < 2 + 4 ? Xyz{} : vec(Direction::right));
  }
}

// The two keys go down 20 ms apart and come up 20 ms apart, as real fingers do. For those few
// frames only ArrowUp is down, but never for a whole buffer, so straight away must not show up at
// either end of the diagonal.
TEST(InputState, EightWayDiagonalStartsAndEndsCleanly) {
  Rig r;
  const auto dirs = run(r,
                        {{100, down("ArrowUp")},
                         {120, down("ArrowLeft")},
                         {400, up("ArrowLeft")},
                         {420, up("ArrowUp")}},
                        600);
  bool moved = false;
  bool stopped = false;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE(i);
    if (dirs[i] == Xyz{}) {
      // The still frames before the start do not count as stopping, because moved is still false
      // then.
      stopped = moved;
      continue;
    }
    EXPECT_FALSE(stopped) << "moved again after stopping";
    moved = true;
    expectNear(dirs[i], vec(Direction::awayLeft));
  }
  EXPECT_TRUE(stopped);
}

TEST(InputState, OpposedKeysCancel) {
  for (auto mode : {InputDirectionMode::eightWay, InputDirectionMode::analogue}) {
    Rig r(mode);
    r.tracker.keyDown("ArrowLeft", false);
    r.tracker.keyDown("ArrowRight", false);
    // Eight frames outlast the four-snapshot buffer, so the zero comes from the keys cancelling
    // and not from the starting delay.
    r.frames_(8);
    EXPECT_EQ(r.dir(), Xyz{});
  }
}

TEST(InputState, FourWayFollowsTheLatestTapAndFallsBack) {
  Rig r(InputDirectionMode::fourWay);
  r.tracker.keyDown("ArrowUp", false);
  r.frames_(2); // the vector reads the previous frame's snapshot
  expectNear(r.dir(), vec(Direction::away));
  r.tracker.keyDown("ArrowLeft", false);
  r.frames_(2);
  expectNear(r.dir(), vec(Direction::left));
  // Left must keep winning once it is a hold and no longer a fresh tap, even though ArrowUp is
  // still down.
  r.frames_(5);
  expectNear(r.dir(), vec(Direction::left));
  r.tracker.keyUp("ArrowLeft");
  r.frames_(2);
  expectNear(r.dir(), vec(Direction::away));
  r.tracker.keyUp("ArrowUp");
  r.frames_(2);
  EXPECT_EQ(r.dir(), Xyz{});
}

TEST(InputState, FourWayCountsHandledPressesAsReleased) {
  Rig r(InputDirectionMode::fourWay);
  r.tracker.keyDown("ArrowUp", false);
  r.frame();
  // Without a duration the press stays handled until the key is let go, so the held key gives no
  // movement in the frames that follow.
  r.tracker.inputWasHandled(away);
  r.frames_(3);
  EXPECT_EQ(r.dir(), Xyz{});
}

// A stick at an angle and length from the x axis (world-relative, so no rotation).
void setStick(InputStateTracker& t, double degrees, double len) {
  const double rad = degrees * std::numbers::pi / 180;
  // Axis values are negated into world vectors: stick left is +x.
  t.gamepadAxis(0, 0, -len * std::cos(rad));
  t.gamepadAxis(0, 1, -len * std::sin(rad));
}

TEST(InputState, SticksSnapByModeAndHaveARadialDeadZone) {
  struct Case {
    InputDirectionMode mode;
    double degrees, len;
    Xyz expected;
  };
  const double c20 = std::cos(20 * std::numbers::pi / 180);
  const double s20 = std::sin(20 * std::numbers::pi / 180);
  // Analogue mode pulls 10 and 80 degrees onto the nearest axis but leaves 20 and 200 alone, and
  // it keeps the length: 0.21 stays 0.21 just outside the dead zone, while 1.5 is cut to 1.
  // Eight-way sectors meet at 22.5 degrees, so 22.4 is still left. In four-way mode, 0.9 at 30
  // degrees gives 0.78 and 0.45, and only the first passes 0.5.
  const std::vector<Case> cases{
      {InputDirectionMode::analogue, 10, 0.8, {0.8, 0, 0}},
      {InputDirectionMode::analogue, 20, 0.8, {0.8 * c20, 0.8 * s20, 0}},
      {InputDirectionMode::analogue, 80, 0.5, {0, 0.5, 0}},
      {InputDirectionMode::analogue, 200, 0.7, {-0.7 * c20, -0.7 * s20, 0}},
      {InputDirectionMode::analogue, 45, 0.19, {}},
      {InputDirectionMode::analogue, 45, 0.21, {0.21 * world::sqrtHalf, 0.21 * world::sqrtHalf, 0}},
      {InputDirectionMode::analogue, 30, 1.5, {std::cos(std::numbers::pi / 6), 0.5, 0}},
      {InputDirectionMode::eightWay, 30, 0.3, vec(Direction::awayLeft)},
      {InputDirectionMode::eightWay, 22.4, 0.9, vec(Direction::left)},
      {InputDirectionMode::fourWay, 30, 0.9, vec(Direction::left)}, // digital through 0.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.degrees) + "° " + testing::PrintToString(c.len));
    Rig r(c.mode);
    r.withPad();
    setStick(r.tracker, c.degrees, c.len);
    // Two frames, because the vector is worked out from the snapshot of the frame before.
    r.frames_(2);
    expectNear(r.dir(), c.expected);
  }
}

TEST(InputState, FourWaySnapsOnScreenJoystickDiagonals) {
  struct Case {
    Xyz raw;
    Direction expected;
  };
  // Both away diagonals become sideways movement, while both towards diagonals become towards, so
  // the choice is not symmetrical.
  const std::vector<Case> cases{{vec(Direction::awayLeft), Direction::left},
                                {vec(Direction::awayRight), Direction::right},
                                {vec(Direction::towardsLeft), Direction::towards},
                                {vec(Direction::towardsRight), Direction::towards}};
  for (const auto& c : cases) {
    Rig r(InputDirectionMode::fourWay);
    r.tracker.hudInputState().directionVector = c.raw;
    // One frame is enough for the on-screen joystick, unlike the keys and sticks in the other
    // four-way tests, which need two.
    r.frame();
    expectNear(r.dir(), vec(c.expected));
  }
}

TEST(InputState, DirectionsRelativeToRotatesKeysAndSticksAsConfigured) {
  struct Case {
    DirectionsRelativeTo relative;
    Direction key, stick;
  };
  // Up key is world away; stick pushed up (axis y -1) is world away too, before rotation.
  const std::vector<Case> cases{
      {DirectionsRelativeTo::world, Direction::away, Direction::away},
      {DirectionsRelativeTo::screen, Direction::awayLeft, Direction::awayLeft},
      {DirectionsRelativeTo::mixed, Direction::away, Direction::awayLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toName(c.relative)));
    Rig keys(InputDirectionMode::analogue, c.relative);
    keys.tracker.keyDown("ArrowUp", false);
    keys.frames_(6);
    expectNear(keys.dir(), vec(c.key));

    // A separate rig keeps the held key from adding to the stick's direction.
    Rig stick(InputDirectionMode::analogue, c.relative);
    stick.withPad();
    stick.tracker.gamepadAxis(0, 1, -1);
    stick.frames_(2);
    expectNear(stick.dir(), vec(c.stick));
  }
}

TEST(InputState, LookShiftTurnsMovementIntoLooking) {
  Rig r;
  r.tracker.keyDown("C", false);
  r.tracker.keyDown("ArrowLeft", false);
  r.frames_(6);
  EXPECT_EQ(r.dir(), Xyz{});
  // Look vectors use the same sign as movement: left is +x.
  EXPECT_EQ(r.tracker.lookVector(), (Xy{1, 0}));
  r.tracker.keyDown("I", false); // look up as well: the sum is scaled back to length 1
  r.frames_(2);
  EXPECT_NEAR(r.tracker.lookVector().x, world::sqrtHalf, 1e-12);
  EXPECT_NEAR(r.tracker.lookVector().y, world::sqrtHalf, 1e-12);
  r.tracker.keyUp("C");
  r.tracker.keyUp("I");
  // ArrowLeft has been down all along. Once C is up it has to count as movement again, after
  // enough frames for the buffer to hold only snapshots without C.
  r.frames_(6);
  EXPECT_EQ(r.tracker.lookVector(), (Xy{}));
  expectNear(r.dir(), vec(Direction::left));
}

TEST(InputState, LookStickHasTheDeadZoneAndIsNeverRotated) {
  // Screen-relative mode would turn a movement stick, and eight-way mode would snap it. The look
  // vector keeps both its direction and its length of 0.5, with only the sign changed.
  Rig r(InputDirectionMode::eightWay, DirectionsRelativeTo::screen);
  r.withPad();
  r.tracker.gamepadAxis(0, 2, 0.19);
  r.frames_(2);
  EXPECT_EQ(r.tracker.lookVector(), (Xy{}));
  r.tracker.gamepadAxis(0, 2, 0.5);
  r.frames_(2);
  EXPECT_EQ(r.tracker.lookVector(), (Xy{-0.5, 0}));
}

TEST(InputState, HudJoystickAddsToKeysBeforeSnapping) {
  Rig r(InputDirectionMode::analogue);
  r.tracker.hudInputState().directionVector = {0, 0.6, 0};
  r.tracker.keyDown("ArrowUp", false);
  r.frames_(6);
  expectNear(r.dir(), {0, 1, 0}); // 1.6 scaled back to length 1
}

// ---- replays and JSON

TEST(InputState, SnapshotsRoundTripThroughJson) {
  InputSnapshot s;
  s.atTime = 1234.5;
  // The names are listed in press order. Parsed JSON objects sort their names, here as space,
  // ArrowUp, Z, so the order can only be restored from the counts 7, 9 and 12.
  s.keyboardState = {{"Z", 7}, {"ArrowUp", 9}, {" ", 12}};
  s.hudInputState.directionVector = {0.25, -0.5, 0};
  s.hudInputState.lookVector = {3, 4};
  s.hudInputState[fire] = true;
  // The empty slot must come back as an empty slot, or the pad after it would move from index 1 to
  // 0.
  s.gamepads = {std::nullopt, GamepadSnapshot{{true, false}, {0.5, -1}}};
  const auto j = inputSnapshotToJson(s);
  EXPECT_EQ(inputSnapshotFromJson(nlohmann::json::parse(j.dump())), s);
  // On-screen actions that are not pressed are left out of the JSON, and a missing one reads back
  // as released.
  EXPECT_EQ(j["hudInputState"].count("jump"), 0u);
}

TEST(InputState, BadSnapshotJsonSaysWhichMemberIsWrong) {
  struct Case {
    std::string json;
    const char* message;
  };
  // A complete on-screen part, so that in the case using it the pad entry is the only wrong
  // member.
  const char* hud =
      R"("hudInputState":{"directionVector":{"x":0,"y":0,"z":0},"lookVector":{"x":0,"y":0}})";
  const std::vector<Case> cases{
      {"[]", "input snapshot must be an object"},
      {R"({"keyboardState":{},"gamepads":[]})", "input snapshot.atTime must be a number"},
      {R"({"atTime":0,"keyboardState":{"A":0},"gamepads":[]})",
       "input snapshot.keyboardState.A must be a press count from 1"},
      {R"({"atTime":0,"keyboardState":{},"gamepads":[],"hudInputState":{}})",
       "input snapshot.hudInputState.directionVector must be an object"},
      {R"({"atTime":0,"keyboardState":{},"gamepads":[7],)" + std::string(hud) + "}",
       "input snapshot.gamepads[0] must be a pad or null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      inputSnapshotFromJson(nlohmann::json::parse(c.json));
      // Reached only if the bad input was read without an error. The loop goes on, so the
      // remaining cases are still checked.
      ADD_FAILURE() << "accepted";
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(InputState, ReplayedSnapshotsReproduceTheFrames) {
  Rig live(InputDirectionMode::eightWay, DirectionsRelativeTo::mixed);
  live.withPad();
  // Needs the same modes as the live rig, since snapshots hold raw inputs and the vectors are
  // worked out again from them. Its own clock is never used; time comes from each snapshot.
  Rig replay(InputDirectionMode::eightWay, DirectionsRelativeTo::mixed);
  const std::vector<Timeline> script{{10, down("ArrowUp")},
                                     {30, [](auto& t) { t.gamepadAxis(0, 0, 0.7); }},
                                     {60, down("Z")},
                                     {90, up("ArrowUp")},
                                     {140, [](auto& t) { t.hudInputState()[fire] = true; }}};
  std::size_t next = 0;
  while (live.now < 250) {
    while (next < script.size() && script[next].at <= live.now) {
      script[next++].event(live.tracker);
    }
    live.frame();
    const auto recorded =
        inputSnapshotFromJson(inputSnapshotToJson(*live.tracker.newestSnapshot()));
    // The replay gets each snapshot right after the live frame that made it, so both buffers hold
    // the same history and even the floating-point vectors must match exactly.
    replay.tracker.update(recorded);
    EXPECT_EQ(replay.dir(), live.dir());
    for (InputAction a : allInputActions()) {
      EXPECT_EQ(replay.press(a), live.press(a)) << actionName(a);
    }
  }
}

// ---- pointer

TEST(InputState, PointerIsActiveWhileTheMouseIsUsed) {
  // The mouse counts as idle 2000 ms after its last activity: the one at 1500 moves the end to
  // 3500, so 3499 is still active. Listeners hear only real changes, so the second activity adds
  // no entry.
  Rig r;
  std::vector<bool> changes;
  r.tracker.pointerIdle().onChange([&](bool a) { changes.push_back(a); });
  r.tracker.pointerActivity(PointerKind::mouse, 10, 20, 0);
  r.tracker.pointerActivity(PointerKind::mouse, 11, 20, 1500);
  r.tracker.update(2000); // the first timer finds 1500 ms left... re-arms
  EXPECT_TRUE(r.tracker.pointerIdle().active());
  r.tracker.update(3499);
  EXPECT_TRUE(r.tracker.pointerIdle().active());
  r.tracker.update(3500);
  EXPECT_FALSE(r.tracker.pointerIdle().active());
  EXPECT_EQ(changes, (std::vector{true, false}));
  EXPECT_EQ(r.tracker.pointerPosition(), (Xy{11, 20}));

  r.tracker.pointerActivity(PointerKind::mouse, 0, 0, 4000);
  // Touch makes the pointer idle at once, and so does the mouse leaving the window further down;
  // neither waits for the 2000 ms.
  r.tracker.pointerActivity(PointerKind::touch, 0, 0, 4001);
  EXPECT_FALSE(r.tracker.pointerIdle().active());
  r.tracker.pointerActivity(PointerKind::mouse, 0, 0, 4002);
  r.tracker.pointerLeft();
  EXPECT_FALSE(r.tracker.pointerIdle().active());
}

TEST(InputState, MovementMakesThePointerIdle) {
  Rig r;
  r.tracker.pointerActivity(PointerKind::mouse, 0, 0, 0);
  r.tracker.keyDown("ArrowUp", false);
  // Six frames take about 100 ms, far less than the idle time, so it is the movement that ends the
  // active state.
  r.frames_(6);
  EXPECT_FALSE(r.tracker.pointerIdle().active());
  r.tracker.pointerActivity(PointerKind::mouse, 5, 5, r.now);
  EXPECT_FALSE(r.tracker.pointerIdle().active()); // still moving
}

// The window side names keys as the tracker wants them; the bridge only routes.
TEST(InputState, WindowEventsReachTheTracker) {
  Rig r;
  // Reads the rig's clock at each call, so events sent after a frame carry the later time.
  auto send = [&](const host::InputEvent& e) { app::forwardInput(e, r.tracker, r.now); };
  send(host::KeyEvent{true, "Shift", "ShiftLeft", false, {}});
  send(host::KeyEvent{true, "!", "Digit1", false, {.shift = true}});
  // The same key with the repeat flag set. It must get through as a repeat, or "!" would end up
  // with a serial other than 2.
  send(host::KeyEvent{true, "!", "Digit1", true, {.shift = true}});
  send(host::GamepadConnectionEvent{0, true, "pad"});
  send(host::GamepadButtonEvent{0, host::gamepad::buttonSouth, true, 1});
  send(host::GamepadAxisEvent{0, host::gamepad::leftX, 0.9});
  send(host::PointerEvent{host::PointerType::mouse, host::PointerPhase::move, 0, 3, 4, -1});
  r.frame();
  EXPECT_EQ(r.tracker.liveKeyboard(), (std::vector<KeyPress>{{"Shift", 1}, {"!", 2}}));
  EXPECT_EQ(r.press(jump), ActionPress::tap);
  EXPECT_EQ(r.press(right), ActionPress::tap);
  EXPECT_TRUE(r.tracker.pointerIdle().active());
  // The release carries no shift modifier, yet it still lets go of "!" because the name matches.
  // Shift stays down until the focus is lost.
  send(host::KeyEvent{false, "!", "Digit1", false, {}});
  EXPECT_EQ(r.tracker.liveKeyboard().size(), 1u);
  send(host::PointerEvent{host::PointerType::mouse, host::PointerPhase::leave, 0, 3, 4, -1});
  EXPECT_FALSE(r.tracker.pointerIdle().active());
  send(host::FocusEvent{false});
  // The south button was never released by an event; removing the pad is what ends the jump press.
  send(host::GamepadConnectionEvent{0, false, "pad"});
  r.frame();
  EXPECT_TRUE(r.tracker.liveKeyboard().empty());
  EXPECT_EQ(r.press(jump), ActionPress::released);
}

TEST(InputState, MissingTrackerFailsWithItsMessage) {
  try {
    requireInputState(nullptr);
    // Reached only if a null tracker is accepted without throwing.
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "InputStateProvider required to use useInputState");
  }
}

} // namespace
} // namespace vrw::state
