/*
 * Draws small scenes into textures and hands back sprites placed so that the result appears where
 * the scene drew. One path bakes ordinary content into a reusable texture; the other starts from
 * white and paints silhouettes in black to make a mask. Both shift the drawing so that its
 * top-left corner lands on the texture's origin, and move the sprite back by the same amount.
 */
#include "render/scenery_bake.hpp"

#include "gfx/filter.hpp"
#include "gfx/renderer.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::render {

std::shared_ptr<gfx::Container> bakeToSprite(gfx::Renderer* renderer,
                                             const std::shared_ptr<gfx::Container>& content,
                                             std::shared_ptr<gfx::RenderTexture>& target) {
  if (!renderer) {
    return content;
  }
  const gfx::Rect bounds = content->localBounds().roundedOut();
  if (bounds.empty()) {
    return std::make_shared<gfx::Container>();
  }
  const int w = static_cast<int>(bounds.width);
  const int h = static_cast<int>(bounds.height);
  if (!target || target->width() < w || target->height() < h) {
    // Neither side shrinks: a 100 by 40 target asked for 60 by 80 is replaced by one of 100 by 80.
    target = std::make_shared<gfx::RenderTexture>(std::max(w, target ? target->width() : 0),
                                                  std::max(h, target ? target->height() : 0));
  }
  gfx::RenderOptions options;
  options.transform = gfx::Matrix::translation(-bounds.x, -bounds.y);
  renderer->render(*content, *target, options);
  // The target may be larger than this content, so the sprite shows just the part drawn now.
  auto sprite = std::make_shared<gfx::Sprite>(
      target->texture().region({0, 0, static_cast<double>(w), static_cast<double>(h)}));
  sprite->position = {bounds.x, bounds.y};
  return sprite;
}

gfx::Matrix inverted(const gfx::Matrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0) {
    return {};
  }
  const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  return {a, b, c, d, -(a * m.tx + c * m.ty), -(b * m.tx + d * m.ty)};
}

namespace {

// Every drawn pixel becomes black at its own coverage.
std::shared_ptr<gfx::ColorMatrixFilter> blackSilhouette() {
  static const auto filter =
      std::make_shared<gfx::ColorMatrixFilter>(gfx::ColorMatrixFilter::Matrix5x4{
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  return filter;
}

} // namespace

std::shared_ptr<gfx::Sprite> inverseMask(gfx::Renderer& renderer,
                                         std::span<const Silhouette> silhouettes,
                                         const gfx::Rect& area) {
  const gfx::Rect r = area.roundedOut();
  const int w = std::max(1, static_cast<int>(r.width));
  const int h = std::max(1, static_cast<int>(r.height));
  auto target = std::make_shared<gfx::RenderTexture>(w, h);
  gfx::Graphics white;
  white.fillRect({0, 0, static_cast<double>(w), static_cast<double>(h)}, 0xFFFFFF);
  renderer.render(white, *target);
  for (const Silhouette& s : silhouettes) {
    gfx::RenderOptions options;
    // Keeps the white and the silhouettes already drawn; a pixel half covered by one ends up mid
    // grey.
    options.clear = false;
    options.transform = gfx::Matrix::translation(-r.x, -r.y) * s.transform;
    // Lent the black filter for this one drawing; the node keeps its own filters before it.
    auto& node = const_cast<gfx::Container&>(*s.node);
    node.filters.push_back(blackSilhouette());
    try {
      renderer.render(node, *target, options);
    } catch (...) {
      // The filter comes off on failure too, since the node belongs to the caller.
      node.filters.pop_back();
      throw;
    }
    node.filters.pop_back();
  }
  auto sprite = std::make_shared<gfx::Sprite>(target->texture());
  sprite->position = {r.x, r.y};
  return sprite;
}

} // namespace vrw::render
