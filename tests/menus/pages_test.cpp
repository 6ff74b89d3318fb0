/*
 * Checks what the dialogs contain, without a controller or any drawing. The fixture hands
 * buildPage a menu entry and a context that refers to the store's current state, and small helpers
 * pick the items and texts out of the result. A page shows the state at the moment it was built,
 * so tests dispatch their changes first and build again to see them. Separate tests cover the
 * reading of credits, the direction characters face and the loading page.
 */
#include "menus/pages.hpp"

#include "core/log.hpp"
#include "state/app_store.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vrw::menus {
namespace {

using Ids = std::vector<std::string>;

class Pages : public ::testing::Test {
protected:
  // The state is fetched again for each build, so a page reflects what was dispatched before it.
  ui::Page build(const std::string& id, nlohmann::json param = nlohmann::json::object()) {
    context.state = &store->state();
    return buildPage(context, {id, false, std::move(param), std::nullopt});
  }
  // The pointers lead into the page's own elements and are valid only as long as that page is.
  static std::vector<const ui::MenuItem*> items(const ui::Page& p) {
    std::vector<const ui::MenuItem*> out;
    for (const auto& e : p.elements) {
      if (const auto* m = std::get_if<ui::MenuItem>(&e)) {
        out.push_back(m);
      }
    }
    return out;
  }
  // Leaves out hidden items, which item() and items() do find. Use this one to check what the
  // player sees.
  static Ids shownIds(const ui::Page& p) {
    Ids out;
    for (const auto* m : items(p)) {
      if (!m->hidden) {
        out.push_back(m->id);
      }
    }
    return out;
  }
  // The reference belongs to the page passed in. With a page built inside the call it must be used
  // within the same expression, as the tests below do. A missing item throws.
  static const ui::MenuItem& item(const ui::Page& p, const std::string& id) {
    for (const auto* m : items(p)) {
      if (m->id == id) {
        return *m;
      }
    }
    throw std::runtime_error("no item " + id);
  }
  static Ids texts(const ui::Page& p) {
    Ids out;
    for (const auto& e : p.elements) {
      if (const auto* t = std::get_if<ui::TextBlock>(&e)) {
        out.push_back(t->text.markdown);
      }
    }
    return out;
  }
  static bool has(const Ids& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void startGame() { store->dispatch(state::gameStarted({"@@original", "original", -1})); }

  std::unique_ptr<state::Store> store = state::createAppStore({});
  MenuContext context;
};

TEST_F(Pages, MainMenuBeforeAndDuringAGame) {
  std::ifstream credits(VRW_SOURCE_DIR "/resources/credits.txt");
  std::stringstream text;
  text << credits.rdbuf();
  context.creditNames = creditNamesFromText(text.str());
  // Stops here if the credits could not be read, because front() is called on the names below.
  ASSERT_FALSE(context.creditNames.empty());

  ui::Page before = build("mainMenu");
  EXPECT_EQ(shownIds(before), (Ids{"playGame", "options", "about", "levelEditor", "exit"}));
  EXPECT_EQ(item(before, "playGame").subMenuId, "whichGame");
  ASSERT_TRUE(before.heading);
  EXPECT_EQ(before.heading->title, "Varrowind");
  EXPECT_EQ(before.heading->subtitle->markdown, "a Tessarel game");
  EXPECT_TRUE(has(texts(before), "Made by"));
  EXPECT_TRUE(has(texts(before), context.creditNames.front()));

  startGame();
  ui::Page during = build("mainMenu");
  EXPECT_EQ(shownIds(during),
            (Ids{"playGame", "map", "viewCrowns", "options", "about", "quitGame", "exit"}));
  EXPECT_EQ(item(during, "playGame").label.markdown, "Back to the game");
  // No reincarnation point is stored, so the label offers ending only.
  EXPECT_EQ(item(during, "quitGame").label.markdown, "End game");
  EXPECT_FALSE(during.heading->subtitle);
  // The names and the "Made by" line are text blocks, and both are gone once a game runs.
  EXPECT_TRUE(texts(during).empty());

  // The small resolution drops the heading, uses two columns and shortens some labels.
  store->dispatch(state::setEmulatedResolution(state::EmulatedResolution::handheld));
  ui::Page small = build("mainMenu");
  EXPECT_FALSE(small.heading);
  EXPECT_EQ(small.columns, 2);
  EXPECT_EQ(item(small, "viewCrowns").label.markdown, "Progress");
  EXPECT_EQ(item(small, "about").label.markdown, "About");
}

TEST(Credits, NamesAfterMadeBy) {
  // The names are split at the comma and at "and", and the list ends at the colon. Text without
  // "Made by" gives no names.
  EXPECT_EQ(creditNamesFromText("Title\n\nMade by Ann, Bo and Cy: all of it.\n"),
            (Ids{"Ann", "Bo", "Cy"}));
  EXPECT_TRUE(creditNamesFromText("nobody").empty());
}

TEST(Facing, CharactersTurnTowardsThePointer) {
  // Without a pointer, or with the pointer exactly on the character, there is no direction to work
  // out and the one passed in is kept.
  EXPECT_EQ(facingTowardsPointer(std::nullopt, {100, 100}, 4), 4);
  EXPECT_EQ(facingTowardsPointer(core::Vec2{100, 100}, {100, 100}, 6), 6);
  // Window y points down: the pointer straight to the right faces awayRight (screen right),
  // straight below faces towardsRight (screen down), above awayLeft (screen up).
  EXPECT_EQ(facingTowardsPointer(core::Vec2{300, 100}, {100, 100}, 0), 3);
  EXPECT_EQ(facingTowardsPointer(core::Vec2{100, 300}, {100, 100}, 0), 5);
  EXPECT_EQ(facingTowardsPointer(core::Vec2{100, 0}, {100, 100}, 0), 1);
}

// While the menus load, Quib walks in the loading border, turned to the pointer.
TEST(Loading, QuibWalksInTheLoadingBorderFacingThePointer) {
  MenuContext c;
  ui::Page p = loadingPage(c, {400, 300});
  EXPECT_TRUE(p.errorBorder);
  ASSERT_EQ(p.elements.size(), 1u);
  // With no pointer known Quib faces direction 4. Below, the pointer is straight above the point
  // 400, 300, which gives direction 1.
  EXPECT_EQ(std::get<ui::SpriteBlock>(p.elements[0]).source, "texture-animated-quib_walking_d4");
  c.heading.pointer = core::Vec2{400, 100};
  p = loadingPage(c, {400, 300});
  EXPECT_EQ(std::get<ui::SpriteBlock>(p.elements[0]).source, "texture-animated-quib_walking_d1");
}

TEST_F(Pages, ControlRowsFollowTheDirectionSettings) {
  ui::Page p = build("controlOptions");
  EXPECT_EQ(item(p, "left").label.markdown, "Left ↖");
  // Compares only the first nine characters, enough to show which mode is on without fixing the
  // whole wording.
  EXPECT_EQ(item(p, "screenRelativeControl").hint[0].markdown.substr(0, 9), "**Mixed (");
  for (const char* action : {"right",
                             "away",
                             "towards",
                             "jump",
                             "carry",
                             "fire",
                             "swop",
                             "swop.quib",
                             "swop.dorl",
                             "map",
                             "hold",
                             "menu_openOrExit",
                             "rotateCameraClockwise",
                             "rotateCameraAnticlockwise",
                             "lookShift",
                             "lookLeft",
                             "lookRight",
                             "lookUp",
                             "lookDown",
                             "cycleSprites",
                             "cycleResolution",
                             "toggleCrtFilter"}) {
    // item() throws for a row that is missing, so this checks that each action has one. A hidden
    // row would pass as well.
    EXPECT_NO_THROW(item(p, action)) << action;
  }
  const auto& hold = std::get<ui::ValueText>(item(p, "hold").value);
  // Two inputs are bound to hold, and the first is the P key. The cursor appears only while a row
  // is being assigned.
  ASSERT_EQ(hold.inputs.size(), 2u);
  EXPECT_EQ(hold.inputs[0][0].text, "P");
  EXPECT_FALSE(hold.cursor);

  store->dispatch(state::nextDirectionRelativeTo()); // mixed -> world
  store->dispatch(state::nextDirectionRelativeTo()); // -> screen
  EXPECT_EQ(item(build("controlOptions"), "left").label.markdown, "Left ⬅");
  store->dispatch(state::nextInputDirectionMode()); // 8-way -> analogue
  store->dispatch(state::nextInputDirectionMode()); // -> 4-way
  // In the 4-way mode the row is not built at all. If it were merely hidden, item() would still
  // find it.
  EXPECT_THROW(item(build("controlOptions"), "screenRelativeControl"), std::runtime_error);

  context.deviceType = "mobile";
  ui::Page phone = build("controlOptions");
  EXPECT_EQ(shownIds(phone).back(), "showAllSettings");
  EXPECT_TRUE(has(texts(phone), "Detected that you are on a phone or tablet"));
  // Has the same effect on the page as the item that shows all settings: the key rows appear on a
  // phone too.
  context.items.showAllControls = true;
  EXPECT_NO_THROW(item(build("controlOptions"), "jump"));
}

TEST_F(Pages, DeathSaysWhatHappensNext) {
  struct Case {
    state::DeathParams params;
    Ids lines;
  };
  // With 1 and 3 the other character donates 2 lives, with 1 and 2 just one, and Quib goes on with
  // 1 in both cases. With 1 and 1 there is no donation and Dorl plays on alone. When both die at 1
  // the game is over, and infinite lives leave nothing to say but how to respawn.
  const std::vector<Case> cases{
      {{"quib", 1, 3},
       {"Uh-oh!", "<span class=\"dorl\">Dorl</span> will donate 2 lives",
        "so <span class=\"quib\">Quib</span> can continue with 1", "Press JUMP to respawn:"}},
      {{"quib", 1, 2},
       {"Uh-oh!", "<span class=\"dorl\">Dorl</span> will donate 1 life",
        "so <span class=\"quib\">Quib</span> can continue with 1", "Press JUMP to respawn:"}},
      {{"quib", 1, 1},
       {"Uh-oh!", "<span class=\"quib\">Quib</span> out of the game",
        "<span class=\"dorl\">Dorl</span> will carry on alone",
        "Press JUMP to continue as <span class=\"dorl\">Dorl</span>:"}},
      {{"quibdorl", 1, 1}, {"Uh-oh!", "Game over", "Press JUMP to continue:"}},
      {{"dorl", state::infiniteLives, state::infiniteLives}, {"Uh-oh!", "Press JUMP to respawn:"}},
  };
  for (const auto& c : cases) {
    Ids lines = texts(build("death", state::deathParamsToJson(c.params)));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Space 🕹A"); // jump without what it shares with carry
    // The key line is the same in all cases, so it is checked once above and taken off before the
    // rest is compared.
    lines.pop_back();
    EXPECT_EQ(lines, c.lines);
  }
  context.deviceType = "tablet";
  // A touch device gets one line about tapping in place of the keys.
  EXPECT_EQ(texts(build("death", state::deathParamsToJson({"quib", 5, 5}))).back(),
            "Tap screen to respawn");
}

TEST_F(Pages, PauseShowsTheKeysToContinue) {
  const Ids lines = texts(build("hold"));
  EXPECT_EQ(lines,
            (Ids{"PAUSED", "To continue press:", "P 🕹Start", "For Map press:", "M Tab 🕹LB"}));
}

TEST_F(Pages, ScoreOfHalfAnExploredCampaign) {
  startGame();
  for (int i = 0; i < 150; ++i) {
    // Each room has a different name, so 150 are explored out of the 300 set below: 50.0%.
    store->dispatch(state::roomExplored("r" + std::to_string(i)));
  }
  store->dispatch(state::crownCollected("safari"));
  store->dispatch(state::characterReachesFreedom("dorl"));
  // The total comes from the context, not from the store, and has to be set before the page is
  // built.
  context.campaignRoomCount = 300;
  const Ids lines = texts(build("score"));
  EXPECT_EQ(lines, (Ids{"MASTER-SPY", "Score 44,000", "<span class=\"dorl\">Dorl</span> is free",
                        "Explored 150 / 300 rooms (50.0%)", "Liberated 1 planets"}));
}

TEST_F(Pages, OptionsShowTheSpeedAndPokes) {
  store->dispatch(state::setGameSpeed(1.5));
  ui::Page p = build("modernisationOptions");
  const auto& speed = std::get<ui::MultiSwitch>(item(p, "gameSpeed").value);
  // The labels use a full-width point in place of the ordinary one, so compare with the same
  // character. A speed of 1.5 is the third label, index 2.
  EXPECT_EQ(speed.labels, (Ids{"1", "1．2", "1．5", "2"}));
  EXPECT_EQ(speed.index, 2);
  // A speed outside the list is kept. The switch then has index -1 and carries the value as text
  // to be shown.
  store->dispatch(state::setGameSpeed(3));
  std::vector<std::string> logged;
  ui::Page oddPage;
  {
    // The sink collects log lines only within these braces, so the two builds are all it can hear.
    core::ScopedLogSink sink([&](core::LogLevel, std::string_view t) { logged.emplace_back(t); });
    oddPage = build("modernisationOptions");
    build("modernisationOptions"); // said once, not every frame
  }
  const auto& odd = std::get<ui::MultiSwitch>(item(oddPage, "gameSpeed").value);
  EXPECT_EQ(odd.index, -1);
  EXPECT_EQ(odd.unknownValue, "3");
  EXPECT_EQ(logged, Ids{"SwitchN: value 3 is not in values 1,1．2,1．5,2"});
  // p was built before the speed became 3 and no game is running, so the poke can still be
  // changed.
  EXPECT_FALSE(item(p, "livesModel").disabled);
  EXPECT_EQ(item(p, "livesModel").hint[0].markdown, "**Off**: Start with *8 lives*");
}

TEST_F(Pages, DialogsStillToComeAndUnknownOnes) {
  const ui::Page unknown = build("nonsense");
  EXPECT_FALSE(unknown.titleBar);
  EXPECT_EQ(texts(unknown), Ids{"unknown dialog: ‘nonsense’"});
  // No manual is set in this context. Both dialogs still offer a way back and show a single text.
  for (const char* later : {"readTheManual", "markdown/planets"}) {
    const ui::Page p = build(later);
    EXPECT_TRUE(p.titleBar) << later;
    EXPECT_EQ(pageItems(p).front().id, ui::titleBarBackItemId);
    EXPECT_EQ(texts(p).size(), 1u);
  }
  // The map draws itself over the whole window: no items, and a click goes back.
  const ui::Page map = build("map");
  EXPECT_FALSE(map.titleBar);
  EXPECT_TRUE(pageItems(map).empty());
  EXPECT_EQ(map.frame, ui::FrameSize::fill);
  EXPECT_EQ(map.backdrop, ui::Backdrop::goesBack);
  // The text of an inline scroll travels in the dialog's parameters and reaches the page
  // unchanged.
  const ui::Page scroll = build("markdown/inline", {{"markdown", "# Hello\n\nthere"}});
  EXPECT_EQ(texts(scroll), Ids{"# Hello\n\nthere"});
}

TEST_F(Pages, ErrorDialogOffersReincarnationOnlyWithAPoint) {
  // array() makes the braces a list holding one object; an error with causes would have further
  // entries.
  const nlohmann::json chain = nlohmann::json::array({{{"message", "boom"}, {"stack", ""}}});
  // The store holds no reincarnation point, so the three items that need none are all there is.
  EXPECT_EQ(shownIds(build("errorCaught", chain)),
            (Ids{"tryContinue", "clearAllData", "copyClipboard"}));
  const ui::Page p = build("errorCaught", chain);
  EXPECT_TRUE(p.errorBorder);
  // The message must appear in the last text block even though the stack is empty.
  EXPECT_NE(texts(p).back().find("boom"), std::string::npos);
}

} // namespace
} // namespace vrw::menus
