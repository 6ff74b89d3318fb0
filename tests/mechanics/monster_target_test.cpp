/*
 * Checks which character a monster goes after and what a doughnut does to a monster. The choice
 * tests put characters with a given death time or a dying action into a MonsterWorld and ask
 * nearestPlayable for a target from a fixed box. One test lets the room run instead, so that the
 * wait after a death shows as a monster switching on late. The doughnut tests either let a fired
 * doughnut fly at a monster or hand doughnutHit a touch event directly, then read the monster's
 * MoverState.
 */
#include "monster_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vrw::mechanics {
namespace {

using testing::stepMs;

using testing::MonsterSetup;
using testing::MonsterWorld;
using testing::moverOf;
using testing::position;
using world::Direction;
using world::Item;
using world::ItemType;
using world::MonsterKind;
using world::Xyz;

// ---- the choice of target

struct Someone {
  Xyz at;
  std::optional<double> diedAgo{}; // ms of its own game time
  bool dying = false;
};

// A death is given as an age, so the record's clock is set to 5000 and the death is stamped that
// long before it: an age of 1499 gives lastDiedAt 3501. Dying is separate from this: it sets the
// action and leaves lastDiedAt alone.
void place(MonsterWorld& w, ItemType character, const Someone& who) {
  Item& item = w.addPlayable(character, who.at);
  world::CharacterRecord& record =
      *world::characterRecord(item, character == ItemType::quibdorl ? ItemType::quib : character);
  record.gameTime = 5000;
  if (who.diedAgo) {
    record.lastDiedAt = 5000 - *who.diedAgo;
  }
  if (who.dying) {
    world::playableState(item)->action = world::PlayableAction::death;
  }
}

TEST(MonsterTarget, TheNearerQualifyingCharacterDorlOnATie) {
  struct Case {
    std::optional<Someone> quib, dorl;
    const char* expected; // null: nobody
  };
  const Xyz from{70, 70, 0};
  // Measured from (70, 70), the first row is 10 against 30 and the third is 20 against 20, which
  // goes to Dorl. In the fourth, Quib is 20 away on the floor plan and beats 21, though with
  // height he would be about 36 away. A death 1499 ms ago still rules Quib out, one 1500 ms ago
  // does not, and a character ruled out leaves a farther one to be chosen.
  for (const Case& c : {
           Case{Someone{{80, 70, 0}}, Someone{{70, 100, 0}}, "quib"},
           Case{Someone{{100, 70, 0}}, Someone{{70, 90, 0}}, "dorl"},
           Case{Someone{{90, 70, 0}}, Someone{{70, 50, 0}}, "dorl"},
           Case{Someone{{90, 70, 30}}, Someone{{70, 91, 0}}, "quib"}, // height does not count
           Case{Someone{{80, 70, 0}, 1000}, std::nullopt, nullptr},
           Case{Someone{{80, 70, 0}, 1499}, std::nullopt, nullptr},
           Case{Someone{{80, 70, 0}, 1500}, std::nullopt, "quib"},
           Case{Someone{{80, 70, 0}, 1000}, Someone{{70, 150, 0}}, "dorl"},
           Case{Someone{{80, 70, 0}, std::nullopt, true}, Someone{{70, 150, 0}}, "dorl"},
           Case{Someone{{80, 70, 0}}, Someone{{70, 82, 0}, 20}, "quib"},
           Case{std::nullopt, std::nullopt, nullptr},
       }) {
    MonsterWorld w;
    if (c.quib) {
      place(w, ItemType::quib, *c.quib);
    }
    if (c.dorl) {
      place(w, ItemType::dorl, *c.dorl);
    }
    const Item* target = nearestPlayable(world::Box{from.x, from.y, from.z, 12, 12, 12}, w.room);
    if (c.expected) {
      // The assertion ends the test on a null target, so the id below is not read through a null
      // pointer.
      ASSERT_NE(target, nullptr) << c.expected;
      EXPECT_EQ(target->id, c.expected);
    } else {
      EXPECT_EQ(target, nullptr);
    }
  }
}

TEST(MonsterTarget, QuibdorlCountsByItsQuibPartAndIsChasedEvenWhileDying) {
  struct Case {
    std::optional<double> quibDiedAgo, dorlDiedAgo;
    bool dying;
    bool targeted;
  };
  // A recent death of the Quib part rules the pair out, while the same death of the Dorl part does
  // not. The dying action, which rules out Quib on his own in the test above, makes no difference
  // here.
  for (const Case& c :
       {Case{std::nullopt, std::nullopt, false, true}, Case{1000, std::nullopt, false, false},
        Case{std::nullopt, 1000, false, true}, Case{std::nullopt, std::nullopt, true, true},
        Case{2000, std::nullopt, true, true}}) {
    MonsterWorld w;
    Item& joined = w.addPlayable(ItemType::quibdorl, {100, 100, 0});
    auto& state = joined.stateAs<world::QuibdorlState>();
    // Each part has its own clock and death time, so both clocks are set alike to give the ages
    // the same meaning.
    state.quib.gameTime = state.dorl.gameTime = 5000;
    if (c.quibDiedAgo) {
      state.quib.lastDiedAt = 5000 - *c.quibDiedAgo;
    }
    if (c.dorlDiedAgo) {
      state.dorl.lastDiedAt = 5000 - *c.dorlDiedAgo;
    }
    if (c.dying) {
      state.action = world::PlayableAction::death;
    }
    EXPECT_EQ(nearestPlayable({10, 10, 0, 12, 12, 12}, w.room), c.targeted ? &joined : nullptr);
  }
}

TEST(MonsterTarget, AMonsterIgnoresACharacterForOneAndAHalfSecondsAfterItsDeath) {
  MonsterWorld w;
  Item& cyberman = w.addMonster(
      "cyberman", {70, 70, 0},
      MonsterSetup{MonsterKind::cyberman, "towards-on-shortest-axis-xy4", "after-player-near"});
  Item& quib = w.addPlayable(ItemType::quib, {100, 70, 0});
  w.settle();
  // Quib's distance is the same at both checks, so what differs is the age of the death: 1400 ms
  // falls short of the 1500 ms limit and 1600 ms is past it.
  world::characterRecord(quib, ItemType::quib)->lastDiedAt = 0; // just put back after a death
  w.run(1400, stepMs);
  EXPECT_FALSE(moverOf(cyberman).activated);
  w.run(200, stepMs);
  EXPECT_TRUE(moverOf(cyberman).activated);
}

// ---- doughnuts

Item firedDoughnut(std::string id, const Xyz& at, const Xyz& direction) {
  // The config takes a direction and no speed. The flight test below asserts the resulting
  // velocity, 0.05 units a millisecond along that direction, before it relies on it.
  world::FiredDoughnutConfig config;
  config.direction = direction;
  return testing::makeItem(std::move(id), ItemType::firedDoughnut, {at.x, at.y, at.z, 12, 12, 12},
                           config);
}

TEST(MonsterDoughnut, ADoughnutStopsAMonsterForGoodButNotTheEmperorsGuardian) {
  struct Case {
    MonsterKind which;
    bool stopped;
  };
  for (const Case& c : {Case{MonsterKind::skiHead, true}, Case{MonsterKind::dalek, true},
                        Case{MonsterKind::emperorsGuardian, false}}) {
    SCOPED_TRACE(world::monsterKindName(c.which));
    MonsterWorld w;
    w.addQuibAside();
    Item& m =
        w.addMonster("m", {30, 70, 0}, MonsterSetup{c.which, "back-forth", "on", Direction::left});
    moverOf(m).facing = {1, 0, 0};
    Item& doughnut = w.add(firedDoughnut("doughnut", {100, 70, 0}, {-1, 0, 0}));
    w.settle();
    ASSERT_EQ(doughnut.state.vels.fired, (Xyz{-0.05, 0, 0}));
    // In 800 ms the doughnut flies 40 of the 70 units between the two corners; the monster's width
    // and its own walk make up the rest.
    w.run(800, stepMs);

    EXPECT_EQ(moverOf(m).busyLickingDoughnutsOffFace, c.stopped);
    // A doughnut stops the walking alone: the monster stays switched on and deadly to touch.
    EXPECT_TRUE(moverOf(m).activated);
    EXPECT_TRUE(world::isDeadly(m));
    const Xyz before = position(m);
    w.run(500, stepMs);
    if (c.stopped) {
      // It may still settle onto whole units, but goes nowhere.
      EXPECT_EQ(w.walkingOf("m"), Xyz{});
      EXPECT_LT(world::length(position(m) - before), 1);
    } else {
      EXPECT_NE(w.walkingOf("m"), Xyz{});
      EXPECT_GT(world::length(position(m) - before), 10);
    }
  }
}

TEST(MonsterDoughnut, EitherMayBeTheMover) {
  for (bool monsterMoves : {true, false}) {
    MonsterWorld w;
    w.addQuibAside();
    Item& m = w.addMonster("m", {30, 70, 0}, MonsterSetup{MonsterKind::turtle, "clockwise"});
    Item& doughnut = w.add(firedDoughnut("doughnut", {40, 70, 0}, {-1, 0, 0}));
    Item& mover = monsterMoves ? m : doughnut;
    Item& touched = monsterMoves ? doughnut : m;
    // The event is made by hand, so neither a move nor monsterTouches is involved, and doughnutHit
    // itself must find out which of the two items is the monster.
    doughnutHit(TouchEvent{mover, touched, {1, 0, 0}, w.gameState, stepMs, w.room});
    EXPECT_TRUE(moverOf(m).busyLickingDoughnutsOffFace) << monsterMoves;
  }
}

} // namespace
} // namespace vrw::mechanics
