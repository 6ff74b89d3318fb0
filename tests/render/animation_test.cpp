/*
 * Checks the timing arithmetic of sprite animations, where a rate, an elapsed time and a playback
 * setting give a frame number, with no drawing involved. The menu part turns dotted sprite ids
 * into texture names and reads durations from assembled sheet data. It then damages a copy of that
 * data to see the failure text.
 */
#include "core/error.hpp"
#include "render/animation_timing.hpp"
#include "render/spritesheets.hpp"

#include <gtest/gtest.h>

using namespace vrw::render;

TEST(AnimationTiming, RateFollowsSpeedAndTheSquareRootOfTheGameSpeed) {
  EXPECT_DOUBLE_EQ(animationFrameDurationMs(animationRate(0.5, 1, false)), 80);    // conveyor
  EXPECT_DOUBLE_EQ(animationFrameDurationMs(animationRate(0.02, 1, false)), 2000); // switch
  // The game speed enters by its square root: 0.5 * sqrt(4) = 1. A frame lasts 40 / rate ms, hence
  // the 80 and 2000 above.
  EXPECT_DOUBLE_EQ(animationRate(0.5, 4, false), 1);
  EXPECT_EQ(animationRate(0.5, 0, false), 0);
  EXPECT_EQ(animationRate(0.5, 1.2, true), 0);
  EXPECT_EQ(animationPositionAt(7, 0, 5000, {}).frame, 0); // rate 0 stays on the first frame
}

TEST(AnimationTiming, PhaseReverseAndPlayOnce) {
  struct Case {
    const char* what;
    AnimationPlayback playback;
    double elapsedMs;
    AnimationPosition expected;
  };
  const double rate = 0.5; // 80 ms a frame
  // Four frames are played. A phase is a fraction of the cycle: 0.5 starts on frame 2, and two
  // steps (160 ms) wrap to 0. Playing once holds the last frame reached instead of wrapping, and
  // finishes at 4 * 80 = 320 ms.
  const Case cases[] = {
      {"loops", {}, 4 * 80 + 1, {0, false}},
      {"phase", {0.5, false, false}, 0, {2, false}},
      {"phase then steps", {0.5, false, false}, 160, {0, false}},
      {"reverse", {0, true, false}, 80, {3, false}},
      {"once, on the way", {0, false, true}, 250, {3, false}},
      {"once, on the last frame", {0, false, true}, 319, {3, false}},
      {"once, past the end", {0, false, true}, 320, {3, true}},
      {"once reversed", {0.75, true, true}, 400, {0, true}},
  };
  for (const auto& c : cases) {
    const auto p = animationPositionAt(4, rate, c.elapsedMs, c.playback);
    EXPECT_EQ(p.frame, c.expected.frame) << c.what;
    EXPECT_EQ(p.finished, c.expected.finished) << c.what;
  }
}

TEST(MenuSprites, ReferencesDurationsAndMissingFrames) {
  EXPECT_EQ(textureReference("whiteRabbit.extra-life"), "texture-whiteRabbit_extra-life");
  EXPECT_EQ(textureReference("quib.walking.d5.2"), "texture-quib_walking_d5_2");
  // Of two adjacent dots, the second one stays.
  EXPECT_EQ(textureReference("a..b"), "texture-a_.b");
  EXPECT_EQ(animatedTextureReference("quib.idle.d4"), "texture-animated-quib_idle_d4");
  EXPECT_EQ(animatedTextureReference("switch", true), "texture-animated-reversed-switch");
  const auto data = assembleSheetData(tessarelMeta());
  EXPECT_DOUBLE_EQ(menuAnimationSeconds(data.animations.at("quib.idle.d6")), 4.0);
  // Seconds are rounded to one decimal, so 0.56 becomes 0.6.
  EXPECT_DOUBLE_EQ(menuAnimationSeconds(data.animations.at("conveyor.d0")), 0.6); // 560 ms
  EXPECT_NO_THROW(checkMenuAnimation(data, "dalek"));
  auto broken = data;
  broken.frames.erase("dalek.2");
  try {
    checkMenuAnimation(broken, "dalek");
    FAIL() << "expected a failure";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "Animation \"dalek\" references non-existent frame \"dalek.2\"");
  }
}
