/*
 * Checks a campaign and prints its problems and counts, then on request its differences from the
 * plan and the outcome of playing a folder of routes. Two sets of checks feed one problem list,
 * the first working on the campaign's JSON and the second on the decoded campaign. The exit status
 * is 1 when a problem was found or a route failed, and 0 otherwise.
 */
#include "app/commands.hpp"
#include "campaign/campaign_checks.hpp"
#include "campaign/load_checks.hpp"
#include "campaign/routes.hpp"
#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind check-campaign [FILE|DIR|ROOM.room] [--routes DIR] [--plan]";

struct Options {
  std::optional<std::string> campaign, routes;
  bool plan = false; // list where the campaign differs from the built-in campaign's plan
};

Options parseOptions(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--routes") {
      if (i + 1 >= args.size()) {
        throw core::Error("--routes needs a folder\n" + std::string(usage));
      }
      // Advancing the index here keeps the loop from reading the folder as the campaign.
      o.routes = std::string(args[++i]);
    } else if (arg == "--plan") {
      o.plan = true;
    } else if (arg.starts_with("-") || o.campaign) {
      throw core::Error("unknown argument " + std::string(arg) + "\n" + std::string(usage));
    } else {
      o.campaign = std::string(arg);
    }
  }
  return o;
}

// Every route played; prints the failing ones and the rooms without one. The number of
// failures.
std::size_t checkRoutes(const world::Campaign& campaign, const std::string& dir) {
  const campaign::RouteReport report = campaign::playRoutes(campaign, dir);
  // An unreadable route counts as a failure and in the total. Ten routes played with nine passing,
  // plus one unreadable, print "9 of 11 routes pass" and return 2.
  std::size_t failures = report.unreadable.size();
  for (const auto& line : report.unreadable) {
    std::cout << "error: " << line << "\n";
  }
  std::size_t passed = 0;
  for (const auto& [file, result] : report.results) {
    if (result.passed) {
      ++passed;
    } else {
      ++failures;
      std::cout << "error: " << file << ": the route fails: " << result.message << "\n";
    }
  }
  // Rooms without a route are listed for information and do not add to the failures.
  if (!report.roomsWithoutRoute.empty()) {
    std::cout << report.roomsWithoutRoute.size() << " rooms without a route:";
    for (const auto& id : report.roomsWithoutRoute) {
      std::cout << " " << id;
    }
    std::cout << "\n";
  }
  std::cout << passed << " of " << report.results.size() + report.unreadable.size()
            << " routes pass\n";
  return failures;
}

} // namespace

int runCheckCampaign(Args args) {
  const Options o = parseOptions(args);
  // Filled when the campaign comes from room sources, so that the problems printed below can say
  // where a room or item was written.
  campaign::SourceMap origins;
  world::Campaign campaign = readCampaign(o.campaign, &origins);
  // Writing the JSON out and parsing it again gives the checks the campaign as a reader of its
  // text would see it.
  auto plain = nlohmann::json::parse(world::campaignToJson(campaign).dump());
  auto problems = campaign::checkCampaign(plain);
  auto loaded = campaign::checkLoadedRooms(campaign);
  problems.insert(problems.end(), loaded.begin(), loaded.end());
  for (const auto& p : problems) {
    std::cout << "error: " << campaign::formatProblem(p, &origins) << "\n";
  }
  std::cout << campaign::campaignCounts(plain);
  std::cout << (problems.empty() ? "campaign ok" : std::to_string(problems.size()) + " errors")
            << "\n";
  if (o.plan) {
    // Differences from the plan are for the author to weigh, not errors.
    const auto differences = campaign::planDifferences(plain);
    std::cout << "against the plan: "
              << (differences.empty() ? "no differences"
                                      : std::to_string(differences.size()) + " differences")
              << "\n";
    for (const auto& d : differences) {
      std::cout << "  " << d << "\n";
    }
  }
  std::size_t routeFailures = 0;
  if (o.routes) {
    routeFailures = checkRoutes(campaign, *o.routes);
  }
  return problems.empty() && routeFailures == 0 ? 0 : 1;
}

} // namespace vrw::app
