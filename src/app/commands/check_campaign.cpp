#include "app/commands.hpp"
#include "campaign/campaign_checks.hpp"
#include "campaign/load_checks.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "world/campaign_codec.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

namespace vrw::app {

namespace {

std::string readCampaignText(Args args) {
  if (args.empty()) {
    return host::ResourceTable::embedded().readText("/assets/campaign.json");
  }
  return readTextFile(std::string(args[0]));
}

} // namespace

int runCheckCampaign(Args args) {
  if (args.size() > 1) {
    std::cerr << "usage: varrowind check-campaign [FILE]\n";
    return 2;
  }
  world::Campaign campaign = world::decodeCampaignText(readCampaignText(args));
  auto plain = nlohmann::json::parse(world::campaignToJson(campaign).dump());
  auto problems = campaign::checkCampaign(plain);
  auto loaded = campaign::checkLoadedRooms(campaign);
  problems.insert(problems.end(), loaded.begin(), loaded.end());
  for (const auto& p : problems) {
    std::cout << "error: " << campaign::formatProblem(p) << "\n";
  }
  std::cout << campaign::campaignCounts(plain);
  std::cout << (problems.empty() ? "campaign ok" : std::to_string(problems.size()) + " errors")
            << "\n";
  return problems.empty() ? 0 : 1;
}

} // namespace vrw::app
