// The headless game must run far faster than real time: one minute of game time in the
// busiest fixture room (a lift, a conveyor belt and both characters) well under 50 ms.
#include "campaign/campaign_sources.hpp"
#include "mechanics/frame_driver.hpp"
#include "sim/run.hpp"
#include "sim/state_hash.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace {

using namespace vrw;

const world::Campaign& fixtureCampaign() {
  static const world::Campaign campaign = world::campaignFromJson(campaign::compileCampaign(
      campaign::readRoomSources(VRW_SOURCE_DIR "/tests/sim/fixtures/rooms")));
  return campaign;
}

// Dorl walks about on the belt while Quib rides the lift.
constexpr std::string_view script = "at 0 direction 0 1\n"
                                    "at 5000 direction -1 0\n"
                                    "at 12000 direction 0 -1\n"
                                    "at 20000 direction 0 0\n";

void oneMinuteOfGameTime(benchmark::State& state) {
  const double frameMs = sim::defaultFrameMs;
  const int frames = static_cast<int>(60000 / (frameMs * mechanics::defaultGameSpeed)) + 1;
  for (auto _ : state) {
    sim::SimulationSetup setup;
    setup.roomId = "simride";
    setup.as = world::ItemType::dorl;
    sim::Simulation simulation(fixtureCampaign(), setup);
    sim::ScriptInput input(sim::parseInputScript(script));
    sim::runScript(simulation, input, frames, frameMs);
    benchmark::DoNotOptimize(simulation.gameState().gameTime);
  }
  state.counters["frames"] = frames;
}
BENCHMARK(oneMinuteOfGameTime)->Unit(benchmark::kMillisecond);

// The closing hash of a run in the busiest room, against hashing the built value's dump() it
// must equal byte for byte.
sim::Simulation& hashedSimulation() {
  static const auto simulation = [] {
    sim::SimulationSetup setup;
    setup.roomId = "simride";
    setup.as = world::ItemType::dorl;
    auto s = std::make_unique<sim::Simulation>(fixtureCampaign(), setup);
    sim::ScriptInput input(sim::parseInputScript(script));
    sim::runScript(*s, input, 600, sim::defaultFrameMs);
    return s;
  }();
  return *simulation;
}

void stateHash(benchmark::State& state) {
  const sim::Simulation& simulation = hashedSimulation();
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulation.stateHash());
  }
}
BENCHMARK(stateHash)->Unit(benchmark::kMicrosecond);

void stateHashOfTheBuiltValue(benchmark::State& state) {
  const sim::Simulation& simulation = hashedSimulation();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim::fnv1a64(simulation.savedGame().dump()));
  }
  if (sim::fnv1a64(simulation.savedGame().dump()) != simulation.stateHash()) {
    state.SkipWithError("the hashes differ");
  }
}
BENCHMARK(stateHashOfTheBuiltValue)->Unit(benchmark::kMicrosecond);

} // namespace
