#pragma once

// The common ground of the appearance renderers: a stable output node whose one child is the
// latest rendering, with the animations in it stepped every frame.
#include "render/appearance_choice.hpp"
#include "render/item_renderer.hpp"
#include "render/sprite_builder.hpp"

#include <memory>

namespace vrw::render {

// A drawing's sprites, bottom first, in one container.
BuiltSprite buildDrawing(const RenderContext& context, const Drawing& drawing);

class AppearanceRenderer : public ItemRenderer {
public:
  explicit AppearanceRenderer(const ItemRenderContext& context);
  std::shared_ptr<gfx::Container> output() const override { return root_; }

protected:
  // The new rendering replaces the old one, which is dropped with anything baked for it.
  void show(BuiltSprite built);
  void advance(const ItemTickContext& tick);

  ItemRenderContext context_;
  std::shared_ptr<gfx::Container> root_;
  BuiltSprite current_;
};

// The table's appearances: re-rendered only when the chosen drawing changes; monsters bob.
std::unique_ptr<ItemRenderer> createTableAppearanceRenderer(const ItemRenderContext& context);
// The types with their own renderer.
std::unique_ptr<ItemRenderer> createConveyorRenderer(const ItemRenderContext& context);
std::unique_ptr<ItemRenderer> createSpringRenderer(const ItemRenderContext& context);
std::unique_ptr<ItemRenderer> createSpikyBallRenderer(const ItemRenderContext& context);
std::unique_ptr<ItemRenderer> createLightBeamRenderer(const ItemRenderContext& context);
std::unique_ptr<ItemRenderer> createMirrorRenderer(const ItemRenderContext& context);
std::unique_ptr<ItemRenderer> createFloatingTextRenderer(const ItemRenderContext& context);

} // namespace vrw::render
