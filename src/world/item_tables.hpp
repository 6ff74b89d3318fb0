#pragma once

#include "world/item.hpp"

#include <optional>
#include <string_view>

// Per-type tables of the item model: box sizes, shadows and initial states.
namespace vrw::world {

struct Cheats {
  bool infiniteLives = false;
  bool infiniteDoughnuts = false;
};

// World-unit size of one block's worth of an item of the type (before `times`). Fails with
// "unknown block style" or "unknown sceneryPlayer character" for what the table does not know.
Xyz singleBlockSize(ItemType type, const ItemConfig& config);
// The config's `times`, if its type takes one.
PartialXyz timesOf(const ItemConfig& config);
// size + (times - 1) × blockSize per axis; a missing times component counts as 1.
Xyz stretchedSize(const Xyz& singleBlock, const PartialXyz& times);

// Fills shadowCastTexture, castsWholeShadows and castsShadowWhileStoodOn from the item's type
// and config. Corner blockers are the one exception: room loading gives them theirs.
void applyShadowFields(Item& item);
// Sets the texture, keeping castsWholeShadows in step with it.
void setShadowCastTexture(Item& item, std::optional<ShadowCastTexture> texture);
// "shadow.fullBlock" and the like, plain.
ShadowCastTexture shadowTexture(std::string_view textureId);

// The state an item of the type starts play with, in the box given. `id` decides whether its
// stoodOnBy is a set that never takes members.
ItemState initialState(ItemType type, std::string_view id, const ItemConfig& config,
                       const Box& box);

// quib, dorl or quibdorl at their initial state; the cheats make lives and doughnuts unlimited.
Item makePlayable(ItemType character, const Box& box, const Cheats& cheats = {});

// Speed of a fired doughnut, units per ms.
inline constexpr double firedDoughnutSpeed = 0.05;

} // namespace vrw::world
