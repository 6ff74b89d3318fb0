/*
 * Checks how SoundBehaviour turns one value per frame into samples that start and fade. Each table
 * case gets a fresh rig with four samples of known length, then goes through its steps: update
 * with a value, render some time, compare the log gathered since the step before. The behaviour is
 * destroyed at the end and the log is read once more. A separate test measures the level of the
 * rendered output instead.
 */
#include "sound/behaviour.hpp"
#include "sound_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vrw::sound {
namespace {

using Log = std::vector<std::string>;

struct Step {
  SoundValue value;
  Log expected; // what started (+) and faded out (−) in this frame and the time after it
  // Seconds rendered after the update. The default is shorter than the shortest sample (0.05), so
  // a step that needs a sample to end must set its own time.
  double after = 0.02;
};

struct TransitionCase {
  const char* name;
  BehaviourSpec spec;
  std::vector<Step> steps;
  // What fades when the behaviour is destroyed. One-shots are not listed: in
  // onAtTheFirstFrameSkipsTheStart the 0.05 s stop has played for only 0.02 s by then, yet the log
  // stays empty.
  Log onDestroy = {};
};

SoundOptions o(const char* id, bool loop = false) { return {.soundId = id, .loop = loop}; }

class Transitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(Transitions, PlayWhatTheTableSays) {
  const TransitionCase& c = GetParam();
  testing::SoundRig rig;
  rig.provide("start", 0.1);
  rig.provide("loop", 0.5);
  rig.provide("change", 0.05);
  rig.provide("stop", 0.05);
  auto behaviour = std::make_unique<SoundBehaviour>(rig.player, c.spec, rig.player.masterGain());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    behaviour->update(c.steps[i].value);
    // The log is read after rendering because a loop that waits for its start sample begins during
    // the render, not in update.
    rig.render(c.steps[i].after);
    EXPECT_EQ(rig.takeLog(), c.steps[i].expected) << "step " << i;
  }
  // The behaviour was built on rig.player, so it is destroyed here while the rig still exists and
  // its log can be read.
  behaviour.reset();
  EXPECT_EQ(rig.takeLog(), c.onDestroy) << "on destruction";
}

// Counts as off: going from true to absent fades the loop and plays the stop sound, just as false
// does.
const SoundValue absent{};
const BehaviourSpec startLoopStop{.start = o("start"), .loop = o("loop", true), .stop = o("stop")};

// The render times are chosen around the 0.1 s start sample. In theLoopFollowsTheStartWhenItEnds
// the steps cover 0 to 0.05 and 0.05 to 0.15, so the loop shows up in the second. In
// offBeforeTheStartEndsStartsNoLoop the value goes off at 0.05, and the 0.2 s rendered next runs
// past the start's end to show that no loop follows.
INSTANTIATE_TEST_SUITE_P(
    Table, Transitions,
    ::testing::Values(
        TransitionCase{"loopFollowsTheValue",
                       {.loop = o("loop", true)},
                       {{true, {"+loop"}}, {true, {}}, {false, {"-loop"}}, {true, {"+loop"}}},
                       {"-loop"}},
        TransitionCase{"onAtTheFirstFrameSkipsTheStart",
                       startLoopStop,
                       {{true, {"+loop"}}, {false, {"-loop", "+stop"}}},
                       {}},
        TransitionCase{"theLoopFollowsTheStartWhenItEnds",
                       startLoopStop,
                       {{false, {}},
                        {true, {"+start"}, 0.05},
                        {true, {"+loop"}, 0.1},
                        {absent, {"-loop", "+stop"}}},
                       {}},
        TransitionCase{
            "offBeforeTheStartEndsStartsNoLoop",
            startLoopStop,
            {{false, {}}, {true, {"+start"}, 0.05}, {false, {"+stop"}, 0.2}, {false, {}}},
            {}},
        TransitionCase{"startAndLoopTogether",
                       {.start = o("start"),
                        .loop = o("loop", true),
                        .loopAlwaysFadesIn = true,
                        .startAndLoopTogether = true},
                       {{absent, {}}, {true, {"+start", "+loop"}}},
                       {"-loop"}},
        TransitionCase{"restartingFadesTheOldSamples",
                       startLoopStop,
                       {{false, {}},
                        {true, {"+start", "+loop"}, 0.15},
                        {false, {"-loop", "+stop"}},
                        {true, {"-stop", "+start"}}},
                       {}},
        TransitionCase{"numbersIncludingZeroAreOnAndChangesPlay",
                       {.change = o("change")},
                       {{1.0, {}}, {2.0, {"+change"}}, {2.0, {}}, {0.0, {"+change"}}, {false, {}}},
                       {}},
        TransitionCase{"textsChange",
                       {.change = o("change")},
                       {{std::string("left"), {}}, {std::string("right"), {"+change"}}},
                       {}},
        TransitionCase{"aStartOnTheFirstFrameWhenAsked",
                       {.start = o("start"), .noStartOnFirstFrame = false},
                       {{true, {"+start"}}, {false, {}}, {true, {"-start", "+start"}}},
                       {}},
        TransitionCase{"offAtTheFirstFramePlaysNothing",
                       {.start = o("start"), .stop = o("stop")},
                       {{false, {}}, {absent, {}}, {true, {"+start"}}},
                       // Going away is not turning off: no stop sound.
                       {}}),
    [](const ::testing::TestParamInfo<TransitionCase>& p) { return std::string(p.param.name); });

TEST(Behaviour, ItsOwnGainSitsBetweenTheSamplesAndTheOutput) {
  testing::SoundRig rig;
  rig.provide("loop", 1);
  SoundBehaviour b(rig.player,
                   {.loop = {{.soundId = "loop", .gain = 0.5, .loop = true}}, .gain = 0.1},
                   rig.player.masterGain());
  b.update(true);
  const auto out = rig.render(0.05);
  // The sample's gain and the behaviour's multiply: 0.5 × 0.1 = 0.05. The output is interleaved
  // stereo, so index 1000 * 2 is the left channel of frame 1000.
  EXPECT_NEAR(out[1000 * 2], 0.05, 1e-5);
}

} // namespace
} // namespace vrw::sound
