/*
 * Compiles room sources, made of header lines, a plan drawn in characters and further layers, and
 * checks the JSON room that comes out. The tests pick items out with byType and compare their
 * positions with the drawing. Plan columns run from the highest x on the left to x 0, rows from
 * the highest y at the top to y 0, and the ring around the cells stands for walls and doors. Other
 * tests cover the ids given to items and the errors for malformed text.
 */
#include "campaign/room_source.hpp"
#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using vrw::campaign::compileRoomSource;

// 4 x 3 blocks: a door in the away wall at x 1..2, a raised door in the right wall, a hole,
// a deadly cell, a keyed monster on the floor and a block stack with a pickup on top.
const char* cell = R"(# fixture
room cell
planet roduvidodi
color cyan dimmed
asks a test room
height 12
asks nothing
sub * below under
key M monster which=dalek movement=patrol-randomly-diagonal activated=on
door A -> hall
door B -> yard/left z=1 id=gate toDoor=back
item pickup 3 2 2 gives=hooter
plan
##AA##
#B...#
#..M~B
#_~..B
######

layer 1
B...
....
....
)";

// Copies the items of one type, keyed by id. room is const here, where operator[] must not meet a
// missing key, so the items need a type.
std::map<std::string, json> byType(const json& room, const std::string& type) {
  std::map<std::string, json> out;
  for (const auto& [id, item] : room["items"].items()) {
    if (item["type"] == type) {
      out[id] = item;
    }
  }
  return out;
}

TEST(RoomSource, PlanBecomesFloorsWallsDoorsAndItems) {
  json room = compileRoomSource(cell, "cell.room");
  EXPECT_EQ(room["id"], "cell");
  EXPECT_EQ(room["height"], 12);
  EXPECT_EQ(room["meta"]["subRooms"]["*"]["below"]["room"], "under");

  auto doors = byType(room, "door");
  ASSERT_EQ(doors.size(), 2u);
  ASSERT_TRUE(doors.contains("gate"));
  // B marks the ring beside the rows y 1 and y 0, and the position takes the lower one; z comes
  // from the door line. The target yard/left is split into toRoom and toSubRoom.
  EXPECT_EQ(doors["gate"]["position"], (json{{"x", 0}, {"y", 0}, {"z", 1}}));
  EXPECT_EQ(doors["gate"]["config"], (json{{"direction", "right"},
                                           {"toRoom", "yard"},
                                           {"toDoor", "back"},
                                           {"meta", {{"toSubRoom", "left"}}}}));
  for (const auto& [id, d] : doors) {
    // Door A stands over the columns x 2 and x 1, and again the lower one counts. The rows are y 0
    // to 2, so the away wall lies at y 3.
    if (id != "gate") {
      // Plan columns run from the left wall (x 3) to the right wall (x 0).
      EXPECT_EQ(d["position"], (json{{"x", 1}, {"y", 3}, {"z", 0}}));
      EXPECT_EQ(d["config"]["direction"], "away");
    }
  }

  // Walls run along every floor edge but the doorways, tiles from the planet's cycle.
  std::map<std::string, int> wallTiles;
  for (const auto& [id, w] : byType(room, "wall")) {
    wallTiles[w["config"]["direction"].get<std::string>()] += w["config"]["tiles"].size();
    // The doorway begins at x 2, so the wall to the left of it is one cell long and has a single
    // tile.
    if (w["config"]["direction"] == "away" && w["position"]["x"] == 3) {
      EXPECT_EQ(w["config"]["tiles"], json({"shield"}));
    }
  }
  // One tile for each cell of wall: away has 4 - 2 for door A, and right has 3 - 2 for door B,
  // whose raised position leaves the same gap.
  EXPECT_EQ(wallTiles,
            (std::map<std::string, int>{{"away", 2}, {"towards", 4}, {"left", 3}, {"right", 1}}));

  std::map<std::string, int> floorCells;
  for (const auto& [id, f] : byType(room, "floor")) {
    const auto& t = f["config"]["times"];
    // One floor item can cover a rectangle of cells, so areas are added up, not items.
    floorCells[f["config"]["floorType"].get<std::string>()] +=
        t["x"].get<int>() * t["y"].get<int>();
    EXPECT_EQ(f["config"]["scenery"], "roduvidodi");
  }
  // The 4 x 3 plan has 12 cells: the two ~ are deadly, the _ has no floor, and the cells under M
  // and B count as standable.
  EXPECT_EQ(floorCells, (std::map<std::string, int>{{"standable", 9}, {"deadly", 2}, {"none", 1}}));

  auto monsters = byType(room, "monster");
  // Fatal on failure, since begin() of an empty map must not be dereferenced below.
  ASSERT_EQ(monsters.size(), 1u);
  EXPECT_EQ(monsters.begin()->second["position"], (json{{"x", 1}, {"y", 1}, {"z", 0}}));
  EXPECT_EQ(monsters.begin()->second["config"]["which"], "dalek");
  // Inside the ring, B is a block and not door B. The plan gives the one at z 0 and layer 1 the
  // one above it, so the pickup's z of 2 puts it on top.
  auto blocks = byType(room, "block");
  ASSERT_EQ(blocks.size(), 2u);
  for (const auto& [id, b] : blocks) {
    EXPECT_EQ(b["position"]["x"], 3);
    EXPECT_EQ(b["position"]["y"], 2);
  }
  EXPECT_EQ(byType(room, "pickup").begin()->second["config"], (json{{"gives", "hooter"}}));
}

TEST(RoomSource, IdsAreTheOnesTheColumnarDecoderGenerates) {
  json room = compileRoomSource(cell, "cell.room");
  json campaign{{"rooms", {{"cell", room}}}};
  // The room goes through the columnar text and back. The id lists are compared in order, the
  // given id gate along with the generated ones.
  auto decoded = vrw::world::decodeCampaignText(
      vrw::world::encodeColumnar(vrw::world::campaignFromJson(campaign)).dump());
  std::vector<std::string> ids;
  for (const auto& [id, item] : decoded.rooms.at("cell").items) {
    ids.push_back(id);
  }
  std::vector<std::string> expected;
  for (const auto& [id, item] : room["items"].items()) {
    expected.push_back(id);
  }
  EXPECT_EQ(ids, expected);
  // Both stacked blocks share x and y but not z, so neither needs a "~n".
  EXPECT_EQ(byType(room, "block").size(), 2u);
}

TEST(RoomSource, TwoItemsOnOneSpotGetTildeIds) {
  json room = compileRoomSource(R"(room r
planet jail
color white basic
asks a test room
item spring 0 0 0
item spring 0 0 0
plan
###
#.#
###
)",
                                "r.room");
  auto springs = byType(room, "spring");
  ASSERT_EQ(springs.size(), 2u);
  // The base depends on type and position, so both springs arrive at the same one; one keeps it
  // and the other gets "~1" added.
  std::string base = vrw::world::generatedItemIdBase("spring", {0, 0, 0});
  EXPECT_TRUE(springs.contains(base));
  EXPECT_TRUE(springs.contains(base + "~1"));
}

TEST(RoomSource, MalformedSourcesNameFileLineAndFault) {
  const std::string head = "room r\nplanet jail\ncolor white basic\nasks a test room\n";
  struct Case {
    std::string text;
    std::string message;
  };
  // A fault within a line is reported before the room is judged as a whole: planet mars is named
  // although the color line is missing too. In the door cases, #A## marks one ring cell where two
  // are wanted, and the blanks in "#  #" are no floor for the door to open on.
  const std::vector<Case> cases{
      {"room r\nplanet mars\n", "r.room:2: unknown planet mars"},
      {"room r\nplanet jail\ncolor red basic\n", "r.room:3: unknown color red basic"},
      {head + "plan\n####\n#.#\n####\n", "every row of the plan"},
      {head + "plan\n###\n#Z#\n###\n", "no key for 'Z'"},
      {head + "plan\n#A#\n#.#\n###\n", "the ring marks door 'A' but no door line names it"},
      {head + "door A -> x\nplan\n#A##\n#..#\n####\n", "door 'A' must mark two ring cells"},
      {head + "door A -> x\nplan\n#AA#\n#  #\n####\n", "door 'A' has no floor inside it"},
      {head + "key M monster which={\"a\":\nplan\n###\n#.#\n###\n", "unbalanced value"},
      {head + "plan\n###\n#.#\n###\n\nlayer 1\n.\n.\n", "a layer has as many rows"},
      {head + "plan\n####\n#QQ#\n####\n", "key 'Q' has an id and is used twice"},
      {head + "item spring 0 0 zero\nplan\n###\n#.#\n###\n", "not a number: zero"},
      {"room r\nplanet jail\n", "a room needs its room, planet and color lines"},
      {head + "wobble\n", "r.room:5: unknown line: wobble"},
      {"room r\nplanet jail\ncolor white basic\nplan\n###\n#.#\n###\n",
       "r.room:1: room r has no asks line"},
  };
  for (const auto& c : cases) {
    try {
      compileRoomSource(c.text, "r.room");
      // Not fatal, so the remaining cases still run. An exception that is not a core::Error is not
      // caught here and fails the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vrw::core::Error& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.message)) << c.text;
    }
  }
}

} // namespace
