/*
 * Checks the state slices for saved games, the game in play, asset loading and queries, the reset
 * of them all, and the text and JSON forms of progress and saves. Most tests make a fresh store,
 * dispatch a run of actions and read the slices back, while the record tests build their values
 * directly. The state holds slices by pointer: an equal pointer before and after a dispatch shows
 * that the slice was not replaced, and a reference into a slice should be taken anew after a
 * dispatch that changes it.
 */
#include "state/game_slices.hpp"

#include "core/error.hpp"
#include "state/json_text.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace vrw::state {
namespace {

using testing::makeStore;
using testing::original;
using testing::sampleSave;

const CampaignLocator community{"u-123", "Lost Moons", 4};

TEST(CampaignKey, IsTheCanonicalTextWithoutVersion) {
  // The members stand in alphabetical order, so one campaign always gives the same bytes and the
  // text can serve as a key.
  EXPECT_EQ(campaignKey(original()), R"({"campaignName":"original","userId":"@@original"})");
  auto later = community;
  later.version = 9;
  // Versions 4 and 9 of one campaign give the same key.
  EXPECT_EQ(campaignKey(later), campaignKey(community));
}

TEST(SavedGames, SavingTwiceKeepsOneSavePerCampaign) {
  auto store = makeStore();
  store->dispatch(saveGameRecorded(sampleSave(original(), "a"), original()));
  const auto second = sampleSave(original(), "b");
  store->dispatch(saveGameRecorded(second, original()));
  const auto& saves = *store->state().savedGames;
  ASSERT_EQ(saves.saves.size(), 1u);
  // The second save took the place of the first, so one entry remains and it is the newer one.
  EXPECT_EQ(saveFor(saves, original()), second);

  store->dispatch(saveGameRecorded(sampleSave(community, "c"), community));
  EXPECT_EQ(store->state().savedGames->saves.size(), 2u);
  EXPECT_EQ(store->state().savedGames->lastSavedCampaignLocator->campaignName, "Lost Moons");
}

TEST(SavedGames, RemovingASaveClearsTheLastLocatorOnlyForItsCampaign) {
  struct Case {
    const char* what;
    CampaignLocator removed;
    std::size_t savesLeft;
    bool lastKept;
  };
  // The original campaign is saved first and community second, so community is the last locator.
  // Removing community's save leaves one save and no last locator: it does not move back to the
  // original campaign. Removing the original's save leaves one save and the locator as it was.
  const std::vector<Case> cases{
      {"the last campaign's save", community, 1, false},
      {"another campaign's save", original(), 1, true},
      {"a save that does not exist", {"nobody", "nothing", -1}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = makeStore();
    store->dispatch(saveGameRecorded(sampleSave(original(), "a"), original()));
    store->dispatch(saveGameRecorded(sampleSave(community, "b"), community));
    // Keeping this pointer keeps the old slice alive, so its address cannot be reused and the
    // comparison below means something.
    const auto before = store->state().savedGames;
    store->dispatch(savedGameRemoved(c.removed));
    EXPECT_EQ(store->state().savedGames->saves.size(), c.savesLeft);
    EXPECT_EQ(store->state().savedGames->lastSavedCampaignLocator.has_value(), c.lastKept);
    // Two saves left marks the case where nothing matched. The slice must then be the very same
    // object, not an equal copy.
    if (c.savesLeft == 2) {
      EXPECT_EQ(store->state().savedGames, before);
    }
  }
}

TEST(GameInPlay, StartingTwiceIsRefused) {
  auto store = makeStore();
  // A trace of earlier play, so that the empty room list after the start shows the record was
  // replaced and not carried on.
  store->dispatch(roomExplored("old"));
  store->dispatch(gameStarted(community));
  const auto& started = *store->state().gameInPlay;
  EXPECT_TRUE(started.gameRunning);
  EXPECT_TRUE(started.gameInPlay.roomsExplored.empty()) << "a fresh progress record";
  EXPECT_EQ(started.gameInPlay.campaignLocator->userId, "u-123");
  // Held to show that the refused start leaves the slice as it was, with community's game still in
  // it.
  const auto before = store->state().gameInPlay;
  try {
    store->dispatch(gameStarted(original()));
    FAIL() << "a second start went through";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "game is already running");
  }
  EXPECT_EQ(store->state().gameInPlay, before);
}

TEST(GameInPlay, ProgressActions) {
  auto store = makeStore();
  store->dispatch(crownCollected("zazudev"));
  store->dispatch(characterReachesFreedom("dorl"));
  store->dispatch(scrollRead({"manual", "hooter", std::nullopt}));
  // A scroll is recorded under its second field. This one has none, only its own text, so reading
  // it leaves no mark and scrollsRead below holds just "hooter".
  store->dispatch(scrollRead({"room", std::nullopt, "# a note"}));
  const auto fish = sampleSave(original(), "fish");
  store->dispatch(reincarnationFishEaten(fish));
  const auto& p = store->state().gameInPlay->gameInPlay;
  EXPECT_TRUE(p.planetsLiberated.zazudev);
  EXPECT_FALSE(p.planetsLiberated.safari);
  // The whole map is compared, so an entry for a character nobody freed would also fail.
  EXPECT_EQ(p.freeCharacters, (std::map<std::string, bool>{{"dorl", true}}));
  EXPECT_EQ(p.scrollsRead, (std::map<std::string, bool>{{"hooter", true}}));
  EXPECT_EQ(p.reincarnationPoint, fish);
  // Planets are members of a struct and not keys of a map, so an unknown name has no place to go
  // and is refused.
  EXPECT_THROW(store->dispatch(crownCollected("pluto")), core::Error);
}

TEST(GameInPlay, RestoringReplacesTheProgressRecord) {
  auto store = makeStore();
  // Progress that the restored record lacks. It must be gone afterwards, which tells replacing
  // from merging.
  store->dispatch(characterReachesFreedom("quib"));
  // The text leaves out freeCharacters, which then reads as an empty map.
  const auto restored = progressFromJson(nlohmann::json::parse(
      R"({"planetsLiberated": {"safari": true}, "roomsExplored": {"r1": true},
          "scrollsRead": {}, "campaignLocator": {"userId": "@@original",
          "campaignName": "original", "version": -1}})"));
  store->dispatch(gameRestoreFromSave(restored));
  const auto& s = *store->state().gameInPlay;
  EXPECT_TRUE(s.gameRunning);
  EXPECT_TRUE(s.gameInPlay.freeCharacters.empty());
  EXPECT_TRUE(s.gameInPlay.planetsLiberated.safari);
  EXPECT_EQ(s.gameInPlay, restored);
  EXPECT_EQ(progressFromJson(progressToJson(restored)), restored);
  // The marks must be real booleans: the number 1 is refused and not taken as true.
  EXPECT_THROW(progressFromJson(nlohmann::json::parse(R"({"roomsExplored": {"r1": 1}})")),
               core::Error);
}

// The text a save is built around must be the progress record's value, down to the byte.
TEST(GameInPlay, ProgressTextIsTheDumpOfItsValue) {
  ProgressRecord full;
  full.planetsLiberated.safari = full.planetsLiberated.zazudev = true;
  // The last key holds quotes, a backslash, a control byte and a two-byte UTF-8 letter, so the
  // text writer must escape exactly what dump() escapes and pass the rest through.
  full.roomsExplored = {{"b", true}, {"a", false}, {"quote \" slash \\ bell \x07 \xc3\xa9", true}};
  full.scrollsRead = {{"hooter", true}};
  full.freeCharacters = {{"dorl", true}};
  full.campaignLocator = community;
  // The fraction in the time makes the two ways of writing numbers agree as well.
  full.reincarnationPoint = sampleSave(original(), "fish", 1700000000000.5);
  // The campaign and the reincarnation point are each optional, and this record has the second
  // without the first, so the writer cannot lean on both being there.
  ProgressRecord pointOnly;
  pointOnly.reincarnationPoint = sampleSave(community, "r");
  for (const auto& [what, record] :
       {std::pair{"fresh", ProgressRecord{}}, std::pair{"everything set", full},
        std::pair{"a point and no campaign", pointOnly}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(progressToText(record), progressToJson(record).dump());
    EXPECT_EQ(progressToText(record), jsonText(progressToJson(record)));
  }
}

// A point written as text by the game keeps its own member order, so only the value is the same.
TEST(GameInPlay, ProgressTextCarriesThePointsTextAsItIs) {
  ProgressRecord p;
  p.roomsExplored = {{"hall", true}};
  // nlohmann::json keeps object members sorted, so a point that was parsed and dumped again would
  // begin with "gameInPlay". This text begins with "saveTime", which makes such a round trip show.
  const std::string pointText = R"({"saveTime":7,"gameState":{"gameTime":1},"gameInPlay":{}})";
  p.reincarnationPoint = savedGameFromText(pointText);
  const std::string text = progressToText(p);
  // The comma belongs to the match because "roomsExplored" sorts after "reincarnationPoint", so
  // the point is not the last member.
  EXPECT_THAT(text, ::testing::HasSubstr("\"reincarnationPoint\":" + pointText + ","));
  // Compared as parsed values, since member order does not count there.
  EXPECT_EQ(nlohmann::json::parse(text), progressToJson(p));
  EXPECT_EQ(progressFromJson(nlohmann::json::parse(text)).reincarnationPoint->value(),
            p.reincarnationPoint->value());
}

TEST(SavedGameRecord, ParsesItsTextOnceForEveryThread) {
  const SavedGame save = savedGameFromText(R"({"saveTime":3,"gameInPlay":{}})");
  // Sized before the threads start, so no element moves while a thread holds a reference to it.
  // Each thread writes its own element, which needs no lock.
  std::vector<const nlohmann::json*> seen(4);
  std::vector<std::thread> threads;
  for (auto& at : seen) {
    // Capturing `at` by reference is sound although the loop goes on: it names the element in
    // `seen`, not a loop variable that goes away.
    threads.emplace_back([&save, &at] { at = &save->value(); });
  }
  // Joining makes the writes visible here, and a std::thread destroyed while still joinable would
  // end the program.
  for (auto& t : threads) {
    t.join();
  }
  // Addresses are compared, not contents: four threads and this one must all get the same parsed
  // object.
  EXPECT_THAT(seen, ::testing::Each(&save->value()));
  EXPECT_EQ(save->value(),
            nlohmann::json({{"saveTime", 3}, {"gameInPlay", nlohmann::json::object()}}));

  // Making a save from broken text does not throw. The text is parsed when value() is first asked
  // for, and the error comes out there.
  const SavedGame broken = savedGameFromText("{\"saveTime\":");
  EXPECT_THROW(broken->value(), std::exception);
  EXPECT_THROW(broken->value(), std::exception) << "a failed parse is not taken as done";
}

TEST(SavedGameRecord, SavesAreTheSameWhenTheirTextsAre) {
  const SavedGame a = sampleSave(original(), "r");
  struct Case {
    const char* what;
    SavedGame other;
    bool same;
  };
  // The second case is a different object with the same text and still counts as the same save.
  const Case cases[] = {
      {"itself", a, true},
      {"another record of the same text", savedGameFromText(a->text()), true},
      {"a different save", sampleSave(original(), "s"), false},
      {"none", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Asked both ways round, so that null is tried on either side.
    EXPECT_EQ(sameSave(a, c.other), c.same);
    EXPECT_EQ(sameSave(c.other, a), c.same);
  }
  EXPECT_TRUE(sameSave(nullptr, nullptr));
}

TEST(GameInPlay, LoadingASaveAtStartWaitsBehindThePauseDialog) {
  auto store = makeStore();
  EXPECT_EQ(store->state().gameMenus->openMenus.size(), 1u);
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuId, "mainMenu");
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuParam["isClosable"], false);
  // The "hold" menu takes the place of the main menu and is not stacked on it, so the list still
  // has one entry.
  store->dispatch(savedGameLoadedOnAppLoad(progressOfSave(sampleSave(original(), "r")->value())));
  EXPECT_TRUE(store->state().gameInPlay->gameRunning);
  ASSERT_EQ(store->state().gameMenus->openMenus.size(), 1u);
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuId, "hold");
}

TEST(GameInPlay, GameOverRemovesTheCampaignsSaveAndTheReincarnationPoint) {
  auto store = makeStore();
  // A save of a campaign that is not being played; it must outlive the game over.
  store->dispatch(saveGameRecorded(sampleSave(community, "x"), community));
  store->dispatch(gameStarted(original()));
  store->dispatch(saveGameRecorded(sampleSave(original(), "y"), original()));
  store->dispatch(reincarnationFishEaten(sampleSave(original(), "y")));
  // The action names no campaign, so the one whose save goes is the one in play, started above as
  // the original.
  store->dispatch(gameOver(true));
  const auto& s = *store->state().gameInPlay;
  EXPECT_FALSE(s.gameRunning);
  EXPECT_EQ(s.gameInPlay.reincarnationPoint, nullptr);
  EXPECT_EQ(saveFor(*store->state().savedGames, original()), nullptr);
  EXPECT_NE(saveFor(*store->state().savedGames, community), nullptr);
}

TEST(AssetsLoading, CountsWorkHoweverItEnds) {
  auto store = makeStore();
  // Finishing with nothing started leaves the count at 0, not -1.
  store->dispatch(assetsLoadingFinished());
  EXPECT_EQ(store->state().assetsLoading->count, 0);
  // Starts at a value the count is never expected to have, so work that did not run cannot pass
  // for a count.
  int seen = -1;
  runLoadingCounted(*store, [&] { seen = store->state().assetsLoading->count; });
  EXPECT_EQ(seen, 1);
  // The error reaches the caller, and the count must still come down, or the loading state would
  // never end.
  EXPECT_THROW(runLoadingCounted(*store, [] { throw core::Error("no sheet"); }), core::Error);
  EXPECT_EQ(store->state().assetsLoading->count, 0);
  EXPECT_FALSE(isLoading(store->state()));
}

TEST(QueryCache, KeepsResultsPerArgumentWithLoadingAndErrors) {
  auto store = makeStore();
  const auto key = queryCacheKey("getCampaign", campaignKey(community));
  // std::any gives back only the exact type put in. Without the explicit std::string a const char*
  // would be stored and the cast below would throw.
  runQuery(*store, "campaignsApi", key, [] { return std::any(std::string("rooms")); });
  const auto* entry = findQuery(*store->state().campaignsApi, key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, QueryStatus::fulfilled);
  EXPECT_EQ(std::any_cast<std::string>(entry->data), "rooms");

  // Sent by hand with nothing to finish it, so the pending state can be seen; runQuery would
  // already have gone past it. isLoading answers for queries as well as for the asset count.
  store->dispatch(queryStarted("campaignsApi", key));
  EXPECT_TRUE(isLoading(store->state()));
  EXPECT_EQ(std::any_cast<std::string>(findQuery(*store->state().campaignsApi, key)->data), "rooms")
      << "the last result shows while refetching";

  // The return type is spelled out because the body has no return statement and would otherwise be
  // taken as void.
  runQuery(*store, "campaignsApi", key, []() -> std::any {
    try {
      throw core::Error("no network");
    } catch (...) {
      core::rethrowWithContext("could not get campaign");
    }
  });
  // Looked up again, as the earlier pointer leads into a slice that later dispatches may have
  // replaced.
  entry = findQuery(*store->state().campaignsApi, key);
  EXPECT_EQ(entry->status, QueryStatus::rejected);
  ASSERT_EQ(entry->failure.size(), 2u);
  // The chain runs from the outermost context to the first cause.
  EXPECT_EQ(entry->failure[0].message, "could not get campaign");
  EXPECT_EQ(entry->failure[1].message, "no network");
  EXPECT_FALSE(isLoading(store->state()));
  // Each API has its own cache, so the same key finds nothing in the other one.
  EXPECT_EQ(findQuery(*store->state().githubApi, key), nullptr);
}

TEST(ClearAllData, EverySliceStartsAgain) {
  StartParameters start;
  // Cheats come from the start parameters, so they must still be on after the reset, unlike what
  // the actions below change.
  start.cheats = true;
  auto store = makeStore(start);
  store->dispatch(setGameSpeed(2));
  store->dispatch(assignInputStart(InputAction::jump));
  store->dispatch(setSpritesheetOverride("Tessarel", "data:image/png;base64,AAAA"));
  // Left unfinished, so the count is 1 when the reset comes.
  store->dispatch(assetsLoadingStarted());
  store->dispatch(gameStarted(original()));
  store->dispatch(saveGameRecorded(sampleSave(original(), "r"), original()));
  // Swaps the main menu for "hold", so the menu slice too differs from its first state before the
  // reset.
  store->dispatch(savedGameLoadedOnAppLoad({}));
  runQuery(*store, "githubApi", "latest", [] { return std::any(1); });

  store->dispatch(clearAllData());
  const auto& s = store->state();
  EXPECT_EQ(*s.userSettings, UserSettingsSlice{});
  EXPECT_TRUE(s.spritesheetOverride->overrides.empty());
  EXPECT_EQ(s.assetsLoading->count, 0);
  EXPECT_FALSE(s.gameInPlay->gameRunning);
  EXPECT_EQ(s.gameInPlay->gameInPlay, ProgressRecord{});
  EXPECT_TRUE(s.savedGames->saves.empty());
  EXPECT_EQ(*s.gameMenus, initialGameMenus());
  EXPECT_TRUE(s.debug->cheatsOn);
  EXPECT_TRUE(s.githubApi->queries.empty());
}

} // namespace
} // namespace vrw::state
