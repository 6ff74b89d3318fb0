#include "remote/remote_queries.hpp"

#include "remote/fixture_server.hpp"
#include "state/app_store.hpp"
#include "state/query_cache.hpp"
#include "storage/persistence.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace vrw::remote {
namespace {

using testing::FixtureServer;

const std::string directoryPath = "/rest/v1/rpc/get_all_users_latest_campaigns";
const std::string oneUser =
    R"([{"user":{"id":"u-1","username":"ann"},"campaigns":[{"name":"castle","created_at":"x"}]}])";

// Holds every request until released, so the test sees the query while it is under way.
struct Gate : HttpTransport {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  CurlTransport inner;
  HttpResponse send(const HttpRequest& r) override {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return open; });
    return inner.send(r);
  }
  void release() {
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(RemoteQueries, AnswersReachTheCacheOnlyWhenPolled) {
  FixtureServer server;
  server.reply(directoryPath, {200, oneUser});
  Gate http;
  storage::MemoryStorage offline;
  CommunityClient client(http, {StoreConnection{server.baseUrl(), "t"}, &offline, {}});
  auto store = state::createAppStore({});
  RemoteQueries queries(*store, client);
  const std::string key = state::directoryQueryKey(true);

  queries.fetchDirectory(true);
  queries.fetchDirectory(true); // already under way: asked once
  const auto* entry = state::findQuery(*store->state().campaignsApi, key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, state::QueryStatus::pending);
  EXPECT_TRUE(state::isLoading(store->state()));
  EXPECT_EQ(queries.poll(), 0);

  http.release();
  queries.waitAndPoll();
  entry = state::findQuery(*store->state().campaignsApi, key);
  ASSERT_EQ(entry->status, state::QueryStatus::fulfilled);
  const auto directory = std::any_cast<DirectoryPtr>(entry->data);
  EXPECT_EQ(directory->users.at(0).campaigns.at(0).name, "castle");
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_FALSE(state::isLoading(store->state()));
}

TEST(RemoteQueries, FailuresArriveAsTheirChainOutermostFirst) {
  CurlTransport http;
  CommunityClient client(http, {std::nullopt, nullptr, {}});
  auto store = state::createAppStore({});
  RemoteQueries queries(*store, client);
  const world::CampaignLocator locator{"u-1", "castle", -1};
  queries.fetchCampaign(locator);
  queries.waitAndPoll();
  const auto* entry =
      state::findQuery(*store->state().campaignsApi, state::campaignQueryKey(locator));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->status, state::QueryStatus::rejected);
  ASSERT_EQ(entry->failure.size(), 3u);
  EXPECT_EQ(entry->failure[0].message,
            "getCampaign queryFn( " + state::locatorJsonText(locator) + " ) failed");
  EXPECT_EQ(entry->failure[1].message, "could not get campaign");
  EXPECT_EQ(entry->failure[2].message, noStoreConfigured);
}

TEST(RemoteQueries, LeavingDoesNotWaitOutASilentStore) {
  // Takes connections and never answers.
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  CurlTransport http; // 20 s before it gives up by itself
  CommunityClient client(
      http, {StoreConnection{"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "t"},
             nullptr,
             {}});
  auto store = state::createAppStore({});
  const auto started = std::chrono::steady_clock::now();
  {
    RemoteQueries queries(*store, client);
    queries.fetchDirectory(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the request is under way
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ::close(silent);
}

TEST(OfflineCopies, SurviveClearingAllData) {
  storage::MemoryStorage storage;
  storage.set("campaign/u-1/castle/-1", "{}");
  storage.set("campaignDirectory/true", "[]");
  {
    auto store = state::createAppStore({});
    storage::Persistence persistence(*store, storage, {std::chrono::milliseconds(1)});
    store->dispatch(state::clearAllData());
    persistence.flush();
  }
  EXPECT_EQ(storage.get("campaign/u-1/castle/-1"), "{}");
  EXPECT_EQ(storage.get("campaignDirectory/true"), "[]");
}

} // namespace
} // namespace vrw::remote
