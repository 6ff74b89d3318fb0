// Against the community store that scripts/campaign-store runs: the test run's own
// (VRW_TEST_STORE_URL, TOKEN and DIR, set by scripts/test) or a configured one (VRW_COMMUNITY_URL;
// VRW_CAMPAIGN_STORE names another copy of the script); skipped without one.
#include "remote/community_client.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vrw::remote {
namespace {

struct RealStore : ::testing::Test {
  void SetUp() override {
    // The test run's own store (scripts/test starts one) stands in for a configured one.
    if (const char* url = std::getenv("VRW_TEST_STORE_URL"); url && *url) {
      ::setenv("VRW_COMMUNITY_URL", url, 1);
      const char* token = std::getenv("VRW_TEST_STORE_TOKEN");
      ::setenv("VRW_COMMUNITY_TOKEN", token ? token : "", 1);
      if (const char* dir = std::getenv("VRW_TEST_STORE_DIR")) {
        ::setenv("VRW_STORE_DIR", dir, 1);
      }
    }
    settings = remoteSettingsFromEnvironment();
    if (!settings.store) {
      GTEST_SKIP() << "no store: VRW_COMMUNITY_URL and VRW_COMMUNITY_TOKEN are unset "
                      "(scripts/campaign-store start prints them)";
    }
  }
  // Adds a campaign version as its author would.
  static void add(const std::string& file, const std::string& user, bool publish) {
    const char* script = std::getenv("VRW_CAMPAIGN_STORE"); // the script, when not ours
    const std::string command =
        (script ? std::string(script) : std::string(VRW_SOURCE_DIR) + "/scripts/campaign-store") +
        " add '" + std::string(VRW_SOURCE_DIR) + "/tests/world/fixtures/" + file + "' --user " +
        user + (publish ? " --publish" : "") + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The user's entry in the directory.
  const state::DirectoryUser* find(const state::CampaignDirectory& d, const std::string& name) {
    for (const auto& u : d.users) {
      if (u.username == name) {
        return &u;
      }
    }
    return nullptr;
  }

  RemoteSettings settings;
  CurlTransport http;
  storage::MemoryStorage offline;
};

TEST_F(RealStore, APublishedCampaignIsListedAndLoadsPlainOrColumnar) {
  add("small.campaign.json", "remote-test-plain", true);
  add("small.col1.json", "remote-test-col", true);
  add("small.campaign.json", "remote-test-draft", false);
  CommunityClient client(http, {settings.store, &offline, {}});
  const auto published = client.getAllUsersLatestCampaigns(true);
  const auto all = client.getAllUsersLatestCampaigns(false);
  EXPECT_EQ(find(*published, "remote-test-draft"), nullptr);
  EXPECT_NE(find(*all, "remote-test-draft"), nullptr);
  for (const char* user : {"remote-test-plain", "remote-test-col"}) {
    const auto* entry = find(*published, user);
    ASSERT_NE(entry, nullptr) << user;
    ASSERT_FALSE(entry->campaigns.empty());
    const world::CampaignLocator latest{entry->id, entry->campaigns[0].name, -1};
    const auto campaign = client.getCampaign(latest);
    EXPECT_FALSE(campaign->rooms.empty());
    EXPECT_EQ(campaign->locator->userId, entry->id);
    EXPECT_EQ(client.getCampaign({entry->id, latest.campaignName, campaign->locator->version})
                  ->locator->version,
              campaign->locator->version);
  }
}

TEST_F(RealStore, AMissingCampaignFailsWithTheStoresErrorRecord) {
  CommunityClient client(http, {settings.store, &offline, {}});
  try {
    client.getCampaign({"no-such-user", "no-such-campaign", -1});
    FAIL() << "no failure";
  } catch (const std::exception& e) {
    const auto chain = core::errorChain(e);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[chain.size() - 2], "could not get campaign");
  }
}

} // namespace
} // namespace vrw::remote
