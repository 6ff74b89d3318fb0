#pragma once

// The base speeds that walking, monsters, conveyors and projectiles share.
#include "world/item.hpp"
#include "world/item_types.hpp"

#include <optional>

namespace vrw::mechanics {

// The speed factor f of the kinds that move by themselves; none for every other kind
// (quibdorl among them).
std::optional<double> speedFactorOf(world::ItemType type);
std::optional<double> speedFactorOf(world::MonsterKind kind);
// Monsters by their `which`, everything else by its type.
std::optional<double> speedFactorOf(const world::Item& item);

constexpr double groundSpeedOfFactor(double f) { return (0.8 * f + 0.4) * 0.025; }
constexpr double airSpeedOfFactor(double f) { return f * 0.025; }

// Units per ms; none for kinds without a base speed.
std::optional<double> groundSpeedOf(world::ItemType type);
std::optional<double> airSpeedOf(world::ItemType type);
// 1.5 × ground speed: the fastest an item's own velocities may move it in the horizontal
// (Quib on fast steps: Dorl's).
std::optional<double> speedCapOf(const world::Item& item);

} // namespace vrw::mechanics
