#pragma once

// What the playable mechanics share: reading the frame's input for the current character.
#include "state/input_state.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"

namespace vrw::mechanics::playable {

inline bool isCurrentCharacter(const world::Item& item, const world::GameState& gameState) {
  return item.type == gameState.currentCharacterName;
}

// Without a tracker (headless tools, tests of other mechanics) nobody presses anything.
inline state::ActionPress press(const world::GameState& gameState, state::InputAction action) {
  const auto* tracker = gameState.inputStateTracker;
  return tracker ? tracker->currentActionPress(action) : state::ActionPress::released;
}

inline bool isDown(const world::GameState& gameState, state::InputAction action) {
  return press(gameState, action) != state::ActionPress::released;
}

inline void markHandled(const world::GameState& gameState, state::InputAction action,
                        double durationMs) {
  if (auto* tracker = gameState.inputStateTracker) {
    tracker->inputWasHandled(action, durationMs);
  }
}

} // namespace vrw::mechanics::playable
