/*
 * Compiles the room sources under VRW_CAMPAIGN_SOURCES and checks the campaign as a whole: the
 * room counts by planet, the questions collected in asks, and then two rounds of checks, one on
 * the JSON and one on the rooms as loaded. Both rounds add to one list, so a failure prints their
 * problems together.
 */
#include "campaign/campaign_checks.hpp"
#include "campaign/campaign_sources.hpp"
#include "campaign/load_checks.hpp"
#include "world/campaign_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The whole world as we ship it: every room present, on its planet, and nothing for the
// checker to complain about.
TEST(BuiltinCampaign, EveryRoomIsThereAndTheWorldHangsTogether) {
  std::vector<std::pair<std::string, std::string>> asks;
  auto campaign =
      vrw::campaign::compileCampaign(vrw::campaign::readRoomSources(VRW_CAMPAIGN_SOURCES), &asks);
  std::map<std::string, int> perPlanet;
  for (const auto& [id, room] : campaign["rooms"].items()) {
    ++perPlanet[room["planet"].get<std::string>()];
  }
  // The maps must be equal, so a room added, removed or moved to another planet needs its count
  // changed here. The counts add up to 276.
  EXPECT_EQ(perPlanet, (std::map<std::string, int>{{"jail", 21},
                                                   {"market", 9},
                                                   {"moonbase", 36},
                                                   {"penitentiary", 34},
                                                   {"roduvidodi", 59},
                                                   {"safari", 37},
                                                   {"viduradez", 41},
                                                   {"zazudev", 39}}));
  for (const auto& [id, question] : asks) {
    EXPECT_FALSE(question.empty()) << id << " does not say what it asks of the player";
  }
  std::vector<std::string> problems;
  for (const auto& p : vrw::campaign::checkCampaign(campaign)) {
    problems.push_back(vrw::campaign::formatProblem(p));
  }
  for (const auto& p : vrw::campaign::checkLoadedRooms(vrw::world::campaignFromJson(campaign))) {
    problems.push_back(vrw::campaign::formatProblem(p));
  }
  EXPECT_THAT(problems, testing::IsEmpty());
  // campaign is not const, so operator[] on a missing key inserts null and the comparison fails
  // without throwing. As that changes the campaign, these lookups come after the checks.
  EXPECT_EQ(campaign["rooms"]["roduvidodi1quib"]["items"]["quib"]["config"]["which"], "quib");
  EXPECT_EQ(campaign["rooms"]["roduvidodi23dorl"]["items"]["dorl"]["config"]["which"], "dorl");
}

} // namespace
