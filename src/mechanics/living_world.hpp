#pragma once

// The whole of play in one table: the standard mechanics, the playables' control, and the
// living world (touch handlers, monsters, deaths and room changes, controls and beams).
#include "mechanics/mechanic_table.hpp"
#include "mechanics/play_host.hpp"

namespace vrw::mechanics {

void addLivingWorldMechanics(MechanicTable& table);

// The table a running game plays with.
MechanicTable gameMechanicTable();

// What the host needs from the mechanics (lamps cast their beams when a room is built).
void connectPlayHost(PlayHost& host);

} // namespace vrw::mechanics
