/*
 * Runs the cheat functions against real game sessions played on small campaigns compiled from room
 * text inside the tests. Most tests start a session, call a cheat on its game state or on the
 * session itself, then read the current room, character or items back. Failed cheats are checked
 * as well: a missing room throws and leaves the character in place, while a character not in play
 * is only logged. The rest checks the room lists, their sorting, and the text dumps.
 */
#include "game/cheats.hpp"

#include "campaign/campaign_sources.hpp"
#include "game/game_session.hpp"
#include "world/item_state.hpp"
#include "world/room.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vrw::game {
namespace {

using world::ItemType;

// Compiled on the first call and shared by the tests that use it. Only the first room holds a
// character, Quib, so every game on this campaign starts there and Dorl is not in play.
const world::Campaign& campaign() {
  static const world::Campaign c = [] {
    world::Campaign compiled = world::campaignFromJson(campaign::compileCampaign(
        {{"roduvidodi1quib.room",
          "room roduvidodi1quib\nplanet roduvidodi\ncolor yellow basic\nasks S?\n"
          "plan\n#######\n#.....#\n#..Q..#\n#.....#\n#######\n"},
         {"roduvidodi45market.room",
          "room roduvidodi45market\nplanet roduvidodi\ncolor cyan basic\n"
          "asks M?\nplan\n#######\n#.....#\n#.....#\n#.....#\n#######\n"},
         {"moonbase1.room", "room moonbase1\nplanet moonbase\ncolor white basic\nasks B?\nplan\n"
                            "#####\n#...#\n#...#\n#####\n"}}));
    compiled.locator = world::CampaignLocator{"@@local", "cheats", -1};
    return compiled;
  }();
  return c;
}

// A game already under way: the session is built first, then started by the constructor, so there
// is a current room and character before a test touches it.
struct Played {
  GameSession session{campaign(), SessionSetup{}};
  Played() { session.startOrContinue(); }
  // Looks the item up afresh on each call and follows whichever character is current, which is
  // Quib in the tests that call it.
  world::Item& quib() { return *world::currentPlayableItem(session.gameState()); }
};

TEST(Cheats, SummonBuildsEachItemTwoBlocksAboveTheCharacter) {
  Played game;
  const world::Box at = game.quib().state.box;
  // The number becomes part of the new item's id, so the first item is "summoned0" and the next
  // "summoned1". It must grow with each call for the lookup by id to find the item just made.
  int counter = 0;
  for (const SummonableItem& summonable : summonableItems()) {
    SCOPED_TRACE(summonable.label);
    const std::vector<std::string> ids =
        summonItem(game.session.gameState(), summonable.item, counter);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.front(), "summoned" + std::to_string(counter));
    const world::Item* item = game.session.currentRoom()->items.find(ids.front());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(world::itemTypeName(item->type), summonable.item.type);
    EXPECT_EQ(item->state.box.x, at.x);
    EXPECT_EQ(item->state.box.y, at.y);
    // Two blocks are 24 units of height, so a block is 12 high. No frame runs inside the loop, so
    // the character stays put and every item is built at the same spot.
    EXPECT_EQ(item->state.box.z, at.z + 24);
    // Indexed like any item: collision queries find it.
    EXPECT_TRUE(world::spatialIndexOf(*game.session.currentRoom())
                    .forEachCandidate(item->state.box, nullptr,
                                      [&](const world::Item& other) { return &other == item; }));
    ++counter;
  }
}

TEST(Cheats, SummonedPickupsAndMonstersCarryTheirConfig) {
  Played game;
  const auto items = summonableItems(1);
  const auto find = [&](std::string_view label) {
    for (const auto& s : items) {
      if (s.label == label) {
        return s.item;
      }
    }
    // ADD_FAILURE rather than FAIL, because FAIL returns without a value and this lambda must
    // return an item. A wrong label therefore fails the test and carries on with an empty item.
    ADD_FAILURE() << "no summon button " << label;
    return world::JsonItem{};
  };
  // 7 and 8 are arbitrary but must differ, since both items go into the same room under ids made
  // from these numbers.
  const auto ids = summonItem(game.session.gameState(), find("crown zazudev"), 7);
  const world::Item& crown = *game.session.currentRoom()->items.find(ids.front());
  EXPECT_EQ(crown.configAs<world::PickupConfig>().gives, "crown");
  EXPECT_EQ(crown.configAs<world::PickupConfig>().planet, "zazudev");
  const auto skiIds = summonItem(game.session.gameState(), find("skiHead"), 8);
  const auto& ski =
      game.session.currentRoom()->items.find(skiIds.front())->configAs<world::MonsterConfig>();
  EXPECT_EQ(ski.style, "starsAndStripes");
  EXPECT_EQ(ski.activated, "on");
}

TEST(Cheats, GoingToARoomMovesTheCurrentCharacterAndAnnouncesIt) {
  Played game;
  std::vector<std::string> announced;
  // Registered after the game has started, so the list holds only the rooms entered by the calls
  // below.
  game.session.onCharacterRoomChange(
      [&](const mechanics::CharacterRoomChange& c) { announced.push_back(c.roomId); });
  game.session.goToRoom("moonbase1");
  ASSERT_NE(game.session.currentRoom(), nullptr);
  EXPECT_EQ(game.session.currentRoom()->id, "moonbase1");
  EXPECT_EQ(game.session.gameState().currentCharacterName, ItemType::quib);
  EXPECT_NE(game.session.currentRoom()->items.find("quib"), nullptr);
  EXPECT_EQ(announced, std::vector<std::string>{"moonbase1"});
  EXPECT_TRUE(game.session.progress().roomsExplored.contains("moonbase1"));
  // Play goes on in the new room.
  game.session.frame(state::InputSnapshot{}, 1000.0 / 60);
  EXPECT_EQ(game.session.currentRoom()->id, "moonbase1");

  game.session.goToRoom("moonbase1"); // already there: nothing happens
  // Still the one entry from the first move: going to the current room must not announce it again.
  EXPECT_EQ(announced.size(), 1u);
}

TEST(Cheats, GoingToAMissingRoomFailsAndLeavesTheCharacterWhereItWas) {
  Played game;
  try {
    game.session.goToRoom("nowhere");
    FAIL() << "went nowhere";
  } catch (const std::exception& e) {
    // The whole message is compared, so rewording it means changing this line too.
    EXPECT_STREQ(e.what(), "no room nowhere in the campaign");
  }
  // The room must be looked up before the character is taken out of the old one; otherwise a
  // failed move would leave no current room here.
  EXPECT_EQ(game.session.currentRoom()->id, "roduvidodi1quib");
}

// Quib and Dorl each in a room of their own, and the room where they are joined.
const world::Campaign& twoCharacters() {
  // Quib and Dorl start in separate cells, and finalroom has neither of them. Both are in play
  // from the start, which is what lets one be summoned to the other.
  static const world::Campaign c = [] {
    world::Campaign compiled = world::campaignFromJson(campaign::compileCampaign(
        {{"quibcell.room", "room quibcell\nplanet jail\ncolor white basic\nasks Q?\nplan\n"
                           "######\n#....#\n#.Q..#\n#....#\n######\n"},
         {"dorlcell.room", "room dorlcell\nplanet jail\ncolor cyan basic\nasks D?\nplan\n"
                           "######\n#....#\n#.R..#\n#....#\n######\n"},
         {"finalroom.room", "room finalroom\nplanet jail\ncolor white basic\nasks F?\nplan\n"
                            "######\n#....#\n#....#\n#....#\n######\n"}}));
    compiled.locator = world::CampaignLocator{"@@local", "two", -1};
    return compiled;
  }();
  return c;
}

TEST(Cheats, SummoningDorlBringsDorlIntoQuibsRoomAndMakesDorlCurrent) {
  GameSession session(twoCharacters(), SessionSetup{});
  session.startOrContinue();
  // The rest of the test relies on Quib being current at the start, since the summoned character
  // comes to the current character's room.
  ASSERT_EQ(session.currentRoom()->id, "quibcell");
  std::vector<std::string> logged;
  const auto log = [&](const std::string& l) { logged.push_back(l); };
  summonCharacter(session.gameState(), ItemType::dorl, log);
  EXPECT_EQ(session.gameState().currentCharacterName, ItemType::dorl);
  EXPECT_EQ(session.currentRoom()->id, "quibcell");
  EXPECT_NE(session.currentRoom()->items.find("dorl"), nullptr);
  // Quib stays in the room: summoning changes who is current and does not swap one character for
  // the other.
  EXPECT_NE(session.currentRoom()->items.find("quib"), nullptr);
  summonCharacter(session.gameState(), ItemType::dorl, log); // already current
  // Covers both calls: neither a successful summon nor a repeated one writes to the log.
  EXPECT_TRUE(logged.empty());
}

TEST(Cheats, SummoningACharacterNotInPlayOnlyLogs) {
  Played game; // Quib alone
  std::vector<std::string> logged;
  const auto log = [&](const std::string& l) { logged.push_back(l); };
  summonCharacter(game.session.gameState(), ItemType::dorl, log);
  // The combined character needs both halves in play. Dorl is missing, so this is refused with a
  // message of its own.
  summonCharacter(game.session.gameState(), ItemType::quibdorl, log);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "can't summon dorl who is not in the game",
                        "cant summon quibdorl - one of the individuals is not in the game to "
                        "combine"}));
  EXPECT_EQ(game.session.gameState().currentCharacterName, ItemType::quib);
  EXPECT_EQ(game.session.currentRoom()->id, "roduvidodi1quib");
}

TEST(Cheats, FixedRoomButtonsHideRoomsTheCampaignLacksAndSearchIgnoresCase) {
  std::vector<std::string> labels;
  for (const FixedRoom& r : fixedRoomsIn(campaign())) {
    labels.emplace_back(r.label);
  }
  // Only buttons whose room exists in this campaign are left, and their order is part of the
  // check.
  EXPECT_EQ(labels, (std::vector<std::string>{"Starting room", "Mkt", "Mb"}));
  // The upper-case query matches the two lower-case ids that contain "rodu" and leaves out
  // moonbase1.
  EXPECT_EQ(searchRooms(campaign(), "RODU"),
            (std::vector<std::string>{"roduvidodi1quib", "roduvidodi45market"}));
  // An empty query matches all three rooms, not none.
  EXPECT_EQ(searchRooms(campaign(), "").size(), 3u);
  EXPECT_TRUE(searchRooms(campaign(), "zz").empty());
}

TEST(Cheats, RoomsAreListedInNaturalOrder) {
  std::vector<std::string> ids = {"room10", "room2", "room1b", "room1", "moon", "room02x"};
  // Runs of digits compare as numbers. 02 equals 2, so room02x ties with room2 up to the digits
  // and its trailing x puts it after; both come before room10. Plain string order would put
  // room02x ahead of room1 and room10 ahead of room2.
  std::sort(ids.begin(), ids.end(), naturalLess);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"moon", "room1", "room1b", "room2", "room02x", "room10"}));
}

TEST(Cheats, LivesPokesHaveNoBoundsAndLeaveUnlimitedLivesUnlimited) {
  Played game;
  // A reference into the live state, so each poke below shows through it without another lookup.
  world::PlayableState& s = *world::playableState(game.quib());
  s.lives = 1;
  pokeLives(game.session.gameState(), -1);
  pokeLives(game.session.gameState(), -1);
  // From 1, two pokes of -1 give 0 and then -1: the count is not held at zero.
  EXPECT_EQ(s.lives, -1);
  s.lives = world::infiniteCount;
  pokeLives(game.session.gameState(), -1);
  // Unlimited lives are stored as floating-point infinity, and infinity less one is still
  // infinity.
  EXPECT_TRUE(std::isinf(s.lives));
}

TEST(Cheats, DumpsAreJsonOrSayWhatIsMissing) {
  Played game;
  // parse throws on malformed text, so reaching the next line already shows that the dump is JSON.
  const auto parsed = nlohmann::json::parse(playableDump(game.session.gameState()));
  EXPECT_EQ(parsed.at("id"), "quib");
  EXPECT_EQ(nlohmann::json::parse(roomJsonDump(game.session.gameState())).at("planet"),
            "roduvidodi");
  EXPECT_TRUE(nlohmann::json::parse(gameStateDump(game.session.gameState())).is_object());
  // This dump is only searched as text and need not be JSON.
  EXPECT_NE(spatialIndexDump(game.session.gameState()).find("quib"), std::string::npos);

  // A state no game was started in has neither room nor character. The dumps must then answer with
  // a plain sentence instead of failing.
  world::GameState empty;
  EXPECT_EQ(roomJsonDump(empty), "no current room");
  EXPECT_EQ(roomStateDump(empty), "no current room");
  EXPECT_EQ(playableDump(empty), "no playable item");
}

} // namespace
} // namespace vrw::game
