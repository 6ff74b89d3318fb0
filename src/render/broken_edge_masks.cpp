/*
 * Cuts an item's graphics with one inverse mask made from the pictures of the items its broken
 * edges lead to. An update first gathers those items, then finds a picture for each, and only then
 * touches the mask kept from the previous frame, so a throw leaves the old mask in place. With no
 * broken edges the mask comes off again.
 */
#include "render/broken_edge_masks.hpp"

#include "core/error.hpp"
#include "gfx/renderer.hpp"
#include "render/projection.hpp"
#include "render/scenery_bake.hpp"

namespace vrw::render {

BrokenEdgeMasks::~BrokenEdgeMasks() { release(); }

void BrokenEdgeMasks::release() {
  // The mask is taken off only while it is still the one set here, so a mask put on the target by
  // other code stays.
  if (target_ && mask_ && target_->mask() == mask_) {
    target_->setMask(nullptr);
  }
  mask_.reset();
  target_ = nullptr;
  maskedBy_.clear();
}

void BrokenEdgeMasks::update(const ItemRenderContext& context, gfx::Container& target) {
  scratch_.clear();
  if (context.zEdges && context.item) {
    context.zEdges->forEachBrokenEdgeFrom(
        context.item, [&](const world::Item* other) { scratch_.push_back(other); });
  }
  if (scratch_.empty()) {
    release();
    return;
  }
  struct Source {
    const world::Item* item;
    gfx::Container* graphics;
  };
  std::vector<Source> sources;
  for (const world::Item* other : scratch_) {
    ItemRenderPipeline* pipeline =
        context.getItemRenderPipeline ? context.getItemRenderPipeline(*other) : nullptr;
    gfx::Container* graphics = nullptr;
    if (pipeline) {
      if (pipeline->maskSource) {
        graphics = pipeline->maskSource.get();
      } else if (pipeline->graphics && pipeline->graphics->output()) {
        graphics = pipeline->graphics->output().get();
      }
    }
    if (!graphics) {
      throw core::Error("nothing to use as a mask");
    }
    sources.push_back({other, graphics});
  }
  // The old target has to lose its mask before the pointer to it is overwritten.
  if (target_ && target_ != &target) {
    release();
  }
  target_ = &target;
  maskedBy_ = scratch_;
  gfx::Renderer* renderer = context.general ? context.general->renderer : nullptr;
  if (!renderer) {
    return;
  }
  const gfx::Rect area = target.localBounds();
  if (area.empty()) {
    return;
  }
  // One inverse mask for all of them: white less every covering silhouette, each placed at the
  // screen offset between the two items.
  std::vector<Silhouette> silhouettes;
  const world::Box& own = context.item->state.box;
  for (const Source& s : sources) {
    const world::Box& b = s.item->state.box;
    // An item at x 32 covered by one at x 48 gives 16 along x before projection. The inverse below
    // cancels the source's own local placement, so that this offset alone positions it.
    const world::Xy offset =
        projectToScreen({b.x - own.x, b.y - own.y, b.z - own.z}, context.general->cameraAngle);
    silhouettes.push_back({s.graphics, gfx::Matrix::translation(offset.x, offset.y) *
                                           inverted(s.graphics->localTransform())});
  }
  auto combined = inverseMask(*renderer, silhouettes, area);
  mask_ = combined;
  target.setMask(mask_);
}

} // namespace vrw::render
