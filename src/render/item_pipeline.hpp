#pragma once

// The stages of an item's render pipeline that tests and debug tools reach into.
#include "render/item_renderer.hpp"

#include <functional>
#include <vector>

namespace vrw::render {

// A room-level decoration: called every frame with the node around the item's picture.
using ItemDecoration =
    std::function<void(const ItemRenderContext&, gfx::Container&, const ItemTickContext&)>;
// The list debug tools may fill; empty in play. Read when a pipeline is built.
std::vector<ItemDecoration>& roomItemDecorations();

// Some switch in the room names the item in its `modifies` (by id, or by type without targets).
bool switchModifies(const world::Room& room, const world::Item& item);
// How far a free item on a running conveyor is raised now (0 off conveyors).
double conveyorBobOffset(const world::Item& item, const world::Room& room, bool twoTone);
// The near-corner offset at the frame's angle, eased between quarters while the camera turns.
world::Xyz nearCornerOffsetNow(const world::Item& item, const world::GameState* game,
                               const world::CameraAngle& angle);

} // namespace vrw::render
