#pragma once

// What the community store's queries give, as the query cache holds them: the directory of
// every user's latest campaigns and the query keys both queries are cached under.
#include "world/room_format.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

struct DirectoryCampaign {
  std::string name;
  std::string createdAt; // a timestamp text, as the store wrote it
  bool operator==(const DirectoryCampaign&) const = default;
};

struct DirectoryUser {
  std::string id;
  std::string username;
  std::vector<DirectoryCampaign> campaigns; // in the store's order
  bool operator==(const DirectoryUser&) const = default;
};

struct CampaignDirectory {
  std::vector<DirectoryUser> users; // in the store's order
  bool operator==(const CampaignDirectory&) const = default;
};

inline constexpr std::string_view campaignsApi = "campaignsApi";
inline constexpr std::string_view githubApi = "githubApi";

// The locator as the query names it: {"userId":…,"campaignName":…,"version":…}.
std::string locatorJsonText(const world::CampaignLocator& locator);
// The campaignsApi keys. getCampaign entries hold a std::shared_ptr<const world::Campaign>,
// getAllUsersLatestCampaigns entries a std::shared_ptr<const CampaignDirectory>.
std::string campaignQueryKey(const world::CampaignLocator& locator);
std::string directoryQueryKey(bool publishedOnly);
// The githubApi key of the latest release; its entry holds the tag as a std::string.
inline constexpr std::string_view latestReleaseQueryKey = "getLatestRelease(undefined)";

} // namespace vrw::state
