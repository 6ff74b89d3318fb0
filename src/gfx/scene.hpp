#pragma once

#include "gfx/geometry.hpp"
#include "gfx/texture.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vrw::gfx {

class Filter;
class FrameBuilder;

// What a node hands its children while drawing: the transform into target pixels and the
// inherited tint and alpha.
struct DrawState {
  Matrix transform;
  Rgb tint;
  double alpha = 1;
};

// The retained scene graph. A container draws nothing itself; its children draw in zIndex
// order (ties in the order they were added), with its transform, tint and alpha applied.
class Container {
public:
  Container() = default;
  virtual ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  Vec2 position;
  Vec2 scale{1, 1};
  // The point of this node's own space that `position` places.
  Vec2 pivot;
  double rotation = 0;
  // Mirrors the node left to right about its pivot (for sprites, about their anchor too).
  bool flipX = false;
  double alpha = 1;
  Colour tint = 0xFFFFFF;
  bool visible = true;
  std::string label;
  // Applied in order to the node's whole picture; each one's output feeds the next.
  std::vector<std::shared_ptr<Filter>> filters;

  double zIndex() const { return zIndex_; }
  void setZIndex(double z);

  // Only the parts of this node under the mask show, weighted by the mask's red channel times
  // its alpha (premultiplied red), so white opaque pixels let everything through. A mask that
  // has no parent lives in this node's own space; one placed in the scene keeps its place.
  // A node used as a mask is not drawn for itself.
  void setMask(std::shared_ptr<Container> mask);
  const std::shared_ptr<Container>& mask() const { return mask_; }
  bool isMask() const { return maskUsers_ > 0; }

  // A child moves here from any parent it had. Adding an ancestor of this node fails.
  void addChild(std::shared_ptr<Container> child);
  void addChildAt(std::shared_ptr<Container> child, std::size_t index);
  void removeChild(const Container* child);
  void removeChildren();
  void removeFromParent();
  const std::vector<std::shared_ptr<Container>>& children() const { return children_; }
  Container* parent() const { return parent_; }

  Matrix localTransform() const;
  // From this node's space to the space of its topmost ancestor's parent.
  Matrix worldTransform() const;
  // Bounds of what this subtree draws, in the space that `parentToTarget` maps the parent's
  // space into; nothing when it draws nothing.
  std::optional<Rect> boundsIn(const Matrix& parentToTarget) const;
  // The same given the transform from this node's own space into the target.
  std::optional<Rect> subtreeBounds(const Matrix& toTarget) const;
  // The same in this node's own space (its own transform left out); empty if nothing draws.
  Rect localBounds() const;

  // Children in drawing order.
  const std::vector<const Container*>& drawOrder() const;

  // This node's own content, without children. Nothing for a plain container.
  virtual void emit(FrameBuilder& out, const DrawState& draw) const;
  virtual std::optional<Rect> contentBounds(const Matrix& toTarget) const;

private:
  std::vector<std::shared_ptr<Container>> children_;
  Container* parent_ = nullptr;
  std::shared_ptr<Container> mask_;
  int maskUsers_ = 0;
  double zIndex_ = 0;
  mutable std::vector<const Container*> drawOrder_;
  mutable bool drawOrderDirty_ = true;
};

// A texture rectangle. The anchor is the fraction of its size placed at the node's origin.
class Sprite : public Container {
public:
  Sprite() = default;
  explicit Sprite(Texture t) : texture(std::move(t)) {}

  Texture texture;
  Vec2 anchor;

  // The drawn rectangle in the sprite's own space.
  Rect quad() const;
  void emit(FrameBuilder& out, const DrawState& draw) const override;
  std::optional<Rect> contentBounds(const Matrix& toTarget) const override;
};

// A rectangle filled by repeating a texture, shifted by tilePosition and scaled by tileScale.
class TilingSprite : public Container {
public:
  TilingSprite() = default;
  TilingSprite(Texture t, double w, double h) : texture(std::move(t)), width(w), height(h) {}

  Texture texture;
  double width = 0;
  double height = 0;
  Vec2 anchor;
  Vec2 tilePosition;
  Vec2 tileScale{1, 1};

  Rect quad() const;
  void emit(FrameBuilder& out, const DrawState& draw) const override;
  std::optional<Rect> contentBounds(const Matrix& toTarget) const override;
};

// Textured triangles. UVs run 0…1 over the texture's frame.
class Mesh : public Container {
public:
  Texture texture;
  std::vector<Vec2> vertices;
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;

  void emit(FrameBuilder& out, const DrawState& draw) const override;
  std::optional<Rect> contentBounds(const Matrix& toTarget) const override;
};

// Flat-coloured shapes and lines, for debug overlays and the map.
class Graphics : public Container {
public:
  Graphics& clear();
  Graphics& fillRect(const Rect& r, Colour colour, double opacity = 1);
  Graphics& fillCircle(Vec2 centre, double radius, Colour colour, double opacity = 1);
  // Any simple polygon (convex or not, no self-crossings).
  Graphics& fillPolygon(std::span<const Vec2> points, Colour colour, double opacity = 1);
  Graphics& line(Vec2 from, Vec2 to, double width, Colour colour, double opacity = 1);
  Graphics& polyline(std::span<const Vec2> points, double width, Colour colour, double opacity = 1,
                     bool closed = false);
  Graphics& strokeRect(const Rect& r, double width, Colour colour, double opacity = 1);

  void emit(FrameBuilder& out, const DrawState& draw) const override;
  std::optional<Rect> contentBounds(const Matrix& toTarget) const override;

private:
  struct Point {
    Vec2 at;
    Rgb colour;
    double alpha;
  };
  void addTriangle(const Point& a, const Point& b, const Point& c);

  std::vector<Point> points_;
};

} // namespace vrw::gfx
