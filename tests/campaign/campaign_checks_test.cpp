/*
 * Compiles a three-room campaign from source text, breaks it and looks for the matching message.
 * smallWorld gives a new campaign in which checkCampaign finds nothing, a test edits its JSON, and
 * formatProblem turns the problems into text. checkCampaign judges the JSON itself, such as doors,
 * links, reachability and the map, while checkLoadedRooms loads the rooms and finds items that
 * float or overlap. Given a SourceMap, formatProblem words a problem by file, line and plan
 * character.
 */
#include "campaign/campaign_checks.hpp"
#include "campaign/campaign_sources.hpp"
#include "campaign/load_checks.hpp"
#include "world/campaign_codec.hpp"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using vrw::campaign::checkCampaign;

// Two cells side by side (b is a's left neighbour) and a loft above b.
json smallWorld() {
  // Three rooms cover doors, a floor link, a teleporter, both players and the final door. Links
  // need both halves: a's door in its right wall answers b's in its left wall, and b's sub above
  // loft answers loft's sub below b. Taking one half away makes a fault.
  return vrw::campaign::compileCampaign({
      {"a.room", R"(room a
planet jail
color white basic
asks a test room
door A -> b
plan
####
#Q.A
#..A
####
)"},
      {"b.room", R"(room b
planet jail
color white basic
asks a test room
sub * above loft
door A -> a
door F final
plan
##FF##
A..R.#
A....#
######
)"},
      {"loft.room", R"(room loft
planet jail
color white basic
asks a test room
sub * below b
item teleporter 0 0 0 toRoom=a
plan
####
#_.#
####
)"},
  });
}

// Without a SourceMap the text names rooms and item ids, which is what the cases below match.
std::vector<std::string> messages(const json& campaign) {
  std::vector<std::string> out;
  for (const auto& p : checkCampaign(campaign)) {
    out.push_back(vrw::campaign::formatProblem(p));
  }
  return out;
}

// The doors have generated ids, so a door is found by the room it leads to; a final door has
// toRoom "$$final". The reference points into campaign, so an edit through it changes the world
// under test. A missing door throws, so a case cannot go on without its fault in place.
json& doorOf(json& campaign, const std::string& room, const std::string& toRoom) {
  for (auto& [id, item] : campaign["rooms"][room]["items"].items()) {
    if (item["type"] == "door" && item["config"]["toRoom"] == toRoom) {
      return item;
    }
  }
  throw std::runtime_error("no such door");
}

// The baseline for the cases below: the world has no problem of its own, so what they find comes
// from their edits.
TEST(CampaignChecks, ACoherentWorldHasNoProblems) {
  EXPECT_THAT(messages(smallWorld()), testing::IsEmpty());
}

TEST(CampaignChecks, EachFaultIsReportedWithItsRoom) {
  struct Case {
    std::string name;
    std::function<void(json&)> breakIt;
    std::string message;
  };
  // Messages are cut so that they hold no generated id. The report may name the other room than
  // the edit: with b's door sent to loft, it is a's door that has no way back.
  const std::vector<Case> cases{
      {"one-sided door", [](json& c) { doorOf(c, "b", "a")["config"]["toRoom"] = "loft"; },
       "room a, item "},
      {"door back on the wrong wall",
       [](json& c) { doorOf(c, "b", "a")["config"]["direction"] = "away"; },
       "has no door leading back on that room's left wall"},
      {"door to a missing room",
       [](json& c) { doorOf(c, "a", "b")["config"]["toRoom"] = "nowhere"; },
       "door leads to room \"nowhere\", which does not exist"},
      {"toDoor names no door", [](json& c) { doorOf(c, "a", "b")["config"]["toDoor"] = "d9"; },
       "with id \"d9\""},
      {"floor link not mutual",
       [](json& c) { c["rooms"]["loft"]["meta"]["subRooms"]["*"].erase("below"); },
       "room b: sub-room * above loft/* is not linked back below"},
      {"teleporter to a missing room",
       [](json& c) {
         // The source line gives the teleporter no id, so it is looked up by its type.
         for (auto& [id, item] : c["rooms"]["loft"]["items"].items()) {
           if (item["type"] == "teleporter")
             item["config"]["toRoom"] = "moon";
         }
       },
       "teleporter leads to room \"moon\""},
      {"no way out", [](json& c) { doorOf(c, "b", "$$final")["config"]["toRoom"] = "a"; },
       "exactly one door to $$final, has 0"},
      {"second player for dorl",
       [](json& c) {
         // Dorl stands at x 1, y 1 in b, and quib has the same cell in a. Moving the copy to x 0
         // gives it a cell of its own.
         c["rooms"]["a"]["items"]["dorl"] = c["rooms"]["b"]["items"]["dorl"];
         c["rooms"]["a"]["items"]["dorl"]["position"]["x"] = 0;
       },
       "one player item for dorl, has 2"},
      {"unreachable room",
       [](json& c) {
         // The copy still has its teleporter to a, but a way out does not make a room reachable;
         // something has to lead in. Its subRooms go because b's link above names loft and not
         // attic.
         c["rooms"]["attic"] = c["rooms"]["loft"];
         c["rooms"]["attic"]["id"] = "attic";
         c["rooms"]["attic"]["meta"].erase("subRooms");
       },
       "room attic: the room cannot be reached from the starting rooms"},
      {"unknown style",
       [](json& c) {
         // Written straight into the JSON, so the id is b1 and the message can be matched in full.
         c["rooms"]["a"]["items"]["b1"] = {{"type", "block"},
                                           {"position", {{"x", 1}, {"y", 1}, {"z", 0}}},
                                           {"config", {{"style", "marble"}}}};
       },
       "room a, item b1: unknown block style \"marble\""},
      {"map loop that does not close",
       [](json& c) {
         // The doors put a at (0, 0, 0) and b at x -1, since x falls towards the right wall. The
         // hint adds 5 to b's place: -1 + 5 = 4, which is not where a lies.
         c["rooms"]["b"]["meta"]["subRooms"]["*"]["nonContiguousRelationship"] = {
             {"with", {{"room", "a"}}}, {"gridOffset", {{"x", 5}, {"y", 0}, {"z", 0}}}};
       },
       "on the map, placement hint from part * puts a/* at (4, 0, 0) but it lies at (0, 0, 0)"},
  };
  for (const auto& c : cases) {
    // A new world for each case, so that no edit reaches the next one.
    json campaign = smallWorld();
    c.breakIt(campaign);
    // One edit may cause several problems, so the expected one has to be among them and need not
    // stand alone.
    EXPECT_THAT(messages(campaign), testing::Contains(testing::HasSubstr(c.message))) << c.name;
  }
}

TEST(CampaignChecks, MapCellsSharedByTwoRoomsAreReported) {
  json campaign = smallWorld();
  // The loft placed by a hint where a already lies, and no floor link to place it otherwise.
  campaign["rooms"]["b"]["meta"]["subRooms"]["*"]["nonContiguousRelationship"] = {
      {"with", {{"room", "loft"}}}, {"gridOffset", {{"x", 0}, {"y", 0}, {"z", 1}}}};
  // Both halves of the floor link go. With this one erased alone, b's would be reported as not
  // linked back.
  campaign["rooms"]["loft"]["meta"]["subRooms"]["*"].erase("below");
  campaign["rooms"]["b"]["meta"]["subRooms"]["*"].erase("above");
  doorOf(campaign, "a", "b")["config"]["direction"] = "towards";
  auto all = messages(campaign);
  EXPECT_THAT(all, testing::Contains(testing::HasSubstr("on the map")))
      << testing::PrintToString(all);
}

TEST(LoadChecks, FloatingAndOverlappingItemsAreFound) {
  json campaign = smallWorld();
  auto& items = campaign["rooms"]["a"]["items"];
  // Room a has the cells x 0..1 and y 0..1. The spring at z 2 has nothing beneath it, while k1 and
  // k2 share one cell. Both have known styles, so the room still loads and the overlap can be
  // seen.
  items["s1"] = {
      {"type", "spring"}, {"position", {{"x", 1}, {"y", 0}, {"z", 2}}}, {"config", json::object()}};
  items["k1"] = {{"type", "block"},
                 {"position", {{"x", 1}, {"y", 1}, {"z", 0}}},
                 {"config", {{"style", "organic"}}}};
  items["k2"] = {{"type", "block"},
                 {"position", {{"x", 1}, {"y", 1}, {"z", 0}}},
                 {"config", {{"style", "artificial"}}}};
  // An unknown style stops its room from loading at all, so it goes into the other room.
  campaign["rooms"]["b"]["items"]["k3"] = {{"type", "block"},
                                           {"position", {{"x", 0}, {"y", 0}, {"z", 0}}},
                                           {"config", {{"style", "wood"}}}};
  std::vector<std::string> found;
  for (const auto& p : vrw::campaign::checkLoadedRooms(vrw::world::campaignFromJson(campaign))) {
    found.push_back(vrw::campaign::formatProblem(p));
  }
  EXPECT_THAT(found,
              testing::Contains(testing::HasSubstr("room a, item s1: spring floats in mid-air")));
  EXPECT_THAT(found, testing::Contains(testing::HasSubstr("room a, item k1: overlaps k2 at load")));
  // AllOf ties both parts to one message: the room that failed to load and the reason.
  EXPECT_THAT(found,
              testing::Contains(testing::AllOf(testing::HasSubstr("room b: could not load room b"),
                                               testing::HasSubstr("unknown block style"))));
}

// Compiled from sources, a fault is told in the author's own terms: the file and line, the
// door letter or plan character, never a generated id.
TEST(CampaignChecks, ProblemsOfRoomSourcesNameTheFileLineAndWhatWasWritten) {
  // compileCampaign fills origins, and formatProblem uses it below to put source places where ids
  // would stand.
  vrw::campaign::SourceMap origins;
  json campaign = vrw::campaign::compileCampaign(
      {{"a.room", "room a\nplanet jail\ncolor white basic\nasks a test room\n"
                  "door A -> b\nplan\n####\n#QOA\n#..A\n####\n\nlayer 0\n.O\n..\n"},
       {"b.room", "room b\nplanet jail\ncolor white basic\nasks a test room\n"
                  "door A -> a\ndoor F final\nplan\n##FF##\nA..R.#\nA....#\n######\n"}},
      nullptr, {}, &origins);
  doorOf(campaign, "a", "b")["config"]["direction"] = "away";
  std::vector<std::string> found;
  for (const auto& p : checkCampaign(campaign)) {
    found.push_back(vrw::campaign::formatProblem(p, &origins));
  }
  for (const auto& p : vrw::campaign::checkLoadedRooms(vrw::world::campaignFromJson(campaign))) {
    found.push_back(vrw::campaign::formatProblem(p, &origins));
  }
  EXPECT_THAT(found, testing::Contains(testing::StartsWith(
                         "b.room:5: door A: door to \"a\" has no door leading back")));
  EXPECT_THAT(found,
              testing::Contains(testing::StartsWith("a.room:8: 'O': overlaps 'O' (line 13)")));
  for (const auto& f : found) {
    EXPECT_THAT(f, testing::Not(testing::HasSubstr("@"))) << "a generated id: " << f;
  }
}

} // namespace

// Against the plan a small world differs in the rooms it has, their colours and parts; what it
// has that the plan lacks counts too.
TEST(CampaignChecks, DifferencesFromThePlanAreListed) {
  const std::vector<std::string> d = vrw::campaign::planDifferences(smallWorld());
  // Compares whole lines, so the count found and the count planned must both be right.
  const auto has = [&d](const std::string& line) {
    return std::find(d.begin(), d.end(), line) != d.end();
  };
  EXPECT_TRUE(has("rooms on jail: 3, planned 21"));
  EXPECT_TRUE(has("rooms on safari: 0, planned 37"));
  EXPECT_TRUE(has("rooms coloured white basic: 3, planned 49"));
  EXPECT_TRUE(has("items of type teleporter: 1, planned 42"));
  // b and loft have a sub line; b's leads up and loft's leads down, hence 2 here and 1 in each of
  // the next two lines.
  EXPECT_TRUE(has("rooms with sub-rooms: 2, planned 97"));
  EXPECT_TRUE(has("parts leading up: 1, planned 40"));
  EXPECT_TRUE(has("parts leading down: 1, planned 40"));
  EXPECT_TRUE(has("rooms of 8 x 8: 0, planned 89"));
  EXPECT_FALSE(has("rooms of 2 x 1: 1, planned 0"))
      << "sizes the plan does not name are no difference";
}
