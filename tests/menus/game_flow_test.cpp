/*
 * Checks what happens around a game: who respawns or donates after a death, the score and rank,
 * the text of an error report, and the dialogs opened by game events. The first groups call plain
 * functions with tables of cases. The `Listeners` tests register the flow's listeners on a fresh
 * store, dispatch actions as play would, and read the resulting dialog stack and progress back
 * from the state.
 */
#include "menus/game_flow.hpp"

#include "core/error.hpp"
#include "mechanics/play_host.hpp"
#include "state/app_store.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::menus {
namespace {

constexpr double inf = state::infiniteLives;

// The first three fields go in and the rest are expected. Lives are doubles so that they can hold
// the infinite value. `dyingOne` can differ from `dying`: when the joined quibdorl dies, the
// outcome may name just the half that needs lives.
struct DeathCase {
  const char* dying;
  double quib, dorl;
  DeathOutcomeKind kind;
  const char* dyingOne;
  const char* other;
  int donated;
};

class DeathOutcomes : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DeathOutcomes, FollowTheLivesOfBoth) {
  const auto& c = GetParam();
  const DeathOutcome o = deathOutcome({c.dying, c.quib, c.dorl});
  EXPECT_EQ(o.kind, c.kind);
  EXPECT_EQ(o.dying, c.dyingOne);
  EXPECT_EQ(o.other, c.other);
  EXPECT_EQ(o.livesDonated, c.donated);
}

// Lives are those held before the loss, so 1 means the last one is going. In the donating rows the
// gift is the smaller of 2 and the donor's listed lives less one: 3 gives 2, 2 gives 1 and
// infinite gives 2. A donor listed with 1 has nothing to spare, so the other carries on alone.
INSTANTIATE_TEST_SUITE_P(
    Table, DeathOutcomes,
    ::testing::Values(DeathCase{"quib", 1, 3, DeathOutcomeKind::donate, "quib", "dorl", 2},
                      DeathCase{"quib", 1, 2, DeathOutcomeKind::donate, "quib", "dorl", 1},
                      DeathCase{"quib", 1, 1, DeathOutcomeKind::carryOnAlone, "quib", "dorl", 0},
                      DeathCase{"dorl", 0, 1, DeathOutcomeKind::gameOver, "dorl", "quib", 0},
                      DeathCase{"dorl", 2, 2, DeathOutcomeKind::respawn, "dorl", "quib", 0},
                      DeathCase{"quib", 1, inf, DeathOutcomeKind::donate, "quib", "dorl", 2},
                      DeathCase{"quibdorl", 1, 1, DeathOutcomeKind::gameOver, "quibdorl", "", 0},
                      DeathCase{"quibdorl", 3, 1, DeathOutcomeKind::donate, "dorl", "quib", 2},
                      DeathCase{"quibdorl", 1, 2, DeathOutcomeKind::donate, "quib", "dorl", 1},
                      // Equal lives: Dorl is the donor unless Quib has more.
                      DeathCase{"quibdorl", 2, 2, DeathOutcomeKind::respawn, "quibdorl", "", 0},
                      DeathCase{"quibdorl", inf, inf, DeathOutcomeKind::respawn, "quibdorl", "", 0},
                      DeathCase{"quib", inf, inf, DeathOutcomeKind::respawn, "quib", "dorl", 0}));

TEST(Score, ThreeHundredRoomsHalfExploredIsMasterSpy) {
  state::ProgressRecord p;
  for (int i = 0; i < 150; ++i) {
    p.roomsExplored["r" + std::to_string(i)] = true;
  }
  // A room entered as false must not count, so the total stays at 150 although the map has 151
  // entries.
  p.roomsExplored["notReally"] = false;
  p.planetsLiberated.safari = p.planetsLiberated.zazudev = true;
  // The number of rooms in the campaign is passed in, since the progress record only knows the
  // rooms visited. The share here is 44000 / 118000, about 0.37, which is enough for master-spy.
  const Score s = computeScore(p, 300);
  EXPECT_EQ(s.score, 44000);
  EXPECT_EQ(s.maximum, 118000);
  EXPECT_EQ(s.rank, "master-spy");
  EXPECT_EQ(s.roomsExplored, 150);
  EXPECT_EQ(groupDigits(s.score), "44,000");
  EXPECT_EQ(groupDigits(1234567), "1,234,567");
  EXPECT_EQ(groupDigits(999), "999");
}

TEST(Score, RanksByProportionBelowEachBound) {
  // A bound belongs to the rank above it: 8000 / 94000, about 0.085, is already novice, and a hair
  // less is still beginner. Only a full 1 earns completionist; 0.99 does not.
  const std::vector<std::pair<double, std::string>> cases{{0, "beginner"},
                                                          {8000.0 / 94000 - 1e-9, "beginner"},
                                                          {8000.0 / 94000, "novice"},
                                                          {0.3, "spy"},
                                                          {0.5, "master-spy"},
                                                          {0.8, "hero"},
                                                          {0.99, "liberator"},
                                                          {1, "completionist"}};
  for (const auto& [proportion, rank] : cases) {
    EXPECT_EQ(rankFor(proportion), rank) << proportion;
  }
  // One room out of one, all five planets and both characters free must come to exactly the
  // maximum, or the top rank could not be reached.
  state::ProgressRecord everything;
  everything.roomsExplored["a"] = true;
  everything.planetsLiberated = {true, true, true, true, true};
  everything.freeCharacters = {{"quib", true}, {"dorl", true}};
  const Score full = computeScore(everything, 1);
  EXPECT_EQ(full.rank, "completionist");
  EXPECT_EQ(full.freeCharacters, (std::vector<std::string>{"quib", "dorl"}));
}

TEST(Stacks, AreCleanedOfPrefixAndRepeatedMessage) {
  struct Case {
    std::string message, stack, cleaned;
  };
  // In the first case the "Error: boom" line goes, the blank line is dropped and the others are
  // trimmed. In the third the message comes twice, once bare and once with a prefix, and both go.
  // In the fourth the message is not in the stack, so only the blank end is removed.
  const std::vector<Case> cases{
      {"boom", "Error: boom\n    at a (x.js:1)\n\n   at b (y.js:2)  ",
       "at a (x.js:1)\nat b (y.js:2)"},
      {"bad type", "TypeError: bad type\nat f", "at f"},
      {"m", "m\nError: m\nat g", "at g"},
      {"other", "at h\n\n", "at h"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanStack(c.message, c.stack), c.cleaned) << c.stack;
  }
}

TEST(ErrorReport, ListsTheChainInnermostFirstBetweenSeparators) {
  std::vector<state::CaughtError> chain;
  try {
    try {
      throw core::Error("inner failure");
    } catch (...) {
      // Wraps the exception in flight in a new one, which gives the chain its two links.
      core::rethrowWithContext("outer failure");
    }
  } catch (...) {
    chain = caughtErrorChain(std::current_exception());
  }
  ASSERT_EQ(chain.size(), 2u);
  // The chain itself runs from the outermost error inwards; the report turns that order round.
  EXPECT_EQ(chain[0].message, "outer failure");
  EXPECT_EQ(chain[1].message, "inner failure");

  const std::string report = errorReport(
      chain, {"desktop", "Linux x86_64", world::CampaignLocator{"@@original", "original", -1}});
  EXPECT_TRUE(report.starts_with("\nrunning as: desktop\nuser agent: Linux x86_64\n" +
                                 std::string(44, '_') + "\n\nCampaign Locator: {"));
  const auto inner = report.find("inner failure"), banner = report.find("CAUGHT, WRAPPED"),
             outer = report.find("outer failure");
  ASSERT_NE(inner, std::string::npos);
  // These positions prove the order: the inner error, then the banner, then the error that wrapped
  // it.
  EXPECT_LT(inner, banner);
  EXPECT_LT(banner, outer);
  EXPECT_EQ(report.find("Error: inner failure"), std::string::npos); // stacks are cleaned

  // Without a campaign locator the report says that no game is loaded.
  EXPECT_NE(errorReport(chain, {}).find("\nNo game api loaded\n"), std::string::npos);
}

class Listeners : public ::testing::Test {
protected:
  // The listeners are registered before any action is dispatched, so each test sees their full
  // effect.
  Listeners() : store(state::createAppStore({})) { registerGameFlowListeners(*store); }
  // Index 0 is the dialog in front; later ids lie behind it and show once it closes.
  std::vector<std::string> stack() const {
    std::vector<std::string> ids;
    for (const auto& e : store->state().gameMenus->openMenus) {
      ids.push_back(e.menuId);
    }
    return ids;
  }
  void start() { store->dispatch(state::gameStarted({"@@original", "original", -1})); }
  // Makes a reincarnation point that holds the progress as it is at this moment. Rooms explored
  // after the call are therefore not part of it.
  void pointEaten() {
    store->dispatch(state::reincarnationFishEaten(state::savedGameFromValue(
        {{"saveTime", 1},
         {"gameState", nlohmann::json::object()},
         {"gameInPlay", state::progressToJson(store->state().gameInPlay->gameInPlay)}})));
  }
  std::unique_ptr<state::Store> store;
};

TEST_F(Listeners, LostLifeOpensDeathWithTheLivesBeforeTheLoss) {
  start();
  mechanics::LostLife lost{world::ItemType::dorl, {world::ItemType::dorl, 4, inf}};
  store->dispatch(state::Action(state::actionTypes::lostLife, lost));
  // Starting the game had opened the crowns dialog; the death dialog takes its place instead of
  // stacking on top.
  ASSERT_EQ(stack(), std::vector<std::string>{"death"});
  const auto params = state::deathParamsFromJson(store->state().gameMenus->openMenus[0].menuParam);
  EXPECT_EQ(params, (state::DeathParams{"dorl", 4, inf}));
  // JSON has no number for infinity, so infinite lives travel as a word, and `deathParamsFromJson`
  // turns it back into the number compared above.
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuParam["dorlLives"], "infinite");
}

TEST_F(Listeners, LastLifeWithAPointShowsScoreThenTheOffer) {
  start();
  pointEaten();
  store->dispatch(state::Action(state::actionTypes::lostAllLives));
  EXPECT_EQ(stack(), (std::vector<std::string>{"score", "offerReincarnation"}));
  // The game has to keep running while the offer is open, because the player may still accept it.
  EXPECT_TRUE(store->state().gameInPlay->gameRunning);
  // "Stay dead": straight to the main menu, no second score.
  store->dispatch(state::gameOver(true));
  EXPECT_EQ(stack(), std::vector<std::string>{"mainMenu"});
  EXPECT_FALSE(store->state().gameInPlay->gameRunning);
}

TEST_F(Listeners, LastLifeWithoutAPointEndsTheGameWithTheScore) {
  start();
  // Recorded under the locator of the running game, so that the end of the game has a save to
  // remove.
  store->dispatch(state::saveGameRecorded(state::savedGameFromValue({{"saveTime", 1}}),
                                          {"@@original", "original", -1}));
  store->dispatch(state::Action(state::actionTypes::lostAllLives));
  EXPECT_EQ(stack(), (std::vector<std::string>{"score", "mainMenu"}));
  EXPECT_FALSE(store->state().gameInPlay->gameRunning);
  EXPECT_TRUE(store->state().savedGames->saves.empty());
  // Index 1 is the main menu behind the score. With no game left to go back to, it cannot be
  // closed.
  EXPECT_EQ(store->state().gameMenus->openMenus[1].menuParam["isClosable"], false);
}

TEST_F(Listeners, StartCrownsScrollsAndReincarnation) {
  start();
  EXPECT_EQ(stack(), std::vector<std::string>{"crowns"});
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuParam["playMusic"], true);
  // Clears the dialog from the start, so that the next stack comes from the crowns alone.
  store->dispatch(state::closeAllMenus());

  // Four crowns in a row leave a single crowns dialog, not four. The fifth completes the set and
  // puts the proclamation in front of it.
  for (const char* planet : {"safari", "zazudev", "penitentiary", "viduradez"}) {
    store->dispatch(state::crownCollected(planet));
  }
  EXPECT_EQ(stack(), std::vector<std::string>{"crowns"});
  // Muting before the last crown shows that `playMusic` is worked out when the dialog opens.
  store->dispatch(state::toggleUserSetting("soundSettings.mute"));
  store->dispatch(state::crownCollected("roduvidodi"));
  EXPECT_EQ(stack(), (std::vector<std::string>{"proclaimEmperor", "crowns"}));
  EXPECT_EQ(store->state().gameMenus->openMenus[1].menuParam["playMusic"], false);

  // A scroll either carries its own text or names a manual page, and the second part of the menu
  // id tells which. Opening it replaces the dialogs already there.
  store->dispatch(state::scrollRead({"inline", std::nullopt, "Hello\n\nthere"}));
  EXPECT_EQ(stack(), std::vector<std::string>{"markdown/inline"});
  EXPECT_EQ(store->state().gameMenus->openMenus[0].menuParam["markdown"], "Hello\n\nthere");
  store->dispatch(state::scrollRead({"manual", "quib", std::nullopt}));
  EXPECT_EQ(stack(), std::vector<std::string>{"markdown/quib"});

  store->dispatch(state::Action(state::actionTypes::reincarnationAccepted));
  EXPECT_EQ(stack(), std::vector<std::string>{"reincarnatedRestart"});
}

TEST_F(Listeners, NoShowCrownsStartsStraightIntoPlay) {
  // The second argument skips the crowns dialog, which a plain start would open.
  store->dispatch(state::gameStarted({"u", "data:xyz", -1}, true));
  EXPECT_TRUE(stack().empty());
}

// Stands in for the running game and keeps the save it is handed, so that the test can compare it
// with the point.
struct FakeGame : RunningGame {
  void rebuildFromSave(const nlohmann::json& save) override { rebuiltFrom = save; }
  nlohmann::json rebuiltFrom;
};

TEST_F(Listeners, ReincarnatingRebuildsRestoresTheEarlierPointAndAnnounces) {
  start();
  store->dispatch(state::roomExplored("first"));
  pointEaten(); // a point whose own progress has no point
  // Copied before reincarnating, as the progress put back afterwards no longer holds the point.
  const nlohmann::json pointText =
      store->state().gameInPlay->gameInPlay.reincarnationPoint->value();
  store->dispatch(state::roomExplored("later"));
  FakeGame game;
  reincarnate(*store, game);
  EXPECT_EQ(game.rebuiltFrom, pointText);
  const auto& progress = store->state().gameInPlay->gameInPlay;
  // "later" was explored after the point was made, so going back to the point must lose it.
  EXPECT_EQ(progress.roomsExplored.count("later"), 0u);
  EXPECT_EQ(progress.reincarnationPoint, nullptr);
  EXPECT_EQ(stack(), std::vector<std::string>{"reincarnatedRestart"});
  // The restored progress has no point of its own, so a second try has nothing to return to and
  // throws.
  EXPECT_THROW(reincarnate(*store, game), core::Error);
}

TEST_F(Listeners, AFailureOpensTheErrorDialogWithItsChain) {
  start();
  // Leaves another menu open, to show that the error dialog replaces whatever was there.
  store->dispatch(state::goToSubmenu("hold"));
  try {
    throw core::Error("sheet unreadable");
  } catch (...) {
    reportFailure(*store, std::current_exception(), "error in loading game assets or state");
  }
  ASSERT_EQ(stack(), std::vector<std::string>{"errorCaught"});
  const auto chain = state::caughtErrorsFromJson(store->state().gameMenus->openMenus[0].menuParam);
  // The context given to `reportFailure` becomes the outer error, with the thrown one as its
  // cause.
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].message, "error in loading game assets or state");
  EXPECT_EQ(chain[1].message, "sheet unreadable");
}

TEST_F(Listeners, TheCrownsPlayTheirTuneUnlessMuted) {
  start();
  EXPECT_EQ(dialogMusic(store->state()), "intro");
  store->dispatch(state::toggleUserSetting("soundSettings.mute"));
  EXPECT_EQ(dialogMusic(store->state()), std::nullopt);
  // Sound is switched back on first, so the silence that follows is due to the score dialog being
  // in front and not to the mute.
  store->dispatch(state::toggleUserSetting("soundSettings.mute"));
  store->dispatch(state::goToSubmenu("score"));
  EXPECT_EQ(dialogMusic(store->state()), std::nullopt);
}

} // namespace
} // namespace vrw::menus
