#include "remote/community_client.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "remote/fixture_server.hpp"
#include "remote/rpc.hpp"
#include "world/base64url.hpp"
#include "world/campaign_codec.hpp"
#include "world/gzip.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace vrw::remote {
namespace {

using nlohmann::json;
using testing::FixtureServer;
using testing::Reply;

const std::string token =
    "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2VjcmV0LXRva2VuLWZvci10ZXN0cw";
const world::CampaignLocator community{"u-1", "castle", -1};

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VRW_SOURCE_DIR) + "/tests/world/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string compressed(std::string_view text) {
  return world::base64urlEncode(world::gzipCompress(text));
}

json record(const std::string& data, int version = 4) {
  return {{"data", data},
          {"created_by", "u-1"},
          {"name", "castle"},
          {"version", version},
          {"published", true}};
}

std::string chainOf(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    std::string out;
    for (const auto& m : core::errorChain(std::current_exception())) {
      out = m + (out.empty() ? "" : " <- ") + out; // outermost first
    }
    return out;
  }
  return "(no error)";
}

// The client against the fixture server, with its copies in memory.
struct Rig {
  FixtureServer server;
  CurlTransport http{HttpLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000),
                                std::size_t{1} << 20}};
  storage::MemoryStorage offline;
  CommunityClient client{http, {StoreConnection{server.baseUrl(), token}, &offline, nullptr}};

  void answerCampaign(Reply r) { server.reply("/rest/v1/rpc/get_latest_campaign", std::move(r)); }
  void answerDirectory(Reply r) {
    server.reply("/rest/v1/rpc/get_all_users_latest_campaigns", std::move(r));
  }
};

TEST(RemoteCall, SendsTheArgumentsAndTheTokenAsTheStoreExpects) {
  struct Case {
    int version;
    json body;
  };
  const std::vector<Case> cases{
      {3, {{"p_campaign_name", "castle"}, {"p_user_id", "u-1"}, {"p_version", 3}}},
      {-1, {{"p_campaign_name", "castle"}, {"p_user_id", "u-1"}}},
      {0, {{"p_campaign_name", "castle"}, {"p_user_id", "u-1"}, {"p_version", 0}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.answerCampaign({200, record(compressed(fixture("small.campaign.json"))).dump()});
    rig.client.getCampaign({"u-1", "castle", c.version});
    const auto sent = rig.server.received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/rest/v1/rpc/get_latest_campaign");
    EXPECT_EQ(json::parse(sent[0].body), c.body) << "version " << c.version;
    EXPECT_EQ(sent[0].headers.at("apikey"), token);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + token);
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
  }
}

TEST(RemoteCall, ErrorRecordsOfTheStoreBecomeTheFailure) {
  struct Case {
    Reply reply;
    std::string message;
  };
  const std::vector<Case> cases{
      {{400, R"({"message":"function not found","details":"d","hint":"h","code":"PGRST202"})"},
       "function not found"},
      {{502, "Bad gateway"}, "Bad gateway"},
      {{302, "", {"Location: http://203.0.113.9/elsewhere"}}, "the store answered 302"},
  };
  for (const auto& c : cases) {
    FixtureServer server;
    server.reply("/rest/v1/rpc/f", c.reply);
    CurlTransport http;
    try {
      remoteCall(http, {server.baseUrl(), token}, "f", json::object());
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const RemoteCallError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.status(), c.reply.status);
    }
    EXPECT_EQ(server.received().size(), 1u) << "a redirect is never followed";
  }
  FixtureServer server;
  server.reply("/rest/v1/rpc/f", {400, R"({"message":"m","details":"d","hint":"h","code":"c"})"});
  CurlTransport http;
  try {
    remoteCall(http, {server.baseUrl(), token}, "f", json::object());
  } catch (const RemoteCallError& e) {
    EXPECT_EQ(e.details(), "d");
    EXPECT_EQ(e.hint(), "h");
    EXPECT_EQ(e.code(), "c");
  }
}

TEST(RemoteCall, AnEmptyAnswerGivesNothing) {
  FixtureServer server;
  server.reply("/rest/v1/rpc/f", {204, ""});
  CurlTransport http;
  EXPECT_TRUE(remoteCall(http, {server.baseUrl(), token}, "f", json::object()).is_null());
}

TEST(Addresses, PlainHttpOnlyToThisMachine) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"https://store.example.org", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.45.3.2", true},
      {"http://localhost:9", true},
      {"http://[::1]:3000", true},
      {"http://store.example.org", false},
      {"http://127.0.0.1.example.org", false},
      {"http://10.0.0.1", false},
      {"ftp://127.0.0.1", false},
      {"file:///etc/passwd", false},
      {"not an address", false},
  };
  for (const auto& [url, allowed] : cases) {
    bool passed = true;
    try {
      checkAddress(url);
    } catch (const RequestFailure& e) {
      passed = false;
      EXPECT_THAT(e.what(), ::testing::StartsWith("SecurityError: ")) << url;
    }
    EXPECT_EQ(passed, allowed) << url;
  }
  // The refused store is never asked: the failure is the refusal.
  CurlTransport http;
  storage::MemoryStorage offline;
  CommunityClient client(http, {StoreConnection{"http://store.example.org", token}, &offline, {}});
  EXPECT_THAT(chainOf([&] { client.getCampaign(community); }),
              ::testing::HasSubstr("could not get campaign <- SecurityError: the address must "
                                   "use https"));
}

TEST(OfflineRule, AGoodAnswerIsKeptAndStandsInWhenTheStoreFails) {
  Rig rig;
  const json answer = record(compressed(fixture("small.campaign.json")), 7);
  rig.answerCampaign({200, answer.dump()});
  const auto fetched = rig.client.getCampaign(community);
  EXPECT_EQ(fetched->locator->userId, "u-1");
  EXPECT_EQ(fetched->locator->campaignName, "castle");
  EXPECT_EQ(fetched->locator->version, 7);
  EXPECT_EQ(fetched->meta, json({{"published", true}}));
  EXPECT_FALSE(fetched->rooms.empty());
  ASSERT_TRUE(rig.offline.get("campaign/u-1/castle/-1"));
  EXPECT_EQ(json::parse(*rig.offline.get("campaign/u-1/castle/-1")), answer);

  rig.answerCampaign({500, R"({"message":"the database is down"})"});
  const auto offline = rig.client.getCampaign(community);
  EXPECT_EQ(world::campaignToJson(*offline), world::campaignToJson(*fetched));

  EXPECT_EQ(chainOf([&] {
              rig.client.getCampaign({"u-1", "never-seen", -1});
            }),
            "getCampaign queryFn( {\"userId\":\"u-1\",\"campaignName\":\"never-seen\","
            "\"version\":-1} ) failed <- could not get campaign <- the database is down");
}

TEST(OfflineRule, TheStoreStoppedStillLeavesTheCopies) {
  storage::MemoryStorage offline;
  std::string base;
  {
    Rig rig;
    rig.answerCampaign({200, record(compressed(fixture("small.col1.json"))).dump()});
    rig.answerDirectory(
        {200, R"([{"user":{"id":"u-1","username":"ann"},)"
              R"("campaigns":[{"name":"castle","created_at":"2026-12-01T00:00:00Z"}]}])"});
    rig.client.getCampaign(community);
    rig.client.getAllUsersLatestCampaigns(true);
    for (const auto& key : rig.offline.keys()) {
      offline.set(key, *rig.offline.get(key));
    }
    base = rig.server.baseUrl();
  } // the server is gone: its port refuses
  CurlTransport http;
  CommunityClient client(http, {StoreConnection{base, token}, &offline, {}});
  EXPECT_FALSE(client.getCampaign(community)->rooms.empty());
  EXPECT_EQ(client.getAllUsersLatestCampaigns(true)->users.at(0).username, "ann");
  EXPECT_THAT(chainOf([&] { client.getAllUsersLatestCampaigns(false); }),
              ::testing::MatchesRegex("getAllUsersLatestCampaigns queryFn\\(\\) failed: could not "
                                      "get user campaigns <- could not get user campaigns <- "
                                      "NetworkError: .*"));
  // With no store configured, the copies serve just the same.
  CommunityClient unconfigured(http, {std::nullopt, &offline, {}});
  EXPECT_FALSE(unconfigured.getCampaign(community)->rooms.empty());
  EXPECT_THAT(chainOf([&] {
                unconfigured.getCampaign({"u-2", "x", 1});
              }),
              ::testing::EndsWith("could not get campaign <- " + std::string(noStoreConfigured)));
}

// Counts requests and answers none: for what must never reach the network.
struct NoNetwork : HttpTransport {
  int sent = 0;
  HttpResponse send(const HttpRequest&) override {
    ++sent;
    throw RequestFailure("NetworkError: not here");
  }
};

TEST(GetCampaign, InlineAndBuiltInCampaignsNeverTouchTheNetwork) {
  NoNetwork http;
  storage::MemoryStorage offline;
  int builtinDecodes = 0;
  CommunityClient client(http, {StoreConnection{"https://store.example.org", token}, &offline, [&] {
                                  ++builtinDecodes;
                                  return world::decodeCampaignText(fixture("small.col1.json"));
                                }});
  const std::string name = "data:" + compressed(fixture("small.campaign.json"));
  const auto inlined = client.getCampaign({"editorUser", name, -1});
  EXPECT_FALSE(inlined->rooms.empty());
  const world::CampaignLocator original{"@@original", "original", -1};
  EXPECT_EQ(client.getCampaign(original), client.getCampaign(original)) << "decoded once";
  EXPECT_EQ(builtinDecodes, 1);
  EXPECT_EQ(http.sent, 0);
  EXPECT_TRUE(offline.keys().empty());
  EXPECT_THAT(chainOf([&] {
                client.getCampaign({"editorUser", "data:!!!", -1});
              }),
              ::testing::HasSubstr("error decompressing object"));
}

TEST(BadAnswers, FailInTheirOwnWordsAndLoseNoCopy) {
  // 70 MB of zeros inflate past the cap on inflated campaigns from a few kilobytes.
  const std::string bomb = compressed(std::string(std::size_t{70} << 20, '\0'));
  struct Case {
    std::string what;
    Reply reply;
    std::string failure; // the chain, outermost first, past the query's own message
    bool usesCopy;       // a failed request, which the copy stands in for
  };
  const std::vector<Case> cases{
      {"not JSON", {200, "<html>teapot</html>"}, "could not get campaign <- SyntaxError: ", true},
      {"truncated",
       {200, R"({"data":"abc","created_by")", {}, 4000},
       "could not get campaign <- NetworkError: ",
       true},
      {"huge",
       {200, std::string(std::size_t{2} << 20, ' ')},
       "could not get campaign <- AbortError: the answer is larger than 1048576 bytes",
       true},
      {"wrong fields",
       {200, R"({"data":7,"created_by":"u-1","name":"castle","version":1})"},
       "could not get campaign <- the store's answer is not a campaign record: `data` is "
       "missing or of the wrong type",
       true},
      {"no rows", {200, "[]"}, "could not get campaign <- the store has no such campaign", true},
      {"an error record",
       {404, R"({"message":"no campaign castle","code":"P0002"})"},
       "could not get campaign <- no campaign castle",
       true},
      {"a gzip bomb in data", {200, record(bomb).dump()}, "error decompressing object", false},
      {"data that is not Base64url",
       {200, record("*not*base64*").dump()},
       "error decompressing object",
       false},
  };
  const std::string prefix =
      "getCampaign queryFn( " + state::locatorJsonText(community) + " ) failed <- ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Rig rig;
      rig.answerCampaign(c.reply);
      EXPECT_THAT(chainOf([&] { rig.client.getCampaign(community); }),
                  ::testing::StartsWith(prefix + c.failure));
      EXPECT_TRUE(rig.offline.keys().empty()) << "a bad answer is never kept";
    }
    Rig rig;
    const std::string good = record(compressed(fixture("small.campaign.json"))).dump();
    rig.offline.set("campaign/u-1/castle/-1", good);
    rig.answerCampaign(c.reply);
    if (c.usesCopy) {
      EXPECT_FALSE(rig.client.getCampaign(community)->rooms.empty());
    } else {
      EXPECT_THAT(chainOf([&] { rig.client.getCampaign(community); }),
                  ::testing::HasSubstr(c.failure));
    }
    EXPECT_EQ(json::parse(*rig.offline.get("campaign/u-1/castle/-1")), json::parse(good));
  }
}

TEST(BadAnswers, AnUnreachableStoreFailsAsARequestThatWasNotSent) {
  int port;
  {
    FixtureServer gone;
    port = std::stoi(gone.baseUrl().substr(gone.baseUrl().rfind(':') + 1));
  }
  CurlTransport http;
  CommunityClient client(
      http, {StoreConnection{"http://127.0.0.1:" + std::to_string(port), token}, nullptr, {}});
  EXPECT_THAT(chainOf([&] { client.getCampaign(community); }),
              ::testing::HasSubstr("could not get campaign <- NetworkError: "));
}

TEST(Directory, KeepsTheStoresOrderAndAsksForPublishedOnlyWhenTold) {
  Rig rig;
  // Objects keyed by id as well as arrays: the values count, in the order given.
  rig.answerDirectory({200, R"({"zed":{"user":{"id":"zed","username":"Zed"},"campaigns":{)"
                            R"("b":{"name":"beta","created_at":"2026-12-20T10:00:00Z"},)"
                            R"("a":{"name":"alpha","created_at":"2026-12-19T10:00:00Z"}}},)"
                            R"("amy":{"user":{"id":"amy","username":"Amy"},"campaigns":[]}})"});
  const auto d = rig.client.getAllUsersLatestCampaigns(true);
  ASSERT_EQ(d->users.size(), 2u);
  EXPECT_EQ(d->users[0].username, "Zed");
  EXPECT_EQ(d->users[0].campaigns.at(0).name, "beta");
  EXPECT_EQ(d->users[0].campaigns.at(1).name, "alpha");
  EXPECT_EQ(d->users[1].id, "amy");
  rig.client.getAllUsersLatestCampaigns(false);
  const auto sent = rig.server.received();
  EXPECT_EQ(json::parse(sent.at(0).body), json({{"p_published_only", true}}));
  EXPECT_EQ(json::parse(sent.at(1).body), json({{"p_published_only", false}}));
  EXPECT_TRUE(rig.offline.get("campaignDirectory/true"));
  EXPECT_TRUE(rig.offline.get("campaignDirectory/false"));

  rig.answerDirectory({200, R"([{"user":{"id":"x"},"campaigns":[]}])"});
  EXPECT_EQ(rig.client.getAllUsersLatestCampaigns(true)->users.size(), 2u) << "the copy";
}

TEST(OfflineKeys, NameTheLocatorsParts) {
  EXPECT_EQ(offlineCampaignKey({"u-1", "castle", 3}), "campaign/u-1/castle/3");
  EXPECT_EQ(offlineCampaignKey({"u-1", "castle", -1}), "campaign/u-1/castle/-1");
  EXPECT_EQ(offlineCampaignKey({"", "castle", 2}), "campaign/$$noUserId/castle/2");
  EXPECT_EQ(offlineDirectoryKey(true), "campaignDirectory/true");
}

TEST(Token, NeverReachesTheLogOrTheMessages) {
  std::vector<std::string> lines;
  core::ScopedLogSink sink([&](core::LogLevel, std::string_view t) { lines.emplace_back(t); });
  Rig rig;
  rig.answerCampaign({200, record(compressed(fixture("small.campaign.json"))).dump()});
  rig.client.getCampaign(community);
  rig.answerCampaign({401, R"({"message":"JWT expired"})"});
  rig.client.getCampaign(community); // from the copy, with a line that says so
  std::string failures = chainOf([&] { rig.client.getCampaign({"u-1", "other", -1}); });
  failures += chainOf([&] { rig.client.getAllUsersLatestCampaigns(true); });
  EXPECT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  EXPECT_EQ(failures.find(token), std::string::npos) << failures;
}

} // namespace
} // namespace vrw::remote
