#include "state/campaign_directory.hpp"

#include "state/query_cache.hpp"

#include <nlohmann/json.hpp>

namespace vrw::state {

std::string locatorJsonText(const world::CampaignLocator& locator) {
  // In the members' own order, as the locator is written everywhere else in messages.
  nlohmann::ordered_json j;
  j["userId"] = locator.userId;
  j["campaignName"] = locator.campaignName;
  j["version"] = locator.version;
  return j.dump();
}

std::string campaignQueryKey(const world::CampaignLocator& locator) {
  return queryCacheKey("getCampaign", locatorJsonText(locator));
}

std::string directoryQueryKey(bool publishedOnly) {
  return queryCacheKey("getAllUsersLatestCampaigns", std::string("{\"publishedOnly\":") +
                                                         (publishedOnly ? "true" : "false") + "}");
}

} // namespace vrw::state
