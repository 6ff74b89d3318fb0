#include "core/error.hpp"
#include "sim/run.hpp"
#include "sim/state_hash.hpp"
#include "sim_test_support.hpp"
#include "world/room_format.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrw::sim {
namespace {

// Walking, jumping and firing about: enough to reach the room's monsters, doors and pickups.
constexpr const char* restlessScript = R"(at 0 direction 1 0
at 700 press jump
at 900 release jump
at 1500 direction 0 1
at 2500 direction -1 0
at 2600 press fire
at 2700 release fire
at 3500 direction 0 -1
at 3600 press jump
at 3800 release jump
)";

// Every room of the game, entered by level select as Quib and as Dorl and played for four
// seconds: whatever its monsters, doors and controls do, nothing fails and the character is
// still in the game.
TEST(BuiltInCampaign, EveryRoomPlaysWithoutFailing) {
  const world::Campaign& campaign = testing::builtInCampaign();
  ASSERT_EQ(campaign.rooms.size(), 276u);
  const std::vector<ScriptEvent> events = parseInputScript(restlessScript);
  for (const auto& [roomId, unused] : campaign.rooms) {
    for (const world::CharacterName c : {world::ItemType::quib, world::ItemType::dorl}) {
      SimulationSetup setup;
      setup.locator = *campaign.locator;
      setup.levelSelect = roomId;
      setup.as = c;
      try {
        Simulation simulation(campaign, setup);
        const world::Room* start = world::currentRoom(simulation.gameState());
        ASSERT_NE(start, nullptr) << roomId;
        EXPECT_EQ(start->id, roomId);
        ScriptInput script(events);
        runScript(simulation, script, 240, defaultFrameMs);
        EXPECT_FALSE(simulation.gameOver()) << roomId;
        // The hash is written from the game state directly; it must stay the built value's.
        EXPECT_EQ(simulation.stateHash(), fnv1a64(simulation.savedGame().dump())) << roomId;
      } catch (const std::exception& e) {
        ADD_FAILURE() << roomId << ": " << core::formatErrorChain(e);
      }
    }
  }
}

} // namespace
} // namespace vrw::sim
