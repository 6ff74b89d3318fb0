#pragma once

// Items that change other items: switches, buttons, timers (all through one list of
// modifications applied with the setting "left" or "right"), emitters, joysticks driving the
// charles robots, mirrors, and lamps whose beams bounce off mirrors.
#include "mechanics/mechanic_table.hpp"
#include "mechanics/touch.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/item_config.hpp"
#include "world/room.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::mechanics {

// Ids of the items one press has changed already.
using ChangedItems = std::vector<std::string>;

void applyModifications(std::span<const world::Modification> modifies, std::string_view setting,
                        const world::Item& source, world::Room& room, world::GameState& gameState,
                        ChangedItems& changed);

// Touch handlers the dispatcher calls.
void toggleSwitch(const TouchEvent& event);
void flipMirror(const TouchEvent& event);
void driveJoystick(const TouchEvent& event);

// Item mechanics.
void buttonMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void timerMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void emitMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);
void lightBeamsMechanic(world::Item& item, StepContext& ctx, MechanicResults& out);

// One straight piece of a beam path.
struct BeamSegment {
  world::Box box;
  world::Xyz direction;
  std::string end; // none, terminus, reflect-left, reflect-right
};
// The beam paths of a lamp as they are now (one per block layer), without touching the room.
void traceLampBeams(const world::Room& room, const world::Item& lamp,
                    std::vector<BeamSegment>& out);
// Retraces the lamp's beams and brings its chain of beam items in line.
void updateLightBeams(world::Room& room, world::Item& lamp);

// Fills the button, timer, emitter and lamp slots.
void addControlMechanics(MechanicTable& table);

} // namespace vrw::mechanics
