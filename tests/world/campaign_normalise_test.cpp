/*
 * Tests the step that brings rooms to one standard form, in place: walls get an explicit list of
 * tiles instead of a count, and towers wider than one block become several single ones. Rooms are
 * built directly as structures, handed to normaliseRoom or normaliseCampaign, and then compared
 * with the expected config, positions and ids. Values that cannot be normalised must raise a
 * core::Error, which for a bad item names the room and the item.
 */
#include "campaign_fixtures.hpp"
#include "core/error.hpp"
#include "world/campaign_normalise.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

using testing::testRoom;

struct WallCase {
  const char* name;
  const char* planet;
  Xyz position;
  const char* config;
  const char* expectedConfig;
};
// Test lists show the case, not its bytes.
void PrintTo(const WallCase& c, std::ostream* out) { *out << c.name; }

class WallTiles : public ::testing::TestWithParam<WallCase> {};

// The tiles depend on where the wall stands as well as on its length, because the position along
// the wall's axis picks the first entry of the planet's sequence.
TEST_P(WallTiles, ComeFromThePlanetSequenceAtTheWallsPlace) {
  const WallCase& c = GetParam();
  RoomJson room = testRoom(c.planet, {{"w", JsonItem{"wall", c.position, json::parse(c.config)}}});
  normaliseRoom(room);
  EXPECT_EQ(room.items.at("w").config, json::parse(c.expectedConfig));
}

// "away" walls run along x, "left" and "right" walls along y, and the other axis is ignored.
// RunsAlongY starts at y = 3 and takes entries 3 and 4, both shield; its x count of 5 has no
// effect. For NegativePlace, C++'s % gives -1 % 6 = -1, so the index must be brought back into
// range. Tiles that come without times are kept as given, even where the planet's sequence has
// others, and a null times stays in the config.
INSTANTIATE_TEST_SUITE_P(
    Cases, WallTiles,
    ::testing::Values(
        // Entries 4, 5 and 0 of plain, plain, armour, shield, shield, armour.
        WallCase{"RunsAlongX",
                 "roduvidodi",
                 {4, 0, 0},
                 R"({"direction": "away", "times": {"x": 3}})",
                 R"({"direction": "away", "tiles": ["shield", "armour", "plain"]})"},
        WallCase{"RunsAlongY",
                 "roduvidodi",
                 {0, 3, 0},
                 R"({"direction": "left", "times": {"x": 5, "y": 2}})",
                 R"({"direction": "left", "tiles": ["shield", "shield"]})"},
        // -1 modulo 6 is 5.
        WallCase{"NegativePlace",
                 "roduvidodi",
                 {9, -1, 0},
                 R"({"direction": "right", "times": {"y": 2}})",
                 R"({"direction": "right", "tiles": ["armour", "plain"]})"},
        WallCase{"NeitherTimesNorTiles",
                 "safari",
                 {8, 0, 0},
                 R"({"direction": "towards"})",
                 R"({"direction": "towards", "tiles": ["shield"]})"},
        WallCase{"TimesWithoutItsAxisCountsTheTiles",
                 "market",
                 {3, 0, 0},
                 R"({"direction": "away", "times": {"y": 5}, "tiles": ["a", "b"]})",
                 R"({"direction": "away", "tiles": ["more-fruits", "fruits"]})"},
        WallCase{"TimesOutweighsTiles",
                 "jail",
                 {0, 0, 0},
                 R"({"direction": "away", "times": {"x": 2}, "tiles": ["a"]})",
                 R"({"direction": "away", "tiles": ["bars", "bars"]})"},
        WallCase{"TilesAloneStay",
                 "zazudev",
                 {2, 0, 0},
                 R"({"direction": "away", "tiles": ["a"]})",
                 R"({"direction": "away", "tiles": ["a"]})"},
        WallCase{"NullTimesCountsAsNone",
                 "viduradez",
                 {1, 0, 0},
                 R"({"direction": "away", "times": null, "tiles": ["a"]})",
                 R"({"direction": "away", "times": null, "tiles": ["a"]})"}),
    [](const auto& p) { return std::string(p.param.name); });

struct BadItemCase {
  const char* name;
  JsonItem item;
  const char* message;
};
// Test lists show the case, not its bytes.
void PrintTo(const BadItemCase& c, std::ostream* out) { *out << c.name; }

class BadNormalise : public ::testing::TestWithParam<BadItemCase> {};

TEST_P(BadNormalise, FailsNamingTheItem) {
  // testRoom names the room "r" and the item gets the key "i", which is where "room r, item i" in
  // the messages comes from.
  RoomJson room = testRoom("jail", {{"i", GetParam().item}});
  try {
    normaliseRoom(room);
    FAIL() << "accepted";
  } catch (const core::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// The position defaults to the origin, so a case gives one only when the place itself is at fault.
JsonItem wall(const char* config, Xyz at = {}) { return {"wall", at, json::parse(config)}; }
JsonItem tower(const char* times) {
  // The nested braces become a JSON object because each inner pair starts with a string.
  return {"block", {}, {{"style", "tower"}, {"times", json::parse(times)}}};
}

// Walls may have 1 to 256 blocks along their axis, and towers 1 to 64. 1e9 is a whole number, so
// HugeWall fails on the range, not on its form. A wall at x = 0.5 is refused, as a fractional
// place cannot index the tile sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNormalise,
    ::testing::Values(
        BadItemCase{"HugeWall", wall(R"({"direction": "away", "times": {"x": 1e9}})"),
                    "room r, item i: times.x must be a whole number from 1 to 256"},
        BadItemCase{"ZeroWall", wall(R"({"direction": "away", "times": {"x": 0}})"),
                    "times.x must be a whole number from 1 to 256, not 0"},
        BadItemCase{"FractionalWall", wall(R"({"direction": "away", "times": {"x": 1.5}})"),
                    "times.x must be a whole number"},
        BadItemCase{"TimesText", wall(R"({"direction": "away", "times": {"x": "3"}})"),
                    "times.x must be a number"},
        BadItemCase{"TimesNumber", wall(R"({"direction": "away", "times": 3})"),
                    "times must be an object of block counts"},
        BadItemCase{"UpWall", wall(R"({"direction": "up"})"),
                    "wall direction must be away, towards, left or right, not \"up\""},
        BadItemCase{"NoDirection", wall("{}"), "wall direction must be away"},
        BadItemCase{"OffTheGrid", wall(R"({"direction": "away"})", {0.5, 0, 0}),
                    "a wall must stand on a whole block"},
        BadItemCase{"HugeTower", tower(R"({"x": 1000, "y": 2})"),
                    "times.x must be a whole number from 1 to 64"},
        BadItemCase{"FractionalTower", tower(R"({"x": 1, "y": 2.5})"),
                    "times.y must be a whole number"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(NormaliseTowers, SplitsWideTowersIntoSingleOnesWithNewIds) {
  // Two by three blocks make six towers. The z of 4 is each tower's own height, so it is not
  // split, and the unknown "colour" must be dropped.
  JsonItem wide{"block",
                {3, 1, 0},
                {{"style", "tower"},
                 {"times", {{"x", 2}, {"y", 3}, {"z", 4}}},
                 {"disappearing", {{"on", "stand"}}},
                 {"colour", "ignored"}}};
  RoomJson room = testRoom(
      "jail", {{"block@x", wide}, {"b1", JsonItem{"block", {0, 0, 0}, {{"style", "organic"}}}}});
  normaliseRoom(room);
  // x and y leave times because the separate positions now express them.
  const json reduced = {
      {"style", "tower"}, {"times", {{"z", 4}}}, {"disappearing", {{"on", "stand"}}}};
  // b1 is taken, so the six towers are b, b2 … b6, in x-then-y order.
  const std::vector<std::pair<std::string, Xyz>> expected{{"b", {3, 1, 0}},  {"b2", {3, 2, 0}},
                                                          {"b3", {3, 3, 0}}, {"b4", {4, 1, 0}},
                                                          {"b5", {4, 2, 0}}, {"b6", {4, 3, 0}}};
  // Six new towers and the untouched b1; the wide original is gone.
  EXPECT_EQ(room.items.size(), 7u);
  EXPECT_FALSE(room.items.contains("block@x"));
  for (const auto& [id, position] : expected) {
    ASSERT_TRUE(room.items.contains(id)) << id;
    EXPECT_EQ(room.items.at(id).position, position) << id;
    EXPECT_EQ(room.items.at(id).config, reduced) << id;
  }
  EXPECT_EQ(room.items.at("b1").config["style"], "organic");
}

TEST(NormaliseTowers, ReusesTheIdOfASplitTowerAndTrimsSingleOnes) {
  // b is two blocks wide and has no z, and it competes with b1 for names. b1 has a height of 1,
  // which is the same as having no times, and a stray "tiles" member to remove. c shows that a
  // height may be fractional, although x and y may not.
  RoomJson room = testRoom(
      "jail",
      {{"b", tower(R"({"x": 2})")},
       {"b1",
        JsonItem{"block", {5, 5, 0}, {{"style", "tower"}, {"times", {{"z", 1}}}, {"tiles", 3}}}},
       {"c", JsonItem{"block", {6, 5, 0}, {{"style", "tower"}, {"times", {{"z", 2.5}}}}}}});
  normaliseRoom(room);
  EXPECT_EQ(room.items.size(), 4u);
  // The split tower leaves b free before its parts are named.
  EXPECT_EQ(room.items.at("b").position, (Xyz{0, 0, 0}));
  // The second part skips b1, which is still in use, and takes the next free number.
  EXPECT_EQ(room.items.at("b2").position, (Xyz{1, 0, 0}));
  EXPECT_EQ(room.items.at("b1").config, (json{{"style", "tower"}}));
  EXPECT_EQ(room.items.at("c").config, (json{{"style", "tower"}, {"times", {{"z", 2.5}}}}));
}

TEST(NormaliseCampaign, FailsOnAPlanetWithoutWallTiles) {
  Campaign campaign;
  // Building the room directly bypasses the planet check that campaignFromJson makes, so the
  // unknown planet reaches the lookup of wall tiles.
  campaign.rooms.emplace("r", testRoom("mars", {{"w", wall(R"({"direction": "away"})")}}));
  EXPECT_THROW(normaliseCampaign(campaign), core::Error);
}

} // namespace
} // namespace vrw::world
