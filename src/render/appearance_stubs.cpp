// Placeholders until the item appearances land: nothing is drawn for any item.
#include "render/item_renderer.hpp"

namespace vrw::render {

std::unique_ptr<ItemRenderer> createItemLeafRenderer(const ItemRenderContext&) { return nullptr; }

bool isFixedScenery(const world::Item&) { return false; }

std::unique_ptr<ItemRenderPipeline> createItemRenderPipeline(const ItemRenderContext& context) {
  auto pipeline = std::make_unique<ItemRenderPipeline>();
  pipeline->item = context.item;
  pipeline->graphics = createItemLeafRenderer(context);
  return pipeline;
}

} // namespace vrw::render
