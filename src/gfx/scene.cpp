/*
 * Keeps a tree of nodes, measures it and turns each node's content into quads and triangles for a
 * FrameBuilder. Parents own children through shared pointers while children point back with a raw
 * parent_, so adding, removing and destroying must update both sides. Changes to the child list or
 * to a child's zIndex mark the parent's cached order dirty, and drawOrder() sorts again on its
 * next call. Drawing and measuring run in parallel: emit() places content with the DrawState it is
 * given, without reading the node's own position, tint or alpha, and contentBounds() measures the
 * same content for subtreeBounds() to join over the tree.
 */
#include "gfx/scene.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"
#include "gfx/render_list.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrw::gfx {

namespace {

// An absent rectangle means "nothing here" and leaves the other unchanged, so an empty node does
// not stretch the result towards the origin.
std::optional<Rect> unite(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a) {
    return b;
  }
  if (!b) {
    return a;
  }
  return a->united(*b);
}

// Converts the frame from source pixels to left, top, right, bottom fractions: a frame at (16, 0)
// sized 16×16 in a 64×64 source gives 0.25, 0, 0.5, 0.25. It dereferences source(), so callers
// check valid() first.
std::array<float, 4> frameUv(const Texture& t) {
  double iw = 1.0 / t.source()->width(), ih = 1.0 / t.source()->height();
  const Rect& f = t.frame();
  return {static_cast<float>(f.x * iw), static_cast<float>(f.y * ih),
          static_cast<float>(f.right() * iw), static_cast<float>(f.bottom() * ih)};
}

} // namespace

Container::~Container() {
  // The mask may outlive this node, so its use count has to drop here or isMask() would stay true
  // for it.
  if (mask_) {
    --mask_->maskUsers_;
  }
  // Children held by someone else survive their parent; clearing the raw pointer keeps them from
  // following it into freed memory.
  for (auto& child : children_) {
    child->parent_ = nullptr;
  }
}

void Container::setZIndex(double z) {
  if (z == zIndex_) {
    return;
  }
  zIndex_ = z;
  // The order is cached in the parent, so that is the list to sort again; this node's own children
  // are unaffected.
  if (parent_ != nullptr) {
    parent_->drawOrderDirty_ = true;
  }
}

void Container::setMask(std::shared_ptr<Container> mask) {
  if (mask.get() == this) {
    throw core::Error("a node cannot mask itself");
  }
  // The old mask gives up its count before the pointer is replaced. Setting the same mask again
  // goes down one and up one, and passing null just removes the mask.
  if (mask_) {
    --mask_->maskUsers_;
  }
  mask_ = std::move(mask);
  if (mask_) {
    ++mask_->maskUsers_;
  }
}

void Container::addChild(std::shared_ptr<Container> child) {
  addChildAt(std::move(child), children_.size());
}

void Container::addChildAt(std::shared_ptr<Container> child, std::size_t index) {
  if (!child) {
    throw core::Error("cannot add an empty node");
  }
  // Walking up from this node itself catches both a node added to itself and an ancestor added
  // below its descendant, either of which would make the parent chain endless.
  for (const Container* p = this; p != nullptr; p = p->parent_) {
    if (p == child.get()) {
      throw core::Error("cannot add a node to itself or to one of its descendants");
    }
  }
  // `child` is held by value, so the node stays alive when its old parent drops its reference.
  if (child->parent_ != nullptr) {
    child->parent_->removeChild(child.get());
  }
  child->parent_ = this;
  // Clamped after the removal above, since moving within the same parent shortens the list: with
  // three children, moving the first to index 3 inserts at 2, the new end.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  drawOrderDirty_ = true;
}

void Container::removeChild(const Container* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) {
    return;
  }
  (*it)->parent_ = nullptr;
  // This may release the last reference and destroy the child, so its parent_ is cleared
  // beforehand and `child` is not used afterwards.
  children_.erase(it);
  drawOrderDirty_ = true;
}

void Container::removeChildren() {
  for (auto& child : children_) {
    child->parent_ = nullptr;
  }
  children_.clear();
  drawOrderDirty_ = true;
}

void Container::removeFromParent() {
  if (parent_ != nullptr) {
    // The call may destroy this node, so nothing may touch its members after it.
    parent_->removeChild(this);
  }
}

// Moves the pivot to the origin, scales and flips, rotates, then moves to position. With position
// (110, 150), pivot (8, 8) and scale 2 the offset is (94, 134), and the pivot lands at 94 + 2 · 8
// = 110 and 134 + 16 = 150.
Matrix Container::localTransform() const {
  double sx = flipX ? -scale.x : scale.x;
  double sy = scale.y;
  double co = 1, si = 0;
  if (rotation != 0) {
    co = std::cos(rotation);
    si = std::sin(rotation);
  }
  Matrix m{co * sx, si * sx, -si * sy, co * sy, 0, 0};
  m.tx = position.x - (m.a * pivot.x + m.c * pivot.y);
  m.ty = position.y - (m.b * pivot.x + m.d * pivot.y);
  return m;
}

Matrix Container::worldTransform() const {
  Matrix m = localTransform();
  for (const Container* p = parent_; p != nullptr; p = p->parent_) {
    // The parent's matrix goes on the left because it applies after everything gathered so far.
    m = p->localTransform() * m;
  }
  return m;
}

std::optional<Rect> Container::subtreeBounds(const Matrix& toTarget) const {
  std::optional<Rect> r = contentBounds(toTarget);
  for (const auto& child : children_) {
    // Masks shape other nodes and add no extent of their own. The node's own `visible` is not
    // looked at here, only that of its children.
    if (child->visible && !child->isMask()) {
      r = unite(r, child->subtreeBounds(toTarget * child->localTransform()));
    }
  }
  // Padding is added after the children are joined, in target units, so `toTarget` does not scale
  // it. Paddings of enabled filters add up: 1 and 2 grow each side by 3.
  if (r) {
    for (const auto& f : filters) {
      if (f && f->enabled) {
        *r = r->padded(f->padding);
      }
    }
  }
  return r;
}

std::optional<Rect> Container::boundsIn(const Matrix& parentToTarget) const {
  return subtreeBounds(parentToTarget * localTransform());
}

Rect Container::localBounds() const { return subtreeBounds(Matrix{}).value_or(Rect{}); }

// The pointers returned are not owning and the reference is to the cache itself, so a later change
// to the children followed by another call rewrites what the caller holds.
const std::vector<const Container*>& Container::drawOrder() const {
  if (drawOrderDirty_) {
    drawOrder_.clear();
    for (const auto& c : children_) {
      drawOrder_.push_back(c.get());
    }
    // A stable sort is needed so that equal zIndex values keep the order of children_.
    std::stable_sort(
        drawOrder_.begin(), drawOrder_.end(),
        [](const Container* a, const Container* b) { return a->zIndex_ < b->zIndex_; });
    drawOrderDirty_ = false;
  }
  return drawOrder_;
}

void Container::emit(FrameBuilder&, const DrawState&) const {}

std::optional<Rect> Container::contentBounds(const Matrix&) const { return std::nullopt; }

// An anchor of (0.5, 1) on a 16×16 texture gives {-8, -16, 16, 16}, which puts the middle of the
// bottom edge on the origin.
Rect Sprite::quad() const {
  double w = texture.width(), h = texture.height();
  return {-anchor.x * w, -anchor.y * h, w, h};
}

void Sprite::emit(FrameBuilder& out, const DrawState& draw) const {
  if (!texture.valid()) {
    return;
  }
  out.addQuad(*texture.source(), out.place(draw.transform, quad()), frameUv(texture),
              packPremultiplied(draw.tint, draw.alpha));
}

std::optional<Rect> Sprite::contentBounds(const Matrix& toTarget) const {
  if (!texture.valid()) {
    return std::nullopt;
  }
  return transformedBounds(toTarget, quad());
}

Rect TilingSprite::quad() const { return {-anchor.x * width, -anchor.y * height, width, height}; }

void TilingSprite::emit(FrameBuilder& out, const DrawState& draw) const {
  // The scale checks keep the divisions by tile size below from dividing by zero.
  if (!texture.valid() || width <= 0 || height <= 0 || tileScale.x == 0 || tileScale.y == 0) {
    return;
  }
  double tw = texture.width() * tileScale.x, th = texture.height() * tileScale.y;
  // The rectangle's edges counted in tiles, measured from its own top left corner, so the anchor
  // does not shift the pattern. For a width of 180, 8 px tiles and a shift of 3 they run from
  // -0.375 to 22.125.
  std::array<float, 4> tiles{static_cast<float>(-tilePosition.x / tw),
                             static_cast<float>(-tilePosition.y / th),
                             static_cast<float>((width - tilePosition.x) / tw),
                             static_cast<float>((height - tilePosition.y) / th)};
  auto uv = frameUv(texture);
  // Origin and size here, unlike the two corners that frameUv() returns.
  std::array<float, 4> frame{uv[0], uv[1], uv[2] - uv[0], uv[3] - uv[1]};
  out.addTiling(*texture.source(), out.place(draw.transform, quad()), tiles, frame,
                packPremultiplied(draw.tint, draw.alpha));
}

std::optional<Rect> TilingSprite::contentBounds(const Matrix& toTarget) const {
  if (!texture.valid() || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return transformedBounds(toTarget, quad());
}

void Mesh::emit(FrameBuilder& out, const DrawState& draw) const {
  if (!texture.valid() || vertices.empty()) {
    return;
  }
  // The vectors are public and can be changed at will, so they are checked on each draw, before
  // the loops below index uvs by vertex number.
  if (uvs.size() != vertices.size()) {
    throw core::Error("mesh has " + std::to_string(vertices.size()) + " vertices but " +
                      std::to_string(uvs.size()) + " texture coordinates");
  }
  if (indices.size() % 3 != 0) {
    throw core::Error("mesh indices do not make whole triangles");
  }
  for (auto i : indices) {
    if (i >= vertices.size()) {
      throw core::Error("mesh index " + std::to_string(i) + " has no vertex");
    }
  }
  auto uv = frameUv(texture);
  std::uint32_t colour = packPremultiplied(draw.tint, draw.alpha);
  std::vector<Vertex> placed;
  placed.reserve(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    Vec2 p = draw.transform.apply(vertices[i]);
    // Moves 0…1 coordinates into the frame: with a frame from 0.25 to 0.5, a u of 0.5 becomes
    // 0.375. Values outside 0…1 land outside the frame, on whatever the source holds there.
    placed.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                      static_cast<float>(uv[0] + uvs[i].x * (uv[2] - uv[0])),
                      static_cast<float>(uv[1] + uvs[i].y * (uv[3] - uv[1])), colour});
  }
  out.addTriangles(*texture.source(), placed, indices);
}

std::optional<Rect> Mesh::contentBounds(const Matrix& toTarget) const {
  if (!texture.valid() || vertices.empty()) {
    return std::nullopt;
  }
  std::optional<Rect> r;
  // Counts every vertex, including those that no index uses.
  for (const auto& v : vertices) {
    Vec2 p = toTarget.apply(v);
    r = unite(r, Rect{p.x, p.y, 0, 0});
  }
  return r;
}

Graphics& Graphics::clear() {
  points_.clear();
  return *this;
}

// points_ is a flat list in which three entries in a row make one triangle; corners are stored
// again for each triangle that uses them.
void Graphics::addTriangle(const Point& a, const Point& b, const Point& c) {
  points_.push_back(a);
  points_.push_back(b);
  points_.push_back(c);
}

Graphics& Graphics::fillRect(const Rect& r, Colour colour, double opacity) {
  Rgb c = Rgb::of(colour);
  Point p0{{r.x, r.y}, c, opacity}, p1{{r.right(), r.y}, c, opacity};
  Point p2{{r.right(), r.bottom()}, c, opacity}, p3{{r.x, r.bottom()}, c, opacity};
  addTriangle(p0, p1, p2);
  addTriangle(p0, p2, p3);
  return *this;
}

Graphics& Graphics::fillCircle(Vec2 centre, double radius, Colour colour, double opacity) {
  Rgb c = Rgb::of(colour);
  // The count follows the radius in local units, before any scaling: radius 7 gives 11, raised to
  // 12, and radius 25 gives 38. Large circles stop at 128.
  int segments = std::clamp(static_cast<int>(std::ceil(radius * 1.5)), 12, 128);
  auto at = [&](int i) {
    double t = 2 * std::numbers::pi * i / segments;
    return Point{{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)}, c, opacity};
  };
  Point mid{centre, c, opacity};
  for (int i = 0; i < segments; ++i) {
    addTriangle(mid, at(i), at(i + 1));
  }
  return *this;
}

Graphics& Graphics::fillPolygon(std::span<const Vec2> points, Colour colour, double opacity) {
  if (points.size() < 3) {
    return *this;
  }
  Rgb c = Rgb::of(colour);
  auto cross = [](Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // Adds up to twice the signed area. Its sign tells the winding, and multiplying by it makes
  // convex corners come out positive for either direction.
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    area += cross({0, 0}, points[i], points[(i + 1) % points.size()]);
  }
  double sign = area < 0 ? -1 : 1;
  // Ear clipping: cut off convex corners that contain no other corner.
  std::vector<std::size_t> left(points.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = i;
  }
  auto point = [&](std::size_t i) { return Point{points[left[i]], c, opacity}; };
  while (left.size() > 3) {
    bool cut = false;
    for (std::size_t i = 0; i < left.size() && !cut; ++i) {
      // Adding the size before taking 1 away keeps the unsigned index from wrapping at i = 0.
      std::size_t ip = (i + left.size() - 1) % left.size(), in = (i + 1) % left.size();
      Vec2 a = points[left[ip]], b = points[left[i]], n = points[left[in]];
      // Skips reflex corners and those on a straight line, which cannot be ears.
      if (sign * cross(a, b, n) <= 0) {
        continue;
      }
      bool inside = false;
      for (std::size_t j = 0; j < left.size() && !inside; ++j) {
        if (j == i || j == ip || j == in) {
          continue;
        }
        Vec2 q = points[left[j]];
        // Points on an edge count as inside, so an ear touching another corner is not cut.
        inside =
            sign * cross(a, b, q) >= 0 && sign * cross(b, n, q) >= 0 && sign * cross(n, a, q) >= 0;
      }
      if (!inside) {
        addTriangle(point(ip), point(i), point(in));
        // Erasing shifts the later indices, so `cut` ends this scan and the next one starts from
        // the beginning.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
        cut = true;
      }
    }
    if (!cut) {
      break; // degenerate outline: fan out what is left
    }
  }
  // In the normal case three corners remain and this adds the last triangle, making n - 2 in all:
  // 8 for a ten-cornered star.
  for (std::size_t i = 1; i + 1 < left.size(); ++i) {
    addTriangle(point(0), point(i), point(i + 1));
  }
  return *this;
}

Graphics& Graphics::line(Vec2 from, Vec2 to, double width, Colour colour, double opacity) {
  double dx = to.x - from.x, dy = to.y - from.y;
  double len = std::hypot(dx, dy);
  // A zero length has no direction and would divide by zero below, so a single point draws
  // nothing.
  if (len == 0 || width <= 0) {
    return *this;
  }
  // Square caps half a width long, so the segments of a polyline meet without gaps.
  double ux = dx / len * width / 2, uy = dy / len * width / 2;
  Rgb c = Rgb::of(colour);
  // (uy, -ux) is the half width turned sideways. From (0, 0) to (10, 0) with width 2 the corners
  // are (-1, -1), (11, -1), (11, 1) and (-1, 1).
  Point p0{{from.x - ux + uy, from.y - uy - ux}, c, opacity};
  Point p1{{to.x + ux + uy, to.y + uy - ux}, c, opacity};
  Point p2{{to.x + ux - uy, to.y + uy + ux}, c, opacity};
  Point p3{{from.x - ux - uy, from.y - uy + ux}, c, opacity};
  addTriangle(p0, p1, p2);
  addTriangle(p0, p2, p3);
  return *this;
}

Graphics& Graphics::polyline(std::span<const Vec2> points, double width, Colour colour,
                             double opacity, bool closed) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    line(points[i], points[i + 1], width, colour, opacity);
  }
  // With two points the closing segment would only retrace the first one.
  if (closed && points.size() > 2) {
    line(points.back(), points.front(), width, colour, opacity);
  }
  return *this;
}

Graphics& Graphics::strokeRect(const Rect& r, double width, Colour colour, double opacity) {
  // Four bands centred on the edges that do not overlap, so translucent strokes stay even.
  double h = width / 2;
  // The top and bottom bands take the corners and the side bands fit between them. For {10.5,
  // 150.5, 80, 40} and width 1 the top is {10, 150, 81, 1} and the left {10, 151, 1, 39}.
  fillRect({r.x - h, r.y - h, r.width + width, width}, colour, opacity);
  fillRect({r.x - h, r.bottom() - h, r.width + width, width}, colour, opacity);
  fillRect({r.x - h, r.y + h, width, r.height - width}, colour, opacity);
  fillRect({r.right() - h, r.y + h, width, r.height - width}, colour, opacity);
  return *this;
}

void Graphics::emit(FrameBuilder& out, const DrawState& draw) const {
  if (points_.empty()) {
    return;
  }
  std::vector<Vertex> placed;
  std::vector<std::uint32_t> indices;
  placed.reserve(points_.size());
  indices.reserve(points_.size());
  for (const auto& p : points_) {
    Vec2 q = draw.transform.apply(p.at);
    // All corners sample the middle of the white texture, so the vertex colour alone decides what
    // shows.
    placed.push_back({static_cast<float>(q.x), static_cast<float>(q.y), 0.5f, 0.5f,
                      packPremultiplied(p.colour * draw.tint, p.alpha * draw.alpha)});
    // Corners are not shared, so the indices just count up and triangles keep the order in which
    // the shapes were added.
    indices.push_back(static_cast<std::uint32_t>(indices.size()));
  }
  out.addTriangles(out.white(), placed, indices);
}

std::optional<Rect> Graphics::contentBounds(const Matrix& toTarget) const {
  std::optional<Rect> r;
  for (const auto& p : points_) {
    Vec2 q = toTarget.apply(p.at);
    r = unite(r, Rect{q.x, q.y, 0, 0});
  }
  return r;
}

} // namespace vrw::gfx
