#pragma once

// The cheats' drawing over a room: every item of the chosen types outlined as a wire-frame box
// in its type's colour, with a dot at its origin, and the room's named sub-rooms outlined with
// their names. Added to the room renderer as a room decoration.
#include "gfx/geometry.hpp"
#include "render/hud_text.hpp"
#include "render/item_renderer.hpp"
#include "render/room_renderer.hpp"
#include "world/item_types.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

// The outline colour of an item type's boxes; nothing for types that have none.
std::optional<gfx::Colour> boundingBoxColour(world::ItemType type);
// The palette colours sub-room outlines take in turn.
const std::vector<std::string_view>& subRoomOutlineColourNames();

// The lines of one box under the camera angle: its twelve edges in screen space.
struct ScreenLine {
  world::Xy from;
  world::Xy to;
};
std::vector<ScreenLine> wireFrameOf(const world::Box& box, const world::CameraAngle& angle);

// The item of a chosen type whose projected box holds the point (in the room's drawing space),
// the smallest box where several do; null for none.
const world::Item* boundingBoxItemAt(const world::Room& room, const DisplaySettings& settings,
                                     const world::CameraAngle& angle, world::Xy at);
// The three lines shown while the pointer is over an item's box: "id type", "at (x, y, z)",
// "size (xd, yd, zd)".
std::string boundingBoxLabel(const world::Item& item);
// Where a tap on the item sends the current character: a teleporter's or door frame's room
// (not "$$final"); nothing otherwise.
std::optional<std::string> boundingBoxDestination(const world::Item& item);

// Nothing is drawn (and no decoration made) while no type is chosen and sub-rooms are off.
// Texts, when a factory is given, label the sub-rooms.
RoomDecoration debugOverlayDecoration(HudTextFactory* texts = nullptr);

} // namespace vrw::render
