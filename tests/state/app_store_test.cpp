/*
 * Checks how a new store picks up the last game, and how the start parameters and the data
 * directory are worked out. The restore tests dispatch saves into a fresh store, call
 * restoreLastGame and read the outcome from the state, a listener or the log. The remaining tests
 * call the parsing functions directly and need no store.
 */
#include "state/app_store.hpp"

#include "core/error.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::state {
namespace {

using testing::original;
using testing::sampleSave;

// The version is -1, which is what a started game's locator is expected to carry below, as the
// parameters here give only a name and an author.
const CampaignLocator community{"u-9", "Moonbase", -1};

struct RestoreCase {
  const char* what;
  StartParameters start;
  // Recorded in this order, so the final entry is the campaign saved last.
  std::vector<std::pair<CampaignLocator, std::string>> saves; // campaign, explored room
  bool running;
  std::optional<std::string> room; // restored from a save, behind the pause dialog
  // Set where a new game should begin through gameStarted. No case sets both this and a room,
  // since a restored save does not send that action.
  std::optional<CampaignLocator> started;
  bool noShowCrowns = false;
};

StartParameters params(std::optional<std::string> name, std::optional<std::string> author) {
  StartParameters p;
  p.campaignName = std::move(name);
  p.campaignAuthorUserId = std::move(author);
  return p;
}

TEST(RestoreLastGame, FollowsTheCommandLineThenTheLastSave) {
  // With community saved first and the original campaign second, no parameters restore "o1", the
  // later save, while naming Moonbase by u-9 restores "m1" although it is older. A plain name
  // without an author picks nothing, so the last save is used. A "data:" name needs no author and
  // gets "editorUser".
  const std::vector<RestoreCase> cases{
      {"nothing saved", {}, {}, false, std::nullopt, std::nullopt},
      {"the campaign saved last",
       {},
       {{community, "m1"}, {original(), "o1"}},
       true,
       "o1",
       std::nullopt},
      {"a named campaign with a save",
       params("Moonbase", "u-9"),
       {{community, "m1"}, {original(), "o1"}},
       true,
       "m1",
       std::nullopt},
      {"a named campaign without a save",
       params("Moonbase", "u-9"),
       {{original(), "o1"}},
       true,
       std::nullopt,
       community},
      {"an inline campaign",
       params("data:H4sI", std::nullopt),
       {{original(), "o1"}},
       true,
       std::nullopt,
       CampaignLocator{"editorUser", "data:H4sI", -1},
       true},
      {"an inline campaign with its author",
       params("data:H4sI", "me"),
       {},
       true,
       std::nullopt,
       CampaignLocator{"me", "data:H4sI", -1},
       true},
      {"a name without an author",
       params("Moonbase", std::nullopt),
       {{original(), "o1"}},
       true,
       "o1",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = createAppStore(c.start);
    for (const auto& [locator, room] : c.saves) {
      store->dispatch(saveGameRecorded(sampleSave(locator, room), locator));
    }
    std::optional<GameStarted> started;
    // Listening tells a new start from a restore, as both leave the game running. It begins after
    // the saves are recorded and before the restore, so it hears what restoreLastGame sends.
    store->listen(ActionMatch::type(actionTypes::gameStarted),
                  [&](const Action& a, Store&) { started = a.get<GameStarted>(); });
    restoreLastGame(*store, c.start);
    const auto& s = store->state();
    EXPECT_EQ(s.gameInPlay->gameRunning, c.running);
    if (c.room) {
      // The outer gameInPlay is the slice, the inner one its progress record.
      EXPECT_TRUE(s.gameInPlay->gameInPlay.roomsExplored.contains(*c.room));
      EXPECT_EQ(s.gameMenus->openMenus.at(0).menuId, "hold");
    } else {
      // Without a restored save the main menu is still first in the list, even when a new game was
      // started.
      EXPECT_EQ(s.gameMenus->openMenus.at(0).menuId, "mainMenu");
    }
    // An ASSERT, because the block below dereferences c.started whenever a start was heard.
    ASSERT_EQ(started.has_value(), c.started.has_value());
    if (started) {
      EXPECT_TRUE(sameCampaign(started->campaignLocator, *c.started));
      EXPECT_EQ(started->campaignLocator.version, -1);
      EXPECT_EQ(started->noShowCrowns, c.noShowCrowns);
    }
  }
}

TEST(RestoreLastGame, AnUnreadableSaveIsSkipped) {
  struct Case {
    const char* what;
    SavedGame save;
  };
  // The first save is valid JSON of the wrong shape, with a number where the explored rooms should
  // be. The second breaks off in the middle and cannot be parsed at all. Neither error may escape
  // from restoreLastGame: the game stays stopped and a log line tells why.
  const Case cases[] = {
      {"bad progress record",
       savedGameFromValue(nlohmann::json{{"gameInPlay", {{"roomsExplored", 3}}}})},
      {"text that is not JSON", savedGameFromText(R"({"gameInPlay":{)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = createAppStore({});
    store->dispatch(saveGameRecorded(c.save, original()));
    // Must exist before the restore, whose message it is there to catch.
    testing::CapturedLog log;
    restoreLastGame(*store, {});
    EXPECT_FALSE(store->state().gameInPlay->gameRunning);
    EXPECT_TRUE(log.contains("could not continue the saved game"));
  }
}

TEST(StartParameters, ReadsTheGameOptions) {
  const std::vector<std::string_view> args{"--campaign-name",
                                           "Moonbase",
                                           "--campaign-author-user-id",
                                           "u-9",
                                           "--cheats",
                                           "--start-room",
                                           "safari3",
                                           "--device",
                                           "tablet",
                                           "--play-as-dorl",
                                           "--data-dir",
                                           "/tmp/x",
                                           "--page",
                                           "lut"};
  const auto p = parseStartParameters(args);
  EXPECT_EQ(p.campaignName, "Moonbase");
  EXPECT_EQ(p.campaignAuthorUserId, "u-9");
  EXPECT_TRUE(p.cheats);
  EXPECT_TRUE(p.playAsDorl);
  EXPECT_EQ(p.startRoom, "safari3");
  EXPECT_EQ(p.deviceType(), "tablet");
  EXPECT_EQ(p.dataDir, std::filesystem::path("/tmp/x"));
  EXPECT_EQ(p.page, "lut");
  // "Moonbase" is a plain name; the inline campaigns in the restore cases have names that begin
  // with "data:".
  EXPECT_FALSE(p.inlineCampaign());
  EXPECT_EQ(parseStartParameters({}).deviceType(), "desktop");

  // In turn: an option whose value is absent, an unknown option, and a page name that is not
  // accepted.
  for (const auto& bad : std::vector<std::vector<std::string_view>>{
           {"--campaign-name"}, {"--fly"}, {"--page", "map"}}) {
    EXPECT_THROW(parseStartParameters(bad), core::Error);
  }
}

TEST(DataDir, XdgDataHomeElseHome) {
  // The first argument counts only when it is an absolute path. Both "relative" and null fall back
  // to .local/share under the home directory.
  EXPECT_EQ(defaultDataDir("/data", "/home/p"), std::filesystem::path("/data/varrowind"));
  EXPECT_EQ(defaultDataDir("relative", "/home/p"),
            std::filesystem::path("/home/p/.local/share/varrowind"));
  EXPECT_EQ(defaultDataDir(nullptr, "/home/p"),
            std::filesystem::path("/home/p/.local/share/varrowind"));
  // With no home directory to fall back on there is no path to give, so the call throws.
  EXPECT_THROW(defaultDataDir("", nullptr), core::Error);
}

} // namespace
} // namespace vrw::state
