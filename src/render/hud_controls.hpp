#pragma once

// The arithmetic of the on-screen controls, apart from their pictures: where a pointer is in
// game pixels, what joystick deflection means in world directions, and how a look drag glides
// on after the finger lifts.
#include "world/geometry.hpp"

#include <cstdint>
#include <optional>

namespace vrw::render {

enum class HudPointerPhase { press, move, release, cancel };

// One pointer event as the window sees it: logical window pixels, the frame clock's time.
struct HudPointerEvent {
  HudPointerPhase phase = HudPointerPhase::move;
  std::int64_t pointerId = 0;
  bool mouse = true;
  world::Xy position;
  double atMs = 0;
};

// Where the picture is in the window and how big a game pixel is there.
struct HudPicture {
  world::Xy origin;        // the canvas's top-left in window pixels
  double totalUpscale = 1; // window pixels per game pixel
  bool rotate90 = false;   // the picture is turned a quarter clockwise
  world::Xy screenSize;    // the game screen, landscape
};

// The game-pixel point under a window position: the picture's own turn undone, so controls
// follow the finger whichever way the picture is shown.
world::Xy windowToGame(const HudPicture& picture, world::Xy window);

// The joystick's world direction for a deflection (m, n), each −1…1 of the half size, screen
// right and down positive: turned by −45° into world axes, snapped to the axis within 30°,
// doubled (the input tracker caps the length at 1).
world::Xyz joystickDirection(double m, double n);

// The look surface's drag and glide. Positions are game pixels; what it returns is added to
// the look vector, whose consumer moves the room with the finger.
class LookGlide {
public:
  static constexpr double stallMs = 40;
  static constexpr double decayPerMs = 0.0006;
  static constexpr double stopSpeed = 0.0001;

  void press(world::Xy at, double atMs);
  // What to add to the look vector now.
  world::Xy move(world::Xy at, double atMs);
  void release();
  // A menu opened: the drag ends without a glide.
  void reset();
  // Once per frame: the glide's share of the look vector for this frame.
  world::Xy tick(double deltaMS, double nowMs);

  bool held() const { return held_; }
  world::Xy velocity() const { return velocity_; }

private:
  bool held_ = false;
  world::Xy last_;
  double lastMoveMs_ = 0;
  world::Xy pending_; // moved since the last velocity sample
  double sampledMs_ = 0;
  world::Xy velocity_;
};

} // namespace vrw::render
