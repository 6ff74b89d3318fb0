/*
 * Checks how a game state is built from the two-room campaign and how control then passes between
 * the characters. The first tests look up the starting rooms, the next ones build whole games, new
 * or from a saved point, and the last ones join, split and swop the characters of a new game. The
 * characters' rooms are held by pointers that may refer to one shared Room, so many checks compare
 * addresses rather than contents. Every test loads the campaign afresh, since several of them take
 * players out or move them.
 */
#include "game_state_fixtures.hpp"

#include "core/error.hpp"
#include "world/item_tables.hpp"
#include "world/saved_game.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using testing::failureOf;
using ::testing::HasSubstr;
using testing::movePlayer;
using testing::savesCampaign;

// Asking for Dorl settles the starting character even when Dorl has no room: the lookup then
// returns dorl with an empty dorl room, and it is createGameState that fails. With only Dorl in
// the campaign, Dorl starts without being asked for. A cheat room is returned only with cheats on
// and an id the campaign has; otherwise it stays empty and nothing is thrown.
TEST(StartingRooms, ChooseTheCharacterAndTheCheatRoom) {
  struct Case {
    const char* what;
    const char* remove; // a player item taken out of the campaign, or null
    GameStartOptions options;
    std::optional<std::string> quib, dorl;
    CharacterName starting;
    std::optional<std::string> cheatRoom;
  };
  const auto opts = [](bool playAsDorl, bool cheats, std::optional<std::string> room) {
    GameStartOptions o;
    o.playAsDorl = playAsDorl;
    o.cheatsEnabled = cheats;
    o.roomId = std::move(room);
    return o;
  };
  const Case cases[] = {
      {"both, nothing asked", nullptr, opts(false, false, {}), "hall", "hall", ItemType::quib, {}},
      {"both, play as Dorl", nullptr, opts(true, false, {}), "hall", "hall", ItemType::dorl, {}},
      {"only Dorl starts", "quib", opts(false, false, {}), {}, "hall", ItemType::dorl, {}},
      {"play as Dorl where only Quib starts",
       "dorl",
       opts(true, false, {}),
       "hall",
       {},
       ItemType::dorl,
       {}},
      {"cheats and a room of the campaign", nullptr, opts(false, true, "yard"), "hall", "hall",
       ItemType::quib, "yard"},
      {"a room without cheats",
       nullptr,
       opts(false, false, "yard"),
       "hall",
       "hall",
       ItemType::quib,
       {}},
      {"cheats and an unknown room",
       nullptr,
       opts(false, true, "nowhere"),
       "hall",
       "hall",
       ItemType::quib,
       {}},
  };
  for (const Case& c : cases) {
    // The same checks run for each row, so the trace is what tells which case failed.
    SCOPED_TRACE(c.what);
    Campaign campaign = savesCampaign();
    if (c.remove) {
      campaign.rooms.at("hall").items.erase(c.remove);
    }
    const StartingRooms rooms = findStartingRooms(campaign, c.options);
    EXPECT_EQ(rooms.quib, c.quib);
    EXPECT_EQ(rooms.dorl, c.dorl);
    EXPECT_EQ(rooms.startingCharacter, c.starting);
    EXPECT_EQ(rooms.cheatRoomId, c.cheatRoom);
  }
}

TEST(StartingRooms, FailOnDuplicateOrMissingPlayers) {
  Campaign twoDorls = savesCampaign();
  // The hall keeps its own Dorl, so this copy gives the campaign two rooms that claim him.
  twoDorls.rooms.at("yard").items["dorl"] = twoDorls.rooms.at("hall").items.at("dorl");
  EXPECT_EQ(failureOf([&] { findStartingRooms(twoDorls); }),
            "Campaign has duplicate starting rooms for dorl");

  Campaign nobody = savesCampaign();
  nobody.rooms.at("hall").items.erase("quib");
  nobody.rooms.at("hall").items.erase("dorl");
  EXPECT_EQ(failureOf([&] { findStartingRooms(nobody); }),
            "couldn't find either quib or dorl in campaign");
  // createGameState wraps the lookup's error in its own, and failureOf puts the innermost message
  // first, so the cause stands before the slash.
  EXPECT_EQ(failureOf([&] { createGameState(nobody, nullptr); }),
            "couldn't find either quib or dorl in campaign / failed to load game state");
}

TEST(NewGame, SharedStartingRoomIsLoadedOnceForBoth) {
  const GameState game = createGameState(savesCampaign(), nullptr);
  ASSERT_TRUE(game.characterRooms.quib);
  // Both pointers must hold the same Room, not two equal copies, so that a change made through one
  // character's room is seen through the other's.
  EXPECT_EQ(game.characterRooms.quib, game.characterRooms.dorl);
  EXPECT_FALSE(game.characterRooms.quibdorl);
  EXPECT_EQ(game.characterRooms.quib->id, "hall");
  EXPECT_TRUE(game.characterRooms.quib->index);
  EXPECT_EQ(game.currentCharacterName, ItemType::quib);
  EXPECT_FALSE(game.previousPlayable);
  EXPECT_EQ(game.gameTime, 0);
  EXPECT_EQ(game.targetCameraAngle, (CameraAngle{1, 0}));
  EXPECT_TRUE(game.pickupsCollected.empty());
  // Entry states are taken for both characters at the start, not just for the one being played,
  // and must match the items standing in the room.
  for (CharacterName c : {ItemType::quib, ItemType::dorl}) {
    const Item* playable = playableItemOf(game, c);
    ASSERT_TRUE(playable);
    EXPECT_EQ(game.entryState.at(c), entryStateOf(*playable));
  }
  EXPECT_EQ(currentPlayableItem(game), playableItemOf(game, ItemType::quib));
}

// With different starting rooms each character gets a Room without the other's player item, and
// the current room follows the character chosen in the options.
TEST(NewGame, SeparateStartingRoomsHoldOneCharacterEach) {
  Campaign campaign = savesCampaign();
  movePlayer(campaign, "dorl", "yard");
  GameStartOptions options;
  options.playAsDorl = true;
  GameState game = createGameState(campaign, nullptr, options);
  ASSERT_TRUE(game.characterRooms.quib && game.characterRooms.dorl);
  EXPECT_NE(game.characterRooms.quib, game.characterRooms.dorl);
  EXPECT_EQ(game.characterRooms.dorl->id, "yard");
  EXPECT_FALSE(game.characterRooms.quib->items.contains("dorl"));
  EXPECT_FALSE(game.characterRooms.dorl->items.contains("quib"));
  EXPECT_EQ(currentRoom(game), game.characterRooms.dorl.get());
}

// The room lookup accepts this campaign because Quib still has a start. The failure comes
// afterwards, when the chosen character turns out to have no room.
TEST(NewGame, PlayingAsDorlWithoutADorlStartFails) {
  Campaign campaign = savesCampaign();
  campaign.rooms.at("hall").items.erase("dorl");
  GameStartOptions options;
  options.playAsDorl = true;
  try {
    createGameState(campaign, nullptr, options);
    // FAIL returns from the test without throwing, so the handler below does not see it.
    FAIL() << "started without Dorl";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "failed to load game state");
    EXPECT_EQ(core::errorChain(e).front(), "main loop with no starting room");
  }
}

TEST(NewGame, CheatStartMovesTheStartingCharacterByLevelSelect) {
  GameStartOptions options;
  options.cheatsEnabled = true;
  options.roomId = "yard";
  std::vector<std::pair<CharacterName, std::string>> moves;
  // The callback only records its arguments, so the check below sees exactly one request: quib to
  // the yard. It fills a local vector by reference, which works because it runs before
  // createGameState returns.
  options.levelSelect = [&](GameState& game, CharacterName c, const std::string& roomId) {
    // The game it gets is complete: the characters are in their campaign rooms.
    EXPECT_EQ(roomOf(game, c)->id, "hall");
    moves.emplace_back(c, roomId);
  };
  createGameState(savesCampaign(), nullptr, options);
  EXPECT_EQ(moves, (std::vector<std::pair<CharacterName, std::string>>{{ItemType::quib, "yard"}}));
}

// Loading a point into a running game overwrites that same object, so references to the GameState
// stay good while pointers to its rooms do not.
TEST(CreateGameState, ReincarnationRewritesTheRunningStateInPlace) {
  const Campaign campaign = savesCampaign();
  GameState game = createGameState(campaign, nullptr);
  game.gameTime = 100;
  // The point is taken at time 100. All that is changed after it must be gone once it is loaded:
  // 9000 goes back to 100, and the pickup and the camera transition vanish.
  const nlohmann::json point = buildSave(game, nlohmann::json::object(), 1);
  // Kept for its address alone; the room behind it may no longer exist when the two are compared.
  const Room* before = currentRoom(game);

  game.gameTime = 9000;
  game.pickupsCollected["hall"]["lives"] = true;
  game.cameraTransition = CameraTransition{{1, 0}, 1.5, 0.5, 300, 0};
  GameState& result = createGameState(campaign, &point, game);
  EXPECT_EQ(&result, &game);
  EXPECT_EQ(game.gameTime, 100);
  EXPECT_TRUE(game.pickupsCollected.empty());
  EXPECT_FALSE(game.cameraTransition);
  EXPECT_NE(currentRoom(game), before); // rebuilt from the point, not kept
  EXPECT_EQ(game.characterRooms.quib, game.characterRooms.dorl);
}

// A game where Quib and Dorl stand in the hall with `current` played, joined when asked.
GameState joinable(CharacterName current) {
  // Only the current name is changed here, which is enough because both characters already have
  // the hall as their room. Joining is left to the caller.
  GameState game = createGameState(savesCampaign(), nullptr);
  game.currentCharacterName = current;
  return game;
}

TEST(JoinAndSplit, JoinKeepsOnlyTheJoinedCharactersRoom) {
  for (CharacterName current : {ItemType::quib, ItemType::dorl}) {
    GameState game = joinable(current);
    // Taken before the join, which empties the quib entry; afterwards the same Room must be found
    // under quibdorl.
    Room* room = game.characterRooms.quib.get();
    recordJoin(game);
    EXPECT_EQ(game.currentCharacterName, ItemType::quibdorl);
    EXPECT_EQ(game.previousPlayable, current);
    EXPECT_EQ(game.characterRooms.quibdorl.get(), room);
    EXPECT_FALSE(game.characterRooms.quib || game.characterRooms.dorl);
  }
}

// Without a target the split hands control to the character who was not played before the join, so
// quib joined and split gives dorl. A target overrides this, even when it names the same character
// again. Both characters get the shared room back.
TEST(JoinAndSplit, SplitMakesTheChosenOrTheOtherCharacterCurrent) {
  struct Case {
    CharacterName before;
    std::optional<CharacterName> target;
    CharacterName after;
  };
  const Case cases[] = {{ItemType::quib, std::nullopt, ItemType::dorl},
                        {ItemType::dorl, std::nullopt, ItemType::quib},
                        {ItemType::quib, ItemType::quib, ItemType::quib}};
  for (const Case& c : cases) {
    GameState game = joinable(c.before);
    Room* room = game.characterRooms.quib.get();
    recordJoin(game);
    recordSplit(game, c.target);
    EXPECT_EQ(game.currentCharacterName, c.after);
    EXPECT_FALSE(game.previousPlayable);
    EXPECT_EQ(game.characterRooms.quib.get(), room);
    EXPECT_EQ(game.characterRooms.dorl.get(), room);
    EXPECT_FALSE(game.characterRooms.quibdorl);
  }
}

// A swop returns whether it took place, and a refused one leaves the current character alone.
TEST(JoinAndSplit, SwopOnlyToACharacterStillInTheGame) {
  GameState game = joinable(ItemType::quib);
  EXPECT_TRUE(recordSwop(game));
  EXPECT_EQ(game.currentCharacterName, ItemType::dorl);

  game.characterRooms.quib.reset(); // Quib has left the game
  EXPECT_FALSE(recordSwop(game));
  EXPECT_EQ(game.currentCharacterName, ItemType::dorl);

  GameState joined = joinable(ItemType::quib);
  recordJoin(joined);
  EXPECT_FALSE(recordSwop(joined));
  EXPECT_EQ(joined.currentCharacterName, ItemType::quibdorl);
}

// Both calls throw, and the game must come out unchanged: quib still current and both rooms still
// set.
TEST(JoinAndSplit, RefuseWhatCannotHappen) {
  Campaign campaign = savesCampaign();
  movePlayer(campaign, "dorl", "yard");
  GameState apart = createGameState(campaign, nullptr);
  EXPECT_THAT(failureOf([&] { recordJoin(apart); }), HasSubstr("same room"));
  EXPECT_THAT(failureOf([&] { recordSplit(apart); }), HasSubstr("not joined"));
  EXPECT_EQ(apart.currentCharacterName, ItemType::quib);
  EXPECT_TRUE(apart.characterRooms.quib && apart.characterRooms.dorl);
}

} // namespace
} // namespace vrw::world
