#pragma once

// Every campaign the game plays comes through getCampaign: the built-in one from the
// executable's resources, an inline "data:" one from its own name, any other from the
// community store. Store answers are kept in storage ("campaign/…", "campaignDirectory/…") so
// that a campaign or directory seen once still loads without a network.
//
//   remote::CurlTransport http;
//   remote::CommunityClient client(http, {.store = settings.store, .offline = &storage,
//                                         .builtin = readBuiltinCampaign});
//   auto campaign = client.getCampaign(locator); // blocks: call off the game thread
#include "remote/http.hpp"
#include "remote/store_settings.hpp"
#include "state/campaign_directory.hpp"
#include "storage/key_value_storage.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vrw::remote {

using CampaignPtr = std::shared_ptr<const world::Campaign>;
using DirectoryPtr = std::shared_ptr<const state::CampaignDirectory>;

struct CommunityOptions {
  std::optional<StoreConnection> store;        // absent: every request fails, copies still serve
  storage::KeyValueStorage* offline = nullptr; // where the copies live; null keeps none
  std::function<world::Campaign()> builtin;    // the built-in campaign, decoded at most once
};

// The storage keys of the copies.
std::string offlineCampaignKey(const world::CampaignLocator& locator);
std::string offlineDirectoryKey(bool publishedOnly);

// A directory as the store answers it (JSON text); fails naming what is wrong.
state::CampaignDirectory campaignDirectoryFromText(std::string_view text);

class CommunityClient {
public:
  CommunityClient(HttpTransport& http, CommunityOptions options);

  bool storeConfigured() const { return options_.store.has_value(); }
  // Ends the requests under way (the program is leaving).
  void cancelRequests() { http_.cancel(); }

  // Fails with "getCampaign queryFn( " + locator JSON + " ) failed", caused by "could not get
  // campaign" (the store's error inside), "error decompressing object" and the like.
  CampaignPtr getCampaign(const world::CampaignLocator& locator);
  // Fails with "getAllUsersLatestCampaigns queryFn() failed: " + the failure's text.
  DirectoryPtr getAllUsersLatestCampaigns(bool publishedOnly);

private:
  CampaignPtr builtinCampaign();
  CampaignPtr remoteCampaign(const world::CampaignLocator& locator);
  DirectoryPtr directory(bool publishedOnly);

  HttpTransport& http_;
  CommunityOptions options_;
  std::mutex builtinMutex_;
  CampaignPtr builtin_;
};

} // namespace vrw::remote
