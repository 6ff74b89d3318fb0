#pragma once

// The shadows that items above cast onto an item's top surface.
#include "render/item_renderer.hpp"

#include <cstddef>

namespace vrw::render {

// What the shadow receiver of an item shows; the room renderer only needs createShadowReceiver.
class ShadowReceiverRenderer : public ItemRenderer {
public:
  // Whether whole-shadow casters cover the receiver (its graphics are then tinted 0xABABAB).
  virtual bool inWholeShadow() const = 0;
  // The casters whose shadow sprites are shown now.
  virtual std::size_t drawnShadowCount() const = 0;
};

inline constexpr gfx::Colour wholeShadowTint = 0xABABAB;
inline constexpr double shadowAlpha = 0.66;

} // namespace vrw::render
