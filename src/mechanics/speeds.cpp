/*
 * Turns an item type or monster kind into a speed factor, and that factor into ground, air and
 * capped speeds. The item overload picks between the two switches, and the speed functions apply
 * the header's formulas to what comes back. An empty optional passes straight through, so a kind
 * without a factor has no speed and no cap.
 */
#include "mechanics/speeds.hpp"

#include "mechanics/playable_control.hpp"

#include <cmath>

namespace vrw::mechanics {

using world::ItemType;
using world::MonsterKind;

namespace {
constexpr double root2 = 1.4142135623730951;
}

std::optional<double> speedFactorOf(ItemType type) {
  switch (type) {
  case ItemType::quib:
  case ItemType::charles:
  case ItemType::movingPlatform:
  case ItemType::floatingText: return 1;
  case ItemType::dorl:
  case ItemType::firedDoughnut: return 2;
  case ItemType::ball: return 2.625;
  default: return std::nullopt;
  }
}

std::optional<double> speedFactorOf(MonsterKind kind) {
  switch (kind) {
  case MonsterKind::dalek:
  case MonsterKind::emperorsGuardian: return root2;
  case MonsterKind::bubbleRobot: return (root2 + 1) / 2;
  case MonsterKind::homingBot: return 2;
  // Zero is still a factor, unlike none: the cap comes out as 1.5 * (0 + 0.4) * 0.025 = 0.015.
  case MonsterKind::elephantHead: return 0;
  case MonsterKind::cyberman:
  case MonsterKind::skiHead:
  case MonsterKind::helicopterBug:
  case MonsterKind::monkey:
  case MonsterKind::elephant:
  case MonsterKind::emperor:
  case MonsterKind::computerBot:
  case MonsterKind::turtle: return 1;
  }
  // Without a default label above, a compiler can warn about a kind that has no case.
  return std::nullopt;
}

std::optional<double> speedFactorOf(const world::Item& item) {
  if (item.type == ItemType::monster) {
    if (const auto* c = item.configIf<world::MonsterConfig>()) {
      return speedFactorOf(c->which);
    }
    return std::nullopt;
  }
  return speedFactorOf(item.type);
}

std::optional<double> groundSpeedOf(ItemType type) {
  if (const auto f = speedFactorOf(type)) {
    return groundSpeedOfFactor(*f);
  }
  return std::nullopt;
}

std::optional<double> airSpeedOf(ItemType type) {
  if (const auto f = speedFactorOf(type)) {
    return airSpeedOfFactor(*f);
  }
  return std::nullopt;
}

std::optional<double> speedCapOf(const world::Item& item) {
  // Fast steps make Quib walk at Dorl's speed, so they lift his cap to Dorl's too.
  if (const auto* quib = item.stateIf<world::QuibState>();
      quib && item.type == world::ItemType::quib && fastStepsRemaining(*quib) > 0) {
    // The dereference relies on dorl keeping its case in the switch. Factor 2 gives 1.5 * 0.05 =
    // 0.075, against 0.045 for factor 1.
    return 1.5 * *groundSpeedOf(world::ItemType::dorl);
  }
  if (const auto f = speedFactorOf(item)) {
    return 1.5 * groundSpeedOfFactor(*f);
  }
  return std::nullopt;
}

} // namespace vrw::mechanics
