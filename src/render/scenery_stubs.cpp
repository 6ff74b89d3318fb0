// Placeholders until room scenery and shadows land.
#include "render/item_renderer.hpp"

namespace vrw::render {

// The context is ignored, so the result is null even for the types isSceneryType accepts.
std::unique_ptr<ItemRenderer> createSceneryRenderer(const ItemRenderContext&) { return nullptr; }

bool isSceneryType(world::ItemType type) {
  using world::ItemType;
  return type == ItemType::floor || type == ItemType::wall || type == ItemType::doorFrame ||
         type == ItemType::doorLegs;
}

std::unique_ptr<ItemRenderer> createShadowReceiver(const ItemRenderContext&) { return nullptr; }

std::unique_ptr<ItemRenderer> createCameraTurnSurface(const ItemRenderContext&,
                                                      std::unique_ptr<ItemRenderer> inner) {
  // Ownership passes straight through: the caller gets back the very renderer it handed in,
  // unwrapped, and a null inner comes back as null.
  return inner;
}

} // namespace vrw::render
