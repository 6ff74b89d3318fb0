/*
 * Pure arithmetic from game speed to a playback rate, and from rate and elapsed time to a frame;
 * no state is kept.
 */
#include "render/animation_timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrw::render {

double animationRate(double animationSpeed, double speedCoefficient, bool paused) {
  if (paused || speedCoefficient <= 0) {
    return 0;
  }
  return animationSpeed * std::sqrt(speedCoefficient);
}

double animationFrameDurationMs(double rate) {
  return rate > 0 ? animationFrameMs / rate : std::numeric_limits<double>::infinity();
}

AnimationPosition animationPositionAt(int frameCount, double rate, double elapsedMs,
                                      const AnimationPlayback& playback) {
  if (frameCount <= 0) {
    return {};
  }
  const double phase = std::clamp(playback.startFramePhase, 0.0, 1.0);
  // A phase of 1.0 would give frameCount itself, one past the end, hence the min.
  const int start = std::min(static_cast<int>(std::floor(phase * frameCount)), frameCount - 1);
  const double progressed = rate > 0 && elapsedMs > 0 ? elapsedMs * rate / animationFrameMs : 0;
  const long long steps = static_cast<long long>(std::floor(progressed));
  if (playback.playOnce) {
    const int last = playback.reverse ? 0 : frameCount - 1;
    const long long remaining = playback.reverse ? start : last - start;
    // Four frames from 0 at rate 1: frame 3 shows from 120 ms, finished turns true at 160 ms.
    if (steps >= remaining) {
      return {last, progressed >= static_cast<double>(remaining + 1)};
    }
  }
  const long long raw = playback.reverse ? start - steps : start + steps;
  const long long n = frameCount;
  // % keeps the sign: frame 1 less 3 steps of 4 is -2, which becomes 2.
  return {static_cast<int>(((raw % n) + n) % n), false};
}

} // namespace vrw::render
