/*
 * Tests the two forms of a campaign file, plain JSON and the columnar encoding, and the conversion
 * between them. Decoding adds up room steps, fills in item ids that were left out and rejects bad
 * input with a message that names the place. Encoding does the reverse, and may omit an id only if
 * decoding would produce the same one again. Round trips through both directions, compared as
 * JSON, tie the halves together.
 */
#include "campaign_fixtures.hpp"
#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::readFixture;
using testing::testRoom;

// The items lie in a map, so the ids come out in the order of their keys, not of the rows they
// were read from.
std::vector<std::string> itemIds(const RoomJson& room) {
  std::vector<std::string> ids;
  for (const auto& [id, item] : room.items) {
    ids.push_back(id);
  }
  return ids;
}

// The type is only a prefix and takes no part in the hash: a floor and a wall at the origin share
// the suffix 111mivd. Coordinates are hashed in eighths, so 0.0625 × 8 = 0.5 rounds up to 1 and
// gives a different id from the origin.
TEST(GeneratedItemId, IsTheTypeAndBase36OfThePositionHash) {
  struct Case {
    const char* type;
    Xyz position;
    const char* id;
  };
  // Worked out by hand from the mixing step; -0.0625 × 8 = -0.5 rounds up to 0.
  for (const Case& c :
       {Case{"wall", {0, 2, 0}, "wall@1iuccxa"}, Case{"wall", {-1, 0, 0}, "wall@ovmgyx"},
        Case{"monster", {2.5, 3.25, 0}, "monster@u4d6h0"},
        Case{"floor", {0, 0, 0}, "floor@111mivd"}, Case{"wall", {-0.0625, 0, 0}, "wall@111mivd"},
        Case{"wall", {0.0625, 0, 0}, "wall@pvyklu"}}) {
    EXPECT_EQ(generatedItemIdBase(c.type, c.position), c.id);
  }
}

TEST(DecodeColumnar, MatchesTheHandWrittenCampaign) {
  const Campaign campaign = decodeCampaignText(readFixture("small.col1.json"));
  // Compares text, not parsed values, so key order and indentation count as well; the added
  // newline matches the end of the fixture file.
  EXPECT_EQ(campaignToJson(campaign).dump(2) + "\n", readFixture("small.campaign.json"));
}

TEST(DecodeColumnar, FollowsDeltaCodedRoomsAndNumbersRepeatsInRowOrder) {
  const Campaign campaign = decodeCampaignText(readFixture("small.col1.json"));
  // The wall column's room steps 3, 0, 0, -2 put rows in rooms 3, 3, 3 and 1.
  const RoomJson& room3 = campaign.rooms.at("roduvidodi10");
  // Three walls share one position and so one base id. The first row keeps the bare base, and the
  // next two get ~1 and ~2 in the order of their rows.
  EXPECT_THAT(itemIds(room3), ElementsAre("wall@1iuccxa", "wall@1iuccxa~1", "wall@1iuccxa~2"));
  EXPECT_EQ(room3.items.at("wall@1iuccxa~2").config["direction"], "left");
  EXPECT_TRUE(campaign.rooms.at("roduvidodi2").items.contains("w1"));
  // An absent marker drops the key; a null stays a null.
  const RoomJson& room0 = campaign.rooms.at("viduradez10");
  EXPECT_FALSE(room0.items.at("b10").config.contains("disappearing"));
  EXPECT_TRUE(room0.items.at("B2").config.at("disappearing").is_null());
  // Keys sort by byte: capitals come before small letters, and "b10" before "b2" because 1 is less
  // than 2.
  EXPECT_THAT(itemIds(room0), ElementsAre("B2", "b10", "b2"));
  EXPECT_FALSE(campaign.rooms.at("roduvidodi2").meta.is_null());
  EXPECT_TRUE(room0.meta.is_null());
  EXPECT_FALSE(room0.height);
}

// Goes through the text decoder because a plain nlohmann::json object sorts its keys, and the
// order of the tables would be lost once the text was parsed into one.
TEST(DecodeColumnar, ReadsTablesInDocumentOrder) {
  // The zebra table comes first in the text though not by name: its explicit id takes the
  // wall's base, so the wall becomes ~1 (read by name, the two ids would clash).
  const auto campaign = decodeCampaignText(R"({"_enc": "col1", "_absent": "!@",
    "rooms": {"roomIndex": ["r"], "metaCols": {"planet": ["jail"],
              "color": [{"hue": "white", "shade": "basic"}]},
      "columns": {
        "zebra": {"room": [0], "id": ["wall@1iuccxa"], "x": [7], "y": [7], "z": [0]},
        "wall": {"room": [0], "id": ["!@"], "x": [0], "y": [2], "z": [0]},
        "floor": {"room": [0], "id": ["!@"], "x": [0], "y": [0], "z": [0]}}}})");
  const RoomJson& room = campaign.rooms.at("r");
  EXPECT_EQ(room.items.at("wall@1iuccxa").type, "zebra");
  EXPECT_EQ(room.items.at("wall@1iuccxa~1").type, "wall");
  EXPECT_EQ(room.items.at("floor@111mivd").type, "floor");
}

// One broken input and the error it must cause. The name also becomes the name of the test, so it
// must be unique and hold only letters and digits.
struct BadDocument {
  const char* name;
  const char* rooms; // the rooms member of a col1 document with one room, r
  // Only a part of the error text, so a case can leave out the beginning or stop before wording it
  // does not fix.
  const char* message;
};
// Test lists show the case, not its bytes.
void PrintTo(const BadDocument& c, std::ostream* out) { *out << c.name; }

class MalformedColumnar : public ::testing::TestWithParam<BadDocument> {};

TEST_P(MalformedColumnar, FailsNamingTheColumnAndRow) {
  // Puts a valid encoding header around the rooms, so the fault under test is the one thing that
  // can stop the decoder.
  const std::string document =
      std::string(R"({"_enc": "col1", "_absent": "!@", "rooms": )") + GetParam().rooms + "}";
  try {
    decodeCampaignText(document);
    FAIL() << "accepted";
  } catch (const core::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// Holds members without the braces around them, so that a case can add its own columns or leave
// them out.
#define ONE_ROOM                                                                                   \
  R"("roomIndex": ["r"], "metaCols": {"planet": ["jail"], "color": [{"hue": "white", "shade": "basic"}]})"
// Gives a full rooms object with a single wall table; the closing braces end the table, the
// columns and the rooms. The argument must be a string literal, since neighbouring literals are
// joined, and the commas inside it do not split the macro argument.
#define WALLS(columns) "{" ONE_ROOM R"(, "columns": {"wall": {)" columns "}}}"

// Rows in the messages count from zero. HugeRoomStep adds 1e300 and takes it away again, so its
// sum ends at a valid room; the error must come at row 0, which means that the running room number
// is checked after each step. RoomPastTheIndex shows the same sum going wrong later: 0 is valid,
// then 0 + 1 is outside a list of one room. The message of HugeText stops early, so it accepts
// either wording for a number that does not fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedColumnar,
    ::testing::Values(
        BadDocument{"RoomsNotAnObject", "[]", "columnar campaign: rooms must be an object"},
        BadDocument{"NoRoomIndex", R"({"metaCols": {}, "columns": {}})",
                    "columnar campaign: rooms.roomIndex must be a list"},
        BadDocument{"NoColumns", "{" ONE_ROOM "}", "rooms.columns must be an object"},
        BadDocument{"RoomIdNumber", R"({"roomIndex": [4], "metaCols": {}, "columns": {}})",
                    "rooms.roomIndex, row 0: room id must be a string, not 4"},
        BadDocument{"RoomTwice", R"({"roomIndex": ["r", "r"], "metaCols": {}, "columns": {}})",
                    "rooms.roomIndex, row 1: room id r appears twice"},
        BadDocument{
            "RaggedMetaCols",
            R"({"roomIndex": ["r"], "metaCols": {"planet": ["jail", "jail"]}, "columns": {}})",
            "rooms.metaCols.planet must be a list with one value for each of the 1 rooms"},
        BadDocument{"BadPlanet",
                    R"({"roomIndex": ["r"], "metaCols": {"planet": [7]}, "columns": {}})",
                    "room r (rooms.metaCols row 0): planet must be one of"},
        BadDocument{
            "IdColumnDiffers",
            R"({"roomIndex": ["r"], "metaCols": {"id": ["s"], "planet": ["jail"]}, "columns": {}})",
            "id \"s\" differs from the room's key \"r\""},
        BadDocument{"TableNotAnObject", "{" ONE_ROOM R"(, "columns": {"wall": []}})",
                    "columns.wall must be an object of columns"},
        BadDocument{"NoZColumn", WALLS(R"("room": [0], "x": [0], "y": [0])"),
                    "columns.wall.z must be a list"},
        BadDocument{"RaggedColumn", WALLS(R"("room": [0, 0], "x": [0], "y": [0, 0], "z": [0, 0])"),
                    "columns.wall.x must be a list as long as columns.wall.room (2 rows)"},
        BadDocument{"RaggedConfigColumn",
                    WALLS(R"("room": [0], "x": [0], "y": [0], "z": [0], "tiles": [])"),
                    "columns.wall.tiles must be a list as long as columns.wall.room (1 rows)"},
        BadDocument{"TextPosition",
                    WALLS(R"("room": [0, 0], "x": [0, "abc"], "y": [0, 0], "z": [0, 0])"),
                    "columns.wall.x, row 1: not a number: \"abc\""},
        BadDocument{"PaddedNumericText", WALLS(R"("room": [0], "x": [" 1"], "y": [0], "z": [0])"),
                    "columns.wall.x, row 0: not a number"},
        BadDocument{"NaNText", WALLS(R"("room": [0], "x": [0], "y": ["NaN"], "z": [0])"),
                    "columns.wall.y, row 0: not a finite number"},
        BadDocument{"HugeText", WALLS(R"("room": [0], "x": [0], "y": [0], "z": ["1e400"])"),
                    "columns.wall.z, row 0: not a"},
        BadDocument{"HugeNumber", WALLS(R"("room": [0], "x": [1e9], "y": [0], "z": [0])"),
                    "columns.wall.x, row 0: 1000000000 is out of range"},
        BadDocument{"NullPosition", WALLS(R"("room": [0], "x": [null], "y": [0], "z": [0])"),
                    "columns.wall.x, row 0: not a number: null"},
        BadDocument{"FractionalRoom", WALLS(R"("room": [0.5], "x": [0], "y": [0], "z": [0])"),
                    "columns.wall.room, row 0: room step must be a whole number, not 0.5"},
        BadDocument{"RoomText", WALLS(R"("room": ["0"], "x": [0], "y": [0], "z": [0])"),
                    "columns.wall.room, row 0: room step must be a whole number"},
        BadDocument{"RoomPastTheIndex",
                    WALLS(R"("room": [0, 1], "x": [0, 0], "y": [0, 0], "z": [0, 0])"),
                    "columns.wall.room, row 1: room number out of range (1 rooms)"},
        BadDocument{"RoomBelowZero",
                    WALLS(R"("room": [0, -1], "x": [0, 0], "y": [0, 0], "z": [0, 0])"),
                    "columns.wall.room, row 1: room number out of range"},
        BadDocument{"HugeRoomStep",
                    WALLS(R"("room": [1e300, -1e300], "x": [0, 0], "y": [0, 0], "z": [0, 0])"),
                    "columns.wall.room, row 0: room number out of range"},
        BadDocument{"IdNumber", WALLS(R"("room": [0], "id": [5], "x": [0], "y": [0], "z": [0])"),
                    "columns.wall.id, row 0: item id must be a string, not 5"},
        BadDocument{
            "IdTwice",
            WALLS(R"("room": [0, 0], "id": ["w", "w"], "x": [0, 1], "y": [0, 0], "z": [0, 0])"),
            "columns.wall.id, row 1: item id w is used twice in room r"}),
    [](const auto& p) { return std::string(p.param.name); });

// The documents hold nothing but the version, so it must be checked before any room is read. A
// null version still counts as an encoding and is refused, unlike a document without the key.
TEST(DecodeColumnar, RefusesOtherEncodingVersions) {
  struct Case {
    const char* document;
    const char* message;
  };
  for (const Case& c : {Case{R"({"_enc": "col2"})", "unknown columnar encoding version: col2"},
                        Case{R"({"_enc": 2})", "unknown columnar encoding version: 2"},
                        Case{R"({"_enc": null})", "unknown columnar encoding version: null"}}) {
    try {
      decodeCampaignText(c.document);
      // Records the failure without leaving the test, so the other versions are still tried.
      ADD_FAILURE() << c.document << " accepted";
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Without the encoding key the text is read as an ordinary campaign, and the optional locator
// stays empty.
TEST(DecodeCampaignText, TakesPlainCampaignJsonWithoutAnEncoding) {
  const Campaign campaign = decodeCampaignText(
      R"({"rooms": {"a": {"planet": "jail", "color": {"hue": "white", "shade": "basic"}}}})");
  EXPECT_EQ(campaign.rooms.size(), 1u);
  EXPECT_FALSE(campaign.locator);
}

// Wraps the items in a campaign with one room, "r", so that a test has to spell out only what it
// is about.
Campaign roomOf(std::map<std::string, JsonItem> items) {
  Campaign campaign;
  campaign.rooms.emplace("r", testRoom("jail", std::move(items)));
  return campaign;
}

TEST(EncodeColumnar, SortsTablesByRoomAndLeavesOutGeneratedIds) {
  const Campaign campaign = decodeCampaignText(readFixture("small.col1.json"));
  const json document = encodeColumnar(campaign);
  EXPECT_EQ(document["_enc"], "col1");
  EXPECT_EQ(document["_absent"], "!@");
  // Numbers inside room ids sort by value, so 2 comes before 10; by bytes, "roduvidodi10" would be
  // first.
  EXPECT_EQ(document["rooms"]["roomIndex"],
            (json{"roduvidodi2", "roduvidodi10", "viduradez9", "viduradez10"}));
  const json& walls = document["rooms"]["columns"]["wall"];
  // Steps from the previous row's room, starting at 0: the sums are 0, 1, 1, 1, so one wall is in
  // the first room and three are in the second.
  EXPECT_EQ(walls["room"], (json{0, 1, 0, 0}));
  // The three repeated walls have the ids that decoding would number anyway, so the marker
  // replaces them; "w1" cannot be worked out from a position and is written.
  EXPECT_EQ(walls["id"], (json{"w1", "!@", "!@", "!@"}));
  EXPECT_EQ(walls["tiles"][2], "!@");
  EXPECT_EQ(document["rooms"]["metaCols"]["height"], (json{12, "!@", "!@", "!@"}));
  // A top-level member the format does not use survives both decoding and encoding.
  EXPECT_EQ(document["zNote"], "kept as it came");
  EXPECT_EQ(campaignToJson(decodeColumnar(document)).dump(2) + "\n",
            readFixture("small.campaign.json"));
}

TEST(EncodeColumnar, KeepsIdsThatDecodingWouldNumberDifferently) {
  // Twelve walls on one spot sort as ~1, ~10, ~11, ~2 …, and an explicit id that takes the
  // base of another spot: only ids the decoder would give back may be left out.
  std::map<std::string, JsonItem> items;
  const std::string base = generatedItemIdBase("wall", {0, 2, 0});
  // This wall stands elsewhere but holds the base id of the spot below, so decoding could not work
  // out its id and the encoder must write it.
  items[base] = JsonItem{"wall", {5, 5, 0}, json::object()};
  for (int n = 1; n <= 12; ++n) {
    // The number in the config makes each wall distinct, so that two swapped ids would show up in
    // the comparison.
    items[base + "~" + std::to_string(n)] = JsonItem{"wall", {0, 2, 0}, {{"n", n}}};
  }
  items["w"] = JsonItem{"wall", {0, 2, 0}, json::object()};
  const Campaign campaign = roomOf(items);
  const json document = encodeColumnar(campaign);
  EXPECT_EQ(campaignToJson(decodeColumnar(document)), campaignToJson(campaign));
  // Rows follow the sorted ids, with "w" first. The base is taken, so the third row would get ~1
  // by itself and is left out. The next would get ~2 but is called ~10, so it is written, as are
  // ~11 and ~12. After them, ~2 to ~9 come in the order the decoder counts and can be left out.
  json ids = {"w", base, "!@", base + "~10", base + "~11", base + "~12"};
  for (int n = 2; n <= 9; ++n) {
    ids.push_back("!@");
  }
  EXPECT_EQ(document["rooms"]["columns"]["wall"]["id"], ids);
}

TEST(EncodeColumnar, PicksAnAbsentMarkerNoValueEquals) {
  const Campaign campaign = roomOf({{"a", JsonItem{"button", {1, 1, 0}, {{"label", "!@"}}}},
                                    {"!@1", JsonItem{"ball", {2, 1, 0}, json::object()}}});
  const json document = encodeColumnar(campaign);
  // One item has "!@" as a label and the other is called "!@1", so "!@2" is the first candidate
  // still free. With "!@" as the marker, decoding would take the label for an absent value and
  // drop it.
  EXPECT_EQ(document["_absent"], "!@2");
  EXPECT_EQ(campaignToJson(decodeColumnar(document)), campaignToJson(campaign));
}

// Config keys become columns next to room, id, x, y and z. A key called "x" would compete with the
// item's position for one column, so encoding throws.
TEST(EncodeColumnar, RefusesConfigKeysThatNameAPositionalColumn) {
  const Campaign campaign = roomOf({{"a", JsonItem{"ball", {1, 1, 0}, {{"x", 3}}}}});
  EXPECT_THROW(encodeColumnar(campaign), core::Error);
}

} // namespace
} // namespace vrw::world
