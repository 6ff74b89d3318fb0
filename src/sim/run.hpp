#pragma once

// The run loop of the headless game: input (a script or a replay) → snapshot → frame → trace
// line and replay record.
#include "sim/input_script.hpp"
#include "sim/replay.hpp"
#include "sim/simulation.hpp"

#include <functional>
#include <iosfwd>
#include <optional>

namespace vrw::sim {

struct RunSinks {
  std::ostream* trace = nullptr;      // CSV: the header, then one line per frame
  ReplayRecorder* recorder = nullptr; // every frame, with hashes at the checkpoints
};

// Frame k (from 1) has the clock time k × frameMs; events of the script due by then apply.
// `afterEachFrame`, when set, sees the state after every frame.
void runScript(Simulation& simulation, ScriptInput& script, int frames, double frameMs,
               const RunSinks& sinks = {},
               const std::function<void(const Simulation&)>& afterEachFrame = {});

// The first `frames` frames of the replay, all when absent. Fails with "the replay has only N
// frames" when asked for more, and with "replay diverged at frame N: ..." at the first frame
// whose recorded state hash differs.
void runReplay(Simulation& simulation, const Replay& replay, std::optional<int> frames,
               const RunSinks& sinks = {},
               const std::function<void(const Simulation&)>& afterEachFrame = {});

// What a recording of this simulation says in its first line.
ReplayHeader replayHeaderFor(const Simulation& simulation);

// The simulation a replay asks for, in the campaign loaded for it. Fails with "the replay was
// recorded in campaign ..." when the loaded campaign is another one.
SimulationSetup setupForReplay(const ReplayHeader& header, const world::CampaignLocator& loaded);

std::string describeLocator(const world::CampaignLocator& locator);

} // namespace vrw::sim
