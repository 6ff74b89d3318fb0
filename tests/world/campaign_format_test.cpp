/*
 * Pins down how campaign JSON is read and written: the natural order of room ids, the nesting
 * limit of the text parser, and the conversion between JSON and campaign structures. Text goes
 * through parseJsonText or json::parse, campaignFromJson checks it and fills the structures, and
 * campaignToJson writes them back in a fixed order. Broken input must fail with a core::Error
 * whose message leads to the offending room, item or member.
 */
#include "core/error.hpp"
#include "world/room_format.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

struct OrderCase {
  const char* before;
  const char* after;
};
// Test lists show the case, not its bytes.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.before << " < " << c.after; }

class NaturalOrder : public ::testing::TestWithParam<OrderCase> {};

// Both directions are checked because a pair that compared as equal would fail the first line, and
// a comparison that held both ways would fail the second.
TEST_P(NaturalOrder, PutsTheFirstBeforeTheSecond) {
  const NaturalLess less;
  EXPECT_TRUE(less(GetParam().before, GetParam().after));
  EXPECT_FALSE(less(GetParam().after, GetParam().before));
}

// In plain byte order "roduvidodi10" would precede "roduvidodi2", since '1' < '2'; here the digit
// runs compare as 2 < 10. The x ids carry numbers too large for a 64-bit integer, so converting
// the runs to one would not do. In the last two pairs the bytes decide: 'A' < 'a' and '0' < '1'.
INSTANTIATE_TEST_SUITE_P(
    RoomIds, NaturalOrder,
    ::testing::Values(OrderCase{"roduvidodi2", "roduvidodi10"},
                      OrderCase{"viduradez9", "viduradez10"},
                      OrderCase{"moonbase9", "moonbase10tosafari"}, OrderCase{"room", "room1"},
                      // letters ignore case: c before D although 'D' < 'c' in bytes
                      OrderCase{"abc", "ABD"},
                      // digit runs of any length compare by value
                      OrderCase{"x99999999999999999999", "x100000000000000000000"},
                      OrderCase{"a2b", "a10a"}, OrderCase{"safari6triple", "safari7"},
                      // ids that collate alike fall back to bytes, so neither is lost
                      OrderCase{"Alpha", "alpha"}, OrderCase{"a01", "a1"}));

TEST(NaturalOrder, KeepsIdsThatCollateAlikeApartInAMap) {
  // A map treats two keys as the same when neither is less than the other. Without the fallback to
  // bytes, these three ids would share one entry and two rooms would vanish.
  std::map<std::string, int, NaturalLess> rooms{{"Room1", 1}, {"room1", 2}, {"room01", 3}};
  EXPECT_EQ(rooms.size(), 3u);
  EXPECT_FALSE(NaturalLess{}("room1", "room1"));
}

TEST(ParseJsonText, RefusesDeepNesting) {
  // One level over the limit. The brackets are closed again below, so the text is valid JSON and
  // depth is the sole reason to refuse it.
  const std::string deep(maxJsonDepth + 1, '[');
  try {
    parseJsonText(deep + std::string(maxJsonDepth + 1, ']'), "campaign");
    FAIL() << "deep nesting accepted";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "campaign nests deeper than 64 levels");
  }
  // Exactly the limit, which is still allowed: 64 levels pass and 65 fail.
  const std::string ok(maxJsonDepth, '[');
  EXPECT_NO_THROW(parseJsonText(ok + std::string(maxJsonDepth, ']'), "campaign"));
}

TEST(ParseJsonText, ReportsTheParserMessageAsCause) {
  try {
    parseJsonText("{\"rooms\": ", "campaign");
    FAIL() << "broken JSON accepted";
  } catch (const core::Error& e) {
    const auto chain = core::errorChain(std::current_exception());
    // Stops the test here on a wrong length, because the next lines index both entries. The
    // parser's own message comes first and the outer one last.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_THAT(chain[0], HasSubstr("parse error"));
    EXPECT_EQ(chain[1], "campaign is not valid JSON");
  }
}

// The gaps are deliberate: r9 has no id, its item has no config, and f's position has no z.
// "floorNote" and "zExtra" stand for members the reader does not know but must keep, and r10 is
// written before r9 so that the order of rooms shows.
const json plainCampaign = json::parse(R"({
  "locator": {"userId": "u1", "campaignName": "mine", "version": 2},
  "meta": {"published": true},
  "zExtra": [1, 2],
  "rooms": {
    "r10": {"id": "r10", "planet": "safari", "color": {"hue": "magenta", "shade": "basic"},
            "height": 11.5, "floorNote": "kept",
            "items": {"f": {"type": "floor", "position": {"x": 0, "y": 0},
                            "config": {"floorType": "standable", "times": {"x": 8, "y": 8}}}}},
    "r9": {"planet": "moonbase", "color": {"hue": "cyan", "shade": "dimmed"},
           "items": {"s": {"type": "spring", "position": {"x": 1.5, "y": 2, "z": 0.25}}}}
  }
})");

TEST(PlainCampaignJson, ReadsAndWritesEveryField) {
  const Campaign campaign = campaignFromJson(plainCampaign);
  ASSERT_TRUE(campaign.locator);
  EXPECT_EQ(campaign.locator->version, 2);
  EXPECT_EQ(campaign.rooms.begin()->first, "r9");
  const RoomJson& r10 = campaign.rooms.at("r10");
  EXPECT_EQ(r10.height, 11.5);
  // Members that are not known room fields are gathered in extra, so writing the campaign does not
  // lose them.
  EXPECT_EQ(r10.extra, (json{{"floorNote", "kept"}}));
  EXPECT_EQ(campaign.rooms.at("r9").id, "r9"); // taken from the key when the room omits it
  EXPECT_EQ(campaign.rooms.at("r9").items.at("s").config, json::object());

  // ordered_json keeps the order of insertion, so the checks below see the order in which
  // campaignToJson writes. A plain json object would sort its keys by bytes and put "r10" before
  // "r9".
  const nlohmann::ordered_json out = campaignToJson(campaign);
  std::vector<std::string> topKeys;
  for (const auto& [key, value] : out.items()) {
    topKeys.push_back(key);
  }
  EXPECT_EQ(topKeys, (std::vector<std::string>{"locator", "meta", "rooms", "zExtra"}));
  EXPECT_EQ(out["rooms"].begin().key(), "r9");
  // Two rules show here: the missing z is written as 0, and whole numbers appear without a decimal
  // part, as 0 rather than 0.0, while 1.5 and 0.25 below keep theirs.
  EXPECT_EQ(out["rooms"]["r10"]["items"]["f"]["position"].dump(), R"({"x":0,"y":0,"z":0})");
  EXPECT_EQ(out["rooms"]["r9"]["items"]["s"]["position"].dump(), R"({"x":1.5,"y":2,"z":0.25})");
  // Reading the output back gives the same campaign.
  EXPECT_EQ(campaignToJson(campaignFromJson(json(out))), out);
}

struct BadPlainCase {
  // Doubles as the test's name through the lambda at the end of the list, so it must be unique and
  // made of characters GoogleTest accepts in names.
  const char* name;
  const char* campaign;
  const char* message;
};
// Test lists show the case, not its bytes.
void PrintTo(const BadPlainCase& c, std::ostream* out) { *out << c.name; }

class BadPlainCampaign : public ::testing::TestWithParam<BadPlainCase> {};

// Each campaign text must itself be valid JSON: a parse error from json::parse is not a
// core::Error, so it would escape the handler and fail the test.
TEST_P(BadPlainCampaign, FailsNamingTheMember) {
  try {
    campaignFromJson(json::parse(GetParam().campaign));
    FAIL() << "accepted";
  } catch (const core::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// Valid planet and color members for a room, joined into the text by the concatenation of adjacent
// literals. They come last in the room, so the member before them ends in a comma and the literal
// after them closes the braces.
#define ROOM_FIELDS R"("planet": "jail", "color": {"hue": "white", "shade": "basic"})"

// Messages are matched as substrings, so the planet and shade cases fix just the start of the list
// of choices. 1e300 is a valid JSON number that fits a double, yet it is refused as a position. An
// empty "position" is accepted, which lets the ConfigList case get as far as the config.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPlainCampaign,
    ::testing::Values(
        BadPlainCase{"NotAnObject", "[]", "campaign must be a JSON object"},
        BadPlainCase{"NoRooms", "{}", "campaign: rooms must be an object of rooms keyed by id"},
        BadPlainCase{"NoPlanet",
                     R"({"rooms": {"r": {"color": {"hue": "white", "shade": "basic"}}}})",
                     "room r: has no planet"},
        BadPlainCase{
            "UnknownPlanet",
            R"({"rooms": {"r": {"planet": "mars", "color": {"hue": "white", "shade": "basic"}}}})",
            "room r: planet must be one of roduvidodi, jail"},
        BadPlainCase{
            "UnknownShade",
            R"({"rooms": {"r": {"planet": "jail", "color": {"hue": "white", "shade": 3}}}})",
            "room r, color: shade must be one of basic, dimmed, not 3"},
        BadPlainCase{"IdDiffersFromKey", R"({"rooms": {"r": {"id": "q", )" ROOM_FIELDS "}}}",
                     "room r: id \"q\" differs from the room's key \"r\""},
        BadPlainCase{"ZeroHeight", R"({"rooms": {"r": {"height": 0, )" ROOM_FIELDS "}}}",
                     "room r: height must be a number of blocks"},
        BadPlainCase{"ItemsNotAnObject", R"({"rooms": {"r": {"items": [], )" ROOM_FIELDS "}}}",
                     "room r: items must be an object"},
        BadPlainCase{
            "PositionText",
            R"({"rooms": {"r": {"items": {"a": {"type": "ball", "position": {"x": "1"}}}, )" ROOM_FIELDS
            "}}}",
            "room r, item a: position.x must be a number, not \"1\""},
        BadPlainCase{
            "PositionHuge",
            R"({"rooms": {"r": {"items": {"a": {"type": "ball", "position": {"y": 1e300}}}, )" ROOM_FIELDS
            "}}}",
            "room r, item a, position.y: 1e+300 is out of range"},
        BadPlainCase{
            "ConfigList",
            R"({"rooms": {"r": {"items": {"a": {"type": "ball", "position": {}, "config": []}}, )" ROOM_FIELDS
            "}}}",
            "room r, item a: config must be an object"},
        BadPlainCase{"NoType", R"({"rooms": {"r": {"items": {"a": {}}, )" ROOM_FIELDS "}}}",
                     "room r, item a: type must be a string"},
        BadPlainCase{
            "LocatorVersion",
            R"({"locator": {"userId": "u", "campaignName": "c", "version": 1.5}, "rooms": {}})",
            "campaign: locator version must be a whole number"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace vrw::world
