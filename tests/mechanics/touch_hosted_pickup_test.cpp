/*
 * Walks Quib into a pickup in a whole hosted game and checks what reaches the store, the progress
 * and the save as well as the room. The room is written as text and differs between tests only in
 * the pickup's attributes. Listeners are added before the walk, because they hear only what is
 * dispatched afterwards. Where the question is what a later game would know, the save is restored
 * into an empty GameState and examined there.
 */
#include "hosted_test_support.hpp"
#include "touch_test_support.hpp"

#include "state/game_slices.hpp"
#include "world/saved_game.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics::testing {
namespace {

using world::ItemType;

const world::Xyz away{0, 1, 0};

// Quib one block below a pickup keyed F in the plan (the plan's top is away).
std::string roomWithPickup(const std::string& key) {
  // The given attributes are spliced onto the end of the key's line, and the line break that opens
  // the second literal closes it. They must therefore fit on one line.
  return R"(room start
planet roduvidodi
color yellow basic
asks Does Quib take what lies ahead?
key F pickup id=kit )" +
         key + R"(
plan
#####
#.F.#
#.Q.#
#...#
#####
)";
}

// Walks Quib into the pickup; false if he never reached it.
bool walkIntoPickup(HostedGame& game) {
  // The limit of 120 frames keeps a blocked walk from hanging. Callers assert the result, since
  // their later checks mean nothing if the pickup was not reached.
  for (int i = 0; i < 120 && game.roomOf(ItemType::quib)->items.contains("kit"); ++i) {
    game.frame(away);
  }
  return !game.roomOf(ItemType::quib)->items.contains("kit");
}

// Keeps a copy of every action in the order of dispatch. The listener holds this, so the object
// must not be copied or moved, and it has to outlive any dispatch it listens to.
struct Heard {
  std::vector<state::Action> actions;
  explicit Heard(state::Store& store) {
    store.listen(state::ActionMatch::any(),
                 [this](const state::Action& a, state::Store&) { actions.push_back(a); });
  }
  // Gives the first action of the type, or null. The pointer leads into the vector, which a
  // further dispatch may reallocate, so look actions up once the walk is over.
  const state::Action* find(std::string_view type) const {
    for (const auto& a : actions) {
      if (a.type == type) {
        return &a;
      }
    }
    return nullptr;
  }
};

TEST(TouchHostedPickup, RecordsAndSavesTheGame) {
  HostedGame game({roomSource("start", roomWithPickup("gives=hooter"))});
  Heard heard(*game.store);
  ASSERT_TRUE(walkIntoPickup(game));
  EXPECT_TRUE(game.playable(ItemType::quib)->stateAs<world::QuibState>().hasHooter);
  EXPECT_TRUE(game.gameState.pickupsCollected["start"]["kit"]);
  const state::Action* saved = heard.find(state::actionTypes::saveGameRecorded);
  ASSERT_NE(saved, nullptr);
  // The save already knows the pickup is gone: a restored game does not load it again.
  world::GameState restored;
  world::restoreSavedGame(saved->get<state::SaveGameRecorded>().save->value(), restored);
  EXPECT_TRUE(restored.pickupsCollected["start"]["kit"]);
}

TEST(TouchHostedPickup, ScrollIsReadWithItsText) {
  HostedGame game({roomSource(
      "start", roomWithPickup(R"(gives=scroll source=inline markdown=["First.","Second."])"))});
  Heard heard(*game.store);
  ASSERT_TRUE(walkIntoPickup(game));
  const state::Action* read = heard.find(state::actionTypes::scrollRead);
  ASSERT_NE(read, nullptr);
  const auto& scroll = read->get<state::ScrollRead>();
  EXPECT_EQ(scroll.source, "inline");
  // The two entries of the markdown list become paragraphs with a blank line between them.
  EXPECT_EQ(scroll.markdown, "First.\n\nSecond.");
  EXPECT_EQ(floatingTextOf(*game.roomOf(ItemType::quib), "kit"), nullptr);
}

TEST(TouchHostedPickup, CrownLiberatesItsPlanetBeforeTheSave) {
  // The crown names a planet other than the room's own, roduvidodi, so the check below shows that
  // the pickup decides which one is liberated.
  HostedGame game({roomSource("start", roomWithPickup("gives=crown planet=safari"))});
  Heard heard(*game.store);
  ASSERT_TRUE(walkIntoPickup(game));
  EXPECT_TRUE(game.heard(state::actionTypes::crownCollected));
  EXPECT_TRUE(game.progress().planetsLiberated.safari);
  EXPECT_EQ(textLinesOf(*game.roomOf(ItemType::quib), "kit"),
            (std::vector<std::string>{"SAFARI", "LIBERATED!"}));
  const state::Action* saved = heard.find(state::actionTypes::saveGameRecorded);
  ASSERT_NE(saved, nullptr);
  // Reads the progress held in the save, not the store's current one: a save recorded before the
  // crown was counted would fail here although the live progress is right.
  const auto& save = saved->get<state::SaveGameRecorded>().save->value();
  EXPECT_TRUE(state::progressOfSave(save).planetsLiberated.safari);
}

TEST(TouchHostedPickup, ReincarnationPointHoldsTheRoomWithoutTheFish) {
  HostedGame game({roomSource("start", roomWithPickup("gives=reincarnation"))});
  ASSERT_TRUE(walkIntoPickup(game));
  EXPECT_TRUE(game.heard(state::actionTypes::saveGameRecorded));
  EXPECT_TRUE(game.heard(state::actionTypes::reincarnationFishEaten));
  EXPECT_EQ(textLinesOf(*game.roomOf(ItemType::quib), "kit"),
            (std::vector<std::string>{"REINCARNATION", "POINT", "SAVED"}));

  const state::SavedGame point = game.progress().reincarnationPoint;
  ASSERT_TRUE(point);
  world::GameState restored;
  world::restoreSavedGame(point->value(), restored);
  world::Room* room = world::roomOf(restored, ItemType::quib);
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(room->items.contains("kit"));
  // The live room says SAVED and the restored one RESTORED under the same id, so the point cannot
  // be a plain copy of the live room with its text.
  EXPECT_EQ(textLinesOf(*room, "kit"),
            (std::vector<std::string>{"REINCARNATION", "POINT", "RESTORED"}));
  EXPECT_TRUE(restored.pickupsCollected["start"]["kit"]);
}

} // namespace
} // namespace vrw::mechanics::testing
