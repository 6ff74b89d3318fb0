/*
 * Checks both halves of scripted input: parsing text into timed events, and playing those events
 * back as one input snapshot per frame. The parsing tests look at the events or at the message
 * thrown for a bad line. The playback tests feed parsed events to a ScriptInput and ask it for
 * snapshots at rising times, since what it shows at one frame depends on the events it has met so
 * far.
 */
#include "core/error.hpp"
#include "sim/input_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrw::sim {
namespace {

using state::InputAction;

// Gives the whole error chain as text, so a test can search it for several parts. When nothing is
// thrown, the text returned contains none of the expected messages, and the search fails the test.
std::string failureOf(const std::string& text) {
  try {
    parseInputScript(text);
  } catch (const std::exception& e) {
    return core::formatErrorChain(e);
  }
  return "no failure";
}

TEST(InputScript, ReadsPressesReleasesDirectionsAndComments) {
  const auto events = parseInputScript("# a walk\n"
                                       "at 0 press jump\n"
                                       "\n"
                                       "  at 250   release jump   # let go\r\n"
                                       "at 300 direction 1 0\n"
                                       "at 300 press swop.quib\n"
                                       "at 310.5 direction -0.6 0.8");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], (ScriptEvent{0, ScriptEventKind::press, InputAction::jump, {}, 2}));
  EXPECT_EQ(events[1], (ScriptEvent{250, ScriptEventKind::release, InputAction::jump, {}, 4}));
  EXPECT_EQ(events[2].kind, ScriptEventKind::direction);
  EXPECT_EQ(events[2].direction, (world::Xy{1, 0}));
  EXPECT_EQ(events[3].action, InputAction::swopQuib);
  EXPECT_DOUBLE_EQ(events[4].atMs, 310.5);
  EXPECT_EQ(events[4].direction, (world::Xy{-0.6, 0.8}));
}

TEST(InputScript, MalformedLinesNameTheLineAndTheFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"at 0 press jump\nat 5 press jupm", "unknown action: jupm"},
      {"at 0 press hop", "(the actions are jump "},
      {"press jump", "expected at MS"},
      {"at soon press jump", "time is not a number: soon"},
      {"at -5 press jump", "time is negative"},
      {"at 0 press", "press takes one action name"},
      {"at 0 press jump fire", "press takes one action name"},
      {"at 0 direction 1", "direction takes two numbers"},
      {"at 0 direction 1 1", "direction is longer than 1"},
      {"at 0 direction 1 x", "y is not a number: x"},
      {"at 0 hop jump", "unknown command: hop"},
      {"at 300 press jump\nat 200 release jump", "time 200 comes before the line above"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string failure = failureOf(c.text);
    const std::string line = c.text.find('\n') == std::string::npos ? "1" : "2";
    EXPECT_NE(failure.find("input script line " + line), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
  }
}

TEST(InputScript, EventsApplyAtTheFirstFrameDueAndHoldUntilChanged) {
  ScriptInput input(parseInputScript("at 0 press jump\n"
                                     "at 250 release jump\n"
                                     "at 250 direction 0.5 0\n"
                                     "at 300 direction 0 0"));
  const double frameMs = 1000.0 / 60;
  const auto at = [&](int frame) { return input.snapshotAt(frame * frameMs); };
  EXPECT_TRUE(at(1).hudInputState[InputAction::jump]);
  for (int k = 2; k < 15; ++k) {
    EXPECT_TRUE(at(k).hudInputState[InputAction::jump]) << k;
  }
  // 15 frames of 1000/60 ms come to 250 ms, whatever the rounding.
  const state::InputSnapshot s15 = at(15);
  EXPECT_FALSE(s15.hudInputState[InputAction::jump]);
  EXPECT_EQ(s15.hudInputState.directionVector, (world::Xyz{0.5, 0, 0}));
  EXPECT_NEAR(s15.atTime, 250, 1e-9);
  // Frame 17 falls at about 283.3 ms, still before the event at 300; frame 18 reaches it.
  EXPECT_EQ(at(17).hudInputState.directionVector, (world::Xyz{0.5, 0, 0}));
  EXPECT_EQ(at(18).hudInputState.directionVector, (world::Xyz{}));
}

TEST(InputScript, APressReleasedWithinOneFrameIsStillSeenForThatFrame) {
  ScriptInput input(parseInputScript("at 5 press carry\nat 6 release carry\nat 7 press fire"));
  // Press at 5 and release at 6 both fall before the first frame at 16. The release must wait for
  // the next snapshot, or the press would never be seen.
  const state::InputSnapshot first = input.snapshotAt(16);
  EXPECT_TRUE(first.hudInputState[InputAction::carry]);
  EXPECT_TRUE(first.hudInputState[InputAction::fire]);
  const state::InputSnapshot second = input.snapshotAt(32);
  EXPECT_FALSE(second.hudInputState[InputAction::carry]);
  EXPECT_TRUE(second.hudInputState[InputAction::fire]);
}

} // namespace
} // namespace vrw::sim
