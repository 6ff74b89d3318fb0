/*
 * Builds the full mechanic table in layers: the standard mechanics first, then the playables',
 * then the living world's. It also gives the host its one callback from this side, the casting of
 * lamp beams.
 */
#include "mechanics/living_world.hpp"

#include "mechanics/controls.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/monsters.hpp"
#include "mechanics/playable_control.hpp"
#include "mechanics/touch_handlers.hpp"

namespace vrw::mechanics {

void addLivingWorldMechanics(MechanicTable& table) {
  addTouchMechanics(table);
  addMonsterMechanics(table);
  addLivesAndRoomsMechanics(table);
  addControlMechanics(table);
  // Joining moves the two with touches, and every swop is saved.
  table.hooks.swopInput = [](world::GameState& gameState, state::InputStateTracker* input) {
    // Built afresh for each call, because the input tracker belongs to the frame being played.
    SwopServices services;
    services.input = input;
    services.onTouch = TouchHandler(&dispatchTouch);
    services.saveGame = [](const world::GameState& g) {
      // Without a host the swop goes ahead and just the save is skipped.
      if (const PlayHost* host = playHostOf(g)) {
        host->saveGame(g);
      }
    };
    swopInput(gameState, services);
  };
}

MechanicTable gameMechanicTable() {
  MechanicTable table = standardMechanicTable();
  addPlayableMechanics(table);
  addLivingWorldMechanics(table);
  return table;
}

void connectPlayHost(PlayHost& host) {
  host.castLampBeams = [](world::Room& room, world::Item& lamp) { updateLightBeams(room, lamp); };
}

} // namespace vrw::mechanics
