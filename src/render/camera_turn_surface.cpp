/*
 * Wraps another renderer and swaps its output for a textured mesh while the camera angle is
 * between quarters. The inner renderer ticks first; at an exact quarter its picture is shown as it
 * is and the mesh is dropped. Otherwise the picture is baked into a texture once for the nearest
 * quarter and cut into pieces, one per visible box face, and each later tick only moves the
 * vertices. Baking stores every vertex in coordinates of its face, which is what lets the moving
 * step place it for any angle.
 */
#include "render/camera_turn_surface.hpp"

#include "gfx/renderer.hpp"
#include "render/projection.hpp"
#include "render/scenery_frames.hpp"
#include "world/camera.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace vrw::render {

using world::Xyz;

// For a unit angle, dot divided by the square root of 2 is the cosine between the angle and the
// diagonal a. Dividing by sin 40 as well keeps the wall opaque until the angle is within 40
// degrees of looking along it. With runAxis x, angle (1, 0) gives 1 / 0.909 = 1.1, capped to 1,
// and (0.707, 0.707) gives 0.
double cameraTurnWallAlpha(const world::CameraAngle& angle, world::Axis runAxis) {
  const world::Xy a = runAxis == world::Axis::x ? world::Xy{1, -1} : world::Xy{1, 1};
  const double dot = angle.x * a.x + angle.y * a.y;
  return std::min(1.0,
                  std::abs(dot) / (std::numbers::sqrt2 * std::sin(40 * std::numbers::pi / 180)));
}

namespace {

gfx::Vec2 toVec(const world::Xy& p) { return {p.x, p.y}; }
gfx::Vec2 minus(gfx::Vec2 a, gfx::Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double cross(gfx::Vec2 a, gfx::Vec2 b) { return a.x * b.y - a.y * b.x; }

// Keeps the part of a convex polygon on the side of the line (through p along dir) where
// `inside` lies.
std::vector<gfx::Vec2> clipByLine(const std::vector<gfx::Vec2>& poly, gfx::Vec2 p, gfx::Vec2 dir,
                                  gfx::Vec2 inside) {
  // Multiplying by the sign of the inside point makes kept distances positive whichever way dir
  // runs. Points exactly on the line are kept, and an empty polygon stays empty.
  const double side = cross(dir, minus(inside, p));
  std::vector<gfx::Vec2> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const gfx::Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    const double da = cross(dir, minus(a, p)) * side;
    const double db = cross(dir, minus(b, p)) * side;
    if (da >= 0) {
      out.push_back(a);
    }
    if ((da >= 0) != (db >= 0)) {
      // The signs differ here, so the divisor is never zero: da = 3 and db = -1 cut the edge at t
      // = 0.75.
      const double t = da / (da - db);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

class CameraTurnSurface final : public ItemRenderer {
public:
  CameraTurnSurface(const ItemRenderContext& context, std::unique_ptr<ItemRenderer> inner)
      : context_(context), inner_(std::move(inner)), root_(std::make_shared<gfx::Container>()) {
    root_->label = "cameraTurnSurface";
  }

  std::shared_ptr<gfx::Container> output() const override { return root_; }

  void tick(const ItemTickContext& tick) override {
    if (inner_) {
      inner_->tick(tick);
    }
    const world::CameraAngle angle = context_.general->cameraAngle;
    const auto picture = inner_ ? inner_->output() : nullptr;
    // No stretching is needed at an exact quarter, and dropping the mesh makes the next turn bake
    // a fresh picture.
    if (world::isExactAxisUnitVector(angle)) {
      release();
      show(picture);
      root_->alpha = 1;
      return;
    }
    const world::CameraAngle quarter = world::cameraQuarter(angle);
    if (context_.general->renderer && picture) {
      // The bake happens only for a first mesh or a new quarter, so changes in the inner picture
      // during the turn do not reach the mesh until then.
      if (!mesh_ || quarter != meshQuarter_) {
        build(quarter, *picture);
      }
      move(angle);
      show(mesh_);
    } else {
      show(picture);
    }
    root_->alpha = 1;
    if (context_.item->type == world::ItemType::wall) {
      root_->alpha = cameraTurnWallAlpha(
          angle, runAxisOf(context_.item->configAs<world::WallConfig>().direction));
    }
  }

  CameraTurnMeshInfo info() const {
    return {static_cast<int>(faces_.size()), mesh_ ? mesh_->vertices.size() : 0, mesh_ != nullptr};
  }

private:
  // Two corners of the unit box next to corner_; the edges from corner_ to them span the face.
  struct Face {
    Xyz e1;
    Xyz e2;
  };
  // A point of the picture as corner + s * first edge + t * second edge of its face. Parts of the
  // picture that stick out of the box have s or t outside 0 to 1.
  struct Vertex {
    int face;
    double s;
    double t;
  };

  // Keeps at most one child under root_. The parent check leaves alone a node that has since been
  // moved elsewhere, and a null node just empties the root.
  void show(const std::shared_ptr<gfx::Container>& node) {
    if (shown_ == node) {
      return;
    }
    if (shown_ && shown_->parent() == root_.get()) {
      root_->removeChild(shown_.get());
    }
    shown_ = node;
    if (node) {
      root_->addChild(node);
    }
  }

  // The mesh must leave the root before the pointer to it is reset. Faces and vertices are cleared
  // together because vertices refer to faces by index.
  void release() {
    if (mesh_ && shown_ == mesh_) {
      root_->removeChild(mesh_.get());
      shown_.reset();
    }
    mesh_.reset();
    texture_.reset();
    faces_.clear();
    vertices_.clear();
  }

  // The first source that has an answer wins: the room's render boxes, the box from the sheet's
  // metadata, the flat wall, then the item's own box. Both baking and moving call this, so they
  // measure against the same kind of box.
  RenderBox box() const {
    const world::Item& item = *context_.item;
    if (context_.renderBoxes) {
      if (auto rb = context_.renderBoxes->find(&item); rb != context_.renderBoxes->end()) {
        return rb->second;
      }
    }
    const world::CameraAngle quarter = world::cameraQuarter(context_.general->cameraAngle);
    if (context_.general->spritesheetMeta) {
      if (auto rb = renderBoxOf(item, quarter, *context_.general->spritesheetMeta)) {
        return *rb;
      }
    }
    if (const auto* wall = item.configIf<world::WallConfig>()) {
      // The wall's picture: flat on its inner face, as tall as its tiles.
      const world::Axis run = runAxisOf(wall->direction);
      const bool negative = wall->direction.x + wall->direction.y < 0;
      RenderBox flat;
      flat.size = run == world::Axis::x ? Xyz{item.state.box.xd, 0, 55.75}
                                        : Xyz{0, item.state.box.yd, 55.75};
      if (negative) {
        flat.offset = run == world::Axis::x ? Xyz{0, 16, 0} : Xyz{16, 0, 0};
      }
      return flat;
    }
    return {{item.state.box.xd, item.state.box.yd, item.state.box.zd}, {}};
  }
  // Maps 0 to 1 on each axis to the box: with offset 16 and size 32, a unit of 1 gives 48.
  Xyz world(const RenderBox& r, const Xyz& unit) const {
    return {r.offset.x + unit.x * r.size.x, r.offset.y + unit.y * r.size.y,
            r.offset.z + unit.z * r.size.z};
  }

  // Leaves the vertex positions unset, so move must run before the mesh is shown.
  void build(const world::CameraAngle& quarter, gfx::Container& picture) {
    release();
    meshQuarter_ = quarter;
    const RenderBox r = box();
    // The picture, extended over the whole projected box.
    gfx::Rect bounds = picture.boundsIn({}).value_or(gfx::Rect{});
    bool any = !bounds.empty();
    for (double a : {0.0, 1.0}) {
      for (double b : {0.0, 1.0}) {
        for (double c : {0.0, 1.0}) {
          const gfx::Vec2 p = toVec(projectToScreen(world(r, {a, b, c}), quarter));
          // A corner is a point without area, so it gets a tiny size to count in the union. The
          // first one replaces the bounds when the picture itself is empty.
          const gfx::Rect dot{p.x, p.y, 0.001, 0.001};
          bounds = any ? bounds.united(dot) : dot;
          any = true;
        }
      }
    }
    bounds = bounds.roundedOut();
    const int w = std::max(1, static_cast<int>(bounds.width));
    const int h = std::max(1, static_cast<int>(bounds.height));
    texture_ = std::make_shared<gfx::RenderTexture>(w, h);
    gfx::RenderOptions options;
    // Shifts the top left of the bounds to the texture's origin: bounds starting at x = -20 are
    // moved right by 20.
    options.transform = gfx::Matrix::translation(-bounds.x, -bounds.y);
    context_.general->renderer->render(picture, *texture_, options);

    // Picks the top corner at which the top face and the two visible sides meet. Quarter (1, 0)
    // gives (0, 0, 1), and (-1, 0) gives (1, 1, 1).
    const double nx = quarter.x + quarter.y < 0 ? 1 : 0;
    const double ny = quarter.x - quarter.y < 0 ? 1 : 0;
    corner_ = {nx, ny, 1};
    std::vector<Face> candidates{{{1 - nx, ny, 1}, {nx, 1 - ny, 1}}};
    if (r.size.z != 0) {
      candidates.push_back({{1 - nx, ny, 1}, {nx, ny, 0}});
      candidates.push_back({{nx, 1 - ny, 1}, {nx, ny, 0}});
    }
    const gfx::Vec2 d = toVec(projectToScreen(world(r, corner_), quarter));
    struct Flat {
      Face face;
      gfx::Vec2 f, g;
    };
    std::vector<Flat> flats;
    for (const Face& face : candidates) {
      const gfx::Vec2 f = minus(toVec(projectToScreen(world(r, face.e1), quarter)), d);
      const gfx::Vec2 g = minus(toVec(projectToScreen(world(r, face.e2), quarter)), d);
      // Faces that project to a line are left out, since det below would be zero. A wall with no
      // depth in y loses its top and one side and keeps a single face.
      if (std::abs(cross(f, g)) >= 1e-9) {
        flats.push_back({face, f, g});
      }
    }
    mesh_ = std::make_shared<gfx::Mesh>();
    mesh_->label = "cameraTurnMesh";
    mesh_->texture = texture_->texture();
    const std::vector<gfx::Vec2> rect{{bounds.x, bounds.y},
                                      {bounds.right(), bounds.y},
                                      {bounds.right(), bounds.bottom()},
                                      {bounds.x, bounds.bottom()}};
    for (const Flat& flat : flats) {
      std::vector<gfx::Vec2> poly = rect;
      // With several faces, each takes the wedge of the picture between its two edges, the inside
      // point lying between them. A single face takes the whole rectangle uncut.
      if (flats.size() > 1) {
        const double lf = length(flat.f), lg = length(flat.g);
        const gfx::Vec2 inside{d.x + flat.f.x / lf + flat.g.x / lg,
                               d.y + flat.f.y / lf + flat.g.y / lg};
        poly = clipByLine(poly, d, flat.f, inside);
        poly = clipByLine(poly, d, flat.g, inside);
      }
      if (poly.size() < 3) {
        continue;
      }
      // The index is taken from the faces kept so far, so a face skipped above leaves no gap.
      const int faceIndex = static_cast<int>(faces_.size());
      faces_.push_back(flat.face);
      const double det = cross(flat.f, flat.g);
      const auto base = static_cast<std::uint32_t>(vertices_.size());
      for (const gfx::Vec2& v : poly) {
        const gfx::Vec2 rel = minus(v, d);
        // Solves rel = s * f + t * g. With f = (2, 0), g = (0, 4) and rel = (1, 1), det is 8, s is
        // 4 / 8 and t is 2 / 8.
        vertices_.push_back({faceIndex, cross(rel, flat.g) / det, cross(flat.f, rel) / det});
        mesh_->uvs.push_back({(v.x - bounds.x) / w, (v.y - bounds.y) / h});
      }
      // A fan from the first point, which works because clipping keeps the polygon convex: four
      // points give (0, 1, 2) and (0, 2, 3).
      for (std::uint32_t i = 1; i + 1 < poly.size(); ++i) {
        mesh_->indices.insert(mesh_->indices.end(), {base, base + i, base + i + 1});
      }
    }
    mesh_->vertices.resize(vertices_.size());
  }

  // Projects the corner and the face edges at the current angle and rebuilds each vertex from its
  // s and t. Neighbouring pieces share an edge, so they stay joined as the box turns. At the baked
  // quarter this gives back the original picture.
  void move(const world::CameraAngle& angle) {
    const RenderBox r = box();
    const gfx::Vec2 k = toVec(projectToScreen(world(r, corner_), angle));
    std::vector<std::pair<gfx::Vec2, gfx::Vec2>> edges;
    edges.reserve(faces_.size());
    for (const Face& face : faces_) {
      edges.emplace_back(minus(toVec(projectToScreen(world(r, face.e1), angle)), k),
                         minus(toVec(projectToScreen(world(r, face.e2), angle)), k));
    }
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      const Vertex& v = vertices_[i];
      const auto& [f, g] = edges[static_cast<std::size_t>(v.face)];
      mesh_->vertices[i] = {k.x + v.s * f.x + v.t * g.x, k.y + v.s * f.y + v.t * g.y};
    }
  }

  ItemRenderContext context_;
  std::unique_ptr<ItemRenderer> inner_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Container> shown_;
  std::shared_ptr<gfx::Mesh> mesh_;
  std::shared_ptr<gfx::RenderTexture> texture_;
  std::vector<Face> faces_;
  std::vector<Vertex> vertices_;
  Xyz corner_;
  world::CameraAngle meshQuarter_{1, 0};
};

} // namespace

CameraTurnMeshInfo cameraTurnMeshInfo(const ItemRenderer& surface) {
  if (const auto* s = dynamic_cast<const CameraTurnSurface*>(&surface)) {
    return s->info();
  }
  return {};
}

std::unique_ptr<ItemRenderer> createCameraTurnSurface(const ItemRenderContext& context,
                                                      std::unique_ptr<ItemRenderer> inner) {
  // The class reads item and general without checking them, so an incomplete context gets the
  // inner renderer back unwrapped.
  if (!context.item || !context.general) {
    return inner;
  }
  return std::make_unique<CameraTurnSurface>(context, std::move(inner));
}

} // namespace vrw::render
