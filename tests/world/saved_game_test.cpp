/*
 * Checks that a game turned into a save and loaded again is the same game, that a save made while
 * a pickup is being taken differs only where it should, that older saves are upgraded on load, and
 * that malformed saves are refused with a message naming the fault. Most tests build a GameState
 * from savesCampaign, turn it into JSON with buildSave, pass it through text with stored and load
 * it with restored. buildSaveText is held to buildSave by parsing its text and comparing the two
 * values. The OlderSave tests start from JSON in the older form and compare the upgraded result
 * with the present one.
 */
#include "game_state_fixtures.hpp"

#include "world/item_json.hpp"
#include "world/item_tables.hpp"
#include "world/saved_game.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace vrw::world {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using json = nlohmann::json;
using testing::failureOf;
using testing::movePlayer;
using testing::readFixture;
using testing::savesCampaign;

// Keeps the room's own iteration order, so comparing two results checks order as well as
// membership.
std::vector<std::string> idsOf(const Room& room) {
  std::vector<std::string> ids;
  for (const Item& item : room.items) {
    ids.push_back(item.id);
  }
  return ids;
}

// A save as it comes back from storage: through its text.
json stored(const json& save) { return json::parse(save.dump()); }

// Starts from a default-constructed game, so what the result holds came from the save or from
// GameState's own defaults.
GameState restored(const json& save) {
  GameState game;
  restoreSavedGame(save, game);
  return game;
}

// A game that has been played a little: things moved, a pickup taken, the camera turned, and
// an item added late so that room order differs from id order.
GameState playedGame(const Campaign& campaign) {
  GameState game = createGameState(campaign, nullptr);
  // While the characters are together, quib's and dorl's entries point at one Room, so changes
  // made through this reference show for both.
  Room& hall = *game.characterRooms.quib;
  moveItemTo(hall, hall.items.at("quib"), {40, 30, 0});
  hall.roomTime = 1234.5;
  Item block = hall.items.at("b1");
  // "a-late" sorts ahead of "b1" but is added last, so a load that ordered items by id would put
  // it in the wrong place.
  block.id = "a-late";
  block.jsonItemId.reset();
  addItemToRoom(hall, block, Xyz{64, 64, 0});
  game.gameTime = 4321.25;
  // The flag and the removal go together here; LeavesOutPickupsMarkedCollected covers the flag
  // while the item is still in the room.
  game.pickupsCollected["hall"]["lives"] = true;
  removeItemFromRoom(hall, "lives");
  game.targetCameraAngle = {0, 1};
  game.entryState.at(ItemType::quib).facing = {1, 0, 0};
  return game;
}

TEST(SavedGame, RestoresTheSameGame) {
  struct Case {
    const char* what;
    bool apart;
  };
  // A save writes one room per character in either case, so loading has to work out again whether
  // the two entries are one room or two.
  for (const Case c : {Case{"sharing the hall", false}, Case{"in two rooms", true}}) {
    SCOPED_TRACE(c.what);
    Campaign campaign = savesCampaign();
    if (c.apart) {
      movePlayer(campaign, "dorl", "yard");
    }
    const GameState game = playedGame(campaign);
    const json save = buildSave(game, {{"roomsExplored", {{"hall", true}}}}, 1700000000000);

    const GameState back = restored(stored(save));
    // Saving the loaded game with the same progress and time must give the same JSON, which covers
    // everything the save holds. What buildSave leaves out cannot show up this way, so the lines
    // below look at the rooms themselves.
    EXPECT_EQ(buildSave(back, save["gameInPlay"], 1700000000000), save);
    // This compares pointers, not contents: two equal but separate rooms would drift apart as soon
    // as one of them changed.
    EXPECT_EQ(back.characterRooms.quib == back.characterRooms.dorl, !c.apart);
    EXPECT_EQ(idsOf(*back.characterRooms.quib), idsOf(*game.characterRooms.quib));
    EXPECT_TRUE(back.characterRooms.dorl->items == game.characterRooms.dorl->items);
    // Equal items would not reveal a room loaded without its index, so that is checked for each
    // character.
    for (CharacterName ch : {ItemType::quib, ItemType::dorl}) {
      EXPECT_TRUE(roomOf(back, ch)->index);
    }
  }
}

// Taking a pickup saves the game before the pickup bursts: the save must not bring it back.
TEST(SavedGame, LeavesOutPickupsMarkedCollected) {
  GameState game = createGameState(savesCampaign(), nullptr);
  game.pickupsCollected["hall"]["lives"] = true;
  // The flag alone must leave the item in the running room, otherwise its absence after loading
  // would prove nothing.
  ASSERT_TRUE(game.characterRooms.quib->items.contains("lives"));
  const json save = buildSave(game, json::object(), 0);
  // Both writers have to leave the pickup out, the one that makes text and the one that makes a
  // JSON value.
  EXPECT_TRUE(json::parse(buildSaveText(game, "{}", 0)) == save);
  const GameState back = restored(stored(save));
  EXPECT_FALSE(back.characterRooms.quib->items.contains("lives"));
  EXPECT_TRUE(back.characterRooms.quib->items.contains("fish")); // not collected, kept
}

// What the store writes must read back as the save itself, whatever the items hold.
TEST(SavedGame, TextIsTheSameSave) {
  GameState game = playedGame(savesCampaign());
  Room& hall = *game.characterRooms.quib;
  Item odd = hall.items.at("b2");
  // Holds what JSON text must escape (a quote, a backslash, a tab, control character 7) and a
  // two-byte UTF-8 letter that must come through unharmed.
  odd.id = "quote \" slash \\ tab \t bell \x07 \xc3\xa9";
  // 0.1 and 1e-7 have no exact binary form, so the text needs enough digits to read back as the
  // very same doubles; 123456789.125 is exact but long.
  addItemToRoom(hall, odd, Xyz{0.1, 1e-7, 123456789.125});
  auto& quib = hall.items.at("quib").stateAs<QuibState>();
  quib.lives = infiniteCount;
  quib.gameWalkDistance = 1.0 / 3;
  // JSON has no number for infinity, so both writers must agree on a form for it that survives
  // parsing.
  hall.items.at("m").stateAs<MoverState>().timeOfLastDirectionChange =
      -std::numeric_limits<double>::infinity();
  game.previousPlayable = ItemType::dorl;
  const json progress = {{"roomsExplored", {{"hall", true}}}};

  // The progress goes in as ready-made text on one side and as a value on the other. The half in
  // the time shows whether a fraction is kept.
  EXPECT_EQ(json::parse(buildSaveText(game, progress.dump(), 1700000000000.5)),
            buildSave(game, progress, 1700000000000.5));
  // The path for a pickup being taken changes the room while saving, so the two writers are
  // compared there as well.
  const PickupBeingTaken fish{ItemType::quib, "fish"};
  EXPECT_EQ(json::parse(buildSaveText(game, progress.dump(), 1, fish)),
            buildSave(game, progress, 1, fish));
}

TEST(SavedGame, ItemTextIsTheItemsValueForEveryType) {
  std::ifstream in(std::string(VRW_TEST_DIR) + "/saved_items.json");
  for (json entry : json::parse(in)) {
    // Gives every entry the same box, replacing one it may have had, with a fraction and a
    // negative number among its values.
    entry["state"]["box"] = {{"x", 1.5}, {"y", -2}, {"z", 3}, {"xd", 4}, {"yd", 5}, {"zd", 6}};
    const Item item = inPlayItemFromJson(entry);
    std::string text;
    appendInPlayItemJson(text, item);
    EXPECT_EQ(json::parse(text), inPlayItemToJson(item)) << item.id;
  }
}

TEST(SavedGame, SharedRoomIsSavedAsTwoEqualCopies) {
  const json save = buildSave(playedGame(savesCampaign()), json::object(), 1);
  const json& rooms = save["gameState"]["characterRooms"];
  EXPECT_EQ(rooms["quib"], rooms["dorl"]);
  // What does not apply is left out as a key: nobody has joined, and playedGame sets no previous
  // playable.
  EXPECT_FALSE(rooms.contains("quibdorl"));
  EXPECT_FALSE(save["gameState"].contains("previousPlayable"));
}

TEST(SavedGame, SaveMadeWhileJoinedRestoresJoined) {
  GameState game = createGameState(savesCampaign(), nullptr);
  // Set before the join is recorded, because the character being played at that moment is the one
  // expected back as previousPlayable.
  game.currentCharacterName = ItemType::dorl;
  Room& hall = *game.characterRooms.quib;
  // A copy, since dorl's item is removed before the joined character is placed at the same spot.
  const Box at = hall.items.at("dorl").state.box;
  removeItemFromRoom(hall, "quib");
  removeItemFromRoom(hall, "dorl");
  addItemToRoom(hall, makePlayable(ItemType::quibdorl, at));
  // Comes last, when the hall already holds quibdorl and neither half.
  recordJoin(game);

  const GameState back = restored(stored(buildSave(game, json::object(), 1)));
  EXPECT_EQ(back.currentCharacterName, ItemType::quibdorl);
  EXPECT_EQ(back.previousPlayable, ItemType::dorl);
  // A joined pair has one room, under quibdorl; a room left under either half would describe a
  // character who is not there.
  EXPECT_FALSE(back.characterRooms.quib || back.characterRooms.dorl);
  ASSERT_TRUE(back.characterRooms.quibdorl);
  EXPECT_TRUE(currentPlayableItem(back));
  EXPECT_TRUE(back.characterRooms.quibdorl->index);
}

// Gives null when the id is missing or belongs to an item of another type, so a test can assert on
// the pointer before reading the text's config.
const Item* reincarnationTextIn(const Room& room) {
  const Item* text = room.items.find("floatingText-fish");
  return text && text->type == ItemType::floatingText ? text : nullptr;
}

TEST(ReincarnationPoint, LeavesOutTheFishAndShowsTheRestoredText) {
  GameState game = createGameState(savesCampaign(), nullptr);
  Room& hall = *game.characterRooms.quib;
  // The text's times below follow from this: it appears at 500 and expires 3000 later, at 3500.
  hall.roomTime = 500;
  const Box fish = hall.items.at("fish").state.box;
  // The fish's own collection text, should it already be showing.
  Item shown = hall.items.at("b1");
  // The copy keeps b1's type, so reincarnationTextIn finds the wanted text only if the save
  // replaces this entry instead of keeping it.
  shown.id = "floatingText-fish";
  hall.items.insert(shown);

  const json point = buildSave(game, json::object(), 1, PickupBeingTaken{ItemType::dorl, "fish"});
  EXPECT_TRUE(hall.items.contains("fish")); // the running game keeps it until it vanishes
  const json& rooms = point["gameState"]["characterRooms"];
  // Dorl takes the fish, but quib shares the hall, so both written copies must change alike.
  EXPECT_EQ(rooms["quib"], rooms["dorl"]);
  const Room saved = savedRoomFromJson(rooms["quib"]);
  EXPECT_FALSE(saved.items.contains("fish"));
  const Item* text = reincarnationTextIn(saved);
  ASSERT_TRUE(text);
  const auto& config = text->configAs<FloatingTextConfig>();
  EXPECT_THAT(config.textLines, ElementsAre("REINCARNATION", "POINT", "RESTORED"));
  EXPECT_EQ(config.appearanceRoomTime, 500);
  EXPECT_EQ(text->state.expires, 3500);
  // The text is a point at the centre of the fish's box, raised by 6. A box starting at x 32 and
  // 16 wide would put it at x 40.
  EXPECT_EQ(text->state.box,
            (Box{fish.x + fish.xd / 2, fish.y + fish.yd / 2, fish.z + fish.zd / 2 + 6, 0, 0, 0}));
  EXPECT_EQ(text->fixedZIndex, 1000);

  // Reincarnating brings back the room without the fish, and the text on show.
  const GameState back = restored(stored(point));
  EXPECT_FALSE(back.characterRooms.quib->items.contains("fish"));
  EXPECT_TRUE(reincarnationTextIn(*back.characterRooms.dorl));
}

TEST(ReincarnationPoint, OnlyRoomsOfTheTakersRoomChange) {
  Campaign campaign = savesCampaign();
  movePlayer(campaign, "dorl", "yard");
  GameState game = createGameState(campaign, nullptr);
  const json point = buildSave(game, json::object(), 1, PickupBeingTaken{ItemType::quib, "fish"});
  const json& rooms = point["gameState"]["characterRooms"];
  // Quib takes the fish in another room, so dorl's must be written just as it would be without a
  // pickup.
  EXPECT_EQ(rooms["dorl"], savedRoomToJson(*game.characterRooms.dorl));
  EXPECT_TRUE(reincarnationTextIn(savedRoomFromJson(rooms["quib"])));

  // Without a room for the taker there is nowhere to leave the fish out or put the text, so
  // buildSave has to fail.
  game.characterRooms.dorl.reset();
  EXPECT_EQ(failureOf([&] {
              buildSave(game, json::object(), 1, PickupBeingTaken{ItemType::dorl, "fish"});
            }),
            "how are we saving from a pickup if the character picking up is not in any room?");
}

// A room keyed by item id, for comparing rooms whose item order an older save lost.
json byItemId(json room) {
  json items = json::object();
  for (const json& item : room["items"]) {
    // A repeated id would overwrite the earlier entry, so this suits only rooms whose ids are
    // unique. The room was taken by value, which leaves the caller's JSON as it was.
    items[item["id"].get<std::string>()] = item;
  }
  room["items"] = std::move(items);
  return room;
}

TEST(OlderSave, UpgradesToTheGameItWas) {
  const json older = json::parse(readFixture("saves/older_save.json"));
  const GameState back = restored(older);
  ASSERT_TRUE(back.characterRooms.quib);
  EXPECT_EQ(back.characterRooms.quib, back.characterRooms.dorl);
  EXPECT_EQ(back.targetCameraAngle, (CameraAngle{1, 0}));

  // The same game started now, with the one thing the older save adds.
  GameState now = createGameState(savesCampaign(), nullptr);
  now.characterRooms.quib->items.at("b1").hintShadowDirections =
      std::vector<Xyz>{directionVector(Direction::towards), directionVector(Direction::left)};
  // and the fixed slab that caught what fell out of rooms then, which a saved room keeps
  now.characterRooms.quib->items.at("outOfBounds").state.box = {-64, -64, -120, 224, 224, 12};
  // Both games go through the same writer, so the comparison is between saved forms and a
  // difference can be printed.
  const json expected = savedGameStateToJson(now);
  const json actual = savedGameStateToJson(back);
  for (const char* c : {"quib", "dorl"}) {
    SCOPED_TRACE(c);
    json a = byItemId(actual["characterRooms"][c]);
    json e = byItemId(expected["characterRooms"][c]);
    for (const auto& [id, item] : e["items"].items()) {
      // An expected id that the upgraded room lacks reads as null here and so fails under its own
      // name.
      EXPECT_EQ(a["items"][id], item) << id;
    }
    // With the items compared one by one, what remains is the room's own fields, which must match
    // as a whole.
    a.erase("items");
    e.erase("items");
    EXPECT_EQ(a, e);
  }
  EXPECT_EQ(actual["entryState"], expected["entryState"]);

  // These values are also written out literally, so the test does not rest only on a new game
  // producing the same ones.
  const Room& hall = *back.characterRooms.quib;
  EXPECT_THAT(hall.items.at("f").configAs<FloorConfig>().doorExpandedSides,
              ::testing::Optional(ElementsAre(directionVector(Direction::right))));
  EXPECT_THAT(hall.items.at("wa").configAs<WallConfig>().tiles,
              ElementsAre("plain", "plain", "armour", "shield", "shield", "armour"));
}

TEST(OlderSave, FloorWidenedSidesFromBoxAndFootprint) {
  struct Case {
    const char* what;
    Box box;
    std::vector<std::string> sides;
  };
  // The footprint is 32 × 32 at (16, 16).
  const Case cases[] = {
      {"starts 8 before along x", {8, 16, -3, 40, 32, 3}, {"right"}},
      {"reaches 8 beyond along x", {16, 16, -3, 40, 32, 3}, {"left"}},
      {"widened both ways along y", {16, 8, -3, 32, 48, 3}, {"towards", "away"}},
      {"the footprint itself", {16, 16, -3, 32, 32, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The older form keeps position and aabb apart, in the state as well as in the footprint.
    json floor = {{"id", "f"},
                  {"type", "floor"},
                  {"config",
                   {{"floorType", "standable"},
                    {"naturalFootprint",
                     {{"position", {{"x", 16}, {"y", 16}, {"z", -3}}},
                      {"aabb", {{"x", 32}, {"y", 32}, {"z", 3}}}}}}},
                  {"state",
                   {{"position", {{"x", c.box.x}, {"y", c.box.y}, {"z", c.box.z}}},
                    {"aabb", {{"x", c.box.xd}, {"y", c.box.yd}, {"z", c.box.zd}}}}}};
    upgradeSavedItem(floor, "r", "jail");
    EXPECT_EQ(floor["config"]["doorExpandedSides"], json(c.sides));
    // The whole state is compared, so the old position and aabb must be gone, not merely joined by
    // a box.
    EXPECT_EQ(floor["state"], json({{"box",
                                     {{"x", c.box.x},
                                      {"y", c.box.y},
                                      {"z", c.box.z},
                                      {"xd", c.box.xd},
                                      {"yd", c.box.yd},
                                      {"zd", c.box.zd}}}}));
  }
}

TEST(OlderSave, WallTilesFromTimesCountFromTheWallsPosition) {
  struct Case {
    const char* what;
    json direction;
    Box box;
    json times;
    std::vector<std::string> tiles;
  };
  // The first block is the wall's position along its run divided by 16: 64 / 16 is 4 and -16 / 16
  // is -1. The tiles are chosen from that block onwards, and times says how many, 3 and 2 here.
  const Case cases[] = {
      {"along x from block 4",
       "away",
       {64, 96, 0, 48, 16, 9999},
       {{"x", 3}},
       {"shield", "armour", "plain"}},
      {"along y from block -1, direction as a vector",
       {{"x", 1}, {"y", 0}, {"z", 0}},
       {96, -16, 0, 16, 32, 9999},
       {{"y", 2}},
       {"armour", "plain"}},
      {"without times: one tile", "towards", {16, -16, 0, 16, 16, 9999}, nullptr, {"plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json config = {{"direction", c.direction}};
    // A null in the case stands for a wall with no times key at all, which is different from a key
    // holding null.
    if (!c.times.is_null()) {
      config["times"] = c.times;
    }
    json wall = {{"id", "w"},
                 {"type", "wall"},
                 {"config", config},
                 {"state",
                  {{"box",
                    {{"x", c.box.x},
                     {"y", c.box.y},
                     {"z", c.box.z},
                     {"xd", c.box.xd},
                     {"yd", c.box.yd},
                     {"zd", c.box.zd}}}}}};
    upgradeSavedItem(wall, "r", "roduvidodi");
    EXPECT_EQ(wall["config"]["tiles"], json(c.tiles));
    EXPECT_FALSE(wall["config"].contains("times"));
    // The upgraded JSON must also be accepted by the reader that loading uses, with the tiles
    // intact.
    EXPECT_THAT(inPlayItemFromJson(wall).configAs<WallConfig>().tiles, ElementsAreArray(c.tiles));
  }

  json tiled = {{"type", "wall"}, {"config", {{"direction", "away"}, {"tiles", {"bars"}}}}};
  // This wall lists its tiles already and has no id, state or times, so the upgrade must hand it
  // back unchanged and ask for nothing more.
  const json before = tiled;
  upgradeSavedItem(tiled, "r", "roduvidodi");
  EXPECT_EQ(tiled, before);
}

TEST(SavedGame, BadSavesFailNamingTheFault) {
  const json good = buildSave(createGameState(savesCampaign(), nullptr), {}, 1);
  struct Case {
    const char* what;
    // Makes one change to a copy of a good save, so a failure can be put down to that change.
    std::function<void(json&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"not an object", [](json& s) { s = json::array(); }, "saved game has no gameState"},
      {"no rooms", [](json& s) { s["gameState"].erase("characterRooms"); },
       "gameState.characterRooms must be an object"},
      {"an unknown character", [](json& s) { s["gameState"]["currentCharacterName"] = "bob"; },
       "not a character name: bob"},
      {"the current character has no room",
       [](json& s) { s["gameState"]["currentCharacterName"] = "quibdorl"; },
       "has no room for its current character quibdorl"},
      {"an item without its type",
       [](json& s) { s["gameState"]["characterRooms"]["dorl"]["items"][0].erase("type"); },
       "type is missing"},
      {"a pickup flag that is not a flag",
       [](json& s) {
         s["gameState"]["pickupsCollected"] = {{"hall", {{"fish", 1}}}};
       },
       "gameState.pickupsCollected.hall.fish must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json save = good;
    c.spoil(save);
    GameState game = createGameState(savesCampaign(), nullptr);
    // Remembers the room's address: a game rebuilt with equal contents would still show up as a
    // different pointer.
    const Room* before = currentRoom(game);
    const std::string failure = failureOf([&] { createGameState(savesCampaign(), &save, game); });
    // The message must hold both the particular fault and the general line about loading,
    // whichever fault it was.
    EXPECT_THAT(failure, HasSubstr(c.message));
    EXPECT_THAT(failure, HasSubstr("failed to load game state"));
    EXPECT_EQ(currentRoom(game), before); // the running game is left alone
  }
}

} // namespace
} // namespace vrw::world
