/*
 * Measures the community client against a fixture server, through a real curl transport. One
 * benchmark fetches a whole campaign and counts its rooms; the other fetches a large directory,
 * puts it in the app store, and builds and lays out the dialog from the store's state. The answers
 * are prepared before the timed loops, so the cost of making them is not counted.
 */
#include "menus/pages.hpp"
#include "remote/community_client.hpp"
#include "remote/fixture_server.hpp"
#include "state/app_store.hpp"
#include "state/query_cache.hpp"
#include "ui/font.hpp"
#include "ui/page_view.hpp"
#include "ui/sprite_provider.hpp"
#include "world/base64url.hpp"
#include "world/campaign_codec.hpp"
#include "world/gzip.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vrw {
namespace {

using remote::testing::FixtureServer;

// The dialog has no sprites once the directory is in.
struct NoSprites : ui::SpriteProvider {
  std::optional<gfx::Vec2> size(const ui::SpriteDirective&) override { return std::nullopt; }
  std::shared_ptr<gfx::Container> make(const ui::SpriteDirective&) override { return nullptr; }
};

// The glyph source is read and parsed on the first call; later calls return the same font, which
// lives until the program ends.
const ui::Font& gameFont() {
  static const ui::Font font = [] {
    std::ifstream in(std::string(VRW_SOURCE_DIR) + "/resources/font/glyphs.txt");
    return ui::Font::fromSource(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return font;
}

// Opened as binary so that the bytes arrive unchanged. If the file cannot be opened, the result is
// an empty string, not an error.
std::string builtinCampaignText() {
  std::ifstream in(std::string(VRW_BUILD_DIR) + "/resources/campaign.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole built-in campaign from the store, answer to decoded rooms, its copy kept.
void getCampaign276Rooms(benchmark::State& state) {
  const std::string columnar = builtinCampaignText();
  FixtureServer server;
  // The campaign text is gzipped first and then base64url encoded, because raw gzip bytes cannot
  // stand in a JSON string. The author and name are the ones the timed call asks for.
  const nlohmann::json record{{"data", world::base64urlEncode(world::gzipCompress(columnar))},
                              {"created_by", "u-1"},
                              {"name", "original-copy"},
                              {"version", 1},
                              {"published", true}};
  server.reply("/rest/v1/rpc/get_latest_campaign", {200, record.dump()});
  remote::CurlTransport http;
  storage::MemoryStorage offline;
  // The client is given the address of the offline storage, so the storage is declared first and
  // outlives it.
  remote::CommunityClient client(http,
                                 {remote::StoreConnection{server.baseUrl(), "t"}, &offline, {}});
  std::size_t rooms = 0;
  for (auto _ : state) {
    rooms = client.getCampaign({"u-1", "original-copy", -1})->rooms.size();
  }
  state.counters["rooms"] = static_cast<double>(rooms);
  // The size of the JSON as sent, with the campaign compressed and encoded, not the size of the
  // campaign text.
  state.counters["answerBytes"] = static_cast<double>(record.dump().size());
}
BENCHMARK(getCampaign276Rooms)->Unit(benchmark::kMillisecond);

// 1,000 authors with 5 campaigns each: fetched, the community dialog built from it and laid
// out in the game's font (the text drawn into its pictures; no GL upload).
void directory1000Users(benchmark::State& state) {
  nlohmann::json users = nlohmann::json::array();
  for (int u = 0; u < 1000; ++u) {
    nlohmann::json campaigns = nlohmann::json::array();
    for (int c = 0; c < 5; ++c) {
      // The dates vary but stay valid: c % 3 gives months 10 to 12 and 1 + u % 9 gives days 01 to
      // 09. Campaign 4 of user 10 gets month 11, day 02.
      campaigns.push_back(
          {{"name", "campaign number " + std::to_string(c)},
           {"created_at", "2026-1" + std::to_string(c % 3) + "-0" + std::to_string(1 + u % 9) +
                              "T10:15:00.123456+00:00"}});
    }
    users.push_back(
        {{"user",
          {{"id", "user-" + std::to_string(u)}, {"username", "author " + std::to_string(u)}}},
         {"campaigns", campaigns}});
  }
  FixtureServer server;
  server.reply("/rest/v1/rpc/get_all_users_latest_campaigns", {200, users.dump()});
  remote::CurlTransport http;
  storage::MemoryStorage offline;
  remote::CommunityClient client(http,
                                 {remote::StoreConnection{server.baseUrl(), "t"}, &offline, {}});
  auto store = state::createAppStore({});
  std::size_t elements = 0;
  NoSprites sprites;
  ui::PageViewInput input;
  input.windowSize = {320, 256};
  // Spelt from the id of user 0 and the name of campaign 0 as generated above, so a change to
  // either pattern has to be made here too.
  input.focusedItemId = "campaign-user-0-campaign number 0";
  for (auto _ : state) {
    // A new view in each iteration, so no layout is carried over from the one before.
    ui::PageView view(gameFont(), sprites);
    auto directory = client.getAllUsersLatestCampaigns(true);
    // The key takes the same flag as the fetch above. The dispatch has to come before buildPage,
    // which reads the directory from the store's state.
    store->dispatch(state::queryFulfilled(state::campaignsApi, state::directoryQueryKey(true),
                                          std::move(directory)));
    menus::MenuContext context;
    context.state = &store->state();
    // A fixed time instead of the clock, so the page does not depend on when the benchmark runs.
    context.nowSeconds = 1797848100;
    const ui::Page page = menus::buildPage(
        context, {"communityGames", false, nlohmann::json::object(), std::nullopt});
    view.update(page, input);
    benchmark::DoNotOptimize(view.contentHeight());
    // The page ends with the iteration, so its element count is copied out for the counter.
    elements = page.elements.size();
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(directory1000Users)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vrw
