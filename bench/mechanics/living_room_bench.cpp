/*
 * Times one mechanics step of a room written as text. The fixture compiles the text into a
 * campaign, starts a game on a store and play host, and steps it a while before any timing. The
 * benchmark then keeps stepping that same game state, so each iteration begins where the one
 * before ended. The counters describe the room as the last step left it.
 */
#include "campaign/campaign_sources.hpp"
#include "game/session_play_host.hpp"
#include "mechanics/living_world.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/room_step.hpp"
#include "state/app_store.hpp"
#include "state/game_saver.hpp"
#include "state/game_slices.hpp"
#include "state/start_parameters.hpp"
#include "state/store.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace {

using namespace vrw;

// Twelve monsters of six patterns roaming a fenced room, a lamp whose beam three mirrors turn,
// Quib and Dorl standing by behind a fence (so that nobody dies and the room keeps going): the
// busiest kind of room the living world makes.
constexpr const char* livingRoom = R"(room living
planet roduvidodi
color yellow basic
asks How long does a step of a lively room take?
key a monster which=dalek movement=patrol-randomly-diagonal activated=on
key b monster which=helicopterBug movement=patrol-randomly-xy8 activated=on
key c monster which=skiHead movement=back-forth activated=on startDirection=left
key d monster which=turtle movement=clockwise activated=on startDirection=away
key e monster which=cyberman movement=towards-on-shortest-axis-xy4 activated=on
key f monster which=emperor movement=towards-analogue activated=on
key L lamp direction=left
key / mirror orientation=awayLeft
key \ mirror orientation=awayRight
key % mirror orientation=awayLeft
plan
##############
#\..........%#
#............#
#..a..b..c...#
#............#
#..d..e..f...#
#............#
#/.........L.#
#............#
#..a..b..c...#
#............#
#..d..e..f...#
#....BBBBBB..#
#....BQBBRB..#
##############
)";

// Members initialise in the order they are declared, and host is built from campaign and store, so
// it has to follow both. gameState is handed the address of host, so a fixture must stay where it
// was built.
struct LivingRoom {
  world::Campaign campaign;
  std::unique_ptr<state::Store> store = state::createAppStore(state::StartParameters{});
  game::SessionPlayHost host;
  mechanics::Physics physics{mechanics::gameMechanicTable()};
  world::GameState gameState;

  LivingRoom()
      : campaign(world::campaignFromJson(campaign::compileCampaign({{"living.room", livingRoom}}))),
        host(campaign, *store) {
    // The dispatch below dereferences the locator, so it has to be filled in first.
    campaign.locator = world::CampaignLocator{"@@local", "bench", -1};
    store->dispatch(state::gameStarted(*campaign.locator));
    mechanics::connectPlayHost(host);
    world::GameStartOptions options;
    options.castLampBeams = host.castLampBeams;
    // Attached before the game state is created, so the host is already in place while
    // createGameState works.
    mechanics::attachPlayHost(gameState, &host);
    world::createGameState(campaign, nullptr, gameState, options);
    // Past the first landings, with the monsters under way.
    for (int i = 0; i < 100; ++i) {
      mechanics::roomStep(physics, gameState, mechanics::maxStepMs);
    }
  }
};

void roomStepOfALivingRoom(benchmark::State& state) {
  LivingRoom living;
  for (auto _ : state) {
    mechanics::roomStep(living.physics, living.gameState, mechanics::maxStepMs);
  }
  // Checked once, after the timed loop: without a current room the run is reported as an error and
  // gets no counters.
  const world::Room* room = world::currentRoom(living.gameState);
  if (!room) {
    state.SkipWithError("the characters left the room");
    return;
  }
  int moving = 0;
  for (const world::Item& item : room->items) {
    // Adds 1 for a monster with a walking velocity at this moment. The plan places twelve, so
    // three standing still would give 9.
    moving += item.type == world::ItemType::monster && item.state.vels.walking != world::Xyz{};
  }
  state.counters["items"] = static_cast<double>(room->items.size());
  state.counters["monstersWalking"] = moving;
}
BENCHMARK(roomStepOfALivingRoom)->Unit(benchmark::kMicrosecond);

} // namespace
