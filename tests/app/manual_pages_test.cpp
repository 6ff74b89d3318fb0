/*
 * Checks the manual carried in the resource table: its pages have the expected titles, the sprites
 * they name exist in three sheets, and each manual scroll in the built-in campaign opens its page.
 * Two helpers gather the data, one walking the campaign's items for scrolls and the other cutting
 * sprite sources out of markdown. The scroll test goes through a real store with the game flow
 * listeners, from the dispatched action to the built page. The golden tests set the menu stack by
 * hand and draw it.
 */
#include "../render/golden_support.hpp"
#include "../ui/ui_support.hpp"
#include "app_support.hpp"

#include "app/manual_pages.hpp"
#include "app/menu_layer.hpp"
#include "host/resource_table.hpp"
#include "menus/game_flow.hpp"
#include "menus/manual.hpp"
#include "menus/pages.hpp"
#include "render/sheet_meta.hpp"
#include "state/app_store.hpp"
#include "state/menu_slice.hpp"
#include "ui/font.hpp"
#include "ui/rich_text.hpp"
#include "ui/sprite_provider.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vrw;

namespace {

// Loaded on first use and kept by the static, so references and text pointers taken from it stay
// good for the whole run.
const menus::Manual& manual() {
  static const auto m = app::loadManual(host::ResourceTable::embedded());
  return *m;
}

struct Scroll {
  std::string room;
  std::string page;
};

// Every scroll of the built-in campaign that names a page of the manual.
std::vector<Scroll> builtInManualScrolls() {
  std::vector<Scroll> out;
  for (const auto& [id, room] : render::testing::builtInCampaign().rooms) {
    for (const auto& [itemId, item] : room.items) {
      const auto& c = item.config;
      // The type is tested first, so only a pickup's config is read. A missing key gives "", which
      // matches neither word and passes the item over.
      if (item.type == "pickup" && c.value("gives", "") == "scroll" &&
          c.value("source", "") == "manual") {
        out.push_back({id, c.value("page", "")});
      }
    }
  }
  return out;
}

// The sources of every sprite directive in a page, as the renderer reads them.
std::vector<std::string> spriteSources(const std::string& markdown) {
  const std::string md = ui::normaliseMarkdown(markdown);
  std::vector<std::string> out;
  // In "![](texture-q?float-left)" the "](" is at 2 and the ")" at 24, so the source is the 20
  // characters from 4. A directive that is never closed is skipped and the search goes on after
  // its "![".
  for (std::size_t at = md.find("!["); at != std::string::npos; at = md.find("![", at + 2)) {
    const std::size_t mid = md.find("](", at);
    const std::size_t close = mid == std::string::npos ? mid : md.find(')', mid);
    if (close != std::string::npos) {
      out.push_back(md.substr(mid + 2, close - mid - 2));
    }
  }
  return out;
}

} // namespace

TEST(ManualPages, EveryPageIsCarriedWithItsTitle) {
  // Titles are compared exactly, so the space after "Quib" and "Dorl" and the curly apostrophe
  // count.
  const std::vector<std::pair<std::string, std::string>> titles{
      {"historyOfTheRoduvidodiEmpire", "The Roduvidodi Empire"},
      {"theGame", "The Game"},
      {"zazudev", "Planet Zazudev"},
      {"penitentiary", "Planet Penitentiary"},
      {"safari", "Planet Safari"},
      {"viduRadez", "Planet Viduradez"},
      {"roduvidodi", "Planet Roduvidodi"},
      {"quib", "Quib "},
      {"dorl", "Dorl "},
      {"reincarnationFish", "Reincarnation Fish"},
      {"cuddlyStuffedWhiteRabbits", "Cuddly Stuffed White Rabbits"},
      {"hooter", "Hooter"},
      {"doughnuts", "Doughnuts"},
      {"bag", "Bag"},
      {"crowns", "Crowns"},
      {"teleports", "Teleports"},
      {"springs", "Springs"},
      {"switches", "Switches"},
      {"conveyorBelts", "Conveyor Belts"},
      {"hushPuppies", "Hush Puppies"},
      {"theEmperorsGuardian", "The Emperor’s Guardian"},
      {"swopKey", "Swop Key"},
      {"hintsAndTips", "Hints and Tips"},
      {"credits", "Credits"},
      {"installPwa", "PWA install instructions"},
      {"installNative", "Download and install"},
      {"teleportBack", "Exalted Emperor:"},
  };
  // The three counts, of this list, the page table and the loaded manual, must agree. When a page
  // is added, add its title here too.
  ASSERT_EQ(titles.size(), menus::manualPageNames().size());
  for (const auto& [name, title] : titles) {
    const std::string* text = manual().text(name);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(menus::manualTitle(*text), title) << name;
  }
  EXPECT_EQ(manual().size(), titles.size()) << "a page in resources/manual that no table names";
}

TEST(ManualPages, EverySpriteAPageNamesIsInEverySheet) {
  for (const char* sheet : {"Tessarel", "Pellish", "Debug"}) {
    const render::SheetData data = render::assembleSheetData(*render::findSheetMeta(sheet));
    for (const auto& page : menus::manualPageNames()) {
      for (const std::string& source : spriteSources(*manual().text(page.name))) {
        const ui::SpriteDirective d = ui::parseSpriteDirective(source);
        // An animated directive names an animation and a still one names a single frame; the sheet
        // keeps these in separate tables, so the wrong table would report a sprite as lacking.
        const bool found =
            d.animated() ? data.animations.contains(d.name()) : data.frames.contains(d.name());
        EXPECT_TRUE(found) << sheet << " lacks " << source << " of the page " << page.name;
      }
    }
  }
}

// A scroll picked up in play marks its page read and shows that page, alone on the stack.
TEST(ManualPages, EveryBuiltInScrollOpensItsPage) {
  const auto scrolls = builtInManualScrolls();
  // Without this floor the loop would pass with nothing checked if the filter stopped matching the
  // campaign's items.
  ASSERT_GE(scrolls.size(), 20u);
  auto shared = app::loadManual(host::ResourceTable::embedded());
  for (const Scroll& s : scrolls) {
    SCOPED_TRACE(s.room + " names " + s.page);
    ASSERT_TRUE(menus::isManualPageName(s.page));
    // A new store for each scroll, so a page marked read or a menu opened by an earlier one cannot
    // make a later check pass.
    auto store = state::createAppStore({});
    // The listeners must be in place before scrollRead is dispatched, since they react to actions
    // as they come.
    menus::registerGameFlowListeners(*store);
    store->dispatch(state::closeAllMenus());
    store->dispatch(state::scrollRead({"manual", s.page, std::nullopt}));
    // at() throws when the page has no entry, so a scroll that was never recorded fails the test
    // as well as one recorded as false.
    EXPECT_TRUE(store->state().gameInPlay->gameInPlay.scrollsRead.at(s.page));
    menus::MenuContext context;
    context.state = &store->state();
    context.manual = shared;
    const ui::Page page = menus::buildPage(context);
    EXPECT_EQ(page.menuId, "markdown/" + s.page);
    // Stops here on an empty page, because front() below needs an element.
    ASSERT_FALSE(page.elements.empty());
    EXPECT_EQ(std::get<ui::TextBlock>(page.elements.front()).text.markdown, *manual().text(s.page));
  }
}

namespace {

using app::testing::compiledFont;
using app::testing::fetchSheet;

class ManualGolden : public ui::testing::GlFixture {
protected:
  image::Image drawStack(const std::vector<state::MenuEntry>& openMenus,
                         const render::SpriteOption& option) {
    state::AppState appState = state::initialAppState({});
    // This local hides the namespace only for plain uses of the name. Before :: the compiler looks
    // for namespaces and types alone, so menus::MenuContext still resolves.
    auto menus = std::make_shared<state::GameMenusSlice>();
    menus->openMenus = openMenus;
    // The page is built from the app state and the layer is given the stack directly; both use
    // this one slice, so they cannot disagree about which menus are open.
    appState.gameMenus = menus;
    menus::MenuContext context;
    context.state = &appState;
    context.manual = app::loadManual(host::ResourceTable::embedded());
    app::MenuLayer layer(compiledFont(), fetchSheet);
    app::MenuLayerFrame f;
    f.windowSize = {640, 512};
    f.totalUpscale = 2;
    f.spriteOption = option;
    layer.update(menus::buildPage(context), *menus, f);
    return draw(*layer.root(), 640, 512);
  }
};

} // namespace

// The list over the about dialog, and a page read from a scroll in play, as the window draws them.
TEST_F(ManualGolden, TheListAndAScroll) {
  state::MenuEntry list{"readTheManual", true, nlohmann::json::object(), "markdown/bag"};
  state::MenuEntry about{"about", false, nlohmann::json::object(), "manual"};
  // The front of the list is the top of the stack, so the list of pages comes before the about
  // dialog it covers.
  render::testing::expectGolden("manual_list_tessarel",
                                drawStack({list, about}, {"Tessarel", false}));
  state::MenuEntry scroll{"markdown/hooter", false, nlohmann::json::object(), std::nullopt};
  render::testing::expectGolden("manual_scroll_hooter_tessarel",
                                drawStack({scroll}, {"Tessarel", false}));
  // The same stack as the picture before, with only the second field of the sprite option changed.
  render::testing::expectGolden("manual_scroll_hooter_twotone",
                                drawStack({scroll}, {"Tessarel", true}));
}
