/*
 * Builds monsters and moving platforms from short descriptions and puts them into a TestWorld that
 * has the monster mechanics added to its physics table. The MonsterWorld constructor also makes
 * monsterTouches the table's touch dispatcher, so a touch goes through it to doughnutHit,
 * bumpResponse or both. Tests then read the outcome from the item's state with moverOf and
 * walkingOf.
 */
#pragma once

// Rooms with monsters: the monster mechanics on, and a touch dispatcher that passes the touches
// of monsters and moving platforms to their handlers (nothing else happens on a touch, so a
// test sees the monster's own response alone).
#include "mechanics/monsters.hpp"
#include "mechanics_test_support.hpp"
#include "world/directions.hpp"
#include "world/hashes.hpp"
#include "world/item_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vrw::mechanics::testing {

// The room step's longest step, which the monster tests step by.
inline constexpr double stepMs = maxStepMs;

// Each axis is checked on its own, but a failure prints the whole vector. The default tolerance
// only absorbs rounding.
inline void expectNear(const world::Xyz& actual, const world::Xyz& expected,
                       double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << actual;
}

// A monster walking into a doughnut gets both responses, the doughnut first and then the bump. A
// doughnut flying into a monster gets doughnutHit alone, because the bump depends on the mover's
// type.
inline void monsterTouches(const TouchEvent& event) {
  const world::ItemType mover = event.movingItem.type;
  const world::ItemType touched = event.touchedItem.type;
  if ((mover == world::ItemType::monster && touched == world::ItemType::firedDoughnut) ||
      (mover == world::ItemType::firedDoughnut && touched == world::ItemType::monster)) {
    doughnutHit(event);
  }
  if (mover == world::ItemType::monster || mover == world::ItemType::movingPlatform) {
    bumpResponse(event);
  }
}

struct MonsterSetup {
  world::MonsterKind which = world::MonsterKind::skiHead;
  std::string movement = "back-forth";
  std::string activated = "on";
  std::optional<world::Direction> startDirection{};
};

inline world::Item monster(std::string id, const world::Xyz& position, const MonsterSetup& setup) {
  world::MonsterConfig config;
  config.which = setup.which;
  config.movement = setup.movement;
  config.activated = setup.activated;
  if (setup.startDirection) {
    config.startDirection = world::directionVector(*setup.startDirection);
  }
  // The size is looked up from the finished config, so the kind of monster must be filled in
  // before this line.
  const world::Xyz size = world::singleBlockSize(world::ItemType::monster, config);
  world::Item item = makeItem(std::move(id), world::ItemType::monster,
                              {position.x, position.y, position.z, size.x, size.y, size.z}, config);
  // The hash comes from the item's box, so it can only be set once makeItem has placed the item.
  item.hash = world::positionHash(item.state.box);
  return item;
}

inline world::Item movingPlatform(std::string id, const world::Xyz& position, std::string movement,
                                  std::string activated, world::Direction startDirection) {
  world::MovingPlatformConfig config;
  config.movement = std::move(movement);
  config.activated = std::move(activated);
  config.startDirection = world::directionVector(startDirection);
  return makeItem(std::move(id), world::ItemType::movingPlatform,
                  {position.x, position.y, position.z, 16, 16, 12}, config);
}

// This is a reference into the item's own state, so a test can also write through it, for example
// to set the facing.
inline world::MoverState& moverOf(world::Item& item) { return item.stateAs<world::MoverState>(); }

struct MonsterWorld : TestWorld {
  explicit MonsterWorld(bool withFloor = true) : TestWorld(withFloor) {
    addMonsterMechanics(physics.table());
    // Assigned after the mechanics are added, so this dispatcher is the one in force whatever was
    // set before.
    physics.table().hooks.dispatchTouch = &monsterTouches;
  }
  world::Item& addMonster(std::string id, const world::Xyz& position, const MonsterSetup& setup) {
    return add(monster(std::move(id), position, setup));
  }
  // Returned by value: a later step does not change a result already taken.
  world::Xyz walkingOf(std::string_view id) { return item(id).state.vels.walking; }
};

} // namespace vrw::mechanics::testing
