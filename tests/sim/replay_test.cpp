/*
 * Checks that a recorded simulation can be played again from its text and reach the same state.
 * The main path runs a scripted simulation with a recorder attached, parses the text it wrote,
 * builds a second simulation from the replay's header and compares state hashes. The recorder is
 * attached before the first frame, so that header and frames together cover the whole run. Other
 * tests damage the text or the parsed frames and look for the message that results. The last ones
 * cover the per-frame trace, refused starts and the hash itself.
 */
#include "campaign/campaign_sources.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "sim/state_hash.hpp"
#include "sim_test_support.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace vrw::sim {
namespace {

using testing::fixtureCampaign;
using testing::fixtureSetup;
using testing::readFixture;

// Turns the outcome into text: the full error chain, or a phrase that matches none of the messages
// searched for, so that a missing exception fails the test.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return core::formatErrorChain(e);
  }
  return "no failure";
}

// A recorded run of the jump fixture, with settings that differ from the defaults.
struct Recording {
  std::string replayText;
  std::string traceText;
  // Hash of the state after the last frame, in hex, the form in which the replay's checkpoints are
  // compared with it.
  std::string hash;
};

// Each call starts a new simulation from the same fixture and script, so two calls with the same
// count must give the same hash. Frames are fixed at 20 ms, which the replay and trace tests rely
// on for their times.
Recording recordJump(int frames) {
  SimulationSetup setup = fixtureSetup("simjump");
  state::setSettingValue(setup.settings, "gameSpeed", 1);
  Simulation simulation(fixtureCampaign(), setup);
  ScriptInput script(parseInputScript(readFixture("jumpOntoBlock.script")));
  std::ostringstream replay, trace;
  ReplayRecorder recorder(replay, replayHeaderFor(simulation));
  runScript(simulation, script, frames, 20, {&trace, &recorder});
  return {replay.str(), trace.str(), hashToHex(simulation.stateHash())};
}

// Builds the start from the replay's header alone, apart from the campaign, and gives back the
// hash of the end state. Without a frame count the whole replay runs.
std::string replayed(const Replay& replay, std::optional<int> frames = std::nullopt) {
  Simulation simulation(fixtureCampaign(),
                        setupForReplay(replay.header, *fixtureCampaign().locator));
  runReplay(simulation, replay, frames);
  return hashToHex(simulation.stateHash());
}

TEST(Replay, AReplayReachesTheRecordedStateAndTheSameRunTheSameHash) {
  const Recording recording = recordJump(130);
  EXPECT_EQ(recordJump(130).hash, recording.hash);
  const Replay replay = parseReplay(recording.replayText);
  ASSERT_EQ(replay.frames.size(), 130u);
  EXPECT_EQ(replay.header.roomId, "simjump");
  EXPECT_EQ(replay.header.character, world::ItemType::quib);
  EXPECT_EQ(replay.header.settings.gameSpeed, 1);
  EXPECT_DOUBLE_EQ(replay.frames[0].elapsedMs, 20);
  // Checkpoints after every 60 frames and after the last.
  EXPECT_TRUE(replay.frames[59].stateHash && replay.frames[119].stateHash);
  // Index 60 is frame 61, one past the checkpoint of frame 60 at index 59.
  EXPECT_FALSE(replay.frames[60].stateHash);
  EXPECT_EQ(replay.frames.back().stateHash, recording.hash);
  EXPECT_EQ(replayed(replay), recording.hash);
  // Part of a replay is the same as a shorter run.
  EXPECT_EQ(replayed(replay, 70), recordJump(70).hash);
}

TEST(Replay, AJourneyThroughFiveRoomsReplaysFromItsRecording) {
  SimulationSetup setup = fixtureSetup("trek1");
  Simulation simulation(fixtureCampaign(), setup);
  ScriptInput script(parseInputScript(readFixture("journey.script")));
  std::ostringstream replayText, trace;
  ReplayRecorder recorder(replayText, replayHeaderFor(simulation));
  runScript(simulation, script, 1200, defaultFrameMs, {&trace, &recorder});

  // The trace shows the rooms in the order they were entered.
  std::vector<std::string> rooms;
  std::istringstream lines(trace.str());
  std::string line;
  std::getline(lines, line); // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) {
      cells.push_back(cell);
    }
    ASSERT_GE(cells.size(), 5u);
    // Column 4 is the room id. A room is added only when it differs from the one before, so 1200
    // rows shrink to one entry for each stay in a room.
    if (rooms.empty() || rooms.back() != cells[4]) {
      rooms.push_back(cells[4]);
    }
  }
  EXPECT_EQ(rooms, (std::vector<std::string>{"trek1", "trek2", "trek3", "trek4", "trek5"}));

  // Replayed, it passes every checkpoint (a divergence would throw) to the same end.
  const Replay replay = parseReplay(replayText.str());
  EXPECT_EQ(replayed(replay), hashToHex(simulation.stateHash()));
  EXPECT_EQ(simulation.progress().roomsExplored.size(), 4u);
}

// A campaign with one start for each character, as a new game needs.
const world::Campaign& twoRoomCampaign() {
  static const world::Campaign campaign = [] {
    world::Campaign c = world::campaignFromJson(campaign::compileCampaign(
        {{"home.room", "room home\nplanet roduvidodi\ncolor yellow basic\nasks Home?\n"
                       "door A -> away\nplan\n######\n#....A\n#.QR.A\n######\n"},
         {"away.room", "room away\nplanet roduvidodi\ncolor cyan basic\nasks Away?\n"
                       "door A -> home\nplan\n######\nA....#\nA....#\n######\n"}}));
    // Set by hand here because the test dereferences the locator for the setup and for the replay
    // check.
    c.locator = world::CampaignLocator{"@@local", "tworooms", -1};
    return c;
  }();
  return campaign;
}

TEST(Replay, ANewGameSentToARoomReplaysFromItsHeader) {
  const world::Campaign& campaign = twoRoomCampaign();
  SimulationSetup setup;
  setup.locator = *campaign.locator;
  setup.levelSelect = "away";
  Simulation simulation(campaign, setup);
  ASSERT_EQ(world::currentRoom(simulation.gameState())->id, "away");
  std::ostringstream replayText;
  ReplayRecorder recorder(replayText, replayHeaderFor(simulation));
  ScriptInput script(parseInputScript("at 0 direction 0 1\n"));
  runScript(simulation, script, 30, defaultFrameMs, {nullptr, &recorder});

  const Replay replay = parseReplay(replayText.str());
  EXPECT_EQ(replay.header.levelSelect, std::optional<std::string>("away"));
  // No room id is recorded for such a start; the level select alone must lead the second
  // simulation to away.
  EXPECT_EQ(replay.header.roomId, "");
  Simulation again(campaign, setupForReplay(replay.header, *campaign.locator));
  runReplay(again, replay, std::nullopt);
  EXPECT_EQ(again.stateHash(), simulation.stateHash());
  EXPECT_EQ(world::currentRoom(again.gameState())->id, "away");
}

TEST(Replay, ADivergingReplayStopsAtTheFirstCheckpointThatDiffers) {
  Replay replay = parseReplay(recordJump(130).replayText);
  // Quib walks less far before the first checkpoint.
  for (int k = 20; k < 40; ++k) {
    // Indexes 20 to 39 are frames 21 to 40. The recorded hashes stay as they were, so the changed
    // input shows first at the checkpoint of frame 60.
    replay.frames[static_cast<std::size_t>(k)].input.hudInputState.directionVector = {};
  }
  const std::string failure = failureOf([&] { replayed(replay); });
  EXPECT_NE(failure.find("replay diverged at frame 60"), std::string::npos) << failure;
}

TEST(Replay, AReplayOfAnotherCampaignOrTooFewFramesIsRefused) {
  const Replay replay = parseReplay(recordJump(5).replayText);
  EXPECT_NE(failureOf([&] {
              setupForReplay(replay.header, {"@@local", "other", -1});
            }).find("the replay was recorded in campaign rooms by @@local"),
            std::string::npos);
  EXPECT_NE(failureOf([&] { replayed(replay, 6); }).find("the replay has only 5 frames"),
            std::string::npos);
}

TEST(Replay, MalformedReplaysNameTheLine) {
  const std::string text = recordJump(2).replayText;
  const std::string header = text.substr(0, text.find('\n') + 1);
  // From the end of the header to the next line break, with the break kept, so the pieces can be
  // joined into new replays without adding one.
  const std::string frame1 =
      text.substr(header.size(), text.find('\n', header.size()) + 1 - header.size());
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "the replay is empty"},
      {"{\"frame\":1}\n", "replay line 1"},
      {"not json\n", "replay line 1"},
      {header + frame1 + frame1, "replay line 3"},
      {header + "\n" + R"({"frame":1,"elapsedMs":"soon","input":{}})" + "\n", "replay line 3"},
      {header + R"({"frame":1,"elapsedMs":16})" + "\n", "missing member input"},
      {R"({"format":"varrowind-replay","version":7})" + std::string("\n"), "replay version 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string failure = failureOf([&] { parseReplay(c.text); });
    EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
  }
  EXPECT_NE(failureOf([&] { parseReplay(header + frame1 + frame1); }).find("expected frame 2"),
            std::string::npos);
}

TEST(Replay, ASpeedOutOfRangeInTheHeaderPlaysAtTheDefaultSpeed) {
  const std::string text = recordJump(2).replayText;
  auto header = nlohmann::json::parse(text.substr(0, text.find('\n')));
  header["settings"]["gameSpeed"] = 1e9; // a billion ms of play per frame: a hang
  header["settings"]["showFps"] = true;
  std::vector<std::string> log;
  const core::ScopedLogSink sink(
      [&](core::LogLevel, std::string_view line) { log.emplace_back(line); });
  // The sink must already be in place here, since the warning is logged while the header is
  // parsed. The frame lines are kept as recorded.
  const Replay replay = parseReplay(header.dump() + text.substr(text.find('\n')));
  // Only the bad setting is dropped; showFps from the same header survives.
  EXPECT_EQ(replay.header.settings.gameSpeed, std::nullopt);
  EXPECT_EQ(replay.header.settings.showFps, true);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("the replay header's settings: using the default for user setting "
                        "gameSpeed: user setting gameSpeed takes a number from 0.001 to 250, "
                        "not 1e+09"),
            std::string::npos)
      << log[0];
}

TEST(Trace, OneCsvLinePerFrameWithTheCharactersBoxAndAction) {
  const Recording recording = recordJump(3);
  std::istringstream lines(recording.traceText);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    rows.push_back(line);
  }
  // Three frames and the header line.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "frame,gameTime,roomTime,character,roomId,x,y,z,action");
  std::vector<std::string> fields;
  std::istringstream row(rows[3]);
  for (std::string field; std::getline(row, field, ',');) {
    fields.push_back(field);
  }
  ASSERT_EQ(fields.size(), 9u) << rows[3];
  EXPECT_EQ(fields[0], "3");
  // Three frames of 20 ms at a game speed of 1 come to 60.
  EXPECT_NEAR(std::stod(fields[1]), 60, 1e-9);
  EXPECT_EQ(fields[1], fields[2]);
  EXPECT_EQ(fields[3] + "," + fields[4], "quib,simjump");
  EXPECT_GT(std::stod(fields[5]), 17); // walking left from 17
  EXPECT_EQ(fields[6] + "," + fields[7] + "," + fields[8], "17,0,moving");
}

TEST(Simulation, ARoomWithoutTheCharactersStartIsRefused) {
  SimulationSetup setup = fixtureSetup("simjump");
  setup.as = world::ItemType::dorl;
  // The setup is refused by the constructor, before a frame is run.
  EXPECT_NE(failureOf([&] {
              Simulation s(fixtureCampaign(), setup);
            }).find("room simjump has no start for dorl"),
            std::string::npos);
  EXPECT_NE(failureOf([&] {
              Simulation s(fixtureCampaign(), fixtureSetup("nowhere"));
            }).find("no room nowhere in the campaign"),
            std::string::npos);
}

// The empty text gives the FNV-1a starting value unchanged, and the digits are lower case with no
// prefix.
TEST(StateHash, IsFnv1a64InHex) {
  EXPECT_EQ(hashToHex(fnv1a64("")), "cbf29ce484222325");
  EXPECT_EQ(hashToHex(fnv1a64("a")), "af63dc4c8601ec8c");
}

} // namespace
} // namespace vrw::sim
