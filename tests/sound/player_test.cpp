/*
 * Checks the player mainly by the audio it renders, reading single frames of the left channel. An
 * index buffer's samples rise with their position, so an output value tells which frame of the
 * buffer was playing, and the slope tells the rate. Random choices are predicted by drawing from a
 * second SoundRandom with the same seed, which works as long as the player's first draw is the one
 * under test.
 */
#include "sound/player.hpp"
#include "sound_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vrw::sound {
namespace {

using testing::SoundRig;

// Frames are interleaved stereo, so frame n has its left sample at 2n.
float left(const std::vector<float>& out, std::size_t frame) { return out[frame * 2]; }

TEST(PlaySound, ASoundNotYetLoadedIsAnError) {
  SoundRig rig;
  try {
    rig.player.playSound({.soundId = "springBoing"});
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "sound \"springBoing\" is not loaded");
  }
}

struct StartCase {
  const char* name;
  double seconds;
  bool loop;
  bool randomiseStartPoint;
};

class StartPoint : public ::testing::TestWithParam<StartCase> {};

// One-shots start at 0; loops 20 ms in, or (random start) at m + r × (duration − 2m), and loop
// between m and duration − m; shorter than 40 ms, over their whole length.
TEST_P(StartPoint, FollowsTheLoopRules) {
  const StartCase c = GetParam();
  SoundRig rig;
  const auto buffer = testing::indexBuffer(c.seconds);
  rig.store.provide("s", buffer);
  const auto played = rig.player.playSound(
      {.soundId = "s", .loop = c.loop, .randomiseStartPoint = c.randomiseStartPoint});
  ASSERT_TRUE(played);
  const auto out = rig.render(0.5);
  const double frames = static_cast<double>(buffer->frames());
  // Exactly 0.04 s is not above the limit, so loopWrapped has m = 0 and loops over its whole 1920
  // frames. Frame 2400 then wraps to 480, and the expected value is 480 / 1920 = 0.25.
  const double m = c.seconds > 0.04 ? 0.02 : 0;
  double offset = 0;
  if (c.loop) {
    offset = c.randomiseStartPoint ? m + SoundRandom(1234).next() * (c.seconds - 2 * m) : m;
  }
  // A random start fades in over 0.1 s: frame 2400 is at half gain.
  const std::size_t k = 2400;
  const double gain = c.randomiseStartPoint ? 0.5 : 1;
  double index = offset * audio::sampleRate + k;
  if (c.loop) {
    const double lo = m * audio::sampleRate, hi = frames - m * audio::sampleRate;
    // Wraps by the loop's length, not the buffer's, so playback returns to `lo`. The 0.2 s loop
    // starts at 960 and reaches 3360, short of its end at 8640, so it does not wrap.
    while (index >= hi) {
      index -= hi - lo;
    }
  }
  // A one-shot past its last frame is silent.
  const double expected = index < frames ? std::floor(index) / frames * gain : 0;
  EXPECT_NEAR(left(out, k), expected, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartPoint,
                         ::testing::Values(StartCase{"oneShot", 0.2, false, false},
                                           StartCase{"loop", 0.2, true, false},
                                           StartCase{"loopWrapped", 0.04, true, false},
                                           StartCase{"shortLoopWholeLength", 0.03, true, false},
                                           StartCase{"randomStart", 0.2, true, true},
                                           StartCase{"randomStartLong", 1.5, true, true}),
                         [](const ::testing::TestParamInfo<StartCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(PlaySound, ARandomDelayComesFromTheSeed) {
  SoundRig rig;
  rig.provide("s", 0.5);
  rig.player.playSound({.soundId = "s", .gain = 0.5, .randomDelayMaxMs = 200});
  const auto out = rig.render(0.3);
  // The delay is the draw times the maximum, 200 ms. Rounding up gives the first frame at or after
  // it, so the frame before must still be silent.
  const double start = SoundRandom(1234).next() * 0.2;
  const auto first = static_cast<std::size_t>(std::ceil(start * audio::sampleRate));
  EXPECT_EQ(left(out, first - 1), 0.0f);
  EXPECT_FLOAT_EQ(left(out, first + 100), 0.5f);
}

TEST(PlaySound, AVariedRateLiesWithinFivePercent) {
  SoundRig rig;
  rig.store.provide("s", testing::indexBuffer(1));
  rig.player.playSound({.soundId = "s", .playbackRate = 2, .varyPlaybackRate = true});
  const auto out = rig.render(0.1);
  // The variation is absolute, not a share of the rate: a rate of 2 lands between 1.95 and 2.05.
  const double rate = 2 - 0.05 + SoundRandom(1234).next() * 0.1;
  // Index buffer: the slope per output frame is rate / frames.
  EXPECT_NEAR((left(out, 3000) - left(out, 1000)) / 2000 * 48000, rate, 1e-3);
}

TEST(StopWithFade, FadesOverATenthOfASecondThenFreesTheNodes) {
  SoundRig rig;
  rig.provide("hum", 1);
  const std::size_t before = rig.graph.liveNodes();
  const auto hum = rig.player.playSound({.soundId = "hum", .gain = 0.8, .loop = true});
  rig.render(0.1);
  rig.player.stopWithFade(hum);
  const auto out = rig.render(0.2);
  EXPECT_NEAR(left(out, 0), 0.8, 1e-3);
  // The fade is linear over 4800 frames: half of 0.8 is left at frame 2400 and nothing at 4800.
  EXPECT_NEAR(left(out, 2400), 0.4, 1e-3);
  EXPECT_EQ(left(out, 4800), 0.0f);
  // One more short block is rendered after the fade before asking whether the sound and its nodes
  // are gone.
  rig.render(0.01);
  EXPECT_FALSE(rig.player.isPlaying(hum));
  EXPECT_EQ(rig.graph.liveNodes(), before);
}

TEST(Mute, StopsEverythingAndPlaysNothingNew) {
  SoundRig rig;
  rig.provide("a", 1);
  rig.provide("b", 1);
  rig.player.playSound({.soundId = "a", .loop = true});
  rig.player.playSound({.soundId = "b", .loop = true, .randomiseStartPoint = true});
  rig.render(0.2);
  rig.player.setMuted(true);
  // While muted, playSound returns an empty result instead of throwing.
  EXPECT_FALSE(rig.player.playSound({.soundId = "a"}));
  const auto out = rig.render(0.3);
  // Skips the 4800 frames of the fade and 64 more as slack; from there on, each frame must be
  // exactly zero.
  for (std::size_t n = 4800 + 64; n < out.size() / 2; ++n) {
    ASSERT_EQ(out[n * 2], 0.0f) << n;
  }
  EXPECT_EQ(rig.player.playingCount(), 0u);
  rig.player.setMuted(false);
  // Muting does not unload samples, so "a" plays again without being provided anew.
  EXPECT_TRUE(rig.player.playSound({.soundId = "a"}));
}

} // namespace
} // namespace vrw::sound
