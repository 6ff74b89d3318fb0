/*
 * Runs whole hosted games through death, falling out of bounds, freedom and reincarnation. A test
 * sets lives, places and rooms directly in the game state, triggers one event, and then checks
 * both the state and the actions the store heard. Because an event may rebuild a room and its
 * items, characters are looked up again afterwards, and what is needed for comparison, such as the
 * entry state or the old room, is copied or held beforehand. Tables of cases cover how lives are
 * shared, which touches kill, how a joined pair comes back and who is freed.
 */
#include "core/error.hpp"
#include "lives_fixture.hpp"
#include "mechanics/playable_control.hpp"
#include "state/game_saver.hpp"

#include <memory>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::Room;
using world::Xyz;

Xyz positionOf(const Item& item) { return world::positionOf(item.state.box); }

// Table cases print as their names.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// types. The constraint leaves types without a name to GoogleTest's own printing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Returns a reference, so tests both set and read lives through it. The character must be in play,
// as the item is not checked for null; call it again after a death, since the item may have been
// replaced.
double& livesOf(HostedGame& game, world::ItemType c) {
  return world::characterRecord(*game.playable(c), c)->lives;
}

struct SharingCase {
  const char* name;
  double quibLives;
  std::optional<double> dorlLives; // absent: Dorl has left the game
  double quibAfter;                // 0: Quib has left the game
  // Checked only when Dorl is in play.
  double dorlAfter;
  world::ItemType currentAfter;
  bool allLivesLost;
};

class LivesSharing : public ::testing::TestWithParam<SharingCase> {};

TEST_P(LivesSharing, QuibsDeathTakesALifeAndDorlGivesWhatHeCanSpare) {
  const SharingCase& c = GetParam();
  HostedGame game(apartRooms());
  // Must exist before the death, or the lost-life payload would go by unheard.
  HeardPayloads heard(*game.store);
  livesOf(game, quib) = c.quibLives;
  const auto yard = game.gameState.characterRooms.dorl; // Dorl's item lives on in it
  if (c.dorlLives) {
    livesOf(game, dorl) = *c.dorlLives;
  } else {
    game.gameState.characterRooms.dorl = nullptr;
  }

  dieAndPlayOut(game, quib);

  // One death raises the action exactly once, however many frames it takes to play out.
  ASSERT_EQ(heard.lostLives.size(), 1u);
  const LostLife& lost = heard.lostLives[0];
  EXPECT_EQ(lost.characterLosingLifeItem, quib);
  EXPECT_EQ(lost.deathMenuParam.dyingCharacterName, quib);
  // The payload carries the counts from before the death: in the case "plenty" it says 8, although
  // Quib then has 7.
  EXPECT_EQ(lost.deathMenuParam.quibLives, c.quibLives);
  EXPECT_EQ(lost.deathMenuParam.dorlLives, c.dorlLives.value_or(0));

  if (c.quibAfter == 0) {
    EXPECT_EQ(game.roomOf(quib), nullptr);
  } else {
    ASSERT_NE(game.playable(quib), nullptr);
    EXPECT_EQ(livesOf(game, quib), c.quibAfter);
  }
  if (c.dorlLives) {
    EXPECT_EQ(livesOf(game, dorl), c.dorlAfter);
  }
  EXPECT_EQ(game.gameState.currentCharacterName, c.currentAfter);
  EXPECT_EQ(game.heard(state::actionTypes::lostAllLives), c.allLivesLost);
}

// Dorl helps only when Quib loses his last life: from five he goes to 3, from two to 1, and a
// single life he keeps, so Quib leaves and Dorl becomes current. An infinite count neither drops
// nor draws on Dorl's. Only with Dorl already gone are all lives lost.
INSTANTIATE_TEST_SUITE_P(
    Lives, LivesSharing,
    ::testing::Values(SharingCase{"plenty", 8, 8, 7, 8, quib, false},
                      SharingCase{"lastLifeDorlHasFive", 1, 5, 1, 3, quib, false},
                      SharingCase{"lastLifeDorlHasTwo", 1, 2, 1, 1, quib, false},
                      SharingCase{"lastLifeDorlHasOne", 1, 1, 0, 1, dorl, false},
                      SharingCase{"lastLifeDorlGone", 1, std::nullopt, 0, 0, quib, true},
                      SharingCase{"infiniteStaysInfinite", world::infiniteCount, 3,
                                  world::infiniteCount, 3, quib, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LivesDeath, DyingAloneBuildsTheRoomAfresh) {
  HostedGame game(apartRooms());
  // Holding the old room keeps its memory in use, so the address comparison further down cannot be
  // fooled by a new room built in the same place.
  const std::shared_ptr<Room> before = game.gameState.characterRooms.quib;
  Item* block = firstOfType(*before, world::ItemType::pushableBlock);
  ASSERT_NE(block, nullptr);
  const std::string blockId = block->id;
  const Xyz blockHome = positionOf(*block);
  placeAt(*before, *block, {16, 32, 0}); // pushed
  // Quib is moved off his entry position too, so that finding him there later shows he was put
  // back.
  placeAt(*before, *game.playable(quib), {40, 2, 0});
  // A copy, because the death may rewrite the entry states.
  const world::PlayableEntryState entry = game.gameState.entryState.at(quib);

  dieAndPlayOut(game, quib);

  Room& after = *game.roomOf(quib);
  EXPECT_NE(&after, before.get());
  EXPECT_EQ(after.id, "hall");
  EXPECT_EQ(positionOf(after.items.at(blockId)), blockHome);
  const Item& q = *game.playable(quib);
  EXPECT_EQ(positionOf(q), world::positionOf(entry.box));
  EXPECT_EQ(world::playableState(q)->action, world::PlayableAction::idle);
  EXPECT_FALSE(q.state.expires);
  const auto& record = *world::characterRecord(const_cast<Item&>(q), quib);
  EXPECT_EQ(record.lives, 7);
  // The time of death is kept on the character's own game clock, not the room's. The protection
  // against dying again is measured from it.
  EXPECT_EQ(record.lastDiedAt, record.gameTime);
  EXPECT_TRUE(game.heard(state::actionTypes::saveGameRecorded));

  // Straight back into danger: the second touch does nothing.
  const int lostBefore = countOf(game.actions, state::actionTypes::lostLife);
  // No time has passed since the return, so the recent death still protects Quib: no new death
  // starts and no second life is taken.
  touchDeadly(game, *game.playable(quib), after.items.at("outOfBounds"));
  EXPECT_EQ(world::playableState(*game.playable(quib))->action, world::PlayableAction::idle);
  EXPECT_EQ(countOf(game.actions, state::actionTypes::lostLife), lostBefore);
}

TEST(LivesDeath, DyingInASharedRoomLeavesTheRoomAndTheOtherAsTheyAre) {
  HostedGame game(apartRooms());
  // Dorl walks into hall, where Quib is.
  Room& yard = *game.roomOf(dorl);
  placeAt(yard, *game.playable(dorl), {76, 27, 0});
  changeCharacterRoom(game.gameState, "hall", RoomChangeType::portal, &portalTo(yard, "hall"),
                      game.playable(dorl));
  // Held for identity: after the death both characters must be in this very object, not in a
  // rebuilt room with the same id.
  const std::shared_ptr<Room> hall = game.gameState.characterRooms.dorl;
  const world::PlayableEntryState entry = game.gameState.entryState.at(dorl);
  // Quib moved the block; Dorl wandered off, holding it.
  Item& block = *firstOfType(*hall, world::ItemType::pushableBlock);
  const std::string blockId = block.id;
  placeAt(*hall, *game.playable(quib), {40, 30, 0});
  Item& d = *game.playable(dorl);
  placeAt(*hall, d, {20, 2, 0});
  // The block is now in Dorl's hands only and no longer among the room's items, so finding it
  // there later proves that it was dropped.
  world::dorlAbilities(d)->carrying =
      world::ValuePtr<Item>(world::removeItemFromRoom(*hall, blockId));
  game.gameState.currentCharacterName = dorl;

  dieAndPlayOut(game, dorl);

  EXPECT_EQ(game.gameState.characterRooms.dorl, hall);
  EXPECT_EQ(game.gameState.characterRooms.quib, hall);
  // Quib stays where he had moved to; only the one who died goes back to an entry.
  EXPECT_EQ(positionOf(*game.playable(quib)), (Xyz{40, 30, 0}));
  ASSERT_TRUE(hall->items.contains(blockId)) << "dropped where Dorl died";
  // The block lies where Dorl stood when he died, neither at its home position nor at the door he
  // returns to.
  EXPECT_EQ(positionOf(hall->items.at(blockId)), (Xyz{20, 2, 0}));
  const Item& back = *game.playable(dorl);
  EXPECT_FALSE(world::dorlAbilities(const_cast<Item&>(back))->carrying);
  // Back at the door as it came in, walking in (at most a step's walk since; the marker
  // inside the door may already have ended the walk-in).
  EXPECT_TRUE(entry.autoWalk);
  EXPECT_NEAR(positionOf(back).x, entry.box.x, 0.5);
  EXPECT_EQ(positionOf(back).y, entry.box.y);
  EXPECT_EQ(livesOf(game, dorl), 7);
}

struct ProtectionCase {
  const char* name;
  // Puts Quib into the state to be tested, just before the touch.
  std::function<void(Item&)> prepare;
  bool dies;
};

class LivesProtection : public ::testing::TestWithParam<ProtectionCase> {};

TEST_P(LivesProtection, OnlyAnUnprotectedCharacterStartsToDie) {
  HostedGame game(apartRooms());
  game.playFor(2000); // Quib's own clock past the first 1.5 s
  Item& q = *game.playable(quib);
  GetParam().prepare(q);
  // Kept so that an ignored touch can be shown to leave the expiry alone.
  const auto expiresBefore = q.state.expires;
  touchDeadly(game, q, game.roomOf(quib)->items.at("outOfBounds"));
  // The life is reported as lost at the touch itself, before the dying has played out.
  EXPECT_EQ(countOf(game.actions, state::actionTypes::lostLife), GetParam().dies ? 1 : 0);
  if (GetParam().dies) {
    EXPECT_EQ(world::playableState(q)->action, world::PlayableAction::death);
    // The touch only starts the death; the item expires deathDurationMs later on the room's clock.
    EXPECT_EQ(q.state.expires, game.roomOf(quib)->roomTime + deathDurationMs);
  } else {
    // For "alreadyDying" this is still 5, so a further touch does not prolong the death.
    EXPECT_EQ(q.state.expires, expiresBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Touches, LivesProtection,
                         ::testing::Values(ProtectionCase{"unprotected", [](Item&) {}, true},
                                           ProtectionCase{"diedASecondAgo",
                                                          [](Item& q) {
                                                            auto& p = *world::playableState(q);
                                                            p.lastDiedAt = p.gameTime - 1000;
                                                          },
                                                          false},
                                           ProtectionCase{"diedLongerAgo",
                                                          [](Item& q) {
                                                            auto& p = *world::playableState(q);
                                                            // Exactly at the limit the protection is over: a
                                                            // death counts as recent only while less than
                                                            // recentDeathMs has passed.
                                                            p.lastDiedAt =
                                                                p.gameTime - recentDeathMs;
                                                          },
                                                          true},
                                           ProtectionCase{"shielded",
                                                          [](Item& q) {
                                                            auto& p = *world::playableState(q);
                                                            p.shieldCollectedAt = p.gameTime - 100;
                                                          },
                                                          false},
                                           ProtectionCase{"alreadyDying",
                                                          [](Item& q) {
                                                            world::playableState(q)->action =
                                                                world::PlayableAction::death;
                                                            q.state.expires = 5;
                                                          },
                                                          false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct JoinedCase {
  const char* name;
  double quibLives;
  double dorlLives;
  // When one character comes back alone, quibAfter is compared with that one's lives and dorlAfter
  // is not read.
  std::optional<world::ItemType> comesBack; // none: nobody is left
  double quibAfter;
  double dorlAfter;
};

class LivesJoinedDeath : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(LivesJoinedDeath, ComesBackAtTheDoorItEnteredBy) {
  const JoinedCase& c = GetParam();
  HostedGame game(togetherRooms());
  ASSERT_TRUE(joinPlayables(game.gameState));
  Room& den = *game.roomOf(quibdorl);
  placeAt(den, *game.playable(quibdorl), {-12, 27, 0});
  // Going through the portal as a pair gives the joined character an entry state of its own in
  // porch, the one it must come back to.
  changeCharacterRoom(game.gameState, "porch", RoomChangeType::portal, &portalTo(den, "porch"));
  const std::shared_ptr<Room> porch = game.gameState.characterRooms.quibdorl;
  const world::PlayableEntryState entry = game.gameState.entryState.at(quibdorl);
  Item& j = *game.playable(quibdorl);
  auto& parts = j.stateAs<world::QuibdorlState>();
  parts.quib.lives = c.quibLives;
  parts.dorl.lives = c.dorlLives;
  // Ends the walk-in, so that it does not carry the pair away from the place set next.
  parts.autoWalk = false;
  placeAt(*porch, j, {30, 10, 0});

  dieAndPlayOut(game, quibdorl);

  EXPECT_EQ(game.heard(state::actionTypes::lostAllLives), !c.comesBack);
  // With nobody left there is no character to look up, so the checks below would have nothing to
  // work on.
  if (!c.comesBack) {
    return;
  }
  const world::ItemType back = *c.comesBack;
  EXPECT_EQ(game.gameState.currentCharacterName, back);
  const auto& rooms = game.gameState.characterRooms;
  ASSERT_NE(rooms[back], nullptr);
  EXPECT_NE(rooms[back], porch) << "built afresh";
  EXPECT_EQ(rooms[back]->id, "porch");
  // Just one slot may be filled afterwards; a leftover one would keep a character in play twice,
  // alone and within the pair.
  for (world::ItemType other : {quib, dorl, quibdorl}) {
    if (other != back) {
      EXPECT_EQ(rooms[other], nullptr) << world::itemTypeName(other);
    }
  }
  const Item& item = *game.playable(back);
  if (back == quibdorl) {
    const auto& after = item.stateAs<world::QuibdorlState>();
    EXPECT_EQ(after.quib.lives, c.quibAfter);
    EXPECT_EQ(after.dorl.lives, c.dorlAfter);
    EXPECT_NEAR(positionOf(item).x, entry.box.x, 0.5);
    EXPECT_EQ(positionOf(item).y, entry.box.y);
    EXPECT_EQ(item.state.box.zd, 24);
  } else {
    EXPECT_EQ(world::characterRecord(const_cast<Item&>(item), back)->lives, c.quibAfter);
    EXPECT_EQ(world::toXy(positionOf(item)).y, entry.box.y);
    // The survivor's entry replaces the joined one, and no previous character is remembered, since
    // none is left to switch to.
    ASSERT_EQ(game.gameState.entryState.size(), 1u);
    EXPECT_TRUE(game.gameState.entryState.contains(back));
    EXPECT_FALSE(game.gameState.previousPlayable);
  }
}

// Each part pays one life: 8 and 8 become 7 and 7. With 1 and 1 neither can spare any, so the game
// is lost.
INSTANTIATE_TEST_SUITE_P(
    Parts, LivesJoinedDeath,
    ::testing::Values(JoinedCase{"bothHaveLives", 8, 8, quibdorl, 7, 7},
                      // Quib's part is given Dorl's second life, then Dorl's part has none.
                      JoinedCase{"onlyQuibHasOneLeft", 1, 2, quib, 1, 0},
                      JoinedCase{"neitherHasOneLeft", 1, 1, std::nullopt, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LivesDeath, JoinedInTheRoomTheyComeBackWhereEachCameIn) {
  struct Case {
    const char* name;
    bool entriesOverlap;
  };
  for (const Case c : {Case{"apart", false}, Case{"overlapping", true}}) {
    SCOPED_TRACE(c.name);
    HostedGame game(togetherRooms());
    auto& entries = game.gameState.entryState;
    if (c.entriesOverlap) {
      // Gives both the same entry box, so that they could not be put back apart without standing
      // inside each other.
      entries.at(quib).box = entries.at(dorl).box;
    }
    // Copied before joining, which may change the entries.
    const world::PlayableEntryState dorlEntry = entries.at(dorl);
    ASSERT_TRUE(joinPlayables(game.gameState));
    placeAt(*game.roomOf(quibdorl), *game.playable(quibdorl), {10, 30, 0});

    dieAndPlayOut(game, quibdorl);

    const auto& rooms = game.gameState.characterRooms;
    if (c.entriesOverlap) {
      // When the entries overlap, the pair comes back still joined, at Dorl's entry. Only x and y
      // are compared, leaving the height out.
      ASSERT_NE(rooms.quibdorl, nullptr);
      EXPECT_EQ(rooms.quib, nullptr);
      const Item& j = *game.playable(quibdorl);
      EXPECT_EQ(world::toXy(positionOf(j)), world::toXy(world::positionOf(dorlEntry.box)));
      EXPECT_EQ(j.state.box.zd, 24);
      // The pair had no entry of its own in this room, so one is stored from where it now stands,
      // ready for the next death.
      EXPECT_EQ(entries.at(quibdorl), world::entryStateOf(j));
    } else {
      EXPECT_EQ(rooms.quibdorl, nullptr);
      ASSERT_NE(rooms.quib, nullptr);
      // Put back apart, they still share one room object.
      EXPECT_EQ(rooms.quib, rooms.dorl);
      EXPECT_EQ(game.gameState.currentCharacterName, quib) << "the one current before joining";
      EXPECT_EQ(world::toXy(positionOf(*game.playable(dorl))),
                world::toXy(world::positionOf(dorlEntry.box)));
    }
  }
}

TEST(LivesDeath, OutOfBoundsPutsBackWithoutALife) {
  HostedGame game(apartRooms());
  Room& hall = *game.roomOf(quib);
  const world::PlayableEntryState entry = game.gameState.entryState.at(quib);
  Item& q = *game.playable(quib);
  placeAt(hall, q, {20, 20, -110});

  // Called directly, without a touch or a death to play out.
  resetPlayable(game.gameState, q);

  const Item& back = *game.playable(quib);
  EXPECT_EQ(back.state.box, entry.box);
  const auto& record = *world::characterRecord(const_cast<Item&>(back), quib);
  EXPECT_EQ(record.lives, 8);
  // No death is recorded, so this return gives no protection against the next deadly touch. The
  // game is saved all the same.
  EXPECT_EQ(record.lastDiedAt, world::neverTime);
  EXPECT_FALSE(game.heard(state::actionTypes::lostLife));
  EXPECT_TRUE(game.heard(state::actionTypes::saveGameRecorded));
}

TEST(LivesDeath, ATeleportUnderWayRestartsWithTheRoomsClock) {
  HostedGame game(apartRooms());
  game.playFor(200);
  // Started at 150 on a clock that has reached about 200. The rebuilt room counts from 0 again, so
  // a start kept at 150 would lie in the future.
  game.gameState.entryState.at(quib).teleporting = world::Teleporting{"in", "hall", 150};
  dieAndPlayOut(game, quib);
  const auto& teleporting = world::playableState(*game.playable(quib))->teleporting;
  ASSERT_TRUE(teleporting);
  EXPECT_EQ(teleporting->startRoomTime, 0) << "the rebuilt room's clock had not started";
}

struct FreedomCase {
  const char* name;
  world::ItemType who;
  // False for the joined pair as well, since nobody is left once it goes.
  bool otherInPlay;
  // In the order in which the actions are expected: Quib before Dorl for the pair.
  std::vector<std::string> freed;
  bool gameOver;
};

class LivesFreedom : public ::testing::TestWithParam<FreedomCase> {};

TEST_P(LivesFreedom, LeavesTheGameAndEndsItWhenNobodyIsLeft) {
  const FreedomCase& c = GetParam();
  HostedGame game(c.who == quibdorl ? togetherRooms() : apartRooms());
  HeardPayloads heard(*game.store);
  if (c.who == quibdorl) {
    ASSERT_TRUE(joinPlayables(game.gameState));
  } else if (!c.otherInPlay) {
    game.gameState.characterRooms.dorl = nullptr;
  }
  // Held because the character's slot is cleared, which could otherwise free the room before its
  // items are checked.
  const std::shared_ptr<Room> room = game.gameState.characterRooms[c.who];

  reachFreedom(game.gameState, *room, *game.playable(c.who));

  EXPECT_EQ(game.gameState.characterRooms[c.who], nullptr);
  EXPECT_FALSE(room->items.contains(world::itemTypeName(c.who)));
  EXPECT_EQ(heard.freed, c.freed);
  for (const std::string& name : c.freed) {
    // Freedom is also written to the progress, under each character's own name, even for the
    // joined pair.
    EXPECT_TRUE(game.progress().freeCharacters.at(name));
  }
  EXPECT_EQ(game.heard(state::actionTypes::gameOver), c.gameOver);
  // The store's running flag must agree with the game-over action: it stays set while the other
  // still plays.
  EXPECT_EQ(game.store->state().gameInPlay->gameRunning, !c.gameOver);
  if (c.otherInPlay) {
    EXPECT_EQ(game.gameState.currentCharacterName, dorl);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Characters, LivesFreedom,
    ::testing::Values(FreedomCase{"quibWhileDorlPlays", quib, true, {"quib"}, false},
                      FreedomCase{"quibLast", quib, false, {"quib"}, true},
                      FreedomCase{"joined", quibdorl, false, {"quib", "dorl"}, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LivesReincarnation, GoesBackToThePointInTheSameGameState) {
  HostedGame game(apartRooms());
  // A fish eaten in hall; then Quib goes on to yard and loses lives.
  game.host.saveReincarnationPoint(game.gameState, quib, "fish");
  // Held from before the restore, which drops the point from the progress.
  const state::SavedGame point = game.progress().reincarnationPoint;
  ASSERT_TRUE(point);
  placeAt(*game.roomOf(quib), *game.playable(quib), {-12, 27, 0});
  changeCharacterRoom(game.gameState, "yard", RoomChangeType::portal,
                      &portalTo(*game.roomOf(quib), "yard"));
  // Differs from the 8 saved in the point, so the count below shows that lives were restored
  // rather than left alone.
  livesOf(game, quib) = 1;
  world::GameState* const object = &game.gameState;

  acceptReincarnation(game.gameState);

  EXPECT_EQ(&game.gameState, object);
  // The restore fills the existing game state, and the host must still be attached to it, or play
  // could not go on.
  EXPECT_EQ(playHostOf(game.gameState), &game.host);
  ASSERT_NE(game.roomOf(quib), nullptr);
  EXPECT_EQ(game.roomOf(quib)->id, "hall");
  EXPECT_EQ(livesOf(game, quib), 8);
  // The point was saved with the fish named as eaten, so the rebuilt room must not offer it again.
  EXPECT_FALSE(game.roomOf(quib)->items.contains("fish"));
  EXPECT_NE(game.roomOf(quib), game.roomOf(dorl));
  EXPECT_TRUE(game.heard(state::actionTypes::gameRestoreFromSave));
  // Acceptance is announced last, after the restore, so a listener hearing it finds the restored
  // game.
  EXPECT_EQ(game.actions.back(), state::actionTypes::reincarnationAccepted);
  EXPECT_FALSE(game.progress().reincarnationPoint) << "the point's own progress had none";
  // Exploration done after the point is forgotten along with the rest of the later progress.
  EXPECT_FALSE(game.progress().roomsExplored.contains("yard"));
  game.playFor(100); // and play goes on
  EXPECT_GT(game.roomOf(quib)->roomTime, 0);
}

TEST(LivesReincarnation, FailsWithoutAPoint) {
  HostedGame game(apartRooms());
  // Without a point the call throws instead of quietly leaving the game as it is.
  EXPECT_THROW(acceptReincarnation(game.gameState), core::Error);
}

} // namespace
} // namespace vrw::mechanics::testing
