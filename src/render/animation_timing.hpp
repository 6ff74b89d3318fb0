#pragma once

// How long animation frames last: every frame is nominally 40 ms, played at the animation's
// speed times the square root of the game speed in force when the sprite was created.
namespace vrw::render {

inline constexpr double animationFrameMs = 40;

// The playback rate of a sprite created now; 0 (it stays on its first frame) when the game is
// paused or its speed coefficient is 0.
double animationRate(double animationSpeed, double speedCoefficient, bool paused);
// Real time one frame lasts at a rate (infinite at rate 0).
double animationFrameDurationMs(double rate);

struct AnimationPlayback {
  double startFramePhase = 0; // in [0, 1): start at frame floor(phase × frame count)
  bool reverse = false;
  bool playOnce = false; // stop on the last frame played
};

struct AnimationPosition {
  int frame = 0;
  bool finished = false; // a play-once animation has run past its last frame
};

// Which frame shows after elapsedMs of real time at a rate.
AnimationPosition animationPositionAt(int frameCount, double rate, double elapsedMs,
                                      const AnimationPlayback& playback);

} // namespace vrw::render
