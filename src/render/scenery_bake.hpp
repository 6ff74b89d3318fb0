#pragma once

// Turning a small scene of sprites into one texture, and the inverse masks cut from silhouettes:
// the pieces of the room's architecture are drawn once per camera quarter and then shown as one
// sprite.
#include "gfx/scene.hpp"
#include "gfx/texture.hpp"

#include <memory>
#include <optional>
#include <span>

namespace vrw::gfx {
class Renderer;
}

namespace vrw::render {

// `content` (drawn in its own space) baked into a texture, as a sprite placed where the content
// drew. Reuses `target` when it is big enough, else makes a new one there. Without a renderer
// the content itself comes back. Nothing drawn: an empty container.
std::shared_ptr<gfx::Container> bakeToSprite(gfx::Renderer* renderer,
                                             const std::shared_ptr<gfx::Container>& content,
                                             std::shared_ptr<gfx::RenderTexture>& target);

// A mask that lets everything in `area` through except where `silhouette` (in the same space)
// covers it: white less the silhouette's alpha, as a sprite placed at the area's corner.
struct Silhouette {
  const gfx::Container* node;
  gfx::Matrix transform; // placed before the node's own transform
};
std::shared_ptr<gfx::Sprite> inverseMask(gfx::Renderer& renderer,
                                         std::span<const Silhouette> silhouettes,
                                         const gfx::Rect& area);
inline std::shared_ptr<gfx::Sprite>
inverseMask(gfx::Renderer& renderer, const gfx::Container& silhouette, const gfx::Rect& area) {
  const Silhouette one{&silhouette, {}};
  return inverseMask(renderer, std::span<const Silhouette>(&one, 1), area);
}

gfx::Matrix inverted(const gfx::Matrix& m);

} // namespace vrw::render
