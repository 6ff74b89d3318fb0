/*
 * Moves characters between rooms with changeCharacterRoom and checks where they land, what goes
 * with them and what the rest of the game hears of it. A test builds a small campaign, places a
 * character by hand where the way out matters, and passes the portal or pad as the source of the
 * change. Without a last argument it is Quib, the current character, who moves; Dorl has to be
 * passed. A room that loses its last character is destroyed, so references into it end with the
 * call and the character is read again through the game.
 */
#include "core/error.hpp"
#include "core/log.hpp"
#include "lives_fixture.hpp"
#include "mechanics/playable_control.hpp"

#include <memory>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::Room;
using world::Xyz;

// Positions here are the low corner of an item's box, not its middle, so a character 12 units wide
// at x 60 reaches to 72.
Xyz positionOf(const Item& item) { return world::positionOf(item.state.box); }

// Table cases print as their names.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as the case structs. The constraint keeps it to types whose name converts to a string.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

TEST(LivesRoomChange, ThroughADoorIntoTheOtherCharactersRoom) {
  HostedGame game(apartRooms());
  HeardPayloads heard(*game.store);
  // Held weakly, because a shared pointer here would itself keep hall alive and the expired()
  // check could not pass.
  const std::weak_ptr<Room> hall = game.gameState.characterRooms.quib;
  Room& yard = *game.roomOf(dorl);
  // Dorl stands just inside yard's door, in the way of whoever comes in.
  placeAt(yard, *game.playable(dorl), {50, 26, 0});
  Item& q = *game.playable(quib);
  placeAt(*game.roomOf(quib), q, {-12, 27, 0}); // well into hall's door portal
  // The id of the entry sound is made from gameTime, so a fixed time lets the test find it: 4321
  // gives doorEntry/4321.
  game.gameState.gameTime = 4321;

  Room& now = changeCharacterRoom(game.gameState, "yard", RoomChangeType::portal,
                                  &portalTo(*game.roomOf(quib), "yard"));

  EXPECT_EQ(&now, &yard);
  EXPECT_EQ(game.gameState.characterRooms.quib, game.gameState.characterRooms.dorl);
  EXPECT_TRUE(hall.expired()) << "a room nobody is in is dropped";
  const Item& arrived = *game.playable(quib);
  // yard's door portal at x 72 with its point at 68, and Quib 8 units further in than that
  // point of hall's portal: 60.
  EXPECT_EQ(positionOf(arrived), (Xyz{60, 27, 0}));
  const auto& state = *world::playableState(arrived);
  EXPECT_TRUE(state.autoWalk);
  EXPECT_EQ(state.facing, (Xyz{-1, 0, 0}));
  EXPECT_EQ(state.visualFacingVector, (Xyz{-1, 0, 0}));
  EXPECT_EQ(state.action, world::PlayableAction::moving);
  // Quib arrives covering x 60 to 72 while Dorl stood at 50 to 62, an overlap of 2, so Dorl is
  // pushed to 48 and the two boxes just touch.
  EXPECT_EQ(positionOf(*game.playable(dorl)), (Xyz{48, 26, 0})) << "shoved out of the doorway";

  const Item* sound = yard.items.find("doorEntry/4321");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->type, world::ItemType::soundEffect);
  const auto& options = sound->configAs<world::SoundEffectConfig>().soundOptions;
  EXPECT_EQ(options.soundId, "moonbaseDoor");
  EXPECT_EQ(options.gain, 0.3);
  EXPECT_FALSE(sound->noSoundPan.value_or(false));
  EXPECT_EQ(positionOf(*sound), positionOf(arrived));

  EXPECT_EQ(game.gameState.entryState.at(quib), world::entryStateOf(arrived));
  EXPECT_EQ(heard.explored, std::vector<std::string>{"yard"});
  ASSERT_EQ(heard.roomChanges.size(), 1u);
  EXPECT_EQ(heard.roomChanges[0].characterName, quib);
  EXPECT_EQ(heard.roomChanges[0].roomId, "yard");
  EXPECT_TRUE(game.progress().roomsExplored.contains("yard"));
  // The save has to come last, after the events for the change; an action recorded later would
  // make this fail.
  EXPECT_EQ(game.actions.back(), state::actionTypes::saveGameRecorded);
}

TEST(LivesRoomChange, DoorSoundIsThePlanetsOwnOnlyWhereThereIsOne) {
  HostedGame game(apartRooms());
  Room& yard = *game.roomOf(dorl);
  placeAt(yard, *game.playable(dorl), {76, 27, 0});
  game.gameState.gameTime = 10.5;
  // hall's planet, roduvidodi, has no door sound of its own, so the general one plays at gain 1,
  // where moonbase's plays at 0.3.
  Room& hall = changeCharacterRoom(game.gameState, "hall", RoomChangeType::portal,
                                   &portalTo(yard, "hall"), game.playable(dorl));
  const Item* sound = hall.items.find("doorEntry/10.5");
  ASSERT_NE(sound, nullptr);
  const auto& options = sound->configAs<world::SoundEffectConfig>().soundOptions;
  EXPECT_EQ(options.soundId, "door");
  EXPECT_EQ(options.gain, 1);
  // yard's point at 68, Dorl 8 past it; hall's point at -4: 4 units inside, facing +x.
  EXPECT_EQ(positionOf(*game.playable(dorl)), (Xyz{4, 27, 0}));
  EXPECT_EQ(world::playableState(*game.playable(dorl))->facing, (Xyz{1, 0, 0}));
}

TEST(LivesRoomChange, ThroughTheFloorAndBackUpThroughTheCeiling) {
  HostedGame game(apartRooms());
  Room& yard = *game.roomOf(dorl);
  // Watched, not held: a room that is dropped goes, and a new one may take its address.
  const std::weak_ptr<Room> oldYard = game.gameState.characterRooms[dorl];
  // He is 13 below the floor and his box is 12 high, so in cellar he comes out at 120 - 12 - 13 =
  // 95, with his top at 107, clear of the opening.
  placeAt(yard, *game.playable(dorl), {18, 18, -13}); // fallen through the hole
  // Quib is in hall, so Dorl's leaving empties yard and destroys it. The yard reference is last
  // used in this call's arguments and must not be read after it.
  Room& cellar = changeCharacterRoom(game.gameState, "cellar", RoomChangeType::portal,
                                     &portalTo(yard, "cellar"), game.playable(dorl));
  EXPECT_EQ(cellar.id, "cellar");
  // Same place over the floor, just under the cellar's ceiling opening (at 120).
  EXPECT_EQ(positionOf(*game.playable(dorl)), (Xyz{18, 18, 95}));
  EXPECT_FALSE(world::playableState(*game.playable(dorl))->autoWalk);
  EXPECT_EQ(cellar.items.find("doorEntry/0"), nullptr);

  placeAt(cellar, *game.playable(dorl), {18, 18, 110}); // risen into the opening
  Room& above = changeCharacterRoom(game.gameState, "yard", RoomChangeType::portal,
                                    &portalTo(cellar, "yard"), game.playable(dorl));
  EXPECT_EQ(above.id, "yard");
  EXPECT_TRUE(oldYard.expired()) << "yard was left empty, so it is built afresh";
  // 2 units into the opening below the ceiling, plus a block's height.
  EXPECT_EQ(positionOf(*game.playable(dorl)), (Xyz{18, 18, 14}));
}

TEST(LivesRoomChange, WhatDorlCarriesStaysInTheRoomHeLeaves) {
  HostedGame game(apartRooms());
  // Quib goes first and keeps yard alive.
  placeAt(*game.roomOf(quib), *game.playable(quib), {-12, 27, 0});
  changeCharacterRoom(game.gameState, "yard", RoomChangeType::portal,
                      &portalTo(*game.roomOf(quib), "yard"));
  Room& yard = *game.roomOf(dorl);
  Item* cube = firstOfType(yard, world::ItemType::portableBlock);
  ASSERT_NE(cube, nullptr);
  const std::string cubeId = cube->id;
  Item& d = *game.playable(dorl);
  auto& bag = *world::dorlAbilities(d);
  bag.hasBag = true;
  // Taking the cube out of yard first means that it exists in the bag alone, so finding it in yard
  // later proves that the room change put it back.
  bag.carrying = world::ValuePtr<Item>(world::removeItemFromRoom(yard, cubeId));
  placeAt(yard, d, {76, 27, 0});

  Room& hall = changeCharacterRoom(game.gameState, "hall", RoomChangeType::portal,
                                   &portalTo(yard, "hall"), &d);

  EXPECT_FALSE(world::dorlAbilities(*game.playable(dorl))->carrying);
  EXPECT_FALSE(hall.items.contains(cubeId));
  ASSERT_TRUE(yard.items.contains(cubeId));
  EXPECT_EQ(positionOf(yard.items.at(cubeId)), (Xyz{76, 27, 0}));
}

struct TeleportCase {
  const char* name;
  std::string toRoom;
  std::optional<std::string> toItemId;
  // Counted in blocks of 16 units, unlike the unit positions below: {2, 1, 0} means the corner at
  // (32, 16, 0).
  std::optional<Xyz> toPosition;
  Xyz standing; // on hall's pad, whose top is at (48, 0, 12)
  std::string landsIn;
  Xyz landsAt;
  // Empty where the teleport works; otherwise the exact text logged while Quib stays in hall.
  std::string warning;
};

class LivesTeleport : public ::testing::TestWithParam<TeleportCase> {};

TEST_P(LivesTeleport, LandsOnTheTargetOrStaysWithAWarning) {
  const TeleportCase& c = GetParam();
  HostedGame game(apartRooms());
  Room& hall = *game.roomOf(quib);
  Item& pad = hall.items.at("hallpad");
  auto& destination = pad.stateAs<world::TeleporterState>();
  destination.toRoom = c.toRoom;
  destination.toItemId = c.toItemId;
  destination.toPosition = c.toPosition;
  placeAt(hall, *game.playable(quib), c.standing);

  std::vector<std::string> warnings;
  Room* landed = nullptr;
  {
    // The sink lives for the inner block, so it catches the warnings of the room change and not
    // those of building the game. landed is declared outside so that it can be checked afterwards.
    core::ScopedLogSink sink([&](core::LogLevel level, std::string_view line) {
      if (level == core::LogLevel::warn) {
        warnings.emplace_back(line);
      }
    });
    landed = &changeCharacterRoom(game.gameState, c.toRoom, RoomChangeType::teleport, &pad);
  }

  EXPECT_EQ(landed->id, c.landsIn);
  EXPECT_EQ(game.roomOf(quib), landed);
  EXPECT_EQ(positionOf(*game.playable(quib)), c.landsAt);
  if (c.warning.empty()) {
    EXPECT_TRUE(warnings.empty());
  } else {
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(landed, &hall);
  }
}

// Quib keeps his offset on the pad. From (50, 3) on hall's pad at (48, 0) that is (2, 3), which
// gives (18, 19) on the pad at (16, 16) and (34, 19) for block (2, 1). From (54, 1) the offset of
// 6 would let his 12-unit box hang over the 16-unit pad, so it is cut to 4 and he lands at x 20.
INSTANTIATE_TEST_SUITE_P(
    Destinations, LivesTeleport,
    ::testing::Values(
        // pad1's teleporter sits at (16, 16) with its top at 12.
        TeleportCase{"theOnlyTeleporter", "pad1", {}, {}, {50, 3, 12}, "pad1", {18, 19, 12}, ""},
        TeleportCase{
            "footprintKeptOnThePad", "pad1", {}, {}, {54, 1, 12}, "pad1", {20, 17, 12}, ""},
        TeleportCase{"byItemId", "pad1", "landing", {}, {50, 3, 12}, "pad1", {18, 19, 12}, ""},
        TeleportCase{
            "toABlockPosition", "pad1", {}, Xyz{2, 1, 0}, {50, 3, 12}, "pad1", {34, 19, 0}, ""},
        TeleportCase{"missingItem",
                     "pad1",
                     "ghost",
                     {},
                     {50, 3, 12},
                     "hall",
                     {50, 3, 12},
                     "no item with id ghost in destination room pad1"},
        TeleportCase{"severalTeleporters",
                     "pads",
                     {},
                     {},
                     {50, 3, 12},
                     "hall",
                     {50, 3, 12},
                     "no `config.toPosition` or `config.toItemId` given and multiple "
                     "teleporters in destination room pads"},
        TeleportCase{"noTeleporter",
                     "cellar",
                     {},
                     {},
                     {50, 3, 12},
                     "hall",
                     {50, 3, 12},
                     "no teleporters in destination room cellar"},
        // Within the room: the pad itself is no destination.
        TeleportCase{"sameRoomOnlyItself",
                     "hall",
                     {},
                     {},
                     {50, 3, 12},
                     "hall",
                     {50, 3, 12},
                     "no teleporters in destination room hall"}),
    [](const auto& param) { return std::string(param.param.name); });

// A teleport may target the room it starts in, which a portal change refuses. The item is then
// moved instead of rebuilt, so the reference q stays good.
TEST(LivesTeleport, WithinTheRoomTheCharacterStaysTheSameItem) {
  HostedGame game(apartRooms());
  Room& hall = *game.roomOf(quib);
  Item& pad = hall.items.at("hallpad");
  pad.stateAs<world::TeleporterState>().toPosition = Xyz{1, 2, 0};
  Item& q = *game.playable(quib);
  placeAt(hall, q, {50, 3, 12});
  Room& landed = changeCharacterRoom(game.gameState, "hall", RoomChangeType::teleport, &pad);
  EXPECT_EQ(&landed, &hall);
  EXPECT_EQ(game.playable(quib), &q);
  EXPECT_EQ(positionOf(q), (Xyz{18, 35, 0}));
  // 33 is the x Quib had on entering hall; neither the 50 he was placed at nor the 18 he landed on
  // may replace it.
  EXPECT_EQ(game.gameState.entryState.at(quib).box.x, 33) << "still the snapshot of entering";
}

struct FailureCase {
  const char* name;
  std::function<void(HostedGame&)> call;
  std::string message;
};

class LivesRoomChangeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LivesRoomChangeFailure, EndsWithItsMessageAndChangesNothing) {
  HostedGame game(apartRooms());
  placeAt(*game.roomOf(quib), *game.playable(quib), {-12, 27, 0});
  // Copies the room pointers, so the later check compares the identity of the Room and not its
  // contents. Dorl's pointer is left out there because the notInARoom case clears it on purpose.
  const auto rooms = game.gameState.characterRooms;
  try {
    GetParam().call(game);
    FAIL() << "no failure";
  } catch (const core::Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_EQ(game.gameState.characterRooms.quib, rooms.quib);
  EXPECT_EQ(positionOf(*game.playable(quib)), (Xyz{-12, 27, 0}));
  // No event may have gone out either, so a bad request has to be refused before the change is
  // announced.
  EXPECT_FALSE(game.heard(state::actionTypes::characterRoomChange));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LivesRoomChangeFailure,
    ::testing::Values(FailureCase{"notInARoom",
                                  [](HostedGame& g) {
                                    // Dorl's room pointer is cleared below, and without this
                                    // second owner yard and the item d in it would be destroyed
                                    // before the call reads them.
                                    const auto keep = g.gameState.characterRooms.dorl;
                                    Item& d = *g.playable(dorl);
                                    g.gameState.characterRooms.dorl = nullptr;
                                    changeCharacterRoom(g.gameState, "hall",
                                                        RoomChangeType::levelSelect, nullptr, &d);
                                  },
                                  "dorl is not in a room on the gameState"},
                      FailureCase{"sameRoom",
                                  [](HostedGame& g) {
                                    changeCharacterRoom(g.gameState, "hall", RoomChangeType::portal,
                                                        &portalTo(*g.roomOf(quib), "yard"));
                                  },
                                  "Can't move quib to the same room \"hall\""},
                      FailureCase{"unknownRoom",
                                  [](HostedGame& g) {
                                    changeCharacterRoom(g.gameState, "attic",
                                                        RoomChangeType::levelSelect, nullptr);
                                  },
                                  "room attic does not exist in campaign"},
                      FailureCase{
                          "noDoorBack",
                          [](HostedGame& g) {
                            // cellar's one portal leads to yard, so there is none back to hall
                            // from which to work out Quib's position.
                            changeCharacterRoom(g.gameState, "cellar", RoomChangeType::portal,
                                                &portalTo(*g.roomOf(quib), "yard"));
                          },
                          "trying to move quib from hall --to-> cellar but no destination portal "
                          "found to locate with"}),
    [](const auto& param) { return std::string(param.param.name); });

struct LevelSelectCase {
  const char* name;
  std::string to;
  Xyz at;
  bool walksIn;
};

class LivesLevelSelect : public ::testing::TestWithParam<LevelSelectCase> {};

TEST_P(LivesLevelSelect, ArrivesAtTheBestPortalThereIs) {
  const LevelSelectCase& c = GetParam();
  HostedGame game(apartRooms());
  Room& room = changeCharacterRoom(game.gameState, c.to, RoomChangeType::levelSelect, nullptr);
  EXPECT_EQ(room.id, c.to);
  EXPECT_EQ(positionOf(*game.playable(quib)), c.at);
  EXPECT_EQ(world::playableState(*game.playable(quib))->autoWalk, c.walksIn);
}

// yard has a door and a hole in its floor, and the door is preferred: Quib starts at its point, x
// 68. cellar has just the ceiling opening at 120, so his 12-unit box starts right below it at 108.
// pads has no portal, and he starts above the floor at z 96.
INSTANTIATE_TEST_SUITE_P(
    Portals, LivesLevelSelect,
    ::testing::Values(LevelSelectCase{"aDoor", "yard", {68, 25, 0}, true},
                      LevelSelectCase{"theCeilingOpening", "cellar", {32, 24, 108}, false},
                      LevelSelectCase{"noPortalAtAll", "pads", {16, 16, 96}, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LivesLevelSelect, CheatStartsInTheNamedRoom) {
  world::GameStartOptions options;
  options.cheatsEnabled = true;
  options.roomId = "yard";
  // levelSelectStart is handed in through the options, and it leaves Quib at the same spot as the
  // aDoor case, sharing the Room that Dorl starts in.
  options.levelSelect = levelSelectStart;
  HostedGame game(apartRooms(), options);
  ASSERT_NE(game.roomOf(quib), nullptr);
  EXPECT_EQ(game.roomOf(quib)->id, "yard");
  EXPECT_EQ(game.roomOf(quib), game.roomOf(dorl));
  EXPECT_EQ(positionOf(*game.playable(quib)), (Xyz{68, 25, 0}));
}

TEST(LivesRoomChange, AJoinedPairKeepsOneSnapshotUntilOneOfThemLeaves) {
  HostedGame game(togetherRooms());
  ASSERT_TRUE(joinPlayables(game.gameState));
  Room& den = *game.roomOf(quibdorl);
  placeAt(den, *game.playable(quibdorl), {-12, 27, 0});
  changeCharacterRoom(game.gameState, "porch", RoomChangeType::portal, &portalTo(den, "porch"));
  // A reference, so the checks below see the map as it changes, while joinedEntry is a copy
  // because the pair's entry is removed later.
  auto& entries = game.gameState.entryState;
  EXPECT_TRUE(entries.contains(quibdorl));
  EXPECT_FALSE(entries.contains(quib));
  EXPECT_FALSE(entries.contains(dorl));
  const world::PlayableEntryState joinedEntry = entries.at(quibdorl);

  splitPlayables(game.gameState, quib);
  Room& porch = *game.roomOf(quib);
  placeAt(porch, *game.playable(quib), {76, 27, 0});
  changeCharacterRoom(game.gameState, "den", RoomChangeType::portal, &portalTo(porch, "den"));
  EXPECT_FALSE(entries.contains(quibdorl));
  // Dorl, still in porch, came in where they did, as the lower half of the pair.
  world::PlayableEntryState dorlsPart = joinedEntry;
  // The pair's box is 24 high with Dorl at the bottom, so his part keeps its corner and takes half
  // the height.
  dorlsPart.box.zd = 12;
  EXPECT_EQ(entries.at(dorl), dorlsPart);
  EXPECT_EQ(entries.at(quib), world::entryStateOf(*game.playable(quib)));
}

} // namespace
} // namespace vrw::mechanics::testing
