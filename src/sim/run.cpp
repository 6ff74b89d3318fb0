/*
 * Drives a simulation frame by frame from a script or a recorded replay. In both loops a frame is
 * played first, then the callback sees the state, and last afterFrame writes the trace line and
 * the replay record. replayHeaderFor and setupForReplay are the two ends of a recording: one
 * describes a simulation, the other builds the setup that starts it again.
 */
#include "sim/run.hpp"

#include "core/error.hpp"
#include "sim/state_hash.hpp"

#include <ostream>

namespace vrw::sim {

namespace {

void afterFrame(const Simulation& simulation, ReplayFrame& record, int frame, bool last,
                const RunSinks& sinks) {
  if (sinks.trace) {
    *sinks.trace << traceLine(simulation) << '\n';
  }
  if (sinks.recorder) {
    // A hash already in the record is kept; in a replay it has just been checked against the
    // state. Otherwise 130 frames get hashes at 60, 120 and 130. Without a recorder none is
    // computed here.
    if (!record.stateHash && (last || frame % replayCheckpointFrames == 0)) {
      record.stateHash = hashToHex(simulation.stateHash());
    }
    sinks.recorder->frame(frame, record);
  }
}

void startTrace(const RunSinks& sinks) {
  if (sinks.trace) {
    *sinks.trace << traceHeader() << '\n';
  }
}

} // namespace

void runScript(Simulation& simulation, ScriptInput& script, int frames, double frameMs,
               const RunSinks& sinks,
               const std::function<void(const Simulation&)>& afterEachFrame) {
  startTrace(sinks);
  for (int k = 1; k <= frames; ++k) {
    // The clock is k times frameMs, not a running sum, so rounding errors don't pile up. With
    // 16.667 ms frames, an event at 20 ms applies in frame 2, at 33.334 ms.
    ReplayFrame record{frameMs, script.snapshotAt(k * frameMs), std::nullopt};
    simulation.frame(record.input, record.elapsedMs);
    if (afterEachFrame) {
      afterEachFrame(simulation);
    }
    afterFrame(simulation, record, k, k == frames, sinks);
  }
}

void runReplay(Simulation& simulation, const Replay& replay, std::optional<int> frames,
               const RunSinks& sinks,
               const std::function<void(const Simulation&)>& afterEachFrame) {
  const int available = static_cast<int>(replay.frames.size());
  const int count = frames.value_or(available);
  // Checked before the trace header is written, so a request for too many frames leaves the sinks
  // untouched.
  if (count > available) {
    throw core::Error("the replay has only " + std::to_string(available) + " frames");
  }
  startTrace(sinks);
  for (int k = 1; k <= count; ++k) {
    // A copy, because afterFrame may add a hash to it and the replay is const.
    ReplayFrame record = replay.frames[static_cast<std::size_t>(k - 1)];
    simulation.frame(record.input, record.elapsedMs);
    if (afterEachFrame) {
      afterEachFrame(simulation);
    }
    if (record.stateHash) {
      const std::string actual = hashToHex(simulation.stateHash());
      // Throwing here comes before afterFrame, so the diverged frame reaches neither the trace nor
      // the recorder, though the callback has already seen it.
      if (actual != *record.stateHash) {
        throw core::Error("replay diverged at frame " + std::to_string(k) + ": state hash " +
                          actual + " where the recording has " + *record.stateHash);
      }
    }
    afterFrame(simulation, record, k, k == count, sinks);
  }
}

ReplayHeader replayHeaderFor(const Simulation& simulation) {
  const SimulationSetup& setup = simulation.setup();
  // The starting character is used instead of setup.as, which may be absent. The values are
  // matched by position, so their order must follow the struct's fields.
  return {setup.locator,  setup.roomId,       simulation.startingCharacter(),
          setup.settings, setup.startingSave, setup.levelSelect};
}

std::string describeLocator(const world::CampaignLocator& l) {
  return l.campaignName + " by " + l.userId + " version " + std::to_string(l.version);
}

SimulationSetup setupForReplay(const ReplayHeader& header, const world::CampaignLocator& loaded) {
  const world::CampaignLocator& wanted = header.campaign;
  if (wanted.userId != loaded.userId || wanted.campaignName != loaded.campaignName ||
      wanted.version != loaded.version) {
    throw core::Error("the replay was recorded in campaign " + describeLocator(wanted) +
                      ", not in " + describeLocator(loaded));
  }
  return {header.campaign, header.roomId,       header.character,
          header.settings, header.startingSave, header.levelSelect};
}

} // namespace vrw::sim
