#include "mechanics/touch_handlers.hpp"

namespace vrw::mechanics {

void dispatchTouch(const TouchEvent&) {}
void vanish(world::Item&, world::Room&, world::GameState&) {}
void vanishHushPuppies(world::Room&, world::GameState&) {}
void collectPickup(const TouchEvent&) {}
void teleportingMechanic(world::Item&, StepContext&, MechanicResults&) {}
bool isActiveTeleporter(const world::Item&, const world::GameState&) { return false; }
void crownSparkle(StepContext&, world::Item&) {}
void addTouchMechanics(MechanicTable&) {}

} // namespace vrw::mechanics
