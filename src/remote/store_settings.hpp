#pragma once

// Where the community store is and the token to read it with, from the environment:
// VRW_COMMUNITY_URL (the base address, without "/rest/v1"), VRW_COMMUNITY_TOKEN, and
// VRW_COMMUNITY_SEQUEL_USER (the sequel's maker). VRW_RELEASE_FEED_URL turns the release check
// on.
#include <functional>
#include <optional>
#include <string>

namespace vrw::remote {

struct StoreConnection {
  std::string baseUrl; // without a trailing "/"
  std::string token;
};

struct RemoteSettings {
  std::optional<StoreConnection> store; // absent: no store configured
  std::string sequelUserId;
  std::optional<std::string> releaseFeedUrl;
};

// Reads the variables through `getenv` (std::getenv by default); empty values count as unset.
RemoteSettings
remoteSettingsFromEnvironment(const std::function<const char*(const char*)>& getenv = nullptr);

inline constexpr const char* noStoreConfigured =
    "no community store is configured (set VRW_COMMUNITY_URL and VRW_COMMUNITY_TOKEN)";

} // namespace vrw::remote
