/*
 * Checks the choices behind scenery drawing: which frame a floor, door or shadow mask uses, which
 * walls are hidden, how far a door is shifted and whether casters cover a receiver. Most tests run
 * a table of cases through one function. The sheet is replaced by a predicate over a set of ids,
 * so a case states which frames exist and a missing id brings out the fallback. Camera angles are
 * given as quarter turns, and expected results are compared as whole values.
 */
#include "render/scenery_frames.hpp"

#include "core/error.hpp"
#include "world/item_tables.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace vrw::render {
namespace {

using world::Axis;
using world::CameraAngle;
using world::Item;
using world::ItemType;
using world::Xyz;

// An angle is held as its cosine and sine, so these are turns of 0, 90, 180 and 270 degrees.
constexpr CameraAngle q0{1, 0}, q1{0, 1}, q2{-1, 0}, q3{0, -1};

// The lambda owns its set, so the predicate can outlive the argument. The view is turned into a
// string because this set's comparator cannot look up a string_view.
HasFrame frames(std::set<std::string> ids) {
  return [ids = std::move(ids)](std::string_view id) { return ids.contains(std::string(id)); };
}

TEST(FloorTextureId, DeadlyAndPlanetTilesWithDarkOnlyWhereTheSheetHasThem) {
  struct Case {
    const char* floorType;
    bool dimmed;
    std::set<std::string> sheet;
    const char* expected;
  };
  // The dark frame needs both a dimmed room and a sheet that has it; the third case is dimmed
  // without one and gets the plain frame. Deadly floors take the generic prefix even though the
  // scenery passed in is jail.
  const Case cases[] = {
      {"standable", false, {"jail.dark.floor"}, "jail.floor"},
      {"standable", true, {"jail.dark.floor"}, "jail.dark.floor"},
      {"standable", true, {}, "jail.floor"},
      {"deadly", false, {"generic.dark.floor.deadly"}, "generic.floor.deadly"},
      {"deadly", true, {"generic.dark.floor.deadly"}, "generic.dark.floor.deadly"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floorTextureId(c.floorType, "jail", c.dimmed, frames(c.sheet)), c.expected)
        << c.floorType << " dimmed " << c.dimmed;
  }
  try {
    // A floor of type none has no texture, so asking for one is an error. Only core::Error is
    // caught, so another exception type fails the test.
    floorTextureId("none", "jail", false, frames({}));
    FAIL() << "a floor without tiles was given one";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "floorTextureId called with floorType \"none\"");
  }
}

TEST(WallVisibility, WallsFacingTheViewerAreHiddenAtEachQuarter) {
  struct Case {
    Xyz direction;
    CameraAngle quarter;
    bool hidden;
  };
  // Turning a direction by the quarter gives the side it has on screen, and a wall is hidden when
  // that is towards or right. At q1, away {0, 1} turns into {-1, 0}, which is right, so it is
  // hidden; left {1, 0} turns into {0, 1}, which is away, so it shows.
  const Xyz away{0, 1, 0}, towards{0, -1, 0}, left{1, 0, 0}, right{-1, 0, 0};
  const Case cases[] = {
      {away, q0, false},    {left, q0, false},    {towards, q0, true}, {right, q0, true},
      {towards, q2, false}, {right, q2, false},   {away, q2, true},    {left, q2, true},
      {away, q1, true},     {towards, q1, false}, {left, q1, false},   {right, q1, true},
      {left, q3, true},     {right, q3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wallHiddenAt(c.direction, c.quarter), c.hidden)
        << c.direction.x << "," << c.direction.y << " at " << c.quarter.x << "," << c.quarter.y;
  }
}

TEST(DoorFrames, PartSetDarkFormAndTheHueOfTheRoomBeyond) {
  // Near and far swap when the turn reverses the axis the door runs along. For x that happens at
  // q2, for y at q1 but not at q3. The top has no opposite and keeps its name.
  EXPECT_EQ(doorFramePartAt("near", Axis::x, q0), "near");
  EXPECT_EQ(doorFramePartAt("near", Axis::x, q2), "far");
  EXPECT_EQ(doorFramePartAt("far", Axis::y, q1), "near");
  EXPECT_EQ(doorFramePartAt("far", Axis::y, q3), "far");
  EXPECT_EQ(doorFramePartAt("top", Axis::x, q2), "top");

  struct Case {
    const char* planet;
    Axis run;
    bool dimmed;
    std::set<std::string> sheet;
    const char* expected;
  };
  // Running along x selects d0 and along y d2. Jail has no frames of its own on these sheets and
  // gets the generic set, while moonbase has its own, with a dark form when dimmed. The hue suffix
  // is added only if the sheet holds that exact id.
  const Case cases[] = {
      {"jail",
       Axis::x,
       false,
       {"door.frame.generic.d0.near", "door.frame.generic.d0.near.hue=cyan"},
       "door.frame.generic.d0.near.hue=cyan"},
      {"moonbase",
       Axis::y,
       true,
       {"door.frame.moonbase.d2.near", "door.frame.moonbase.dark.d2.near",
        "door.frame.moonbase.dark.d2.near.hue=cyan"},
       "door.frame.moonbase.dark.d2.near.hue=cyan"},
      // A sheet without the hues baked keeps the frame's own picture.
      {"jail", Axis::x, false, {"door.frame.generic.d0.near"}, "door.frame.generic.d0.near"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doorFrameId(c.planet, c.run, "near", c.dimmed, "cyan", frames(c.sheet)), c.expected);
  }
}

TEST(DoorLegs, FramesFallBackFromDarkToPlanetToGeneric) {
  // The name carries no planet; the function puts the planet, and dark where it applies, in front.
  const std::string name = "door.legs.base.d0";
  struct Case {
    bool dimmed;
    std::set<std::string> sheet;
    const char* expected;
  };
  // The last case has an empty sheet and still gets the generic id, so that final fallback is
  // returned without the sheet having to hold it.
  const Case cases[] = {
      {true,
       {"moonbase.dark.door.legs.base.d0", "moonbase.door.legs.base.d0"},
       "moonbase.dark.door.legs.base.d0"},
      {false,
       {"moonbase.dark.door.legs.base.d0", "moonbase.door.legs.base.d0"},
       "moonbase.door.legs.base.d0"},
      {true, {"moonbase.door.legs.base.d0"}, "moonbase.door.legs.base.d0"},
      {true, {}, "generic.door.legs.base.d0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doorLegsFrameId("moonbase", name, c.dimmed, frames(c.sheet)), c.expected);
  }
}

// The default box is one block, 16 by 16 by 12. The state is made from i.config, since the
// parameter has already been moved from.
Item item(ItemType type, world::ItemConfig config, world::Box box = {0, 0, 0, 16, 16, 12}) {
  Item i;
  i.id = "i";
  i.type = type;
  i.config = std::move(config);
  i.state = world::initialState(type, i.id, i.config, box);
  return i;
}

// Repeats and lift stay at their defaults, so a case that needs them spells out the whole spec.
ShadowMaskSpec mask(const char* id, bool flip = false) {
  ShadowMaskSpec spec;
  spec.textureId = id;
  spec.flipX = flip;
  return spec;
}
// The texture id stays empty here: a mask names either a still texture or an animation.
ShadowMaskSpec animationMask(const char* id) {
  ShadowMaskSpec spec;
  spec.animationId = id;
  return spec;
}

TEST(ShadowMaskTable, EachReceiverGetsItsMask) {
  world::BlockConfig organic{"organic", {}, {}};
  world::PickupConfig rabbit;
  rabbit.gives = "shield";
  world::PickupConfig crown;
  crown.gives = "crown";
  world::ConveyorConfig alongX;
  alongX.direction = {1, 0, 0};
  world::BarrierConfig barrierY;
  barrierY.axis = Axis::y;
  world::TeleporterConfig waiting;
  waiting.activatedOnStoreValue = "planetsLiberated.jail";
  world::MonsterConfig turtle;
  turtle.which = world::MonsterKind::turtle;
  world::MonsterConfig cyberman;
  cyberman.which = world::MonsterKind::cyberman;
  world::StyleConfig drum{"drum"};
  world::StyleConfig book{"book"};
  world::FloorConfig none;
  none.floorType = "none";
  world::FloorConfig standable;
  standable.floorType = "standable";
  world::TimesConfig threeWide;
  threeWide.times = {3, 1, 2};

  auto turtleFacing = [&](Xyz facing) {
    Item t = item(ItemType::monster, turtle);
    t.stateAs<world::MoverState>().facing = facing;
    return t;
  };
  // Built by hand instead of through item(), so the playable state has to be put in own before
  // playableState can reach it. The action must be a known name, because the lookup result is
  // dereferenced directly.
  auto quib = [&](Xyz facing, const char* action) {
    Item q;
    q.id = "quib";
    q.type = ItemType::quib;
    q.state.box = {0, 0, 0, 12, 12, 12};
    q.state.own = world::QuibState{};
    auto* p = world::playableState(q);
    p->visualFacingVector = facing;
    p->action = *world::playableActionFromName(action);
    return q;
  };

  // Two kinds of empty result differ: no value means the item receives no shadow, while a default
  // ShadowMaskSpec means the shadow is shown without a mask.
  struct Case {
    const char* what;
    Item receiver;
    CameraAngle quarter;
    std::optional<ShadowMaskSpec> expected;
  };
  // Mirroring saves frames: quib facing left reuses the away picture flipped. A quarter turn
  // exchanges x and y, so the same conveyor along x is flipped at q0 and not at q1.
  const Case cases[] = {
      {"block by style", item(ItemType::block, organic), q0, mask("shadowMask.organic")},
      {"repeated step stool lifted to its top", item(ItemType::pushableBlock, threeWide), q0,
       ShadowMaskSpec{"shadowMask.stepStool", "", false, {3, 1, 2}, 12}},
      {"rabbit pickups share a mask", item(ItemType::pickup, rabbit), q0,
       mask("shadowMask.whiteRabbit")},
      {"other pickups are blank", item(ItemType::pickup, crown), q0, mask("blank")},
      {"conveyor along x is mirrored", item(ItemType::conveyor, alongX), q0,
       mask("shadowMask.conveyor", true)},
      {"and not once x and y exchange", item(ItemType::conveyor, alongX), q1,
       mask("shadowMask.conveyor", false)},
      {"barrier raised a pixel", item(ItemType::barrier, barrierY), q0,
       ShadowMaskSpec{"shadowMask.barrier.d2", "", false, {1, 1, 1}, 1}},
      {"teleporter waiting for the store", item(ItemType::teleporter, waiting), q0,
       mask("shadowMask.artificial")},
      {"drum", item(ItemType::portableBlock, drum), q0, mask("shadowMask.drum")},
      {"book mirrored", item(ItemType::slidingBlock, book), q0, mask("shadowMask.book", true)},
      {"turtle facing away", turtleFacing({0, 1, 0}), q0, mask("shadowMask.turtle.d2")},
      {"turtle facing towards, mirrored", turtleFacing({0, -1, 0}), q0,
       mask("shadowMask.turtle.d4", true)},
      {"quib facing away", quib({0, 1, 0}, "idle"), q0, mask("shadowMask.quib.d2")},
      {"quib facing left uses away mirrored", quib({1, 0, 0}, "idle"), q0,
       mask("shadowMask.quib.d2", true)},
      {"quib falling where the frame exists", quib({0, 1, 0}, "falling"), q0,
       mask("shadowMask.quib.falling.d2")},
      {"spring animates its mask", item(ItemType::spring, world::NoConfig{}), q0,
       animationMask("shadowMask.spring.bounce")},
      {"floor shows the whole shadow", item(ItemType::floor, standable), q0, ShadowMaskSpec{}},
      {"a none floor receives nothing", item(ItemType::floor, none), q0, std::nullopt},
      {"cybermen receive nothing", item(ItemType::monster, cyberman), q0, std::nullopt},
      {"walls receive nothing", item(ItemType::wall, world::WallConfig{{0, 1, 0}, {"bars"}}), q0,
       std::nullopt},
  };
  // Only the falling frame is listed, yet the other cases get their ids too, so those masks are
  // returned without the sheet holding them.
  const HasFrame sheet = frames({"shadowMask.quib.falling.d2"});
  for (const auto& c : cases) {
    // No flag lookup is passed, so the teleporter that waits on a store value counts as not yet
    // active.
    EXPECT_EQ(shadowMaskFor(c.receiver, c.quarter, sheet), c.expected) << c.what;
  }
}

TEST(ShadowMaskTable, TeleportersWaitingOnTheProgressRecordFollowIt) {
  world::TeleporterConfig waiting;
  waiting.activatedOnStoreValue = "planetsLiberated.penitentiary";
  struct Case {
    const char* what;
    bool liberated;
    const char* standing;
    const char* expected;
  };
  // Flashing needs both conditions: the store value is true and the one standing there is a
  // character. With the value false, a character makes no difference.
  const Case cases[] = {
      {"store value not yet true", false, nullptr, "shadowMask.artificial"},
      {"store value true", true, nullptr, "shadowMask.teleporter"},
      {"true and a character on it", true, "quib", "shadowMask.teleporter.flashing"},
      {"a block on it does not flash it", true, "box", "shadowMask.teleporter"},
      {"false with a character on it", false, "dorl", "shadowMask.artificial"},
  };
  for (const auto& c : cases) {
    Item teleporter = item(ItemType::teleporter, waiting);
    // A null name means that nobody stands on the teleporter.
    if (c.standing) {
      teleporter.state.stoodOnBy.insert(c.standing);
    }
    // Answers true for this one path only, so looking up a different path would give the inactive
    // mask and fail the cases that expect an active one.
    const auto flag = [&](std::string_view path) {
      return path == "planetsLiberated.penitentiary" && c.liberated;
    };
    EXPECT_EQ(shadowMaskFor(teleporter, q0, frames({}), flag), mask(c.expected)) << c.what;
  }
}

TEST(WholeShadow, CoveringCastersMustStickOutOnTwoSides) {
  // The receiver spans 16 to 32 in both x and y, with its top at 12. The casters start at 24,
  // above it.
  const world::Box receiver{16, 16, 0, 16, 16, 12};
  struct Case {
    const char* what;
    std::vector<world::Box> casters;
    bool covers;
  };
  // Covering the footprint is not enough. A 32 by 32 caster reaches 48 in x and in y and counts,
  // while 32 by 16 sticks out in x only. The two halves meet at x = 24; shortening the first to 23
  // leaves a strip one unit wide. The last caster starts at x = 32, the receiver's edge, so it
  // overlaps nothing.
  const Case cases[] = {
      {"exactly the footprint", {{16, 16, 24, 16, 16, 12}}, false},
      {"larger on two sides", {{16, 16, 24, 32, 32, 12}}, true},
      {"larger on one side only", {{16, 16, 24, 32, 16, 12}}, false},
      {"two halves together, sticking out",
       {{0, 16, 24, 24, 16, 12}, {24, 0, 24, 16, 48, 12}},
       true},
      {"two halves with a gap", {{0, 16, 24, 23, 16, 12}, {24, 0, 24, 16, 48, 12}}, false},
      {"touching only along a face", {{32, 0, 24, 16, 48, 12}}, false},
  };
  // One object serves all the cases, so nothing left from one call may affect the next.
  WholeShadowTest test;
  for (const auto& c : cases) {
    EXPECT_EQ(test.covers(receiver, c.casters), c.covers) << c.what;
  }
}

TEST(DoorOffset, NegativeDoorsMoveAcrossTheirFrameAndReversedAxesByHalfABlock) {
  world::DoorFrameConfig towards;
  towards.direction = {0, -1, 0};
  world::DoorFrameConfig away;
  away.direction = {0, 1, 0};
  const Item near = item(ItemType::doorFrame, towards, {0, 0, 0, 8, 24, 48});
  const Item far = item(ItemType::doorFrame, away, {0, 0, 0, 8, 24, 48});
  // Two shifts add up. A door facing towards moves 16, and the half turn, which reverses y, adds
  // 8. So the near door goes from 16 at q0 to 24 at q2, and the far door from 0 to 8.
  EXPECT_EQ(doorOffset(near, q0), (Xyz{0, 16, 0}));
  EXPECT_EQ(doorOffset(far, q0), (Xyz{0, 0, 0}));
  EXPECT_EQ(doorOffset(far, q2), (Xyz{0, 8, 0}));
  EXPECT_EQ(doorOffset(near, q2), (Xyz{0, 24, 0}));
}

} // namespace
} // namespace vrw::render
