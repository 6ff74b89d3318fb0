/*
 * Turns pointer positions and stick deflection into game terms and gives a look drag its glide.
 * While a drag is held, move returns each displacement at once and keeps a smoothed velocity;
 * after release, tick pays that velocity out frame by frame until it dies. A press has to come
 * before moves count.
 */
#include "render/hud_controls.hpp"

#include <cmath>
#include <numbers>

namespace vrw::render {

world::Xy windowToGame(const HudPicture& picture, world::Xy window) {
  // A scale of zero or less counts as 1, so the divisions below stay finite.
  const double u = picture.totalUpscale > 0 ? picture.totalUpscale : 1;
  const double px = (window.x - picture.origin.x) / u;
  const double py = (window.y - picture.origin.y) / u;
  if (!picture.rotate90) {
    return {px, py};
  }
  // The picture shows game (x, y) at (H − y, x).
  return {py, picture.screenSize.y - px};
}

world::Xyz joystickDirection(double m, double n) {
  const double x = -m;
  const double y = -n;
  const double c = std::numbers::sqrt2 / 2;
  double wx = x * c + y * c;
  double wy = -x * c + y * c;
  const double length = std::hypot(wx, wy);
  // A centred stick has length 0 and skips the divisions.
  if (length > 0) {
    const double snap = std::cos(std::numbers::pi / 6);
    if (std::abs(wx) / length >= snap) {
      wx = std::copysign(length, wx);
      wy = 0;
    } else if (std::abs(wy) / length >= snap) {
      wy = std::copysign(length, wy);
      wx = 0;
    }
  }
  // Adding 0.0 turns a negative zero into plain zero.
  return {2 * wx + 0.0, 2 * wy + 0.0, 0};
}

void LookGlide::press(world::Xy at, double atMs) {
  held_ = true;
  last_ = at;
  lastMoveMs_ = atMs;
  sampledMs_ = atMs;
  pending_ = {};
  velocity_ = {};
}

world::Xy LookGlide::move(world::Xy at, double atMs) {
  if (!held_) {
    return {};
  }
  // The look vector takes previous − current: its consumer moves the room the other way.
  const world::Xy delta{last_.x - at.x, last_.y - at.y};
  last_ = at;
  lastMoveMs_ = atMs;
  pending_ = {pending_.x + delta.x, pending_.y + delta.y};
  // Moves of one frame come with one time: they count as one sample.
  const double elapsed = atMs - sampledMs_;
  if (elapsed > 0) {
    // From rest, 8 pixels in 16 ms give 0.3 * 0.5 = 0.15 pixels per ms.
    velocity_ = {0.7 * velocity_.x + 0.3 * pending_.x / elapsed,
                 0.7 * velocity_.y + 0.3 * pending_.y / elapsed};
    pending_ = {};
    sampledMs_ = atMs;
  }
  return delta;
}

void LookGlide::release() { held_ = false; }

void LookGlide::reset() {
  held_ = false;
  velocity_ = {};
  pending_ = {};
}

world::Xy LookGlide::tick(double deltaMS, double nowMs) {
  if (held_) {
    // A finger that rests before lifting leaves no glide.
    if (nowMs - lastMoveMs_ > stallMs) {
      velocity_ = {};
    }
    // Nothing is returned while held, since move has already handed over the displacement.
    return {};
  }
  const double speed = std::hypot(velocity_.x, velocity_.y);
  if (speed <= stopSpeed) {
    velocity_ = {};
    return {};
  }
  const world::Xy step{velocity_.x * deltaMS, velocity_.y * deltaMS};
  // At 0.15 pixels per ms, a 16 ms frame steps 2.4 pixels and slows to 0.1404.
  const double slower = std::max(0.0, speed - decayPerMs * deltaMS);
  velocity_ = {velocity_.x * slower / speed, velocity_.y * slower / speed};
  if (slower <= stopSpeed) {
    velocity_ = {};
  }
  return step;
}

} // namespace vrw::render
