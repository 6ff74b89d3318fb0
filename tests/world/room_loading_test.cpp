/*
 * Builds small rooms in JSON form, runs them through loadRoom and compares the in-play items with
 * boxes worked out by hand. JSON positions and sizes are in blocks, while item boxes are in units:
 * 16 to a block along x and y, 12 along z. The helpers at the top make floors, doors and walls and
 * look items up, and most tests walk a table of cases with SCOPED_TRACE naming the one that
 * failed. Item order is part of what is checked: exits downwards come first, then the JSON items,
 * then the extras that loading adds, with outOfBounds last. Failures are checked through the error
 * chain, whose outermost message names the room and whose front entry is the root cause.
 */
#include "campaign_fixtures.hpp"

#include "core/error.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::world {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using json = nlohmann::json;

// Takes position and extent in blocks. The position's z is the walking surface, so floorAt(0, 0,
// 0, 8, 8) loads as a box 128 by 128 units that reaches from z -36 up to 0.
JsonItem floorAt(double x, double y, double z, double tx, double ty) {
  return {"floor", {x, y, z}, {{"floorType", "standable"}, {"times", {{"x", tx}, {"y", ty}}}}};
}
JsonItem doorAt(const char* direction, double x, double y, double z) {
  return {"door", {x, y, z}, {{"direction", direction}, {"toRoom", "next"}}};
}
// The number of tiles sets the wall's length, so 3 tiles make 48 units. The parentheses around the
// vector's arguments pick the constructor taking a count and a value.
JsonItem wallAt(const char* direction, double x, double y, int tiles) {
  return {"wall",
          {x, y, 0},
          {{"direction", direction}, {"tiles", std::vector<std::string>(tiles, "bars")}}};
}

// Keeps the order in which the room iterates its items, because callers compare the list element
// by element to check the order of loading.
std::vector<std::string> idsOf(const Room& room) {
  std::vector<std::string> ids;
  for (const Item& item : room.items) {
    ids.push_back(item.id);
  }
  return ids;
}

// Throws instead of returning null, so a missing item fails the test with its id in the message.
// The reference points into the room, so the room must be a named variable that outlives it, not a
// temporary.
const Item& itemOf(const Room& room, const std::string& id) {
  const Item* item = room.items.find(id);
  if (!item) {
    throw std::runtime_error("no item " + id);
  }
  return *item;
}

TEST(DoorLoading, PartsFollowTheDoorsSideAndSill) {
  struct Case {
    const char* what;
    JsonItem door;
    // A box is written as position x, y, z and then size along x, y, z, all in units.
    Box frameNear, frameFar, portal, stopAutowalk;
    std::optional<Box> legs;
    Xyz relativePoint;
  };
  // A doorway is two blocks wide. For the away door x = 3 * 16 = 48, so the near post fills 48 to
  // 56, the far post 72 to 80, and the portal lies between them from 57 to 72. The side decides
  // the depth: away and left parts start at the given edge and grow outwards, while towards and
  // right frames start at -24 and end at 0. A door at z = 2 has its sill at 2 * 12 = 24.
  const Case cases[] = {
      {"away door on the floor: no legs, portal in the outer part",
       doorAt("away", 3, 8, 0),
       {48, 128, 0, 8, 24, 48},
       {72, 128, 0, 8, 24, 48},
       {57, 136, 0, 15, 16, 24},
       {60, 128, 0, 8, 8, 24},
       std::nullopt,
       {0, -4, 0}},
      {"raised towards door: legs from the floor, frames in front of the room",
       doorAt("towards", 3, 0, 2),
       {48, -24, 24, 8, 24, 48},
       {72, -24, 24, 8, 24, 48},
       {57, -24, 24, 15, 16, 24},
       {60, 8, 24, 8, 8, 24},
       Box{48, -24, 0, 32, 24, 24},
       {0, 20, 0}},
      {"right door runs along y",
       doorAt("right", 0, 3, 0),
       {-24, 48, 0, 24, 8, 48},
       {-24, 72, 0, 24, 8, 48},
       {-24, 57, 0, 16, 15, 24},
       {8, 60, 0, 8, 8, 24},
       std::nullopt,
       {20, 0, 0}},
      {"left door sinks to a raised floor's height",
       doorAt("left", 8, 3, 1),
       {128, 48, 12, 24, 8, 48},
       {128, 72, 12, 24, 8, 48},
       {136, 57, 12, 16, 15, 24},
       {128, 60, 12, 8, 8, 24},
       std::nullopt,
       {-4, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the door at z 1 gets a floor raised to its own height, which is why it expects no legs.
    // The door at z 2 stays above a floor at 0 and so needs them.
    const double floorZ = c.door.position.z == 1 ? 1 : 0;
    Room room =
        loadRoom(testing::testRoom("jail", {{"d", c.door}, {"f", floorAt(0, 0, floorZ, 8, 8)}}));
    EXPECT_EQ(itemOf(room, "d/frameNear").state.box, c.frameNear);
    EXPECT_EQ(itemOf(room, "d/frameFar").state.box, c.frameFar);
    EXPECT_EQ(itemOf(room, "d/portal").state.box, c.portal);
    EXPECT_EQ(itemOf(room, "d/stopAutowalk").state.box, c.stopAutowalk);
    EXPECT_EQ(itemOf(room, "d/portal").configAs<PortalConfig>().relativePoint, c.relativePoint);
    const Item* legs = room.items.find("d/legs");
    // Comparing presence first, and leaving the test on a mismatch, means that c.legs surely holds
    // a box when it is dereferenced below.
    ASSERT_EQ(legs != nullptr, c.legs.has_value());
    if (legs) {
      EXPECT_EQ(legs->state.box, *c.legs);
      // The height is counted in blocks, unlike the box: 2 blocks here against 24 units there.
      EXPECT_EQ(legs->configAs<DoorLegsConfig>().height, 2);
      // The legs are the one door part that keeps a changeable set of standers.
      EXPECT_FALSE(legs->state.stoodOnBy.frozen());
    }
  }
}

// The room has no floor and the door sits at z 1, so legs are made. A door at floor level would
// give six parts, without d/legs.
TEST(DoorLoading, MakesSevenPartsInOrderThatNothingStandsOn) {
  Room room = loadRoom(testing::testRoom(
      "jail",
      {{"d",
        {"door", {3, 0, 1}, {{"direction", "towards"}, {"toRoom", "cellar"}, {"toDoor", "up"}}}}}));
  EXPECT_THAT(idsOf(room), ElementsAre("d/frameFar", "d/frameNear", "d/frameTop", "d/blockerAbove",
                                       "d/portal", "d/legs", "d/stopAutowalk", "outOfBounds"));
  // d/legs is left out of this list on purpose, as its stoodOnBy set is not frozen.
  for (const char* id : {"d/frameFar", "d/frameNear", "d/frameTop", "d/blockerAbove", "d/portal",
                         "d/stopAutowalk"}) {
    EXPECT_TRUE(itemOf(room, id).state.stoodOnBy.frozen()) << id;
    // Part ids carry a suffix, but each part still points back to the one JSON door it came from.
    EXPECT_EQ(itemOf(room, id).jsonItemId, "d");
    EXPECT_EQ(itemOf(room, id).hash, 0);
  }
  const Item& top = itemOf(room, "d/frameTop");
  // The top fills the gap between the posts: x from 48 + 8 = 56, 16 wide. The sill is at 12 and
  // the posts are 48 high, so they end at 60, and the top covers the last 24 units, from 36 to 60.
  EXPECT_EQ(top.state.box, (Box{56, -24, 36, 16, 24, 24}));
  EXPECT_EQ(top.configAs<DoorFrameConfig>().part, "top");
  EXPECT_EQ(top.shadowOffset, (PartialXyz{-1, 1, std::nullopt}));
  EXPECT_TRUE(top.castsShadowWhileStoodOn);
  EXPECT_EQ(top.noShadowCastOn, std::vector{ItemType::doorLegs});
  // Starts exactly where the frame ends, at z 60, and spans the full 32 units of the doorway, so
  // no gap is left above the door.
  EXPECT_EQ(itemOf(room, "d/blockerAbove").state.box, (Box{48, -24, 60, 32, 24, 9999}));
  const auto& portal = itemOf(room, "d/portal").configAs<PortalConfig>();
  EXPECT_EQ(portal.toRoom, "cellar");
  EXPECT_EQ(portal.toDoor, "up");
  EXPECT_EQ(portal.direction, (Xyz{0, -1, 0}));
  const Item& legs = itemOf(room, "d/legs");
  EXPECT_EQ(legs.shadowOffset, (PartialXyz{std::nullopt, 16, 12}));
  EXPECT_FALSE(legs.configAs<DoorLegsConfig>().onFloorEdge);
}

// A floor with a door on its edge grows by 8 units, half a block, on that side. Growing left only
// adds width (128 to 136), but growing towards also moves the origin (y 0 to -8), since the far
// edge must stay at 128.
TEST(FloorLoading, ReachesUnderDoorwaysOnlyWhereNoFloorContinues) {
  struct Case {
    const char* what;
    std::map<std::string, JsonItem> items;
    std::string floor;
    Box box;
    std::vector<Xyz> sides;
  };
  // Left is the direction of growing x, and towards is the direction of shrinking y.
  const Xyz leftSide{1, 0, 0};
  const Xyz towardsSide{0, -1, 0};
  // Doorways are two blocks wide, so on a floor 8 blocks wide the last position that fits is 8 - 2
  // = 6, and a door at 7 would hang over the end. In the blocked case the door covers x 3 to 5 on
  // the edge at y 2, where floor g, covering x 2 to 4, carries on beyond that edge.
  const Case cases[] = {
      {"left door beyond the second of two floors extends only that one",
       {{"f1", floorAt(0, 0, 0, 8, 8)},
        {"f2", floorAt(8, 0, 0, 8, 8)},
        {"d", doorAt("left", 16, 3, 0)}},
       "f2",
       {128, 0, -36, 136, 128, 36},
       {leftSide}},
      {"the first of them stays as it is",
       {{"f1", floorAt(0, 0, 0, 8, 8)},
        {"f2", floorAt(8, 0, 0, 8, 8)},
        {"d", doorAt("left", 16, 3, 0)}},
       "f1",
       {0, 0, -36, 128, 128, 36},
       {}},
      {"a towards door moves the front edge out",
       {{"f", floorAt(0, 0, 0, 8, 8)}, {"d", doorAt("towards", 6, 0, 0)}},
       "f",
       {0, -8, -36, 128, 136, 36},
       {towardsSide}},
      {"a door past the floor's last doorway position is not under it",
       {{"f", floorAt(0, 0, 0, 8, 8)}, {"d", doorAt("towards", 7, 0, 0)}},
       "f",
       {0, 0, -36, 128, 128, 36},
       {}},
      {"two doors on one side extend it once",
       {{"f", floorAt(0, 0, 0, 8, 8)},
        {"d1", doorAt("towards", 1, 0, 0)},
        {"d2", doorAt("towards", 5, 0, 0)}},
       "f",
       {0, -8, -36, 128, 136, 36},
       {towardsSide}},
      {"a floor continuing on the door's side blocks it",
       {{"f", floorAt(0, 2, 0, 8, 6)},
        {"g", floorAt(2, 0, 0, 2, 2)},
        {"d", doorAt("towards", 3, 2, 0)}},
       "f",
       {0, 32, -36, 128, 96, 36},
       {}},
      {"raised floors keep their footprint",
       {{"f", floorAt(0, 0, 1, 8, 8)}, {"d", doorAt("towards", 3, 0, 1)}},
       "f",
       {0, 0, -24, 128, 128, 36},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Room room = loadRoom(testing::testRoom("jail", c.items));
    const Item& floor = itemOf(room, c.floor);
    EXPECT_EQ(floor.state.box, c.box);
    const auto& config = floor.configAs<FloorConfig>();
    EXPECT_EQ(config.doorExpandedSides, c.sides);
    // Stops the test here, because the next check dereferences the footprint.
    ASSERT_TRUE(config.naturalFootprint);
    const Xyz& p = c.items.at(c.floor).position;
    // The natural footprint ignores any growth for doors: with a towards door the box starts at y
    // -8 while this stays at 0. The 3 is the floor's thickness in blocks below its surface, so a
    // floor at z 1 starts at (1 - 3) * 12 = -24.
    EXPECT_EQ(config.naturalFootprint->position, (Xyz{p.x * 16, p.y * 16, (p.z - 3) * 12}));
  }
}

// A wall's given position is the floor's edge, and the wall lies beyond it, 16 units thick. The
// away wall at y 8 fills 128 to 144, while the right wall at x 0 fills -16 to 0 and runs along y,
// 2 tiles making 32 units.
TEST(WallLoading, StandsJustOutsideTheFloor) {
  Room room = loadRoom(
      testing::testRoom("jail", {{"a", wallAt("away", 0, 8, 3)}, {"r", wallAt("right", 0, 2, 2)}}));
  const Item& away = itemOf(room, "a");
  EXPECT_EQ(away.state.box, (Box{0, 128, 0, 48, 16, 9999}));
  EXPECT_EQ(away.configAs<WallConfig>().direction, (Xyz{0, 1, 0}));
  EXPECT_TRUE(away.state.stoodOnBy.frozen());
  EXPECT_EQ(itemOf(room, "r").state.box, (Box{-16, 32, 0, 16, 32, 9999}));
  // Two different walls must get different hashes, unlike door parts, which all have 0.
  EXPECT_NE(away.hash, itemOf(room, "r").hash);
}

TEST(SubRoomExits, SpanTheFloorsOrTheNamedPart) {
  struct Case {
    const char* what;
    json subRooms;
    std::optional<double> height;
    std::vector<std::pair<std::string, Box>> exits;
  };
  // The floors cover x 0 to 128 and 128 to 192, and the second lies within the first one's y
  // range, so a whole-room exit spans 192 by 128. An exit above sits at the room's height times
  // 12: 10 blocks by default give 120, and 12 give 144. The named part from (8, 0) to (12, 8)
  // starts at 128 and is 64 by 128. The part "right" has no exits and adds nothing.
  const Case cases[] = {
      {"the whole room, below, no height",
       {{"*", {{"below", {{"room", "down"}}}}}},
       std::nullopt,
       {{"portal/toRoomBelow/*", {0, 0, -24, 192, 128, 12}}}},
      {"the whole room, above at the default ceiling",
       {{"*", {{"above", {{"room", "up"}}}}}},
       std::nullopt,
       {{"portal/toRoomAbove/*", {0, 0, 120, 192, 128, 12}}}},
      {"a taller room",
       {{"*", {{"above", {{"room", "up"}}}}}},
       12,
       {{"portal/toRoomAbove/*", {0, 0, 144, 192, 128, 12}}}},
      {"named parts use their physical position",
       {{"left",
         {{"physicalPosition", {{"from", {{"x", 8}, {"y", 0}}}, {"to", {{"x", 12}, {"y", 8}}}}},
          {"below", {{"room", "down"}}},
          {"above", {{"room", "up"}}}}},
        {"right", {{"gridPosition", {{"x", 0}, {"y", 0}}}}}},
       std::nullopt,
       {{"portal/toRoomBelow/left", {128, 0, -24, 64, 128, 12}},
        {"portal/toRoomAbove/left", {128, 0, 120, 64, 128, 12}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomJson roomJson =
        testing::testRoom("jail", {{"f1", floorAt(0, 0, 0, 8, 8)}, {"f2", floorAt(8, 2, 0, 4, 4)}});
    roomJson.meta = {{"subRooms", c.subRooms}};
    roomJson.height = c.height;
    Room room = loadRoom(roomJson);
    std::vector<std::pair<std::string, Box>> exits;
    for (const Item& item : room.items) {
      // The room has no doors, so each portal found is a sub-room exit. Comparing the whole list
      // also rules out extra exits and fixes below before above.
      if (item.type == ItemType::portal) {
        exits.emplace_back(item.id, item.state.box);
      }
    }
    EXPECT_EQ(exits, c.exits);
    // Exits downwards are loaded ahead of the JSON items, so the first item is one of them in the
    // cases that have any. In the cases with only an exit above, the block is skipped.
    const Item& first = *room.items.begin();
    if (first.id.starts_with("portal/toRoomBelow")) {
      const auto& config = first.configAs<PortalConfig>();
      EXPECT_EQ(config.toRoom, "down");
      EXPECT_EQ(config.direction, (Xyz{0, 0, -1}));
      EXPECT_EQ(config.relativePoint.z, 24);
      EXPECT_EQ(first.fixedZIndex, -2);
    }
  }
}

TEST(SubRoomExits, NoFloorsNoWholeRoomExitAndBadMetaIsNamed) {
  RoomJson empty = testing::testRoom("jail", {});
  empty.meta = {{"subRooms", {{"*", {{"below", {{"room", "down"}}}}}}}};
  // The one item left is outOfBounds. Without floors there is no extent for a whole-room exit to
  // span, so it is dropped without an error.
  EXPECT_EQ(loadRoom(empty).items.size(), 1u);

  RoomJson broken = testing::testRoom("jail", {{"f", floorAt(0, 0, 0, 2, 2)}});
  // The exit is a plain string here, where an object with a room id is expected.
  broken.meta = {{"subRooms", {{"*", {{"below", "down"}}}}}};
  try {
    loadRoom(broken);
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "could not load room r");
    EXPECT_THAT(core::formatErrorChain(e), HasSubstr("part * below needs a room id"));
  }
}

// On each of the two sides meeting at (0, 0), a two-tile wall leads straight to a door. The
// blocker is 12 units a side and sits outside the corner, from -12 to 0 on x and y.
TEST(CornerBlockers, FillTheCornerBetweenTwoShortRunsToDoorways) {
  std::map<std::string, JsonItem> corner{
      {"wr", wallAt("right", 0, 0, 2)},   {"dr", doorAt("right", 0, 2, 0)},
      {"wt", wallAt("towards", 0, 0, 2)}, {"dt", doorAt("towards", 2, 0, 0)},
      {"wl", wallAt("left", 8, 0, 8)},    {"wa", wallAt("away", 0, 8, 8)},
  };
  Room room = loadRoom(testing::testRoom("jail", corner));
  const Item& blocker = itemOf(room, "extraCornerShadow-0,0");
  EXPECT_EQ(blocker.state.box, (Box{-12, -12, 0, 12, 12, 12}));
  EXPECT_EQ(blocker.hintShadowDirections, (std::vector<Xyz>{{-1, 0, 0}, {0, -1, 0}}));
  EXPECT_EQ(blocker.shadowCastTexture->textureId, "shadow.wallCorner");
  EXPECT_FALSE(blocker.state.stoodOnBy.frozen());
  // Only outOfBounds comes after the blocker.
  EXPECT_EQ(std::next(room.items.begin(), room.items.size() - 2)->id, "extraCornerShadow-0,0");

  auto covered = corner;
  covered["wc"] = wallAt("towards", -1, 0, 1); // stands in the corner cell (-1, -1)
  EXPECT_FALSE(
      loadRoom(testing::testRoom("jail", covered)).items.contains("extraCornerShadow-0,0"));

  // With one of the two doors gone, that side no longer leads to a doorway and no blocker is made.
  auto noDoor = corner;
  noDoor.erase("dt");
  EXPECT_FALSE(loadRoom(testing::testRoom("jail", noDoor)).items.contains("extraCornerShadow-0,0"));
}

TEST(RoomEntryTune, PlaysWhenDueAndNeverWhenMuted) {
  struct Case {
    const char* what;
    const char* planet;
    bool newGame;
    bool mute;
    const char* tunes;
    std::optional<std::string> previous;
    std::optional<std::string> soundId;
  };
  // Mute wins over everything, and a new game plays the fanfare even when tunes are set to
  // "never". Otherwise a previous planet must be known: "sparse" plays only if the planet changed,
  // "always" plays on the same planet too, and a planet without a tune stays silent in either
  // setting.
  const Case cases[] = {
      {"new game in Quib's room", "jail", true, false, "never", std::nullopt, "fanfare"},
      {"muted", "jail", true, true, "always", std::nullopt, std::nullopt},
      {"first room of a loaded game", "safari", false, false, "always", std::nullopt, std::nullopt},
      {"sparse, same planet", "safari", false, false, "sparse", "safari", std::nullopt},
      {"sparse, another planet", "safari", false, false, "sparse", "zazudev", "safari"},
      {"always, same planet", "safari", false, false, "always", "safari", "safari"},
      {"never", "safari", false, false, "never", "zazudev", std::nullopt},
      {"a planet without a tune", "jail", false, false, "always", "safari", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomJson roomJson =
        testing::testRoom(c.planet, {{"quib", {"player", {1, 1, 0}, {{"which", "quib"}}}},
                                     {"f", floorAt(0, 0, 0, 4, 4)}});
    RoomLoadInputs inputs;
    inputs.newGame = c.newGame;
    inputs.settings.mute = c.mute;
    inputs.settings.roomEntryTunes = c.tunes;
    inputs.previousRoomPlanet = c.previous;
    Room room = loadRoom(roomJson, inputs);
    const Item* tune = room.items.find("roomEntrySound");
    ASSERT_EQ(tune != nullptr, c.soundId.has_value());
    if (tune) {
      const auto& options = tune->configAs<SoundEffectConfig>().soundOptions;
      EXPECT_EQ(options.soundId, *c.soundId);
      EXPECT_EQ(options.playbackRate, 1.2);
      EXPECT_EQ(tune->noSoundPan, true);
      // The sound item has no size, so it takes up no space in the room.
      EXPECT_EQ(tune->state.box, (Box{-32, -32, -24, 0, 0, 0}));
      EXPECT_EQ(std::prev(room.items.end(), 2)->id, "roomEntrySound");
    }
  }
}

TEST(RoomLoading, PlayablesOnlyInANewGame) {
  RoomJson roomJson =
      testing::testRoom("jail", {{"quib", {"player", {1, 1, 0}, {{"which", "quib"}}}},
                                 {"f", floorAt(0, 0, 0, 4, 4)}});
  // Default inputs do not describe a new game, so the player item in the JSON is skipped.
  EXPECT_FALSE(loadRoom(roomJson).items.contains("quib"));

  RoomLoadInputs newGame;
  newGame.newGame = true;
  newGame.settings.cheats.infiniteLives = true;
  Room room = loadRoom(roomJson, newGame);
  const Item& quib = itemOf(room, "quib");
  EXPECT_EQ(quib.type, ItemType::quib);
  // The block starts at 1 * 16 = 16, and the 12-unit body is set in by one unit, to 17.
  EXPECT_EQ(quib.state.box, (Box{17, 17, 0, 12, 12, 12}));
  EXPECT_EQ(playableState(quib)->lives, infiniteCount);
  EXPECT_EQ(quib.state.standingOnItemId, "f");
}

// Support is recorded in both directions: the stander keeps the supporter's id, and the
// supporter's stoodOnBy set lists the stander.
TEST(RoomLoading, FreeItemsRestOnTheBestSupport) {
  RoomJson roomJson =
      testing::testRoom("jail", {{"f", floorAt(0, 0, 0, 4, 4)},
                                 {"lower", {"pushableBlock", {0, 0, 0}, json::object()}},
                                 {"upper", {"pushableBlock", {0, 0, 1}, json::object()}},
                                 {"floating", {"portableBlock", {2, 2, 0.5}, {{"style", "cube"}}}},
                                 // Mostly over the lower pushable block (priority 30), a little
                                 // over a plain block (20): the block wins.
                                 {"plinth", {"block", {1, 0, 0}, {{"style", "artificial"}}}},
                                 {"straddler", {"spring", {0.25, 0, 1}, json::object()}}});
  Room room = loadRoom(roomJson);
  EXPECT_EQ(itemOf(room, "lower").state.standingOnItemId, "f");
  EXPECT_EQ(itemOf(room, "upper").state.standingOnItemId, "lower");
  const IdSet& standers = itemOf(room, "lower").state.stoodOnBy;
  // The match is exact, so it also shows that the straddler, which overlaps this block, was not
  // added here as a second stander.
  EXPECT_THAT(std::vector<std::string>(standers.begin(), standers.end()), ElementsAre("upper"));
  // Half a block up is 6 units above the floor. Loading does not drop the item onto it, so it
  // starts without support.
  EXPECT_FALSE(itemOf(room, "floating").state.standingOnItemId);
  EXPECT_EQ(itemOf(room, "straddler").state.standingOnItemId, "plinth");
  EXPECT_FALSE(itemOf(room, "plinth").state.standingOnItemId); // blocks are not free
  EXPECT_EQ(room.progression, 0);
  EXPECT_EQ(room.roomTime, 0);
}

// JSON items load in the order of their ids, each door being replaced in place by its parts. The
// corner shadows, the entry sound and outOfBounds follow after all of them.
TEST(RoomLoading, FixtureRoomInTheOrderOfLoading) {
  const Campaign campaign = decodeCampaignText(testing::readFixture("rooms/cellblock.col1.json"));
  RoomLoadInputs inputs;
  inputs.newGame = true;
  int lampsCast = 0;
  inputs.castLampBeams = [&](Room&, Item&) { ++lampsCast; };
  Room room = loadRoom(campaign.rooms.at("cellblock"), inputs);
  const std::vector<std::string> door = {"/frameFar", "/frameNear", "/frameTop", "/blockerAbove",
                                         "/portal"};
  std::vector<std::string> expected{"portal/toRoomBelow/*", "crate"};
  for (const char* d : {"da", "dr", "dt"}) {
    for (const auto& part : door) {
      expected.push_back(d + part);
    }
    // Of the three doors only dt has legs, and they come between its portal and stopAutowalk.
    if (std::string(d) == "dt") {
      expected.push_back("dt/legs");
    }
    expected.push_back(std::string(d) + "/stopAutowalk");
  }
  for (const char* id :
       {"f", "quib", "wa1", "wa2", "wl", "wr1", "wr2", "wt1", "wt2", "extraCornerShadow-0,0",
        "extraCornerShadow-0,8", "roomEntrySound", "outOfBounds"}) {
    expected.push_back(id);
  }
  EXPECT_THAT(idsOf(room), ElementsAreArray(expected));
  // The sides appear in the order of the doors: da gives away, dr gives right and dt gives
  // towards.
  EXPECT_EQ(itemOf(room, "f").configAs<FloorConfig>().doorExpandedSides,
            (std::vector<Xyz>{{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}));
  EXPECT_EQ(itemOf(room, "outOfBounds").state.box, (Box{-151, -151, -120, 430, 430, 12}));
  EXPECT_EQ(itemOf(room, "crate").state.standingOnItemId, "f");
  EXPECT_EQ(room.index->itemCount(), room.items.size());
  // The room has no lamp, so the callback must not run.
  EXPECT_EQ(lampsCast, 0);
}

TEST(RoomLoading, ALoadedRoomRoundTripsThroughJson) {
  const Campaign campaign = decodeCampaignText(testing::readFixture("rooms/cellblock.col1.json"));
  RoomLoadInputs inputs;
  inputs.newGame = true;
  Room room = loadRoom(campaign.rooms.at("cellblock"), inputs);
  // Set to a value other than the 0 that loading gives, so that a lost field would show.
  room.roomTime = 250;
  Room back = inPlayRoomFromJson(inPlayRoomToJson(room));
  EXPECT_EQ(back.items, room.items);
  EXPECT_THAT(idsOf(back), ElementsAreArray(idsOf(room)));
  EXPECT_EQ(back.roomTime, 250);
  EXPECT_EQ(back.meta, room.meta);
  EXPECT_EQ(roomToJson(*back.roomJson), roomToJson(*room.roomJson));
  // The index is built anew from the restored items, and its dump must equal that of the index
  // made by loading.
  buildSpatialIndex(back);
  EXPECT_EQ(back.index->debugToString(), room.index->debugToString());
}

TEST(RoomLoading, LampsCastIntoTheFinishedRoom) {
  RoomJson roomJson =
      testing::testRoom("jail", {{"f", floorAt(0, 0, 0, 4, 4)},
                                 {"lamp", {"lamp", {1, 1, 0}, {{"direction", "away"}}}},
                                 {"lamp2", {"lamp", {2, 1, 0}, {{"direction", "left"}}}}});
  RoomLoadInputs inputs;
  std::vector<std::string> cast;
  // Runs once per lamp, in item order. By then the index exists and outOfBounds has been added, so
  // a beam can query the complete room.
  inputs.castLampBeams = [&](Room& room, Item& lamp) {
    EXPECT_TRUE(room.index);
    EXPECT_TRUE(room.items.contains("outOfBounds"));
    cast.push_back(lamp.id);
  };
  loadRoom(roomJson, inputs);
  EXPECT_THAT(cast, ElementsAre("lamp", "lamp2"));
}

TEST(RoomLoading, AFailureAfterTheRoomTookItsSourceStillNamesTheRoom) {
  // The room is the source's only owner by then: the message must not read freed memory.
  RoomJson roomJson =
      testing::testRoom("jail", {{"f", floorAt(0, 0, 0, 4, 4)},
                                 {"lamp", {"lamp", {1, 1, 0}, {{"direction", "away"}}}}});
  roomJson.id = "a room id too long to be kept inside the string itself";
  RoomLoadInputs inputs;
  // Throwing from the lamp callback makes loading fail at a late point, when the room is already
  // assembled.
  inputs.castLampBeams = [](Room&, Item&) { throw core::Error("the beam went astray"); };
  try {
    loadRoom(roomJson, inputs);
    FAIL() << "loaded";
  } catch (const core::Error& e) {
    EXPECT_EQ(std::string(e.what()), "could not load room " + roomJson.id);
    EXPECT_EQ(core::errorChain(e).front(), "the beam went astray");
  }
}

TEST(RoomLoading, FailuresNameTheRoomAndTheItem) {
  struct Case {
    JsonItem item;
    const char* innermost;
    bool itemNamed = false; // structure errors name the item themselves
  };
  // The item's key is "x" in each case. Floors and blocks accept only whole numbers of blocks, so
  // -3 and 1.5 are refused, whereas an emitter may have fractions and -0.5 is refused only for
  // being below 0.
  const Case cases[] = {
      {{"block", {0, 0, 0}, {{"style", "marble"}}}, "unknown block style", true},
      {{"door", {0, 0, 0}, {{"direction", "up"}, {"toRoom", "x"}}},
       "door x has no direction among away, towards, left, right"},
      {{"wall", {0, 0, 0}, {{"tiles", {"bars"}}}},
       "wall x has no direction among away, towards, left, right"},
      {{"floor", {0, 0, 0}, {{"floorType", "standable"}, {"times", {{"x", -3}, {"y", 4}}}}},
       "times.x must be a whole number of blocks, not -3",
       true},
      {{"block", {0, 0, 0}, {{"style", "organic"}, {"times", {{"z", 1.5}}}}},
       "times.z must be a whole number of blocks, not 1.5",
       true},
      {{"emitter",
        {0, 0, 0},
        {{"emits", {{"type", "ball"}, {"config", json::object()}}},
         {"period", 100},
         {"times", {{"y", -0.5}}}}},
       "times.y must be a number of blocks from 0 up, not -0.5",
       true},
  };
  for (const auto& c : cases) {
    try {
      loadRoom(testing::testRoom("jail", {{"x", c.item}}));
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.innermost;
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), "could not load room r");
      const auto chain = core::errorChain(e);
      EXPECT_EQ(chain.front(), c.innermost);
      if (c.itemNamed) {
        EXPECT_THAT(chain, Contains(HasSubstr("error creating initial state for jsonItem")));
      }
    }
  }
}

TEST(OutOfBoundsCatcher, LiesUnderTheFloorsWithRoomToSteerWhileFalling) {
  struct Case {
    const char* what;
    std::map<std::string, JsonItem> items;
    Box catcher;
  };
  // The slab extends past the floors by the same margin on every side. For an 8 by 8 room the
  // margin is 151, giving 128 + 2 * 151 = 430, and for 16 by 16 it gives 256 + 302 = 558. The
  // floor raised by 4 blocks makes the fall 48 units longer and the margin 211, so the 128 by 64
  // extent becomes 550 by 486.
  const Case cases[] = {
      {"no floors: the fixed slab", {}, {-64, -64, -120, 224, 224, 12}},
      // A fall of 108 units to the slab's top, steered at Quib's air speed, drifts 113 units.
      {"an 8 × 8 room", {{"f", floorAt(0, 0, 0, 8, 8)}}, {-151, -151, -120, 430, 430, 12}},
      {"a 16-block room of two floors",
       {{"a", floorAt(0, 0, 0, 16, 8)}, {"b", floorAt(0, 8, 0, 16, 8)}},
       {-151, -151, -120, 558, 558, 12}},
      {"a raised floor widens the margin",
       {{"a", floorAt(0, 0, 0, 4, 4)}, {"b", floorAt(4, 0, 4, 4, 4)}},
       {-211, -211, -120, 550, 486, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Room room = loadRoom(testing::testRoom("jail", c.items));
    EXPECT_EQ(itemOf(room, "outOfBounds").state.box, c.catcher);
  }
}

TEST(RoomLoading, RefusesRoomsTooLargeToIndex) {
  std::map<std::string, JsonItem> many;
  // The bound is inclusive, so this makes 16385 items, one over the limit. The coordinates wrap at
  // 64 to keep the room within the allowed span, so that the count is what fails.
  for (int i = 0; i <= 16384; ++i) {
    many["p" + std::to_string(i)] = {
        "pickup", {double(i % 64), double(i / 64 % 64), 0}, {{"gives", "extra-life"}}};
  }
  std::map<std::string, JsonItem> crumbling;
  // Each block splits into 16 * 16 * 16 = 4096 items, so five make 20480, while four would make
  // exactly the permitted 16384. Together they also span 80 blocks along x, yet the error expected
  // is the one about the count.
  for (int i = 0; i < 5; ++i) {
    crumbling["c" + std::to_string(i)] = {"block",
                                          {double(16 * i), 0, 0},
                                          {{"style", "organic"},
                                           {"disappearing", {{"on", "stand"}}},
                                           {"times", {{"x", 16}, {"y", 16}, {"z", 16}}}}};
  }
  struct Case {
    const char* what;
    std::map<std::string, JsonItem> items;
    const char* message;
  };
  const Case cases[] = {
      {"a floor far wider than any room",
       {{"f", floorAt(0, 0, 0, 1000, 10)}},
       "room r spans 1000 blocks along x, more than the 64 a room may span"},
      {"items spread along y",
       {{"f", floorAt(0, 0, 0, 4, 4)}, {"far", floorAt(0, 70, 0, 1, 1)}},
       "room r spans 71 blocks along y, more than the 64 a room may span"},
      {"too many items", many, "room r holds 16385 items, more than the 16384 a room may hold"},
      {"crumbling blocks splitting past the bound", crumbling,
       "room r holds 20480 items, more than the 16384 a room may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      loadRoom(testing::testRoom("jail", c.items));
      ADD_FAILURE() << "loaded";
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), "could not load room r");
      EXPECT_EQ(core::errorChain(e).front(), c.message);
    }
  }
}

TEST(RoomLoading, StackedItemsStandAsTheSupportQueryFindsThem) {
  // Piles on one spot, a tower, items across cell borders and a lift beside a floor: loading
  // must give each free item the support that the query used in play would choose.
  std::map<std::string, JsonItem> items{{"f", floorAt(0, 0, 0, 8, 8)},
                                        {"g", floorAt(8, 0, 1, 4, 8)}};
  // Forty cubes and forty springs each share a single spot, so the choice of support must hold up
  // among many overlapping candidates.
  for (int i = 0; i < 40; ++i) {
    items["pile" + std::to_string(i)] = {"portableBlock", {2, 2, 0}, {{"style", "cube"}}};
    items["spring" + std::to_string(i)] = {"spring", {1.5, 5.5, 0}, json::object()};
  }
  for (int z = 0; z < 6; ++z) {
    items["tower" + std::to_string(z)] = {"portableBlock", {5, 5, double(z)}, {{"style", "cube"}}};
  }
  // These lie across block borders: "border" rests at the height of the pile's top, and "edge"
  // reaches from above the lower floor f onto the raised floor g, which begins at x 8.
  items["border"] = {"portableBlock", {1.5, 1.5, 1}, {{"style", "cube"}}};
  items["edge"] = {"portableBlock", {7.5, 3, 1}, {{"style", "cube"}}};
  items["ball"] = {"ball", {9, 2, 1}, json::object()};
  const Room room = loadRoom(testing::testRoom("jail", items));
  int standing = 0;
  for (const Item& item : room.items) {
    if (!isFreeItem(item)) {
      continue;
    }
    SCOPED_TRACE(item.id);
    const Item* expected = findSupport(room, item);
    // Both sides must agree on whether there is a support at all, which makes the dereference
    // below valid.
    ASSERT_EQ(item.state.standingOnItemId.has_value(), expected != nullptr);
    if (expected) {
      ++standing;
      EXPECT_EQ(*item.state.standingOnItemId, expected->id);
      EXPECT_TRUE(expected->state.stoodOnBy.contains(item.id));
    }
  }
  // Guards against the loop passing because hardly anything stood: the room has 89 free items, 80
  // of them in the two piles.
  EXPECT_GT(standing, 80);
  EXPECT_EQ(itemOf(room, "tower3").state.standingOnItemId, "tower2");
}

} // namespace
} // namespace vrw::world
