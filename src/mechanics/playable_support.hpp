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
inline state::ActionPress press(const state::InputStateTracker* input, state::InputAction action) {
  return input ? input->currentActionPress(action) : state::ActionPress::released;
}

inline bool isDown(const state::InputStateTracker* input, state::InputAction action) {
  return press(input, action) != state::ActionPress::released;
}

inline void markHandled(state::InputStateTracker* input, state::InputAction action,
                        double durationMs) {
  if (input) {
    input->inputWasHandled(action, durationMs);
  }
}

} // namespace vrw::mechanics::playable
