/*
 * Plays, saves and restores games through GameSaver, checking that what comes back equals what was
 * saved. A saver reads the progress from the store, combines it with the world's GameState and the
 * clock, and records the save in the store; Persistence then carries it to storage. A restart is
 * imitated by building a second store over the same storage and calling restoreLastGame, after
 * which createGameState rebuilds the world from the save. The first persistence must be flushed or
 * destroyed before the second one opens, or the second would read old data.
 */
#include "state/game_saver.hpp"

#include "core/error.hpp"
#include "state/start_parameters.hpp"
#include "state/test_support.hpp"
#include "storage/data_dir.hpp"
#include "storage/persistence.hpp"
#include "world/room_format.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace vrw::storage {
namespace {

using namespace vrw::state;
using nlohmann::json;
using state::testing::TempDir;

// A fixture that cannot be opened leaves the text empty here, so the trouble first shows in the
// parsing step.
world::Campaign savesCampaign() {
  std::ifstream in(std::string(VRW_TEST_DIR) + "/../world/fixtures/saves/two_rooms.campaign.json");
  std::stringstream text;
  text << in.rdbuf();
  return world::campaignFromJson(world::parseJsonText(text.str(), "the saves campaign"));
}

const CampaignLocator saves{"tester", "saves", 1};

// The game as the program holds it between two starts: storage, store and its persistence.
struct Session {
  // Building the persistence loads the stored slices into the store, so both must exist by then.
  // Members are initialised in the order of their declaration, whatever the order written here.
  explicit Session(const std::filesystem::path& dataDir, StartParameters start = {})
      : storage(storageFile(dataDir)), store(createAppStore(start)),
        persistence(std::make_unique<Persistence>(*store, storage)) {}
  ~Session() { persistence.reset(); } // flushes before the storage closes

  // Keep this order: the persistence refers to both the store and the storage, so it is declared
  // last and destroyed first.
  SqliteStorage storage;
  std::unique_ptr<Store> store;
  std::unique_ptr<Persistence> persistence;
};

// A game played a little, so that a restore has something to get wrong.
world::GameState playedGame(const world::Campaign& campaign) {
  world::GameState game = world::createGameState(campaign, nullptr);
  // Works on the room the game itself holds, through a reference, so the changes below are part of
  // the game that is returned.
  world::Room& hall = *game.characterRooms.quib;
  world::moveItemTo(hall, hall.items.at("quib"), {40, 30, 0});
  hall.roomTime = 2500;
  game.gameTime = 2500;
  game.pickupsCollected["hall"]["lives"] = true;
  game.currentCharacterName = world::ItemType::dorl;
  return game;
}

TEST(SaveGame, GameComesBackIdenticallyAfterARestart) {
  TempDir dir;
  const world::Campaign campaign = savesCampaign();
  json savedState;
  json savedProgress;
  {
    Session first(dir.path());
    first.store->dispatch(gameStarted(saves));
    first.store->dispatch(roomExplored("hall"));
    const world::GameState game = playedGame(campaign);
    // The clock is passed in, so the save time is a known number instead of the present moment.
    GameSaver(*first.store, false, [] { return 1700000000123.0; }).saveGame(game);
    // Both expectations are taken as JSON while the first session is alive, because its store is
    // gone after the block.
    savedState = world::savedGameStateToJson(game);
    savedProgress = progressToJson(first.store->state().gameInPlay->gameInPlay);
    first.persistence->flush();
  }

  Session second(dir.path());
  // Opening the session has loaded the saves, but a game is not running until this call picks up
  // the last saved one.
  restoreLastGame(*second.store, {});
  const auto& inPlay = *second.store->state().gameInPlay;
  EXPECT_TRUE(inPlay.gameRunning);
  EXPECT_EQ(progressToJson(inPlay.gameInPlay), savedProgress);
  const SavedGame save = saveFor(*second.store->state().savedGames, saves);
  ASSERT_TRUE(save);
  EXPECT_EQ(save->value()["saveTime"], 1700000000123);

  // The pointer selects what to build from: null starts the campaign afresh, as in playedGame, and
  // a save resumes it.
  const world::GameState back = world::createGameState(campaign, &save->value());
  EXPECT_EQ(world::savedGameStateToJson(back), savedState);
  // Compares the pointers, not the contents: characters in one room must share it after a restore,
  // or a change made by one would be missing for the other.
  EXPECT_EQ(back.characterRooms.quib, back.characterRooms.dorl);
  EXPECT_EQ(back.currentCharacterName, world::ItemType::dorl);
}

// The saver writes the save as text; read back, it must be the save the value form builds, and
// storage must keep that text as it is, inside the same stored form.
TEST(SaveGame, RecordedSaveIsTheSameGameAndIsStoredAsWritten) {
  MemoryStorage storage;
  auto store = testing::makeStore();
  auto persistence = std::make_unique<Persistence>(*store, storage);
  store->dispatch(gameStarted(saves));
  store->dispatch(roomExplored("hall"));
  const world::Campaign campaign = savesCampaign();
  world::GameState game = playedGame(campaign);
  // The half millisecond checks that a fractional time comes out the same from the text form as
  // from the value form.
  const double now = 1700000000123.5;
  const GameSaver saver(*store, false, [now] { return now; });
  // Reads the store at each call, so its result changes once the store holds a reincarnation
  // point.
  const auto progress = [&] { return progressToJson(store->state().gameInPlay->gameInPlay); };

  // Must be taken before the point is saved. The point records the progress as it was then,
  // without itself in it, so a later reading would not match.
  const json progressAtFish = progress();
  game.pickupsCollected["hall"]["fish"] = true;
  saver.saveGame(game);
  saver.saveReincarnationPoint(game, world::ItemType::quib, "fish");
  saver.saveGame(game); // holds the point in its progress record
  const SavedGame point = store->state().gameInPlay->gameInPlay.reincarnationPoint;
  const SavedGame save = saveFor(*store->state().savedGames, saves);
  ASSERT_TRUE(point && save);
  // The expected point is built with the pickup named, because a point describes the world with
  // that fish already being taken.
  EXPECT_EQ(point->value(),
            world::buildSave(game, progressAtFish, now,
                             world::PickupBeingTaken{world::ItemType::quib, "fish"}));
  // By now the progress includes the point, so this save nests the point inside its own progress
  // record.
  EXPECT_EQ(save->value(), world::buildSave(game, progress(), now));
  const world::GameState back = world::createGameState(campaign, &save->value());
  // Saving the restored game again must give the same save, which shows that nothing is lost or
  // added on the way through.
  EXPECT_EQ(world::buildSave(back, progress(), now), save->value());

  persistence->flush();
  // Kept in a named variable because items() refers to the object it walks; a temporary could be
  // gone before the loop runs.
  const json outer = json::parse(*storage.get(savedGamesKey));
  std::vector<std::string> members;
  for (const auto& [name, value] : outer.items()) {
    members.push_back(name);
    EXPECT_TRUE(value.is_string()) << name << " is stored as a JSON text";
  }
  EXPECT_THAT(members,
              ::testing::UnorderedElementsAre("saves", "lastSavedCampaignLocator", "_persist"));
  // Compared as text, not as parsed JSON, so a storage step that parsed the save and wrote it out
  // again with another order or number format would fail here.
  EXPECT_EQ(outer["saves"], "{" + json(campaignKey(saves)).dump() + ":" + save->text() + "}");
  EXPECT_EQ(outer["_persist"], R"({"version":23,"rehydrated":true})");

  // And a restart continues from it.
  persistence.reset();
  auto second = testing::makeStore();
  Persistence reopened(*second, storage);
  restoreLastGame(*second, {});
  EXPECT_EQ(saveFor(*second->state().savedGames, saves)->value(), save->value());
  EXPECT_EQ(progressToJson(second->state().gameInPlay->gameInPlay), progress());
}

TEST(SaveGame, SavingTwiceKeepsOneSaveThatIsTheLatest) {
  auto store = testing::makeStore();
  const CampaignLocator other{"someone", "elsewhere", -1};
  // Gives the store an older save of another campaign, which must survive both saves below.
  store->dispatch(saveGameRecorded(testing::sampleSave(other, "x"), other)); // played before
  store->dispatch(gameStarted(saves));
  double now = 10;
  // The clock captures now by reference, so assigning to it later changes the time of the next
  // save: first 10, then 20.
  const GameSaver saver(*store, false, [&now] { return now; });
  world::GameState game = world::createGameState(savesCampaign(), nullptr);
  saver.saveGame(game);
  now = 20;
  game.gameTime = 777;
  saver.saveGame(game);

  const auto& slice = *store->state().savedGames;
  EXPECT_EQ(slice.saves.size(), 2u); // one per campaign
  ASSERT_TRUE(slice.lastSavedCampaignLocator);
  // The older campaign was recorded first, so this also shows that saving moves the locator on.
  EXPECT_TRUE(sameCampaign(*slice.lastSavedCampaignLocator, saves));
  const SavedGame latest = saveFor(slice, saves);
  EXPECT_EQ(latest->value()["saveTime"], 20);
  EXPECT_EQ(latest->value()["gameState"]["gameTime"], 777);
}

TEST(SaveGame, GameOverRemovesTheSaveSoNothingContinuesAfterARestart) {
  TempDir dir;
  {
    Session first(dir.path());
    first.store->dispatch(gameStarted(saves));
    GameSaver(*first.store).saveGame(world::createGameState(savesCampaign(), nullptr));
    // Must clear the locator along with the save, or the restart below would be pointed at a save
    // that is no longer there.
    first.store->dispatch(gameOver());
    EXPECT_FALSE(saveFor(*first.store->state().savedGames, saves));
    EXPECT_FALSE(first.store->state().savedGames->lastSavedCampaignLocator);
  }
  // The first session has been destroyed at the end of its block, so the removal has reached the
  // database before it is read again.
  Session second(dir.path());
  restoreLastGame(*second.store, {});
  EXPECT_FALSE(second.store->state().gameInPlay->gameRunning);
  EXPECT_TRUE(second.store->state().savedGames->saves.empty());
}

TEST(SaveGame, InlineCampaignsAreNeverSaved) {
  const world::GameState game = world::createGameState(savesCampaign(), nullptr);
  struct Case {
    const char* what;
    bool inlineFlag;
    CampaignLocator locator;
  };
  // In the second case the flag is false, so the data: name in the locator has to be enough by
  // itself to stop the save.
  const Case cases[] = {
      {"started from a data: name", true, {"editorUser", "data:H4sIAAAA", -1}},
      {"locator naming a data: campaign", false, {"editorUser", "data:H4sIAAAA", -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = testing::makeStore();
    store->dispatch(gameStarted(c.locator, true));
    // Taken after the game has started, so that saveGame is the one step between the two readings.
    const auto before = store->state().savedGames;
    GameSaver(*store, c.inlineFlag).saveGame(game);
    EXPECT_EQ(store->state().savedGames, before);
  }
}

TEST(SaveGame, NeedsACampaignToSaveAgainst) {
  auto store = testing::makeStore();
  const world::GameState game = world::createGameState(savesCampaign(), nullptr);
  try {
    // No gameStarted was dispatched, so the store has no campaign to file the save under.
    GameSaver(*store).saveGame(game);
    FAIL() << "saved without a campaign";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(),
                 "trying to save a game, but seems like there's no campaign to save against");
  }
  EXPECT_TRUE(store->state().savedGames->saves.empty());
}

TEST(ReincarnationPoint, GoesIntoTheProgressRecordNotTheCampaignsSave) {
  auto store = testing::makeStore();
  store->dispatch(gameStarted(saves));
  const GameSaver saver(*store, false, [] { return 5.0; });
  world::GameState game = world::createGameState(savesCampaign(), nullptr);
  // The pickup is marked as collected before the point is made, just as in the test of the
  // recorded text above.
  game.pickupsCollected["hall"]["fish"] = true;
  // Puts a campaign save in place first, so that there is something the point could wrongly
  // overwrite.
  saver.saveGame(game);
  const SavedGame campaignSave = saveFor(*store->state().savedGames, saves);
  saver.saveReincarnationPoint(game, world::ItemType::quib, "fish");

  EXPECT_EQ(saveFor(*store->state().savedGames, saves), campaignSave);
  const SavedGame point = store->state().gameInPlay->gameInPlay.reincarnationPoint;
  ASSERT_TRUE(point);
  EXPECT_FALSE(point->value()["gameInPlay"].contains("reincarnationPoint")); // the first fish
  // The point keeps a room for each character. In both, the fish is gone and its floating text
  // stands in its place, so coming back to life does not offer the same fish again.
  for (const char* c : {"quib", "dorl"}) {
    const world::Room room =
        world::savedRoomFromJson(point->value()["gameState"]["characterRooms"][c]);
    EXPECT_FALSE(room.items.contains("fish"));
    EXPECT_TRUE(room.items.contains("floatingText-fish"));
  }

  // Later saves carry the point in their progress, so it survives a restart.
  saver.saveGame(game);
  // The point is embedded whole, so a restart needs no separate record for it.
  EXPECT_EQ(saveFor(*store->state().savedGames, saves)->value()["gameInPlay"]["reincarnationPoint"],
            point->value());

  // Reincarnating rebuilds the game and puts back the progress the point holds.
  world::createGameState(savesCampaign(), &point->value(), game);
  // Replaces the progress with what the point recorded. That was taken before any point existed,
  // so the store ends up without one and the fish is used up.
  restoreProgressFromSave(*store, point->value());
  EXPECT_FALSE(game.characterRooms.quib->items.contains("fish"));
  EXPECT_FALSE(store->state().gameInPlay->gameInPlay.reincarnationPoint);
}

} // namespace
} // namespace vrw::storage
