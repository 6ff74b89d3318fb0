#include "remote/release_check.hpp"

#include "remote/fixture_server.hpp"

#include <gtest/gtest.h>

namespace vrw::remote {
namespace {

TEST(ReleaseCheck, MarksOnlyAHigherMajorVersion) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"v28.0.1",
       R"(current game version at 27 (from "27.0.0") but latest is 28 (from "v28.0.1"))"},
      {"30", R"(current game version at 27 (from "27.0.0") but latest is 30 (from "30"))"},
      {"v27.9.9", std::nullopt},
      {"26.1", std::nullopt},
      {"nightly", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [tag, warning] : cases) {
    EXPECT_EQ(newerReleaseWarning("27.0.0", tag), warning) << tag;
  }
  EXPECT_EQ(majorVersion("v12.3"), 12);
  EXPECT_EQ(majorVersion("x1"), std::nullopt);
}

TEST(ReleaseCheck, ReadsTheTagOfTheFeed) {
  testing::FixtureServer server;
  server.reply("/latest", {200, R"({"tag_name":"v28.0.0","name":"Twenty-eight"})"});
  server.reply("/broken", {200, R"({"name":"no tag"})"});
  CurlTransport http;
  EXPECT_EQ(fetchLatestReleaseTag(http, server.baseUrl() + "/latest"), "v28.0.0");
  EXPECT_EQ(server.received().at(0).method, "GET");
  EXPECT_THROW(fetchLatestReleaseTag(http, server.baseUrl() + "/broken"), RequestFailure);
  EXPECT_THROW(fetchLatestReleaseTag(http, "http://releases.example.org/latest"), RequestFailure);
}

} // namespace
} // namespace vrw::remote
