#include "mechanics/monsters.hpp"

namespace vrw::mechanics {

world::Item* nearestPlayable(const world::Box&, world::Room&) { return nullptr; }
void activationMechanic(world::Item&, StepContext&, MechanicResults&) {}
void monsterMovementMechanic(world::Item&, StepContext&, MechanicResults&) {}
void bumpResponse(const TouchEvent&) {}
void doughnutHit(const TouchEvent&) {}
void disableToasterUnder(world::Item&, world::Room&) {}
void addMonsterMechanics(MechanicTable&) {}

} // namespace vrw::mechanics
