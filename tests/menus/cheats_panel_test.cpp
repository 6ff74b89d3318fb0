/*
 * Clicks and types its way through the cheats panel of a running session, then checks both the
 * panel's sections and the session they act on. The `Panel` fixture starts a game in a small
 * compiled campaign and collects what the panel logs or copies. Sections are asked for afresh at
 * each lookup, so a check after a click sees its effect.
 */
#include "menus/cheats_panel.hpp"

#include "campaign/campaign_sources.hpp"
#include "state/user_settings.hpp"
#include "world/room.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vrw::menus {
namespace {

// The campaign is compiled from room sources on first use and then shared by the tests. As a
// static it outlives the sessions built on it.
const world::Campaign& campaign() {
  static const world::Campaign c = [] {
    world::Campaign compiled = world::campaignFromJson(campaign::compileCampaign(
        {{"roduvidodi1quib.room",
          "room roduvidodi1quib\nplanet roduvidodi\ncolor yellow basic\nasks S?\n"
          "plan\n#######\n#.....#\n#..Q..#\n#.....#\n#######\n"},
         {"moonbase1.room", "room moonbase1\nplanet moonbase\ncolor cyan dimmed\nasks B?\nplan\n"
                            "#####\n#...#\n#...#\n#####\n"},
         {"moonbase10.room", "room moonbase10\nplanet moonbase\ncolor white basic\nasks C?\n"
                             "plan\n#####\n#...#\n#...#\n#####\n"}}));
    compiled.locator = world::CampaignLocator{"@@local", "panel", -1};
    return compiled;
  }();
  return c;
}

// Members are initialised in the order they are declared, so `session`, `logged` and `copied` have
// to stay above `panel`, which is given the session and callbacks that write to the two lists.
struct Panel {
  game::GameSession session{campaign(), game::SessionSetup{}};
  std::vector<std::string> logged;
  std::vector<std::string> copied;
  CheatsPanel panel{session,
                    {[this](const std::string& l) { logged.push_back(l); },
                     [this](const std::string& t) {
                       copied.push_back(t);
                       return true;
                     },
                     {}}};
  // The game has to be started before a test uses `currentRoom()` or the current playable.
  Panel() { session.startOrContinue(); }

  // Finds a section by the start of its title, as the rest can hold a live value such as the
  // room's id. The result points into `sections`, which the next call replaces, so neither it nor
  // a pointer from `button` may be kept across another lookup. With no match it records a failure
  // and returns the first section, which lets the test run on.
  const CheatSection& section(std::string_view title) {
    sections = panel.sections();
    for (const CheatSection& s : sections) {
      if (s.title.starts_with(title)) {
        return s;
      }
    }
    ADD_FAILURE() << "no section " << title;
    return sections.front();
  }
  std::vector<std::string> ids(std::string_view title) {
    std::vector<std::string> out;
    for (const CheatButton& b : section(title).buttons) {
      out.push_back(b.id);
    }
    return out;
  }
  // Returns null when the section has no such button. Tests that dereference the result at once
  // rely on the id being there.
  const CheatButton* button(std::string_view title, std::string_view id) {
    for (const CheatButton& b : section(title).buttons) {
      if (b.id == id) {
        return &b;
      }
    }
    return nullptr;
  }
  std::vector<CheatSection> sections;
};

TEST(CheatsPanel, TheRoomSelectSearchesAndMovesQuibToTheChosenRoom) {
  Panel p;
  EXPECT_EQ(p.section("room select:").title, "room select: roduvidodi1quib");
  // Typed text goes to the field in focus, so the focus is set before typing.
  p.panel.setFocus(CheatField::roomSearch);
  // The search ignores case: "MOON" finds the two moonbase rooms. `room:moonbase1` is then listed
  // a second time as a fixed room, and `room:roduvidodi1quib` is there without matching at all.
  p.panel.type("MOON");
  // Natural order, then the fixed rooms the campaign has.
  EXPECT_EQ(p.ids("room select:"),
            (std::vector<std::string>{"room:moonbase1", "room:moonbase10", "room:roduvidodi1quib",
                                      "room:moonbase1"}));
  EXPECT_EQ(p.button("room select:", "room:moonbase1")->colour, 0x309B9Bu); // cyan, dimmed

  p.panel.click("room:moonbase1");
  EXPECT_EQ(p.session.currentRoom()->id, "moonbase1");
  EXPECT_EQ(p.section("room select:").title, "room select: moonbase1");
  // The search text still stands after the click, so the first button is moonbase1, now
  // highlighted as the current room and marked with the character in it.
  EXPECT_TRUE(p.section("room select:").buttons.front().highlighted);
  EXPECT_NE(p.section("room select:").buttons.front().label.find("<quib"), std::string::npos);
  EXPECT_TRUE(p.logged.empty());

  // Each erase takes one character off the end: MOON, MOO, MO.
  p.panel.erase();
  p.panel.erase();
  EXPECT_EQ(p.panel.roomSearch(), "MO");
}

TEST(CheatsPanel, SummonButtonsCountTheirItems) {
  Panel p;
  // The room already holds items, Quib among them, so the test measures growth and not a fixed
  // total.
  const std::size_t before = p.session.currentRoom()->items.size();
  p.panel.click("summon:0");
  p.panel.click("summon:1");
  EXPECT_EQ(p.session.currentRoom()->items.size(), before + 2);
  EXPECT_TRUE(p.session.currentRoom()->items.contains("summoned0"));
  EXPECT_TRUE(p.session.currentRoom()->items.contains("summoned1"));
  // The counter has moved past the ids used, summoned0 and summoned1.
  EXPECT_EQ(p.panel.summonCounter(), 2);
}

TEST(CheatsPanel, SpeedButtonsSetTheGameSpeedAndHighlightIt) {
  Panel p;
  const std::vector<std::string> labels = [&] {
    std::vector<std::string> out;
    for (const CheatButton& b : p.section("game speed:").buttons) {
      out.push_back(b.label);
    }
    return out;
  }();
  // The position in this list is the number in the button's id: `speed:0` is -1, `speed:1` is 0,
  // `speed:8` is 1.2 and `speed:13` is 25. Adding or moving a speed shifts the ids used below.
  EXPECT_EQ(labels, (std::vector<std::string>{"-1", "0", ".001", ".01", ".05", ".2", ".5", "1",
                                              "1.2", "1.5", "2", "5", "10", "25", "100", "250"}));
  EXPECT_TRUE(p.button("game speed:", "speed:8")->highlighted); // 1.2, the default
  p.panel.click("speed:1");
  // 0 is no speed a setting holds: it lasts for this run and is never stored.
  EXPECT_EQ(p.session.speedOverride(), 0);
  // The stored setting keeps its 1.2 while the override is in force; the highlight follows the
  // override.
  EXPECT_EQ(state::effectiveSettings(p.session.userSettings(), "desktop").gameSpeed, 1.2);
  EXPECT_TRUE(p.button("game speed:", "speed:1")->highlighted);
  EXPECT_FALSE(p.button("game speed:", "speed:8")->highlighted);
  // Speed 0 stands play still.
  const world::Box before = world::currentPlayableItem(p.session.gameState())->state.box;
  const double roomTime = p.session.currentRoom()->roomTime;
  // Walking is held down so that an unmoved box proves the speed stopped play, not a lack of
  // input.
  state::InputSnapshot walking;
  walking.hudInputState.directionVector = {1, 0, 0};
  p.session.frame(walking, 50);
  EXPECT_EQ(world::currentPlayableItem(p.session.gameState())->state.box, before);
  EXPECT_EQ(p.session.currentRoom()->roomTime, roomTime);
  p.panel.click("speed:0"); // -1 stands still too
  p.session.frame(walking, 50);
  EXPECT_EQ(world::currentPlayableItem(p.session.gameState())->state.box, before);
  p.panel.click("speed:13"); // 25
  // Choosing a speed that a setting can hold drops the override and stores the value instead.
  EXPECT_EQ(p.session.speedOverride(), std::nullopt);
  EXPECT_EQ(state::effectiveSettings(p.session.userSettings(), "desktop").gameSpeed, 25);
  EXPECT_TRUE(p.logged.empty());
}

TEST(CheatsPanel, TheChooserListsTheRoomsTypesFirstAndTogglesThem) {
  Panel p;
  EXPECT_EQ(p.button("debug rendering:", "bb")->label, "BB: none ⬇");
  p.panel.click("bb");
  const CheatSection& chooser = p.section("bounding boxes:");
  // Guards the index below. Five buttons come first, so the heading is at index 5; its empty id
  // tells it from a button.
  ASSERT_GE(chooser.buttons.size(), 6u);
  EXPECT_EQ(chooser.buttons[5].label, "In room:");
  EXPECT_EQ(chooser.buttons[5].id, "");
  // This lookup replaces the stored sections, so `chooser` must not be used from here on.
  const auto in = p.ids("bounding boxes:");
  const auto quib = std::find(in.begin(), in.end(), "bbType:quib");
  const auto ball = std::find(in.begin(), in.end(), "bbType:ball");
  ASSERT_NE(quib, in.end());
  ASSERT_NE(ball, in.end());
  EXPECT_LT(quib, ball); // quib is in the room, no ball is

  p.panel.click("bbType:quib");
  EXPECT_EQ(p.button("debug rendering:", "bb")->label, "BB: quib X");
  // Choosing a second type adds to the first. The label names a single type but shows a count from
  // two on.
  p.panel.click("bbType:wall");
  EXPECT_EQ(p.button("debug rendering:", "bb")->label, "BB: 2 X");
  p.panel.click("items:all");
  EXPECT_EQ(p.button("debug rendering:", "bb")->label, "BB: all X");
  p.panel.click("items:none");
  EXPECT_EQ(p.button("debug rendering:", "bb")->label, "BB: none X");

  p.panel.setFocus(CheatField::typeFilter);
  p.panel.type("wall");
  EXPECT_EQ(p.ids("bounding boxes:").back(), "bbType:wall");
  // The filter leaves five buttons, the heading and the one matching type: 5 + 1 + 1 = 7.
  EXPECT_EQ(p.ids("bounding boxes:").size(), 7u); // and its heading
}

TEST(CheatsPanel, LivesAndDumps) {
  Panel p;
  // Held by reference, so the count read after the clicks is the live one: two up and one down
  // leave one more than before.
  world::PlayableState& quib =
      *world::playableState(*world::currentPlayableItem(p.session.gameState()));
  const double lives = quib.lives;
  p.panel.click("lives+");
  p.panel.click("lives+");
  p.panel.click("lives-");
  EXPECT_EQ(quib.lives, lives + 1);

  p.panel.click("copy:roomJson");
  // Copying and logging go out through separate callbacks, so the room's JSON lands in `copied`
  // and the playable's dump in `logged`.
  ASSERT_EQ(p.copied.size(), 1u);
  EXPECT_NE(p.copied[0].find("\"planet\": \"roduvidodi\""), std::string::npos);
  p.panel.click("log:playable");
  ASSERT_EQ(p.logged.size(), 2u);
  EXPECT_TRUE(p.logged[0].starts_with("currentCharacterName: quib {"));
  // The campaign's start room holds only Quib, so the dump reports the other character as being in
  // no room.
  EXPECT_EQ(p.logged[1], "dorl in room none");
}

} // namespace
} // namespace vrw::menus
