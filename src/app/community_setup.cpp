/*
 * Sets up the client after the settings and transport it is given, which are declared before it;
 * the fallback campaign gets a locator with the original names and -1 when it has none.
 */
#include "app/community_setup.hpp"

#include "app/commands.hpp"
#include "world/room_format.hpp"

namespace vrw::app {

namespace {

world::Campaign builtin() {
  world::Campaign campaign = readCampaign(std::nullopt);
  if (!campaign.locator) {
    campaign.locator = world::CampaignLocator{std::string(world::originalUserId),
                                              std::string(world::originalCampaignName), -1};
  }
  return campaign;
}

} // namespace

Community::Community(storage::KeyValueStorage* offline, remote::RemoteSettings s)
    : settings(std::move(s)), http(),
      client(http, remote::CommunityOptions{settings.store, offline, builtin}) {}

} // namespace vrw::app
