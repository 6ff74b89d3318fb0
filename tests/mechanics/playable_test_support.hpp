#pragma once

// A test room with playable control on, driven frame by frame through the input tracker by
// scripted snapshots, as a replay would drive it.
#include "mechanics/playable_control.hpp"
#include "mechanics/room_step.hpp"
#include "mechanics_test_support.hpp"
#include "state/input_state.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {

inline constexpr double frameMs = 1000.0 / 60;

// Key names of the default assignment.
inline const std::string jumpKey = " ";
inline const std::string carryKey = "Shift";
inline const std::string fireKey = "D";
inline const std::string swopKey = "Enter";
inline const std::string swopQuibKey = "A";
inline const std::string swopDorlKey = "S";

// The keys held this frame: those held already keep their press order, new ones come after.
inline std::vector<state::KeyPress> keysHeld(const std::vector<state::KeyPress>& before,
                                             const std::vector<std::string>& keys,
                                             std::int64_t& serial) {
  std::vector<state::KeyPress> next;
  for (const auto& key : keys) {
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const state::KeyPress& k) { return k.key == key; });
    next.push_back(was != before.end() ? *was : state::KeyPress{key, ++serial});
  }
  return next;
}

struct FrameInput {
  world::Xyz direction{};          // the on-screen joystick: no key-buffer delay
  std::vector<std::string> keys{}; // held this frame
};

struct PlayWorld : TestWorld {
  state::InputStateTracker tracker;
  double now = 0;
  std::vector<state::KeyPress> held;
  std::int64_t serial = 0;
  int saves = 0;

  explicit PlayWorld(bool withFloor = true) : TestWorld(withFloor) {
    addPlayableMechanics(physics.table());
    physics.setInput(&tracker);
    state::InputStateSettings s;
    s.inputDirectionMode = state::InputDirectionMode::analogue;
    s.directionsRelativeTo = state::DirectionsRelativeTo::world;
    tracker.setSettings(std::move(s));
  }

  SwopServices services() {
    return {.saveGame = [this](const world::GameState&) { ++saves; }, .input = &tracker};
  }

  // One frame: the snapshot, the swop check, then the frame's room steps.
  void frame(const FrameInput& in = {}, double ms = frameMs) {
    held = keysHeld(held, in.keys, serial);
    state::InputSnapshot snapshot;
    snapshot.keyboardState = held;
    snapshot.hudInputState.directionVector = in.direction;
    snapshot.atTime = now;
    tracker.update(snapshot);
    swopInput(gameState, services());
    const int steps = stepsForFrame(ms);
    for (int i = 0; i < steps; ++i) {
      roomStep(physics, gameState, ms / steps);
    }
    now += ms;
  }
  void frames(int n, const FrameInput& in = {}) {
    for (int i = 0; i < n; ++i) {
      frame(in);
    }
  }
  // Frames until `ms` of play have passed.
  void playFor(double ms, const FrameInput& in = {}) { frames(static_cast<int>(ms / frameMs), in); }
};

} // namespace vrw::mechanics::testing
