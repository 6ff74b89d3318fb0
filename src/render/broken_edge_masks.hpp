#pragma once

// Where the draw order had to break a cycle, an item drawn over another that should be in front
// of it hides the part of itself that the other covers.
#include "render/item_renderer.hpp"

#include <memory>
#include <vector>

namespace vrw::render {

// The masks of one item, kept between frames.
class BrokenEdgeMasks {
public:
  BrokenEdgeMasks() = default;
  BrokenEdgeMasks(const BrokenEdgeMasks&) = delete;
  BrokenEdgeMasks& operator=(const BrokenEdgeMasks&) = delete;
  ~BrokenEdgeMasks();

  // Call every frame after the draw order was sorted and the items the item's broken edges
  // point to were ticked. `target` is the item's graphics, masked in its own space. Fails with
  // "nothing to use as a mask" when a broken edge points to an item without graphics.
  void update(const ItemRenderContext& context, gfx::Container& target);
  // Takes the mask off the target.
  void release();

  // The items whose pictures cut this one now.
  const std::vector<const world::Item*>& maskedBy() const { return maskedBy_; }

private:
  gfx::Container* target_ = nullptr;
  std::shared_ptr<gfx::Container> mask_;
  std::vector<const world::Item*> maskedBy_;
  std::vector<const world::Item*> scratch_;
};

} // namespace vrw::render
