#pragma once

// Scripted input for headless runs: a readable text of timed presses, releases and direction
// changes, turned frame by frame into the same input snapshots the game records.
#include "state/input_assignment.hpp"
#include "state/input_state.hpp"
#include "world/geometry.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vrw::sim {

enum class ScriptEventKind { press, release, direction };

struct ScriptEvent {
  double atMs = 0; // elapsed frame time from the start
  ScriptEventKind kind = ScriptEventKind::press;
  state::InputAction action = state::InputAction::jump; // press and release
  world::Xy direction;                                  // direction: length at most 1
  int line = 0;

  bool operator==(const ScriptEvent&) const = default;
};

// Lines are `at MS press ACTION`, `at MS release ACTION` or `at MS direction X Y`; `#` starts a
// comment; times never go back. Fails with "input script line N: ..." naming the fault.
std::vector<ScriptEvent> parseInputScript(std::string_view text);

// Plays a script into snapshots, one per frame, from the frame's clock time.
class ScriptInput {
public:
  explicit ScriptInput(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

  // Applies every event due by `atMs` and returns the frame's snapshot. A release due in the
  // same frame as its press waits one frame, so every press is seen.
  state::InputSnapshot snapshotAt(double atMs);

private:
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  state::HudInputState hud_;
};

} // namespace vrw::sim
