/*
 * Drives touches between pairs of items and checks what each leads to: deletion or reset out of
 * bounds, the end of an auto-walk, a room change through a portal, a pickup taken as it lands, and
 * the sparkles around a crown. Some tests let the simulation find the touch by playing frames or
 * pushing an item; others build a TouchEvent and hand it to dispatchTouch, which fixes who moves
 * and who is touched. Worlds are built anew for each test or case, so no state carries over.
 */
#include "touch_test_support.hpp"

#include "core/log.hpp"
#include "world/hashes.hpp"

#include <gtest/gtest.h>

namespace vrw::mechanics {
namespace {

using testing::TouchWorld;
using world::Item;
using world::ItemType;
using world::Xyz;

// The sink's lambda holds this, so the object has to stay where it was made: a copy's sink would
// still write to the first one's lines. The order of the members matters too: lines exists before
// the sink can receive anything and is destroyed after it.
struct LogLines {
  std::vector<std::pair<core::LogLevel, std::string>> lines;
  core::ScopedLogSink sink{[this](core::LogLevel level, std::string_view text) {
    lines.emplace_back(level, std::string(text));
  }};
  bool has(core::LogLevel level, std::string_view text) const {
    for (const auto& [l, t] : lines) {
      if (l == level && t == text) {
        return true;
      }
    }
    return false;
  }
};

// The box is a corner followed by sizes, so the slab reaches from z -60 up to -50 and spreads far
// beyond the items dropped on it in x and y.
Item outOfBoundsSlab() {
  return testing::makeItem("outOfBounds", ItemType::outOfBounds, {-100, -100, -60, 360, 360, 10});
}

TEST(TouchDispatch, OutOfBoundsDeletesWhatFallsIntoIt) {
  LogLines log;
  TouchWorld w(false);
  w.addQuibAside();
  w.add(outOfBoundsSlab());
  w.add(testing::pushable("p", {40, 40, -30, 16, 16, 12}));
  w.playFor(1000);
  EXPECT_FALSE(w.room.items.contains("p"));
  EXPECT_TRUE(log.has(core::LogLevel::info,
                      "an item of type pushableBlock touched out of bounds and is being deleted"));
}

TEST(TouchDispatch, OutOfBoundsResetsAPlayableInsteadOfDeletingIt) {
  LogLines log;
  TouchWorld w(false);
  w.add(outOfBoundsSlab());
  // Starts one unit above the slab's top at -50, so the push of -2 is enough to reach into it.
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, -49});
  w.push(quib, {0, 0, -2});
  EXPECT_TRUE(w.room.items.contains("quib"));
  // The id must still lead to the very object that was pushed, which a check of the id alone would
  // not show.
  EXPECT_EQ(&w.item("quib"), &quib);
  EXPECT_TRUE(log.has(core::LogLevel::warn,
                      "an item of type quib touched out of bounds and is being reset"));
}

// The walk-in after a door ends on the first touch of anything but floor and door parts.
TEST(TouchDispatch, AutoWalkEndsOnTouchingAnythingButFloorAndDoorParts) {
  // This portal faces along x while the touches below move along y, so it is met sideways and no
  // room change is tried. A head-on portal would throw before the flag could be checked.
  world::PortalConfig sideways;
  sideways.toRoom = "elsewhere";
  sideways.direction = {1, 0, 0};
  const struct {
    ItemType type;
    world::ItemConfig config;
    bool keepsWalking;
  } cases[] = {
      {ItemType::floor, world::FloorConfig{"standable", {}, {}, {}, {}}, true},
      {ItemType::doorFrame, world::DoorFrameConfig{}, true},
      {ItemType::doorLegs, world::DoorLegsConfig{}, true},
      {ItemType::portal, sideways, true},
      {ItemType::stopAutowalk, world::NoConfig{}, true}, // the doorway's end counts instead
      {ItemType::block, world::BlockConfig{"organic", {}, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(world::itemTypeName(c.type));
    // Either party can be the mover, and the outcome must not depend on it: a block pushed into
    // Quib ends his walk just as walking into the block does.
    for (const bool playableMoves : {true, false}) {
      TouchWorld w;
      Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
      quib.stateAs<world::QuibState>().autoWalk = true;
      Item& other = w.add(testing::makeItem("other", c.type, {40, 50, 0, 16, 16, 12}, c.config));
      Item& mover = playableMoves ? quib : other;
      Item& touched = playableMoves ? other : quib;
      dispatchTouch(TouchEvent{mover, touched, {0, 1, 0}, w.gameState, 8, w.room});
      EXPECT_EQ(quib.stateAs<world::QuibState>().autoWalk, c.keepsWalking) << playableMoves;
    }
  }
}

// Head-on, a portal changes the room (which fails here: the test room has no campaign behind
// it); sideways, or for a dying character, nothing happens.
TEST(TouchDispatch, PortalTakesOnlyALivingCharacterWalkingIntoIt) {
  // The portal below faces {0, 1, 0}, so the first three movements run with it, across it and
  // against it. The last repeats the head-on movement with only the action changed, which pins the
  // refusal on the dying state.
  const struct {
    Xyz movement;
    world::PlayableAction action;
    bool changesRoom;
  } cases[] = {
      {{0, 1, 0}, world::PlayableAction::moving, true},
      {{1, 0, 0}, world::PlayableAction::moving, false},
      {{0, -1, 0}, world::PlayableAction::moving, false},
      {{0, 1, 0}, world::PlayableAction::death, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(world::toName(c.action)) + " " + std::to_string(c.movement.x) + "," +
                 std::to_string(c.movement.y));
    TouchWorld w;
    Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
    quib.stateAs<world::QuibState>().action = c.action;
    world::PortalConfig config;
    config.toRoom = "elsewhere";
    config.direction = {0, 1, 0};
    Item& portal =
        w.add(testing::makeItem("door/portal", ItemType::portal, {40, 50, 0, 16, 4, 12}, config));
    const TouchEvent event{quib, portal, c.movement, w.gameState, 8, w.room};
    if (c.changesRoom) {
      EXPECT_ANY_THROW(dispatchTouch(event));
    } else {
      EXPECT_NO_THROW(dispatchTouch(event));
    }
  }
}

// A pickup falling onto Quib: he takes it as the touched one, and it bursts as the mover.
TEST(TouchDispatch, PickupLandingOnQuibIsTakenAndBursts) {
  TouchWorld w;
  Item& quib = w.addPlayable(ItemType::quib, {40, 40, 0});
  w.add(testing::pickup("kit", {40, 40, 14}, "hooter"));
  w.settle();
  // The limit of 30 frames makes a pickup that is never taken fail the checks below instead of
  // looping forever.
  for (int i = 0; i < 30 && w.room.items.contains("kit"); ++i) {
    w.frame();
  }
  EXPECT_FALSE(w.room.items.contains("kit"));
  EXPECT_TRUE(quib.stateAs<world::QuibState>().hasHooter);
  // The burst is a new item whose id is built from the pickup's, so it can be found after the
  // pickup itself has gone.
  EXPECT_TRUE(w.room.items.contains("bubbles/kit/0,0,0"));
  EXPECT_EQ(testing::textLinesOf(w.room, "kit"), (std::vector<std::string>{"HOOTER", "COLLECTED"}));
}

TEST(TouchDispatch, CrownSparklesOnItsBlockFaces) {
  TouchWorld w;
  w.addQuibAside();
  Item& crown = w.add(testing::pickup("crown", {48, 32, 0}, "crown"));
  crown.hash = 0.37;
  w.settle();
  int sparkles = 0;
  // 6000 steps of 10 ms make the 60 s that the bounds at the end are reckoned from.
  for (int i = 0; i < 6000; ++i) {
    w.step(10);
    for (const Item& item : w.room.items) {
      // Counts a particle only in the step that made it, since it outlives many steps. Its expiry
      // is fixed at birth, so the sum matches only while roomTime is still the birth time: with a
      // numberHash of 0.5, one born at 1000 expires at 1450, but the next step would ask for 1460.
      // The comparison is exact, so the sum has to be formed as the emitting code forms it.
      if (item.type != ItemType::particle ||
          item.state.expires != w.room.roomTime + 300 + world::numberHash(item.hash) * 300) {
        continue;
      }
      ++sparkles;
      EXPECT_EQ(item.id.rfind("particle.crown.", 0), 0u) << item.id;
      const Xyz p = testing::position(item);
      const Xyz local = p - Xyz{48, 32, 0};
      // Only the faces at x = 0, at y = 0 and on top at z = 12 count; a point on another face
      // passes only where it shares an edge with one of these. The next check keeps the point
      // within the 16 by 16 by 12 block, as lying in a face's plane is not enough.
      const bool onFace = local.x == 0 || local.y == 0 || local.z == 12;
      EXPECT_TRUE(onFace) << p;
      EXPECT_TRUE(local.x >= 0 && local.x <= 16 && local.y >= 0 && local.y <= 16 && local.z >= 0 &&
                  local.z <= 12)
          << p;
    }
  }
  // 60 s at 0.5 a second: about thirty.
  EXPECT_GT(sparkles, 12);
  // The bounds lie far from thirty on both sides to allow for chance, yet a doubled rate would
  // tend to break this one.
  EXPECT_LT(sparkles, 60);
}

} // namespace
} // namespace vrw::mechanics
