#include "core/error.hpp"
#include "sim/run.hpp"
#include "sim/state_hash.hpp"
#include "sim_test_support.hpp"
#include "world/room_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <latch>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vrw::sim {
namespace {

// Walking, jumping and firing about, so that touches, monsters, pickups and doors all run.
constexpr const char* busyScript = R"(at 0 direction 1 0
at 500 press jump
at 700 release jump
at 1200 direction 0 1
at 1900 direction -1 0
at 2000 press fire
at 2100 release fire
at 2600 direction 0 -1
at 2700 press jump
at 2900 release jump
)";

constexpr int framesPerRun = 200;

struct RoomRun {
  const char* roomId;
  world::CharacterName as;
};

// Monsters, switches, conveyors, springs, lifts, teleports and pickups among them.
const std::vector<RoomRun>& roomRuns() {
  static const std::vector<RoomRun> runs{
      {"roduvidodi3", world::ItemType::quib},         {"roduvidodi51", world::ItemType::dorl},
      {"roduvidodi26", world::ItemType::quib},        {"roduvidodi61", world::ItemType::dorl},
      {"roduvidodi0switches", world::ItemType::quib}, {"moonbase21tosafari", world::ItemType::dorl},
      {"zazudev39crown", world::ItemType::quib},      {"roduvidodi17triple", world::ItemType::dorl},
  };
  return runs;
}

std::unique_ptr<Simulation> startRun(const world::Campaign& campaign, const RoomRun& run) {
  SimulationSetup setup;
  setup.locator = *campaign.locator;
  setup.levelSelect = run.roomId;
  setup.as = run.as;
  return std::make_unique<Simulation>(campaign, setup);
}

std::uint64_t playAlone(const world::Campaign& campaign, const RoomRun& run) {
  const auto simulation = startRun(campaign, run);
  ScriptInput script(parseInputScript(busyScript));
  runScript(*simulation, script, framesPerRun, defaultFrameMs);
  return simulation->stateHash();
}

const std::vector<std::uint64_t>& hashesAlone() {
  static const std::vector<std::uint64_t> hashes = [] {
    std::vector<std::uint64_t> h;
    for (const RoomRun& run : roomRuns()) {
      h.push_back(playAlone(testing::builtInCampaign(), run));
    }
    return h;
  }();
  return hashes;
}

// A copy of the campaign through its stored form, made on the thread that plays it.
world::Campaign decodedCopy(const world::Campaign& campaign) {
  world::Campaign copy =
      world::campaignFromJson(nlohmann::json::parse(world::campaignToJson(campaign).dump()));
  copy.locator = campaign.locator;
  return copy;
}

// Four threads play every room at once, each starting at another room so that different rooms
// run side by side; two share the campaign, one plays a copy of it and one decodes its own.
// Each run ends where it ends when played alone.
TEST(ParallelSimulations, EndWhereTheSameRunsEndAlone) {
  const world::Campaign& shared = testing::builtInCampaign();
  const std::vector<std::uint64_t>& expected = hashesAlone();
  const std::size_t n = roomRuns().size();
  constexpr std::size_t threadCount = 4;
  const world::Campaign copy = shared;
  std::vector<std::vector<std::uint64_t>> hashes(threadCount, std::vector<std::uint64_t>(n, 0));
  std::vector<std::string> failures(threadCount);
  std::latch start(threadCount);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      try {
        const world::Campaign decoded = t == 3 ? decodedCopy(shared) : world::Campaign{};
        const world::Campaign& campaign = t < 2 ? shared : t == 2 ? copy : decoded;
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t i = (k + t * n / threadCount) % n;
          hashes[t][i] = playAlone(campaign, roomRuns()[i]);
        }
      } catch (const std::exception& e) {
        failures[t] = core::formatErrorChain(e);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < threadCount; ++t) {
    ASSERT_EQ(failures[t], "") << "thread " << t;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(hashToHex(hashes[t][i]), hashToHex(expected[i]))
          << "thread " << t << ", room " << roomRuns()[i].roomId;
    }
  }
}

// Every room at once on one thread, a frame of each in turn: nothing one simulation keeps
// between frames may be seen by another.
TEST(ParallelSimulations, SteppedInTurnOnOneThreadEndAsAlone) {
  const world::Campaign& campaign = testing::builtInCampaign();
  const std::vector<std::uint64_t>& expected = hashesAlone();
  std::vector<std::unique_ptr<Simulation>> simulations;
  std::vector<ScriptInput> scripts;
  for (const RoomRun& run : roomRuns()) {
    simulations.push_back(startRun(campaign, run));
    scripts.emplace_back(parseInputScript(busyScript));
  }
  for (int k = 1; k <= framesPerRun; ++k) {
    for (std::size_t i = 0; i < simulations.size(); ++i) {
      simulations[i]->frame(scripts[i].snapshotAt(k * defaultFrameMs), defaultFrameMs);
    }
  }
  for (std::size_t i = 0; i < simulations.size(); ++i) {
    EXPECT_EQ(hashToHex(simulations[i]->stateHash()), hashToHex(expected[i]))
        << roomRuns()[i].roomId;
  }
}

} // namespace
} // namespace vrw::sim
