#pragma once

// The few filters appearances put on items (outlines and flat fills), shared per room.
#include "gfx/filter.hpp"
#include "render/item_renderer.hpp"

#include <memory>

namespace vrw::render {

// A one-pixel line of the colour around every opaque pixel.
std::shared_ptr<gfx::Filter> outlineFilter(FilterCache* cache, gfx::Colour colour);
// Every opaque pixel painted in the colour, keeping its alpha.
std::shared_ptr<gfx::Filter> fillFilter(FilterCache* cache, gfx::Colour colour);

// The effect colour of a role for the item's room, as 0xRRGGBB: in two-tone mode the room's
// two-tone colour (or black where `twoToneBlack`).
gfx::Colour effectColourFor(const ItemRenderContext& context, EffectRole role,
                            bool twoToneBlack = false);

} // namespace vrw::render
