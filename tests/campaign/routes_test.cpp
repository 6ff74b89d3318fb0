/*
 * Plays route scripts through the built-in campaign and checks that they end as they should.
 * parseRoute turns the text of a script into a Route, and playRoute runs it and returns whether it
 * passed, with a message. Scripts in the routes directory have to pass, and those in skips have to
 * fail. A malformed script or a room that the campaign lacks shows up as an exception, not as a
 * failed result. The other tests give parseRoute short texts of their own.
 */
#include "campaign/campaign_sources.hpp"
#include "campaign/routes.hpp"
#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace vrw::campaign {
namespace {

const std::filesystem::path routesDir = std::filesystem::path(VRW_TEST_DIR) / "routes";
const std::filesystem::path skipsDir = std::filesystem::path(VRW_TEST_DIR) / "skips";

// Compiled on first use and kept, so tests in one process pay for it once. They share the object,
// which is why it is handed out as const.
const world::Campaign& builtInCampaign() {
  static const world::Campaign campaign = [] {
    world::Campaign c =
        world::campaignFromJson(compileCampaign(readRoomSources(VRW_CAMPAIGN_SOURCES)));
    // The locator is filled in while the campaign can still be changed; after the lambda returns,
    // it is const.
    c.locator = world::CampaignLocator{std::string(world::originalUserId),
                                       std::string(world::originalCampaignName), -1};
    return c;
  }();
  return campaign;
}

// Binary mode keeps the bytes as they are, line ends included. A file that cannot be opened gives
// an empty text and no error here.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the message of the exception f throws, or an empty text if it throws none. Callers
// expect a message with words in it, so a call that wrongly succeeds fails their check too.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Each route file is a test of its own, so ctest plays them side by side.
class RouteFile : public testing::TestWithParam<std::string> {};

TEST_P(RouteFile, ReachesItsExit) {
  const std::filesystem::path file = routesDir / GetParam();
  // The path goes in along with the text because error messages begin with it and the room's id is
  // taken from the file name.
  const Route route = parseRoute(readText(file), file.string());
  const RouteResult result = playRoute(builtInCampaign(), route);
  EXPECT_TRUE(result.passed) << file.string() << ": " << result.message;
}

// Bare file names without the directory: the tests join them to their directory again, testName
// makes test names of them, and the coverage test reads room ids from them.
std::vector<std::string> scriptNames(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& p : routeFiles(dir)) {
    out.push_back(p.filename().string());
  }
  return out;
}

std::vector<std::string> routeNames() { return scriptNames(routesDir); }

std::string testName(const testing::TestParamInfo<std::string>& param) {
  // GoogleTest allows letters, digits and underscores in these names and wants them unique. The
  // last extension is dropped and other characters are replaced, so roduvidodi22.pair.script
  // becomes roduvidodi22_pair. Two files that differ just in such characters would clash.
  std::string name = param.param.substr(0, param.param.rfind('.'));
  for (char& c : name) {
    // isalnum is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// The parameters come from the directory, so a new script that routeFiles lists becomes a test
// without a change here.
INSTANTIATE_TEST_SUITE_P(Routes, RouteFile, testing::ValuesIn(routeNames()), testName);

// A skip is a way round a room's puzzle that used to work (a jump over what should be jumped
// only with help): it must fail now.
class SkipFile : public testing::TestWithParam<std::string> {};

TEST_P(SkipFile, NoLongerWorks) {
  const std::filesystem::path file = skipsDir / GetParam();
  // A skip file with a malformed header throws here and fails the test, so a typing mistake is not
  // taken for a skip that no longer works.
  const Route route = parseRoute(readText(file), file.string());
  const RouteResult result = playRoute(builtInCampaign(), route);
  EXPECT_FALSE(result.passed) << file.string() << ": the skip still works";
}

INSTANTIATE_TEST_SUITE_P(Skips, SkipFile, testing::ValuesIn(scriptNames(skipsDir)), testName);

// The first region is crossed room by room: every one of its rooms has a route.
TEST(Routes, EveryRoomOfTheFirstRegionHasOne) {
  // Names are cut at the first dot and not the last as in testName, so roduvidodi22.pair.script
  // counts for the room roduvidodi22.
  std::set<std::string> covered;
  for (const auto& name : routeNames()) {
    covered.insert(name.substr(0, name.find('.')));
  }
  for (const auto& [id, room] : builtInCampaign().rooms) {
    // The region is jail and market as a whole and 16 rooms of roduvidodi picked by id. Ids must
    // match in full: a script for roduvidodi8fish has to be named roduvidodi8fish and not
    // roduvidodi8.
    const bool firstRegion =
        room.planet == "jail" || room.planet == "market" ||
        (room.planet == "roduvidodi" &&
         std::set<std::string>{"roduvidodi2", "roduvidodi4", "roduvidodi5", "roduvidodi6",
                               "roduvidodi7", "roduvidodi8fish", "roduvidodi9", "roduvidodi10",
                               "roduvidodi12", "roduvidodi13", "roduvidodi14", "roduvidodi15",
                               "roduvidodi16", "roduvidodi17triple", "roduvidodi18", "roduvidodi24"}
             .contains(id));
    // Reads as "if in the first region, then covered"; rooms elsewhere pass with or without a
    // route.
    EXPECT_TRUE(!firstRegion || covered.contains(id)) << id << " has no route";
  }
}

TEST(Routes, AMalformedHeaderNamesTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"at 0 direction 1 0\n", "r.script:1: the route header wants \"# route: ...\" here"},
      {"# route: quib\n# exit: door\n", "r.script:2: exit: takes door ROOMID"},
      {"# route: quib\n# exit: somewhere else\n", "r.script:2: exit: takes door ROOMID"},
      {"# route: bob\n", "r.script:1: route: takes quib, dorl or quib dorl, not \"bob\""},
      {"# route: quib\n# exit: freedom\n# deaths: many\n",
       "r.script:3: deaths: takes a whole number, not \"many\""},
      {"# route: quib\n# exit: freedom\n", "r.script:1: the route header is missing"},
      {"# route: quib\n# exit: freedom\n# deaths: 0\n# frames: -3\n",
       "r.script:4: frames: takes a whole number"},
      {"# route: quib\n# exit: freedom\n# deaths: 0\nat 10 press jumpp\n",
       "r.script:4: unknown action: jumpp"},
      {"# route: quib\n# exit: freedom\n# deaths: 0\n# liberated: safari mars\n",
       "r.script:4: liberated: takes planet names, not \"mars\""},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(failureOf([&] { parseRoute(text, "r.script"); }), testing::StartsWith(message))
        << text;
  }
}

// The planets a route starts with may follow the frames line or stand in its place.
TEST(Routes, LiberatedPlanetsAreOptionalAfterTheFrames) {
  const Route both = parseRoute("# route: quib\n# exit: freedom\n# deaths: 0\n# frames: 5\n"
                                "# liberated: safari zazudev\nat 0 press jump\n",
                                "r.script");
  EXPECT_EQ(both.frames, 5);
  EXPECT_EQ(both.liberated, (std::vector<std::string>{"safari", "zazudev"}));
  EXPECT_EQ(both.events.size(), 1u);
  const Route noFrames = parseRoute(
      "# route: quib\n# exit: freedom\n# deaths: 0\n# liberated: viduradez\n", "r.script");
  // A missing frames line leaves the field empty, which is not the same as 0 frames.
  EXPECT_EQ(noFrames.frames, std::nullopt);
  EXPECT_EQ(noFrames.liberated, (std::vector<std::string>{"viduradez"}));
}

TEST(Routes, ARouteToARoomThatIsNotThereFails) {
  // The header does not name the room; roduvidodi999 comes from the file name. Parsing therefore
  // succeeds, and it is playRoute that throws.
  const Route route =
      parseRoute("# route: quib\n# exit: freedom\n# deaths: 0\n", "routes/roduvidodi999.script");
  EXPECT_EQ(failureOf([&] { playRoute(builtInCampaign(), route); }),
            "routes/roduvidodi999.script:1: no room roduvidodi999 in the campaign");
}

// A route for the pair sends both to the room; the first named is played and the other waits
// inside.
TEST(Routes, APairRouteBringsBothCharactersToTheRoom) {
  // The exit is the very room the file is named after, and there are no events. Passing within 10
  // frames thus shows that the characters got into the room, not that they can cross it.
  const Route route = parseRoute("# route: quib dorl\n# exit: door roduvidodi22\n# deaths: 0\n"
                                 "# frames: 10\n",
                                 "roduvidodi22.pair.script");
  // The order is that of the header, and it matters: the first one is played.
  EXPECT_EQ(route.characters,
            (std::vector<world::CharacterName>{world::ItemType::quib, world::ItemType::dorl}));
  EXPECT_TRUE(playRoute(builtInCampaign(), route).passed);
  // The same room with dorl alone, so that a single character other than quib is covered as well.
  const Route alone = parseRoute("# route: dorl\n# exit: door roduvidodi22\n# deaths: 0\n"
                                 "# frames: 10\n",
                                 "roduvidodi22.script");
  EXPECT_TRUE(playRoute(builtInCampaign(), alone).passed);
}

// Standing still in the cell leads nowhere: the route fails and says where Quib stayed.
TEST(Routes, ARouteThatMissesItsExitSaysWhereItEnded) {
  const Route route = parseRoute("# route: quib\n# exit: door roduvidodi22\n# deaths: 0\n"
                                 "# frames: 30\n",
                                 "roduvidodi3.script");
  // A missed exit comes back as a result with a message, unlike the missing room above, which
  // throws.
  const RouteResult result = playRoute(builtInCampaign(), route);
  EXPECT_FALSE(result.passed);
  // The match stops at the bracket, so the exact coordinates where quib stands are left open.
  EXPECT_THAT(result.message, testing::StartsWith("did not reach roduvidodi22 in 30 frames: "
                                                  "quib is in roduvidodi3 at ("));
}

} // namespace
} // namespace vrw::campaign
