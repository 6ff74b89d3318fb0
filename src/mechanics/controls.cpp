#include "mechanics/controls.hpp"

namespace vrw::mechanics {

void applyModifications(std::span<const world::Modification>, std::string_view,
                        const world::Item&, world::Room&, world::GameState&, ChangedItems&) {}
void toggleSwitch(const TouchEvent&) {}
void flipMirror(const TouchEvent&) {}
void driveJoystick(const TouchEvent&) {}
void buttonMechanic(world::Item&, StepContext&, MechanicResults&) {}
void timerMechanic(world::Item&, StepContext&, MechanicResults&) {}
void emitMechanic(world::Item&, StepContext&, MechanicResults&) {}
void lightBeamsMechanic(world::Item&, StepContext&, MechanicResults&) {}
void traceLampBeams(const world::Room&, const world::Item&, std::vector<BeamSegment>&) {}
void updateLightBeams(world::Room&, world::Item&) {}
void addControlMechanics(MechanicTable&) {}

} // namespace vrw::mechanics
