#include "sim/state_hash.hpp"
#include "sim_test_support.hpp"
#include "world/item.hpp"
#include "world/room_loading.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vrw::sim {
namespace {

using testing::fixturePath;
using testing::readFixture;
using world::Item;

// The end states below are checked in. After a deliberate change of behaviour, run the test
// with VRW_UPDATE_EXPECTED=1 to write them anew, and read the diff before committing it.
bool updating() {
  const char* v = std::getenv("VRW_UPDATE_EXPECTED");
  return v && std::string(v) == "1";
}

struct Scenario {
  std::string name;
  std::string room; // empty when it starts from <name>.save.json
  int frames = 0;
  std::function<void(world::GameState&)> check;     // what must be true at the end
  std::function<void(world::GameState&)> prepare{}; // changes to the start, if any
  std::string script{}; // the input script's name when it is not the scenario's
  bool endsTheGame = false;
};

double livesOf(world::GameState& g, world::CharacterName c) {
  return world::characterRecord(*world::playableItemOf(g, c), c)->lives;
}

// The journey's scenarios stop it at its stages.
void inRoom(world::GameState& g, const std::string& roomId) {
  ASSERT_NE(world::currentRoom(g), nullptr);
  ASSERT_EQ(world::currentRoom(g)->id, roomId);
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Item& itemOf(world::GameState& g, std::string_view type) {
  for (const Item& item : world::currentRoom(g)->items) {
    if (world::itemTypeName(item.type) == type) {
      return item;
    }
  }
  throw std::runtime_error("no " + std::string(type) + " in the room");
}

const Scenario scenarios[] = {
    {"walkIntoWall", "simwall", 120,
     [](world::GameState& g) {
       // Against the left wall: the room is 80 wide and Quib 12.
       EXPECT_EQ(itemOf(g, "quib").state.box.x, 68);
     }},
    {"pushChain", "simpush", 120,
     [](world::GameState& g) {
       const world::Room& room = *world::currentRoom(g);
       std::vector<const Item*> blocks;
       for (const Item& item : room.items) {
         if (item.type == world::ItemType::pushableBlock) {
           blocks.push_back(&item);
         }
       }
       ASSERT_EQ(blocks.size(), 2u);
       const double nearX = std::min(blocks[0]->state.box.x, blocks[1]->state.box.x);
       const double farX = std::max(blocks[0]->state.box.x, blocks[1]->state.box.x);
       EXPECT_GT(nearX, 64); // both moved from 64 and 80, and still touch
       EXPECT_EQ(farX, nearX + 16);
       EXPECT_EQ(itemOf(g, "quib").state.box.x + 12, nearX);
     }},
    {"rideConveyorAndLift", "simride", 300,
     [](world::GameState& g) {
       EXPECT_EQ(itemOf(g, "dorl").state.box.x, 68); // the belt took Dorl to the wall
       EXPECT_GT(itemOf(g, "quib").state.box.z, 12); // the lift is carrying Quib
     }},
    {"jumpOntoBlock", "simjump", 90,
     [](world::GameState& g) {
       const Item& quib = itemOf(g, "quib");
       EXPECT_EQ(quib.state.box.z, 12);
       EXPECT_EQ(quib.state.standingOnItemId, itemOf(g, "block").id);
     }},
    {"carryAndDrop", "", 90,
     [](world::GameState& g) {
       const Item& dorl = itemOf(g, "dorl");
       const Item& cube = itemOf(g, "portableBlock");
       EXPECT_LT(cube.state.box.y, 32); // carried towards, put down there
       EXPECT_EQ(dorl.state.standingOnItemId, cube.id);
       EXPECT_FALSE(world::dorlAbilities(const_cast<Item&>(dorl))->carrying);
     }},
    {"joinAndSplit", "simjoin", 90,
     [](world::GameState& g) {
       EXPECT_FALSE(g.characterRooms.quibdorl);
       const Item& quib = itemOf(g, "quib");
       const Item& dorl = itemOf(g, "dorl");
       EXPECT_GT(dorl.state.box.x, 33); // they walked joined
       EXPECT_EQ(quib.state.box.x, dorl.state.box.x);
       EXPECT_EQ(quib.state.standingOnItemId, dorl.id);
     }},
    {"stunMonster", "stun", 150,
     [](world::GameState& g) {
       const Item& turtle = itemOf(g, "monster");
       EXPECT_TRUE(turtle.stateAs<world::MoverState>().busyLickingDoughnutsOffFace);
       EXPECT_EQ(turtle.state.vels.walking, world::Xyz{});
       EXPECT_EQ(world::quibAbilities(const_cast<Item&>(itemOf(g, "quib")))->doughnuts, 5);
     }},
    {"switchConveyor", "switchbelt", 180,
     [](world::GameState& g) {
       // One long contact flips the switch once, and it reverses both belts.
       EXPECT_EQ(itemOf(g, "switch").stateAs<world::SwitchState>().setting, "left");
       for (const Item& item : world::currentRoom(g)->items) {
         if (item.type == world::ItemType::conveyor) {
           EXPECT_EQ(item.stateAs<world::ConveyorState>().direction, (world::Xyz{-1, 0, 0}));
         }
       }
     }},
    {"mirrorBeam", "mirrors", 3,
     [](world::GameState& g) {
       // Along +x to the first mirror, up the room to the second, then back across to the wall.
       const world::Room& room = *world::currentRoom(g);
       const Item& last = room.items.at("lb2");
       EXPECT_EQ(room.items.at("lb").stateAs<world::LightBeamState>().end, "reflect-left");
       EXPECT_EQ(room.items.at("lb1").stateAs<world::LightBeamState>().end, "reflect-left");
       EXPECT_EQ(last.stateAs<world::LightBeamState>().end, "terminus");
       EXPECT_EQ(last.state.box, (world::Box{0, 52, 2, 96, 8, 8}));
     }},
    {"emitterLimit", "fountain", 150,
     [](world::GameState& g) {
       int cubes = 0;
       for (const Item& item : world::currentRoom(g)->items) {
         cubes += item.state.createdByEmitter.has_value();
       }
       EXPECT_EQ(cubes, 3); // 2.5 s at a period of 400 ms, held to the maximum of 3
       EXPECT_EQ(itemOf(g, "emitter").stateAs<world::EmitterState>().quantityEmitted, 3);
     }},
    {"doorWalk",
     "trek1",
     200,
     [](world::GameState& g) {
       // Through trek1's door A into trek2 by its door B, the one back: on the door's row,
       // just inside, having walked in until it was clear of the doorway.
       inRoom(g, "trek2");
       const Item& quib = itemOf(g, "quib");
       EXPECT_EQ(quib.state.box.y, 24);
       EXPECT_LT(quib.state.box.x, 16);
       EXPECT_TRUE(g.entryState.at(world::ItemType::quib).autoWalk);
       EXPECT_EQ(livesOf(g, world::ItemType::quib), 8);
     },
     {},
     "journey"},
    {"spikesDeath",
     "trek1",
     540,
     [](world::GameState& g) {
       // Two lives taken in trek2, one lost on trek3's spikes; back where it came in.
       inRoom(g, "trek3");
       const Item& quib = itemOf(g, "quib");
       EXPECT_EQ(livesOf(g, world::ItemType::quib), 9);
       EXPECT_EQ(world::playableState(quib)->action, world::PlayableAction::moving);
       EXPECT_LT(quib.state.box.x, 8);
       EXPECT_TRUE(g.pickupsCollected.at("trek2").size() == 1);
     },
     {},
     "journey"},
    {"fallThroughFloor",
     "trek1",
     715,
     [](world::GameState& g) {
       // Through the hole in trek3's floor: in trek4 at the same x and y, high up.
       inRoom(g, "trek4");
       const Item& quib = itemOf(g, "quib");
       EXPECT_EQ(quib.state.box.y, 33);
       EXPECT_GT(quib.state.box.x, 80);
       EXPECT_GT(quib.state.box.z, 80);
     },
     {},
     "journey"},
    {"journey", "trek1", 1200,
     [](world::GameState& g) {
       // By teleporter from trek4's pad onto trek5's.
       inRoom(g, "trek5");
       const Item& quib = itemOf(g, "quib");
       EXPECT_EQ(quib.state.standingOnItemId, itemOf(g, "teleporter").id);
       EXPECT_EQ(livesOf(g, world::ItemType::quib), 9);
       EXPECT_FALSE(g.characterRooms.dorl);
     }},
    {"gameOver", "doom", 300,
     [](world::GameState& g) {
       EXPECT_FALSE(g.characterRooms.quib);
       EXPECT_FALSE(g.characterRooms.dorl);
       EXPECT_FALSE(g.characterRooms.quibdorl);
     },
     [](world::GameState& g) {
       for (world::CharacterName c : {world::ItemType::quib, world::ItemType::dorl}) {
         world::characterRecord(*world::playableItemOf(g, c), c)->lives = 1;
       }
     },
     "", true},
};

std::unique_ptr<Simulation> runScenario(const Scenario& s) {
  SimulationSetup setup = testing::fixtureSetup(s.room);
  if (s.room.empty()) {
    setup.startingSave = std::make_shared<const nlohmann::json>(
        nlohmann::json::parse(readFixture(s.name + ".save.json")));
  }
  auto simulation = std::make_unique<Simulation>(testing::fixtureCampaign(), setup);
  if (s.prepare) {
    s.prepare(simulation->gameState());
  }
  ScriptInput script(
      parseInputScript(readFixture((s.script.empty() ? s.name : s.script) + ".script")));
  runScript(*simulation, script, s.frames, defaultFrameMs);
  return simulation;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

class ScriptedRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScriptedRun, ReachesTheCheckedInEndState) {
  const Scenario& s = GetParam();
  const auto simulation = runScenario(s);
  const nlohmann::json dump = simulation->savedGame();
  const std::string hash = hashToHex(simulation->stateHash());
  s.check(simulation->gameState());
  EXPECT_EQ(simulation->gameOver(), s.endsTheGame);
  if (s.endsTheGame) {
    EXPECT_FALSE(simulation->store().state().gameInPlay->gameRunning);
  }

  const std::string hashFile = fixturePath(s.name + ".hash");
  const std::string dumpFile = fixturePath(s.name + ".expected.json");
  if (updating()) {
    writeFile(hashFile, hash + "\n");
    writeFile(dumpFile, testing::readableDump(dump));
    return;
  }
  std::string expectedHash = readFixture(s.name + ".hash");
  expectedHash = expectedHash.substr(0, expectedHash.find_last_not_of(" \n\r") + 1);
  if (hash == expectedHash) {
    return;
  }
  std::vector<std::string> differences;
  testing::jsonDifferences(nlohmann::json::parse(readFixture(s.name + ".expected.json")), dump, "",
                           differences);
  std::string report;
  for (const auto& d : differences) {
    report += "  " + d + "\n";
  }
  ADD_FAILURE() << s.name << ": state hash " << hash << ", expected " << expectedHash
                << "\nfirst differences from " << dumpFile << ":\n"
                << (report.empty() ? "  none: the expected dump is out of date\n" : report)
                << "(VRW_UPDATE_EXPECTED=1 rewrites the expected files)";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptedRun, ::testing::ValuesIn(scenarios),
                         [](const auto& param) { return param.param.name; });

TEST(StateDiff, NamesThePathsThatDifferAndTheItemsTheyBelongTo) {
  const auto expected = nlohmann::json::parse(
      R"({"a":1,"items":[{"id":"quib","box":{"x":4}},{"id":"dorl"}],"gone":true})");
  const auto actual = nlohmann::json::parse(
      R"({"a":1,"items":[{"id":"quib","box":{"x":5}},{"id":"dorl"}],"new":0})");
  std::vector<std::string> out;
  testing::jsonDifferences(expected, actual, "", out);
  EXPECT_EQ(out, (std::vector<std::string>{"/gone: missing, expected true",
                                           "/items/0(\"quib\")/box/x: expected 4, got 5",
                                           "/new: unexpected 0"}));
}

} // namespace
} // namespace vrw::sim
