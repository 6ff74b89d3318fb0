/*
 * Puts answers of the campaigns query into an app store, builds the community page from that state
 * and compares the page as plain lines of text. It covers the list, loading, failure and refetch,
 * and then a click that starts a campaign through the menu controller. The clock is fixed, so the
 * ages in the hints do not change between runs.
 */
#include "menus/menu_controller.hpp"
#include "menus/pages.hpp"

#include "core/error.hpp"
#include "state/app_store.hpp"
#include "state/campaign_directory.hpp"
#include "state/menu_slice.hpp"
#include "state/query_cache.hpp"

#include <gtest/gtest.h>

namespace vrw::menus {
namespace {

using Directory = std::shared_ptr<const state::CampaignDirectory>;

const double now = 1797848100; // 2026-12-21T10:15:00Z

// Two authors whose campaigns have ages on either side of the wording's steps. Against `now`, the
// first is 90 seconds old and reads "1 minute ago". The second is 36 hours old and reads
// "yesterday", although its UTC date is two days back. The third falls in the previous calendar
// year. The first name is full of markdown characters to test escaping.
Directory twoAuthors() {
  auto d = std::make_shared<state::CampaignDirectory>();
  d->users = {
      {"u-9",
       "Zoë",
       {{"Tower *of* [doom](x)", "2026-12-21T10:13:30Z"}, {"Moon", "2026-12-19T22:15:00Z"}}},
      {"u-2", "amy", {{"Farm", "2025-11-01T00:00:00Z"}}}};
  return d;
}

struct CommunityPage : ::testing::Test {
  std::unique_ptr<state::Store> store = state::createAppStore({});
  MenuContext context;
  // The page looks its data up under this same key, so results dispatched under another would not
  // show.
  const std::string key = state::directoryQueryKey(true);

  // Takes the state from the store at each call, so the page reflects the latest dispatch.
  ui::Page page() {
    context.state = &store->state();
    context.nowSeconds = now;
    return buildPage(context, {"communityGames", false, nlohmann::json::object(), std::nullopt});
  }
  // Flattens the page into one line per element and skips kinds it does not know. `hint.at(0)`
  // throws for an item without a hint, which fails the test.
  static std::vector<std::string> texts(const ui::Page& p) {
    std::vector<std::string> out;
    for (const auto& e : p.elements) {
      if (const auto* m = std::get_if<ui::MenuItem>(&e)) {
        out.push_back(m->id + " | " + m->label.markdown + " | " + m->hint.at(0).markdown);
      } else if (const auto* t = std::get_if<ui::TextBlock>(&e)) {
        out.push_back(t->text.markdown);
      } else if (const auto* s = std::get_if<ui::SpriteBlock>(&e)) {
        out.push_back("sprite " + s->source);
      }
    }
    return out;
  }
};

TEST_F(CommunityPage, ListsEachAuthorsCampaignsUnderTheirName) {
  store->dispatch(state::queryFulfilled(state::campaignsApi, key, twoAuthors()));
  const ui::Page p = page();
  EXPECT_EQ(p.path, (std::vector<std::string>{"Play", "Community"}));
  // The id keeps the campaign's raw name, while the label has its markdown characters escaped and
  // so shows them literally.
  EXPECT_EQ(texts(p),
            (std::vector<std::string>{
                "By Zoë:",
                "campaign-u-9-Tower *of* [doom](x) | ‘Tower \\*of\\* \\[doom\\]\\(x\\)’ | "
                "Updated 1 minute ago",
                "campaign-u-9-Moon | ‘Moon’ | Updated yesterday",
                "By amy:",
                "campaign-u-2-Farm | ‘Farm’ | Updated last year",
            }));
  for (const auto& e : p.elements) {
    if (const auto* m = std::get_if<ui::MenuItem>(&e)) {
      EXPECT_TRUE(m->doubleHeightWhenFocused);
    }
  }
}

TEST_F(CommunityPage, ShowsLoadingThenTheFailure) {
  store->dispatch(state::queryStarted(state::campaignsApi, key));
  const ui::Page loading = page();
  EXPECT_TRUE(loading.errorBorder);
  EXPECT_EQ(texts(loading), (std::vector<std::string>{"sprite texture-animated-quib_walking_d4"}));

  store->dispatch(
      state::queryRejected(state::campaignsApi, key,
                           std::make_exception_ptr(core::Error("could not get user campaigns"))));
  EXPECT_EQ(texts(page()), (std::vector<std::string>{"sprite texture-animated-dalek",
                                                     "Failed to load campaigns"}));
  // A refetch keeps showing what was there.
  store->dispatch(state::queryFulfilled(state::campaignsApi, key, twoAuthors()));
  // Starting a query over a fulfilled one keeps the old data, so the authors stay on the page and
  // the loading sprite does not return.
  store->dispatch(state::queryStarted(state::campaignsApi, key));
  EXPECT_EQ(texts(page()).at(0), "By Zoë:");
}

TEST_F(CommunityPage, SelectingACampaignStartsItsLatestVersion) {
  store->dispatch(state::queryFulfilled(state::campaignsApi, key, twoAuthors()));
  // The submenus are opened in the order a player would go through them, which leaves the
  // community page in front for the click.
  store->dispatch(state::goToSubmenu("whichGame"));
  store->dispatch(state::goToSubmenu("communityGames"));
  MenuController menus(*store, {});
  menus.frame(0);
  menus.clickItem("campaign-u-9-Moon");
  const auto& inPlay = *store->state().gameInPlay;
  ASSERT_TRUE(inPlay.gameRunning);
  const auto& locator = *inPlay.gameInPlay.campaignLocator;
  EXPECT_EQ(locator.userId, "u-9");
  EXPECT_EQ(locator.campaignName, "Moon");
  // -1 in place of a version number asks for the latest one.
  EXPECT_EQ(locator.version, -1);
}

TEST_F(CommunityPage, WithoutAStoreTheGameChoiceSaysSo) {
  context.communityStore = false;
  context.state = &store->state();
  const ui::Page p =
      buildPage(context, {"whichGame", false, nlohmann::json::object(), std::nullopt});
  // Each entry except `originalGame` must carry the notice. Only its last hint is compared, so
  // others may stand before it.
  for (const auto& e : p.elements) {
    if (const auto* m = std::get_if<ui::MenuItem>(&e); m && m->id != "originalGame") {
      EXPECT_EQ(m->hint.back().markdown, "No community store is configured") << m->id;
    }
  }
}

} // namespace
} // namespace vrw::menus
