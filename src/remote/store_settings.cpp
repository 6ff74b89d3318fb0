/*
 * Builds the settings through one lookup helper that treats an unset and an empty variable alike.
 */
#include "remote/store_settings.hpp"

#include <cstdlib>

namespace vrw::remote {

RemoteSettings
remoteSettingsFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  const auto read = [&](const char* name) -> std::optional<std::string> {
    const char* value = getenv ? getenv(name) : std::getenv(name);
    if (!value || !*value) {
      return std::nullopt;
    }
    return std::string(value);
  };
  RemoteSettings s;
  const auto url = read("VRW_COMMUNITY_URL");
  const auto token = read("VRW_COMMUNITY_TOKEN");
  // An address without a token, or a token without an address, leaves the store absent.
  if (url && token) {
    std::string base = *url;
    // Callers append a path that starts with "/", so several trailing slashes go too.
    while (base.ends_with('/')) {
      base.pop_back();
    }
    s.store = StoreConnection{base, *token};
  }
  s.sequelUserId = read("VRW_COMMUNITY_SEQUEL_USER").value_or("");
  s.releaseFeedUrl = read("VRW_RELEASE_FEED_URL");
  return s;
}

} // namespace vrw::remote
