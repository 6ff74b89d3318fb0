#pragma once

// The game-logic side of one displayed frame: how much game time the frame stands for (the
// speed coefficient, the 100 ms cap) and advancing play by it. Drawing is elsewhere.
#include "mechanics/room_step.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"

#include <optional>

namespace vrw::mechanics {

// A frame stands for at most this much time, however long it really took (the ticker's
// minimum frame rate of 10 per second).
inline constexpr double maxFrameMs = 100;
inline constexpr double defaultGameSpeed = 1.2;
inline constexpr double deathDurationMs = 720;

// What the menus show this frame.
// The map pauses play like any other dialog, but the swop still works under it.
enum class MenuState { none, deathMenu, otherMenu, map };

struct FrameInput {
  double elapsedMs = 0; // since the last frame
  double gameSpeed = defaultGameSpeed;
  MenuState menus = MenuState::none;
};

struct FrameOutcome {
  double speedCoefficient = 0;
  double frameMs = 0; // game time advanced
  bool paused = false;
};

// Hooks for the parts of a frame that belong to the camera; null does nothing.
struct FrameHooks {
  // A tap of a camera-turn action starts a turn (input is null when play has none).
  void (*checkCameraTurnInput)(world::GameState& gameState,
                               const state::InputStateTracker* input) = nullptr;
  // Advances a camera turn under way.
  void (*advanceCameraTurn)(world::GameState& gameState, double frameMs) = nullptr;
};

// The game's own camera: a tap of rotateCameraClockwise or rotateCameraAnticlockwise turns it a
// quarter, and a turn under way advances by the frame's game time.
FrameHooks cameraFrameHooks();

// A playable of the current room whose death is running: `action` death, expiring after now.
world::Item* dyingCharacter(world::GameState& gameState);

// The speed coefficient; with no menu open a dying character's death completes at once (its
// `expires` becomes the room time), so the next step removes it.
double speedCoefficient(world::GameState& gameState, const FrameInput& input);

// Works out the frame's game time and advances play by it.
FrameOutcome advanceFrame(Physics& physics, world::GameState& gameState, const FrameInput& input,
                          const FrameHooks& hooks = {});

} // namespace vrw::mechanics
