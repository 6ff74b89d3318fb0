/*
 * Flattens a tree of containers into vertices, indices and commands that a renderer can carry out
 * in order. The walk hands transform, tint and alpha down from parent to child, and nodes add
 * their geometry through emit. A node with a mask or an enabled filter is drawn into a temporary
 * target first, and its passes then bring the result into the enclosing target. targetRects_
 * follows the push and pop commands, so the two must stay paired; its top entry bounds what a
 * nested target may cover.
 */
#include "gfx/render_list.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"

#include <cmath>

namespace vrw::gfx {

namespace {

// Deep enough for any real scene; stops masks that mask each other from recursing forever.
constexpr int maxIsolationDepth = 32;

// Null and disabled filters do not count, so a node that has no others and no mask is drawn
// directly, without a temporary target.
bool hasEffects(const Container& node) {
  if (node.mask()) {
    return true;
  }
  for (const auto& f : node.filters) {
    if (f && f->enabled) {
      return true;
    }
  }
  return false;
}

// Halves go up on both sides of zero: 0.5 gives 1 and -0.5 gives 0. std::round would give -1 for
// the latter, changing the spacing of edges as a scene crosses zero.
double snap(double v) { return std::floor(v + 0.5); }

} // namespace

void RenderList::clear() {
  vertices.clear();
  indices.clear();
  commands.clear();
  tempSlots = 0;
}

// Tiling draws count as draw calls but not as batches, and `targets` includes the output target as
// well as the temporary ones.
RenderStats summarise(const RenderList& list) {
  RenderStats s;
  for (const auto& c : list.commands) {
    switch (c.type) {
    case CommandType::draw:
      ++s.drawCalls;
      ++s.batches;
      break;
    case CommandType::drawTiling: ++s.drawCalls; break;
    case CommandType::filter:
      ++s.drawCalls;
      ++s.filterPasses;
      break;
    case CommandType::mask:
      ++s.drawCalls;
      ++s.maskPasses;
      break;
    case CommandType::pushTarget: ++s.targets; break;
    case CommandType::popTarget:
    case CommandType::releaseTemp: break;
    }
  }
  s.vertices = list.vertices.size();
  return s;
}

FrameBuilder::FrameBuilder(RenderList& list, TextureSource& white, bool roundPixels)
    : list_(list), white_(white), roundPixels_(roundPixels) {}

void FrameBuilder::build(const Container& root, const Matrix& rootTransform,
                         const BuildTarget& target) {
  // Kept for isolate, which places a mask from its own parent and not from the node being visited.
  rootTransform_ = rootTransform;
  targetRects_.assign(1, target.rect);
  Command push;
  push.type = CommandType::pushTarget;
  push.target = target.kind;
  push.texture = target.texture;
  push.rect = target.rect;
  push.clear = target.clear;
  push.clearColour = target.clearColour;
  push.clearAlpha = target.clearAlpha;
  list_.commands.push_back(push);
  visit(root, DrawState{rootTransform, Rgb{}, 1});
  popTarget();
}

void FrameBuilder::visit(const Container& node, const DrawState& parent) {
  // A mask is skipped in the normal walk and drawn by isolate for the node that uses it. Alpha
  // multiplies down the tree, so a node at 0 hides its whole subtree.
  if (!node.visible || node.alpha <= 0 || node.isMask()) {
    return;
  }
  // The parent's transform stands on the left, so the local one is applied first. Alpha 0.5 under
  // a parent at 0.5 is drawn at 0.25.
  DrawState draw{parent.transform * node.localTransform(), parent.tint * Rgb::of(node.tint),
                 parent.alpha * node.alpha};
  if (hasEffects(node)) {
    isolate(node, draw);
  } else {
    drawContent(node, draw);
  }
}

void FrameBuilder::drawContent(const Container& node, const DrawState& draw) {
  // The node's own content comes before its children, so they are painted over it.
  node.emit(*this, draw);
  for (const Container* child : node.drawOrder()) {
    visit(*child, draw);
  }
}

// Draws the node into a temporary target, runs its enabled filters in order, then applies the mask
// if there is one. Returns without any command when nothing could show.
void FrameBuilder::isolate(const Container& node, const DrawState& draw) {
  std::vector<const Filter*> active;
  for (const auto& f : node.filters) {
    if (f && f->enabled) {
      active.push_back(f.get());
    }
  }
  std::optional<Rect> bounds = node.subtreeBounds(draw.transform);
  if (!bounds) {
    return;
  }
  Rect area = *bounds;
  const Container* mask = node.mask().get();
  DrawState maskDraw;
  if (mask != nullptr) {
    // A mask with a parent is placed where that parent stands in the tree; one without is placed
    // in the space of the masked node.
    maskDraw.transform =
        mask->parent() != nullptr
            ? rootTransform_ * mask->parent()->worldTransform() * mask->localTransform()
            : draw.transform * mask->localTransform();
    // Just the mask's own tint and alpha are used, not those of its ancestors.
    maskDraw.tint = Rgb::of(mask->tint);
    maskDraw.alpha = mask->alpha;
    std::optional<Rect> maskBounds = mask->subtreeBounds(maskDraw.transform);
    // A hidden or empty mask hides the masked node altogether. Visibility is tested here because
    // masks are not drawn through visit, which would do it.
    if (!maskBounds || !mask->visible) {
      return;
    }
    area = area.intersected(*maskBounds);
  }
  // Rounded outwards so that partly covered edge pixels are kept, then cut to the enclosing
  // target, beyond which nothing could land.
  area = area.roundedOut().intersected(targetRects_.back());
  if (area.empty()) {
    return;
  }
  if (maskDepth_ >= maxIsolationDepth) {
    throw core::Error("filters and masks nest more than " + std::to_string(maxIsolationDepth) +
                      " deep (a mask that masks itself?)");
  }
  ++maskDepth_;
  // Lowers the depth on every way out, including an exception from a nested call.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{maskDepth_};

  auto release = [this](int slot) {
    Command c;
    c.type = CommandType::releaseTemp;
    c.slot = slot;
    list_.commands.push_back(c);
  };
  auto pass = [&](CommandType type, const Filter* filter, int slot, int maskSlot) {
    Command c;
    c.type = type;
    c.filter = filter;
    c.slot = slot;
    c.maskSlot = maskSlot;
    c.rect = area;
    list_.commands.push_back(c);
  };

  // Two filters without a mask run like this: content goes to slot 0, the first filter reads 0 and
  // writes 1, slot 0 is released, the second reads 1 and writes to the enclosing target, and slot
  // 1 is released.
  int content = pushTemp(area);
  drawContent(node, draw);
  popTarget();
  for (std::size_t i = 0; i < active.size(); ++i) {
    // The last filter may write to the enclosing target only if no mask follows, as the mask pass
    // needs its result in a slot.
    bool last = i + 1 == active.size() && mask == nullptr;
    int next = last ? -1 : pushTemp(area);
    // A pass draws into whichever target is open, so it must stand between the push of `next` and
    // its pop.
    pass(CommandType::filter, active[i], content, -1);
    if (!last) {
      popTarget();
    }
    release(content);
    content = next;
  }
  if (mask != nullptr) {
    int maskSlot = pushTemp(area);
    // Calls isolate or drawContent directly because visit would skip a mask. The mask's own
    // effects are applied first, and a loop of masks comes back through here until the depth limit
    // throws.
    if (hasEffects(*mask)) {
      isolate(*mask, maskDraw);
    } else {
      drawContent(*mask, maskDraw);
    }
    popTarget();
    // Issued after the mask's target is closed, so the result lands in the enclosing one.
    pass(CommandType::mask, nullptr, content, maskSlot);
    release(content);
    release(maskSlot);
  }
}

int FrameBuilder::pushTemp(const Rect& area) {
  Command c;
  c.type = CommandType::pushTarget;
  c.target = TargetKind::temp;
  // Slot numbers just count up within a list and are not reused after a release, so one number
  // means one target until clear().
  c.slot = list_.tempSlots++;
  c.rect = area;
  c.clear = true;
  list_.commands.push_back(c);
  targetRects_.push_back(area);
  return c.slot;
}

void FrameBuilder::popTarget() {
  Command c;
  c.type = CommandType::popTarget;
  list_.commands.push_back(c);
  targetRects_.pop_back();
}

// Corners come back in the order top left, top right, bottom right, bottom left when the transform
// does not flip or turn; appendQuad pairs them with texture coordinates in that order.
std::array<Vec2, 4> FrameBuilder::place(const Matrix& m, const Rect& r) const {
  if (m.axisAligned()) {
    double x0 = m.a * r.x + m.tx, x1 = m.a * r.right() + m.tx;
    double y0 = m.d * r.y + m.ty, y1 = m.d * r.bottom() + m.ty;
    // Edges are snapped, not sizes, so neighbours still meet: one ending at 10.4 and one starting
    // there both go to 10.
    if (roundPixels_) {
      x0 = snap(x0);
      x1 = snap(x1);
      y0 = snap(y0);
      y1 = snap(y1);
    }
    return {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
  }
  // Under rotation or skew just the offset is snapped, since moving corners one by one would bend
  // the shape.
  Matrix s = m;
  if (roundPixels_) {
    s.tx = snap(s.tx);
    s.ty = snap(s.ty);
  }
  return {s.apply({r.x, r.y}), s.apply({r.right(), r.y}), s.apply({r.right(), r.bottom()}),
          s.apply({r.x, r.bottom()})};
}

// Call after the indices are appended: they must be the last `count` in the list. Two quads in a
// row with one texture become a single command with 12 indices, and any command between them
// starts a new one.
void FrameBuilder::extendDraw(CommandType type, TextureSource& texture, std::uint32_t count,
                              const std::array<float, 4>& frame) {
  if (!list_.commands.empty()) {
    Command& last = list_.commands.back();
    // The frame belongs to the whole command, so tiling draws merge only when it is equal.
    if (last.type == type && last.texture == &texture &&
        (type != CommandType::drawTiling || last.frame == frame)) {
      last.indexCount += count;
      return;
    }
  }
  Command c;
  c.type = type;
  c.texture = &texture;
  c.firstIndex = static_cast<std::uint32_t>(list_.indices.size()) - count;
  c.indexCount = count;
  c.frame = frame;
  list_.commands.push_back(c);
}

void FrameBuilder::addQuad(TextureSource& texture, const std::array<Vec2, 4>& corners,
                           const std::array<float, 4>& uv, std::uint32_t colour) {
  appendQuad(corners, uv, colour);
  extendDraw(CommandType::draw, texture, 6, {});
}

// `uv` holds the left, top, right and bottom texture coordinates. The quad becomes triangles 0-1-2
// and 0-2-3, which share a diagonal.
void FrameBuilder::appendQuad(const std::array<Vec2, 4>& corners, const std::array<float, 4>& uv,
                              std::uint32_t colour) {
  auto base = static_cast<std::uint32_t>(list_.vertices.size());
  auto x = [&](int i) { return static_cast<float>(corners[i].x); };
  auto y = [&](int i) { return static_cast<float>(corners[i].y); };
  const Vertex v[4] = {{x(0), y(0), uv[0], uv[1], colour},
                       {x(1), y(1), uv[2], uv[1], colour},
                       {x(2), y(2), uv[2], uv[3], colour},
                       {x(3), y(3), uv[0], uv[3], colour}};
  list_.vertices.insert(list_.vertices.end(), std::begin(v), std::end(v));
  const std::uint32_t ix[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  list_.indices.insert(list_.indices.end(), std::begin(ix), std::end(ix));
}

void FrameBuilder::addTiling(TextureSource& texture, const std::array<Vec2, 4>& corners,
                             const std::array<float, 4>& tiles, const std::array<float, 4>& frame,
                             std::uint32_t colour) {
  // The tile coordinates travel in the vertices' texture coordinates, while the frame goes with
  // the command.
  appendQuad(corners, tiles, colour);
  extendDraw(CommandType::drawTiling, texture, 6, frame);
}

void FrameBuilder::addTriangles(TextureSource& texture, std::span<const Vertex> vertices,
                                std::span<const std::uint32_t> indices) {
  // Leaves before adding vertices, so no unused vertices or zero-length command are stored.
  if (indices.empty()) {
    return;
  }
  auto base = static_cast<std::uint32_t>(list_.vertices.size());
  list_.vertices.insert(list_.vertices.end(), vertices.begin(), vertices.end());
  for (auto i : indices) {
    // Incoming indices count from the caller's first vertex: with 8 vertices already stored, index
    // 2 becomes 10.
    list_.indices.push_back(base + i);
  }
  extendDraw(CommandType::draw, texture, static_cast<std::uint32_t>(indices.size()), {});
}

} // namespace vrw::gfx
