/*
 * Converts the real time of a frame into game time and advances the game by it. The open menu, the
 * game speed and a death in progress decide a factor; the clamped elapsed time multiplied by it is
 * what the camera and the physics receive. Camera hooks run before the physics step and are
 * skipped while paused, and a frame worth no time does not step the physics at all.
 */
#include "mechanics/frame_driver.hpp"

#include "core/error.hpp"
#include "state/input_state.hpp"
#include "world/camera.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;

FrameHooks cameraFrameHooks() {
  FrameHooks hooks;
  hooks.checkCameraTurnInput = [](world::GameState& gameState,
                                  const state::InputStateTracker* input) {
    if (!input) {
      return;
    }
    using state::ActionPress;
    using state::InputAction;
    // Only a tap starts a turn; other press states are ignored here.
    if (input->currentActionPress(InputAction::rotateCameraClockwise) == ActionPress::tap) {
      world::startCameraTurn(gameState, world::TurnDirection::clockwise);
    }
    if (input->currentActionPress(InputAction::rotateCameraAnticlockwise) == ActionPress::tap) {
      world::startCameraTurn(gameState, world::TurnDirection::anticlockwise);
    }
  };
  hooks.advanceCameraTurn = [](world::GameState& gameState, double frameMs) {
    world::advanceCameraTurn(gameState, frameMs);
  };
  return hooks;
}

Item* dyingCharacter(world::GameState& gameState) {
  world::Room* room = world::currentRoom(gameState);
  if (!room) {
    return nullptr;
  }
  for (ItemType character : {ItemType::quib, ItemType::dorl, ItemType::quibdorl}) {
    Item* item = room->items.find(world::itemTypeName(character));
    const auto* playable = item ? world::playableState(*item) : nullptr;
    // A death counts only while its expiry lies ahead of the room time. A non-null result also
    // means there is a current room, which `speedCoefficient` relies on.
    if (playable && playable->action == world::PlayableAction::death && item->state.expires &&
        *item->state.expires > room->roomTime) {
      return item;
    }
  }
  return nullptr;
}

double speedCoefficient(world::GameState& gameState, const FrameInput& input) {
  Item* dying = dyingCharacter(gameState);
  switch (input.menus) {
  case MenuState::none:
    // Moving the expiry to the present makes `dyingCharacter` return null from then on, so this
    // happens once per death.
    if (dying) {
      // The death menu was closed early: finish the death now.
      dying->state.expires = world::currentRoom(gameState)->roomTime;
    }
    return input.gameSpeed;
  case MenuState::otherMenu:
  case MenuState::map: return 0;
  case MenuState::deathMenu: {
    if (!dying) {
      return 0;
    }
    // The share of the death still to run. At one half the game runs at 0.5 * 0.2 = 0.1 of its
    // speed; from a tenth downwards it stops, so the expiry is not reached while the menu stays
    // open.
    const double f =
        (*dying->state.expires - world::currentRoom(gameState)->roomTime) / deathDurationMs;
    return f > 0.1 ? input.gameSpeed * 0.2 * f : 0;
  }
  }
  return 0;
}

FrameOutcome advanceFrame(Physics& physics, world::GameState& gameState, const FrameInput& input,
                          const FrameHooks& hooks) {
  try {
    FrameOutcome outcome;
    outcome.speedCoefficient = speedCoefficient(gameState, input);
    // A clock that went backwards (or is not a number) stands for no time at all.
    const double elapsed = input.elapsedMs > 0 ? std::min(input.elapsedMs, maxFrameMs) : 0;
    outcome.frameMs = elapsed * outcome.speedCoefficient;
    // The death menu is not a pause: the camera hooks still run, at the slowed frame time.
    outcome.paused = input.menus == MenuState::otherMenu || input.menus == MenuState::map;
    if (!outcome.paused) {
      if (hooks.checkCameraTurnInput) {
        hooks.checkCameraTurnInput(gameState, physics.input());
      }
      if (hooks.advanceCameraTurn) {
        hooks.advanceCameraTurn(gameState, outcome.frameMs);
      }
    }
    // With no time to advance, only the open map still takes input, and only for swopping.
    if (outcome.frameMs != 0) {
      stepFrame(physics, gameState, outcome.frameMs);
    } else if (input.menus == MenuState::map && physics.table().hooks.swopInput) {
      // The map follows the current character, so swopping works while it is open.
      physics.table().hooks.swopInput(gameState, physics.input());
    }
    return outcome;
  } catch (...) {
    core::rethrowWithContext("Error caught in main loop tick");
  }
}

} // namespace vrw::mechanics
