// Floors, walls, door frames and door legs: assembled from tile frames once per camera quarter
// and baked into one texture each.
#include "render/item_renderer.hpp"

#include "core/error.hpp"
#include "gfx/renderer.hpp"
#include "render/colour_rules.hpp"
#include "render/palette.hpp"
#include "render/projection.hpp"
#include "render/scenery_bake.hpp"
#include "render/scenery_frames.hpp"
#include "world/camera.hpp"
#include "world/collision.hpp"
#include "world/hashes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrw::render {

using world::Axis;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

namespace {

// Returns a reference, so callers can assign or add to one component of a vector through an axis
// chosen at run time. An axis that is neither x nor y selects z.
double& along(Xyz& v, Axis a) { return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z; }
double along(const Xyz& v, Axis a) { return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z; }
double sizeAlong(const Box& b, Axis a) { return a == Axis::x ? b.xd : a == Axis::y ? b.yd : b.zd; }
Xyz unitAlong(Axis a, double length = 1) {
  Xyz v;
  along(v, a) = length;
  return v;
}
// Meant for run axes, which lie on the ground: anything that is not x is answered as y, so passing
// z would give the y result.
bool axisReversed(Axis a, const world::CameraAngle& quarter) {
  return a == Axis::x ? xAxisReversed(quarter) : yAxisReversed(quarter);
}
gfx::Vec2 toVec(const world::Xy& p) { return {p.x, p.y}; }

// Shared by the four kinds: redrawn when the camera quarter changes, the output a stable
// container whose children are replaced.
class SceneryRenderer : public ItemRenderer {
public:
  // The context is copied but the item is held by reference, so the item must outlive the
  // renderer. The pointer is dereferenced here without a check; createSceneryRenderer tests it
  // beforehand.
  explicit SceneryRenderer(const ItemRenderContext& context)
      : context_(context), item_(*context.item), root_(std::make_shared<gfx::Container>()) {
    root_->label = std::string(world::itemTypeName(item_.type)) + " " + item_.id;
  }

  void tick(const ItemTickContext& tick) override {
    // The angle is reduced to its quarter first, so turning within one quarter costs no redraw.
    const world::CameraAngle quarter = world::cameraQuarter(context_.general->cameraAngle);
    // drawn_ forces the first draw, since the initial value of quarter_ could equal the real
    // quarter.
    if (!drawn_ || quarter != quarter_) {
      // Must be stored before redraw(), because project(), flips() and the subclasses' art choices
      // all read quarter_.
      quarter_ = quarter;
      drawn_ = true;
      root_->removeChildren();
      redraw();
    }
    // Runs on every tick, including the one that has just redrawn, so freshly built animations
    // start moving at once.
    advance(tick);
  }
  std::shared_ptr<gfx::Container> output() const override { return root_; }

protected:
  virtual void redraw() = 0;
  virtual void advance(const ItemTickContext&) {}

  const SheetTextures& textures() const { return *context_.general->roomTextures; }
  HasFrame hasFrame() const {
    // The sheet pointer is captured rather than this, so the returned function depends on the
    // sheet's lifetime and not on the renderer's.
    const SheetTextures* t = context_.general->roomTextures;
    return [t](std::string_view id) { return t->hasFrame(id); };
  }
  bool dimmed() const { return context_.room && context_.room->color.shade == "dimmed"; }
  std::string planet() const { return context_.room ? context_.room->planet : "generic"; }
  gfx::Vec2 project(const Xyz& v) const { return toVec(projectToScreen(v, quarter_)); }
  bool flips() const { return quarterFlipsSprites(quarter_); }

  std::shared_ptr<gfx::Sprite> sprite(std::string_view id, const std::string& label) const {
    auto s = textures().sprite(id);
    s->label = label.empty() ? std::string(id) : label;
    return s;
  }
  // A sprite whose anchor is a pivot in pixels of its frame.
  std::shared_ptr<gfx::Sprite> pivoted(std::string_view id, gfx::Vec2 pivot) const {
    auto s = sprite(id, {});
    // Anchors are fractions of the frame, so an empty frame would mean dividing by zero; it keeps
    // its default anchor instead. A pivot x of 16 in a frame 32 wide becomes 0.5.
    if (s->texture.width() > 0 && s->texture.height() > 0) {
      s->anchor = {pivot.x / s->texture.width(), pivot.y / s->texture.height()};
    }
    return s;
  }
  // baked_ goes along with each bake, so the texture a floor has reserved in advance is the one
  // offered to it.
  std::shared_ptr<gfx::Container> bake(const std::shared_ptr<gfx::Container>& content) {
    return bakeToSprite(context_.general->renderer, content, baked_);
  }

  ItemRenderContext context_;
  const Item& item_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::RenderTexture> baked_;
  world::CameraAngle quarter_{1, 0};
  bool drawn_ = false;
};

// ---- floors

std::array<world::Xy, 4> roundFrom(std::array<world::Xy, 4> c) {
  // Rotates the corners so that the one highest on screen comes first, keeping their cyclic order.
  // Heights 8, 0, 8, 16 become 0, 8, 16, 8. On a tie the earlier corner wins. The floor's outline
  // relies on this order to know which corners lie at the front.
  std::size_t top = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    if (c[i].y < c[top].y) {
      top = i;
    }
  }
  std::rotate(c.begin(), c.begin() + static_cast<long>(top), c.end());
  return c;
}

// Keeps the part of a polygon with min ≤ x ≤ max.
std::vector<gfx::Vec2> clipToSpan(const std::vector<gfx::Vec2>& in, double min, double max) {
  // Cuts against one vertical line: walks the edges, keeps each start point that is inside and
  // adds a point wherever an edge crosses the line. The modulo closes the ring, and an empty
  // polygon stays empty.
  auto clip = [](const std::vector<gfx::Vec2>& poly, double edge, bool keepAbove) {
    std::vector<gfx::Vec2> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const gfx::Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
      const bool ina = keepAbove ? a.x >= edge : a.x <= edge;
      const bool inb = keepAbove ? b.x >= edge : b.x <= edge;
      if (ina) {
        out.push_back(a);
      }
      if (ina != inb) {
        // The divisor cannot be zero, because ends on different sides of the line have different
        // x. From (0, 0) to (10, 20) with the line at 4, t is 0.4 and the new point is (4, 8).
        const double t = (edge - a.x) / (b.x - a.x);
        out.push_back({edge, a.y + t * (b.y - a.y)});
      }
    }
    return out;
  };
  return clip(clip(in, min, true), max, false);
}

class FloorRenderer final : public SceneryRenderer {
public:
  using SceneryRenderer::SceneryRenderer;
  ~FloorRenderer() override {
    // The clash graphic hangs in a layer outside root_, so it would stay on screen after the
    // renderer is gone unless it is detached here.
    if (clash_) {
      clash_->removeFromParent();
    }
  }

private:
  RenderBox renderBox() const {
    // The render box may differ from the collision box in size and offset. Without an entry for
    // this floor, the collision size with no offset is used.
    if (context_.renderBoxes) {
      if (auto found = context_.renderBoxes->find(&item_); found != context_.renderBoxes->end()) {
        return found->second;
      }
    }
    const Box& b = item_.state.box;
    return {{b.xd, b.yd, b.zd}, {}};
  }

  // One texture serves every quarter: sized for the largest of the four pictures.
  void reserveTexture(const RenderBox& r) {
    // Allocates once and then keeps the texture for later quarters.
    if (baked_ || !context_.general->renderer) {
      return;
    }
    // Width and height are maximised separately, so the widest quarter and the tallest one may be
    // different quarters.
    double w = 0, h = 0;
    for (const auto& q : world::quarterAngles) {
      double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
      for (double a : {0.0, 1.0}) {
        for (double b : {0.0, 1.0}) {
          const auto p = projectToScreen(
              {r.offset.x + a * r.size.x, r.offset.y + b * r.size.y, item_.state.box.zd}, q);
          x0 = std::min(x0, p.x);
          x1 = std::max(x1, p.x);
          y0 = std::min(y0, p.y);
          y1 = std::max(y1, p.y);
        }
      }
      // Tiles reach 8 above and below the corners, the edges hang below the front.
      w = std::max(w, x1 - x0 + 34);
      h = std::max(h, y1 - y0 + 36);
    }
    baked_ = std::make_shared<gfx::RenderTexture>(static_cast<int>(std::ceil(w)),
                                                  static_cast<int>(std::ceil(h)));
  }

  void redraw() override {
    const auto& config = item_.configAs<world::FloorConfig>();
    // Such a floor leaves root_ empty and gets no colour clash either.
    if (config.floorType == "none") {
      return;
    }
    const Box& box = item_.state.box;
    const RenderBox r = renderBox();
    reserveTexture(r);
    const double zd = box.zd;
    std::array<world::Xy, 4> corners{};
    const std::array<std::pair<double, double>, 4> unit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // Walks round the rectangle rather than row by row, so that neighbours in the array are
    // neighbours on the outline; roundFrom and the polygon below depend on that.
    for (std::size_t i = 0; i < 4; ++i) {
      corners[i] = projectToScreen(
          {r.offset.x + unit[i].first * r.size.x, r.offset.y + unit[i].second * r.size.y, zd},
          quarter_);
    }
    const auto c = roundFrom(corners);
    double minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (const auto& p : c) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // Walls and door frames can widen the span only when the room is known; otherwise the floor's
    // own footprint sets it.
    const ScreenSpan span =
        context_.room ? floorClipSpan(item_, *context_.room, quarter_, context_.renderBoxes)
                      : footprintScreenSpan({0, 0, 0, box.xd, box.yd, box.zd}, quarter_);
    auto content = std::make_shared<gfx::Container>();

    {
      auto surface = std::make_shared<gfx::Container>();
      const std::string tileId =
          floorTextureId(config.floorType, config.scenery.value_or(planet()), dimmed(), hasFrame());
      const FrameTexture tile = textures().frame(tileId);
      // Covers the bounding rectangle of the corners plus 8 pixels above and below, which leaves
      // room for the 3 pixel drop of the front edge. The clip polygon then cuts it to the floor's
      // shape.
      auto fill = std::make_shared<gfx::TilingSprite>(tile.texture, maxX - minX, maxY - minY + 16);
      fill->label = tileId;
      fill->position = {minX, minY - 8};
      Xyz f{};
      // Keeps the tile pattern on the grid of the natural footprint even when the box starts
      // elsewhere. With the footprint at x 0 and the box at 24, fx is -1.5 and its fraction 0.5,
      // so the first grid line lies 8 units into the box and a tile centre at 16.
      if (config.naturalFootprint) {
        const double fx = (config.naturalFootprint->position.x - box.x) / 16;
        const double fy = (config.naturalFootprint->position.y - box.y) / 16;
        f = {fx - std::floor(fx), fy - std::floor(fy), 0};
      }
      const gfx::Vec2 centre = project({(f.x + 0.5) * 16, (f.y + 0.5) * 16, zd});
      const double tw = tile.texture.width(), th = tile.texture.height();
      if (tw > 0 && th > 0) {
        const double px = centre.x - tw / 2 - fill->position.x;
        const double py = centre.y - th / 2 - fill->position.y;
        // Wraps the offset into the range from 0 up to the tile size, also for negative values:
        // with a tile 64 wide, -10 becomes 54. The size check above prevents a division by zero.
        fill->tilePosition = {px - tw * std::floor(px / tw), py - th * std::floor(py / th)};
      }
      surface->addChild(fill);
      // Added after the fill, so it draws over the tiles, and under the same parent, so the
      // floor's mask cuts it too.
      addOverdraw(*surface);

      // The two front edges are lowered by 3 pixels, with short vertical steps at the side corners
      // c[1] and c[3]. This works because roundFrom has put the rear corner at c[0], leaving c[2]
      // at the front.
      std::vector<gfx::Vec2> polygon{toVec(c[0]),          toVec(c[1]),
                                     {c[1].x, c[1].y + 3}, {c[2].x, c[2].y + 3},
                                     {c[3].x, c[3].y + 3}, toVec(c[3])};
      polygon = clipToSpan(polygon, span.min, span.max);
      // Clipping can leave nothing to fill. The surface and its outline are then left out, while
      // the edges are still tried.
      if (polygon.size() >= 3) {
        auto clip = std::make_shared<gfx::Graphics>();
        clip->fillPolygon(polygon, 0xFFFFFF);
        surface->addChild(clip);
        surface->setMask(clip);
        content->addChild(surface);
        // Traces the clipped polygon, so the cut ends are outlined too. It sits beside the masked
        // surface and not inside it, so the mask does not trim the line.
        auto outline = std::make_shared<gfx::Graphics>();
        outline->polyline(polygon, 1, outlineColour(), 1, true);
        content->addChild(outline);
      }
    }
    // Comes after the surface so that the edges draw over its lower rim.
    addEdges(*content, r, zd, span);
    root_->addChild(bake(content));
    // Kept out of the bake because it belongs to a separate layer.
    if (context_.general->twoTone() && context_.colourClashLayer) {
      addColourClash(r, zd);
    }
  }

  gfx::Colour outlineColour() const {
    // Black is the fallback throughout: in two-tone mode, without sheet metadata, and when the
    // palette lacks the outline colour.
    if (context_.general->twoTone() || !context_.general->spritesheetMeta) {
      return 0x000000;
    }
    const SpritesheetMetaData& meta = *context_.general->spritesheetMeta;
    // A dimmed room uses the dim palette where the sheet has one, else the normal palette.
    const Palette& palette = dimmed() && meta.paletteDim ? *meta.paletteDim : meta.palette;
    const std::string& name = meta.effectColourName(EffectRole::outline);
    if (!palette.find(name)) {
      return 0x000000;
    }
    return toHex(effectiveColour(palette, name, textures().sheet().ambient));
  }

  void addOverdraw(gfx::Container& surface) const {
    const SpritesheetMetaData* meta = context_.general->spritesheetMeta;
    if (!meta || !meta->showFloorOverDraw || !context_.room ||
        !textures().hasFrame("floorOverdraw.cornerNearWall")) {
      return;
    }
    const Box& box = item_.state.box;
    // Looks at walls and door legs in the whole room, not just those touching this floor; pieces
    // that fall outside the floor are removed by the surface's mask.
    for (const Item& other : context_.room->items) {
      Xyz direction;
      int count = 0;
      if (other.type == ItemType::wall) {
        direction = other.configAs<world::WallConfig>().direction;
        count = static_cast<int>(other.configAs<world::WallConfig>().tiles.size());
      } else if (other.type == ItemType::doorLegs) {
        direction = other.configAs<world::DoorLegsConfig>().direction;
        // Door legs are treated as two blocks of 16 along their run, where a wall has one block
        // per tile.
        count = 2;
      } else {
        continue;
      }
      const Xyz rotated = world::rotateByCameraAngle(direction, quarter_);
      if (world::isXPlusYNegative(rotated)) {
        continue;
      }
      const Axis across = world::majorAxis(direction);
      const Axis run = runAxisOf(direction);
      // Positions are relative to this floor's box, as is everything under root_.
      Xyz at{other.state.box.x - box.x, other.state.box.y - box.y, other.state.box.z - box.z};
      // With a negative direction the side to draw along is the far one on this axis, so the box's
      // thickness is added.
      if (along(direction, across) < 0) {
        along(at, across) += sizeAlong(other.state.box, across);
      }
      // When the run axis is reversed, a block's opposite end is the one to place the piece from,
      // hence one block further on.
      if (axisReversed(run, quarter_)) {
        along(at, run) += 16;
      }
      for (int i = 0; i < count; ++i) {
        auto piece = sprite("floorOverdraw.cornerNearWall", {});
        piece->anchor = {0, 1};
        piece->flipX = rotated.y > rotated.x;
        Xyz p = at;
        along(p, run) += 16 * i;
        piece->position = project(p);
        surface.addChild(piece);
      }
    }
  }

  struct Side {
    Xyz direction;
    Axis run;
    Xyz start; // the side's lowest corner
    double length;
  };
  // The sides lie at the top of the floor, height zd, and follow the render box rather than the
  // collision box. Both the edges and the colour clash walk this list.
  std::array<Side, 4> sides(const RenderBox& r, double zd) const {
    const Xyz o{r.offset.x, r.offset.y, zd};
    return {{{{0, -1, 0}, Axis::x, o, r.size.x},
             {{0, 1, 0}, Axis::x, {o.x, o.y + r.size.y, zd}, r.size.x},
             {{-1, 0, 0}, Axis::y, o, r.size.y},
             {{1, 0, 0}, Axis::y, {o.x + r.size.x, o.y, zd}, r.size.y}}};
  }

  void addEdges(gfx::Container& content, const RenderBox& r, double zd, const ScreenSpan& span) {
    auto edges = std::make_shared<gfx::Container>();
    for (const Side& side : sides(r, zd)) {
      const int o = floorEdgeIndex(side.direction, quarter_);
      // Indices 4 and 6 are the two sides facing the viewer; the rear sides get no edge.
      if (o != 4 && o != 6) {
        continue;
      }
      const std::string id = "floorEdge.d" + std::to_string(o);
      if (!textures().hasFrame(id)) {
        continue;
      }
      // Rounds up to whole pieces, so a length of 40 takes 3. The small subtraction stops rounding
      // noise on an exact 48 from adding a fourth.
      const int count = static_cast<int>(std::ceil(side.length / 16 - 1e-9));
      // On a reversed axis the pieces are lined up with the far end, so the surplus hangs over the
      // start. For length 40 the shift is 16 - (48 - 40) = 8, giving positions 8, 24 and 40;
      // otherwise they are 0, 16 and 32.
      const double shift = axisReversed(side.run, quarter_) ? 16 - (16.0 * count - side.length) : 0;
      for (int j = 0; j < count; ++j) {
        auto piece = sprite(id, {});
        Xyz p = side.start;
        along(p, side.run) += 16.0 * j + shift;
        piece->position = project(p);
        edges->addChild(piece);
      }
    }
    if (edges->children().empty()) {
      return;
    }
    auto clip = std::make_shared<gfx::Graphics>();
    // Limits the edges horizontally only, cutting off surplus piece length; the height is large
    // enough not to matter.
    clip->fillRect({span.min, -100000, span.max - span.min, 200000}, 0xFFFFFF);
    edges->addChild(clip);
    edges->setMask(clip);
    content.addChild(edges);
  }

  void addColourClash(const RenderBox& r, double zd) {
    if (!context_.room) {
      return;
    }
    const RoomColour colour{context_.room->color.hue, context_.room->color.shade};
    const ColourScheme& scheme = colourScheme(colour);
    // Replaces the pointer without detaching an earlier graphic, so tick() has to clear that one
    // before the redraw.
    clash_ = std::make_shared<gfx::Graphics>();
    clash_->label = "colourClash " + item_.id;
    for (const Side& side : sides(r, zd)) {
      const int o = floorEdgeIndex(side.direction, quarter_);
      if (o != 4 && o != 6) {
        continue;
      }
      const EdgeHue& hue = o == 6 ? scheme.towards : scheme.right;
      // Each edge has its own hue from the scheme but keeps the room's shade.
      const gfx::Colour cell =
          toHex(twoTonePalette().at(twoToneColourName(RoomColour{hue.hue, colour.shade})));
      const int count = static_cast<int>(std::ceil(side.length / 16 - 1e-9));
      for (int j = 0; j < count; ++j) {
        Xyz a = side.start;
        along(a, side.run) += 16.0 * j;
        Xyz b = a;
        // Unlike the edge pieces, the last cell is shortened to fit: a side of 40 gives cells of
        // 16, 16 and 8.
        along(b, side.run) += std::min(16.0, side.length - 16.0 * j);
        const gfx::Vec2 pa = project(a), pb = project(b);
        const double x0 = std::min(pa.x, pb.x), x1 = std::max(pa.x, pb.x);
        // A cell is an upright rectangle 8 pixels tall that starts at the lower of its two
        // projected ends.
        clash_->fillRect({x0, std::max(pa.y, pb.y), x1 - x0, 8}, cell);
      }
    }
    // The cells were drawn relative to the box. Outside root_ nothing else moves them, so the
    // graphic carries the floor's own screen position.
    clash_->position =
        toVec(projectToScreen({item_.state.box.x, item_.state.box.y, item_.state.box.z}, quarter_));
    context_.colourClashLayer->addChild(clash_);
  }

  void redrawClashCleanup() {
    if (clash_) {
      clash_->removeFromParent();
      clash_.reset();
    }
  }

public:
  void tick(const ItemTickContext& tick) override {
    const world::CameraAngle quarter = world::cameraQuarter(context_.general->cameraAngle);
    if (drawn_ && quarter != quarter_) {
      // Must happen before the base tick, whose redraw assigns a new clash_; the old graphic would
      // otherwise stay in the layer. Before the first draw there is nothing to remove.
      redrawClashCleanup();
    }
    SceneryRenderer::tick(tick);
  }

private:
  std::shared_ptr<gfx::Graphics> clash_;
};

// ---- walls

class WallRenderer final : public SceneryRenderer {
public:
  using SceneryRenderer::SceneryRenderer;

private:
  // A window shows the sky clear when a floor in front of the wall, beside it along its run, is
  // drawn before it.
  bool windowsClear() const {
    // Without draw-order edges there is no way to tell what is drawn before the wall, so its
    // windows stay as given.
    if (!context_.zEdges) {
      return false;
    }
    const auto& config = item_.configAs<world::WallConfig>();
    const Axis run = runAxisOf(config.direction);
    const Box& wb = item_.state.box;
    const double w0 = run == Axis::x ? wb.x : wb.y;
    const double w1 = w0 + sizeAlong(wb, run);
    return context_.zEdges->scanForEdgeToMatching(&item_, [&](const Item* node) {
      if (node->type != ItemType::floor ||
          node->configAs<world::FloorConfig>().floorType == "none") {
        return false;
      }
      const Box& fb = node->state.box;
      const double f0 = run == Axis::x ? fb.x : fb.y;
      const double f1 = f0 + sizeAlong(fb, run);
      // True when the two ranges do not overlap along the run. Touching counts as beside: for a
      // wall from 0 to 32 and a floor from 32 to 64, f0 < w1 fails and the floor matches.
      return !(f0 < w1 && f1 > w0);
    });
  }

  void redraw() override {
    // Comes before the hidden-wall return, so that screens from the previous quarter are not
    // advanced after leaving root_.
    screens_.clear();
    const auto& config = item_.configAs<world::WallConfig>();
    if (wallHiddenAt(config.direction, quarter_)) {
      return;
    }
    const int k = fourWayArtIndex(config.direction, quarter_);
    const Axis across = world::majorAxis(config.direction);
    const Axis run = runAxisOf(config.direction);
    const bool moonbase = planet() == "moonbase";
    const bool clear = moonbase && windowsClear();
    // Uses the index before mirroring, because the screens are flipped by this value and not by
    // flips() as the tiles are.
    const bool facesAway = wallSeenIndex(config.direction, quarter_) == 2;
    Xyz origin;
    // The tiles stand on the face the wall's direction points away from when that direction is
    // negative, so the origin moves across by the box's thickness.
    if (along(config.direction, across) < 0) {
      along(origin, across) = sizeAlong(item_.state.box, across);
    }
    if (axisReversed(run, quarter_)) {
      along(origin, run) = 16;
    }
    const gfx::Vec2 pivot{k == 2 ? 16.0 : 0.0, 56};
    const int endBlock = wallEndBlock(item_, quarter_);
    auto tiles = std::make_shared<gfx::Container>();
    std::vector<std::shared_ptr<gfx::Container>> live;
    for (int i = 0; i < static_cast<int>(config.tiles.size()); ++i) {
      std::string tile = config.tiles[static_cast<std::size_t>(i)];
      // The given name is kept because a window may be swapped for its clear form, while the
      // screen animation is looked up by the original name.
      const std::string given = tile;
      if (clear && isMoonbaseWindowTile(tile)) {
        tile = "window-clear";
      }
      Xyz at = origin;
      along(at, run) += 16.0 * i;
      const gfx::Vec2 place = project(at);
      auto piece = pivoted(wallTileFrameId(planet(), tile, k, dimmed(), hasFrame()), pivot);
      piece->position = place;
      piece->flipX = flips();
      tiles->addChild(piece);

      // Only the end block can need the piece, and not when it is a coil or when another wall
      // carries on past it. The tile is already in the container, so the transition draws over it.
      if (moonbase && i == endBlock && tile != "coil" && context_.room &&
          !wallContinuesPastEnd(*context_.room, item_, quarter_)) {
        addDoorTransition(*tiles, *piece, k, place, pivot);
      }
      const std::string screenId = "moonbase.wall.screen." + given + ".d2";
      if (moonbase && textures().sheet().hasAnimation(screenId)) {
        auto screen =
            std::make_shared<AnimatedSprite>(textures(), textures().sheet().animation(screenId));
        screen->label = screenId;
        AnimationPlayback playback;
        // The phase comes from the item's hash and the tile's index, so screens rebuilt for
        // another quarter start from the same inputs.
        playback.startFramePhase = world::goldenStep(item_.hash, i);
        screen->setPlayback(playback);
        // Shifts the screen half a block sideways, towards the side the wall is seen from, and 23
        // pixels up.
        screen->position = {place.x + (facesAway ? -8.0 : 8.0), place.y - 23};
        screen->setFlipX(!facesAway);
        screens_.push_back(screen);
        // Screens stay out of the baked texture because their frames change; they are added after
        // it and so draw on top.
        live.push_back(screen);
      }
    }
    root_->addChild(bake(tiles));
    for (auto& s : live) {
      root_->addChild(s);
    }
  }

  // The end tile cut where the door transition piece takes over, and the piece drawn over it.
  void addDoorTransition(gfx::Container& tiles, gfx::Sprite& tile, int k, gfx::Vec2 place,
                         gfx::Vec2 pivot) {
    const std::string base = "moonbase.wallDoorTransition.d" + std::to_string(k);
    const std::string id = dimmed() && textures().hasFrame(base + ".dark") ? base + ".dark" : base;
    // Checked before the mask is applied, so the tile is not cut when there is no piece to fill
    // the gap.
    if (!textures().hasFrame(id)) {
      return;
    }
    const SheetTextures* original = context_.general->baseTextures;
    gfx::Renderer* renderer = context_.general->renderer;
    // The mask shape is taken from the base sheet, not the room's. Without it or a renderer, the
    // piece is simply drawn over the whole tile.
    if (renderer && original && original->hasFrame(base + ".mask")) {
      auto maskShape = original->sprite(base + ".mask");
      // Sharing the tile's anchor lines the mask up with the tile's pivot.
      maskShape->anchor = tile.anchor;
      const gfx::Rect area = tile.quad();
      tile.setMask(inverseMask(*renderer, *maskShape, area));
    }
    auto piece = pivoted(id, pivot);
    piece->label = id;
    piece->position = place;
    piece->flipX = flips();
    tiles.addChild(piece);
  }

  void advance(const ItemTickContext& tick) override {
    // Pausing stops the screens but not the redraw for a new quarter, which tick() does before
    // this call.
    if (context_.general->paused) {
      return;
    }
    for (auto& s : screens_) {
      s->advance(tick.deltaMS);
    }
  }

  std::vector<std::shared_ptr<AnimatedSprite>> screens_;
};

// ---- doors

Axis doorRunAxis(const Item& item) {
  // Any item that is not a door frame is read as door legs, so this must be called with those two
  // types only.
  const Xyz& d = item.type == ItemType::doorFrame
                     ? item.configAs<world::DoorFrameConfig>().direction
                     : item.configAs<world::DoorLegsConfig>().direction;
  return runAxisOf(d);
}

class DoorFrameRenderer final : public SceneryRenderer {
public:
  using SceneryRenderer::SceneryRenderer;

private:
  std::string toRoomHue() const {
    const auto& config = item_.configAs<world::DoorFrameConfig>();
    // Falls back in steps: the hue of the room the door leads to, then that of the door's own
    // room, then white.
    if (const world::Campaign* campaign = context_.general->campaign) {
      if (auto found = campaign->rooms.find(config.toRoom); found != campaign->rooms.end()) {
        return found->second.color.hue;
      }
    }
    return context_.room ? context_.room->color.hue : "white";
  }

  void redraw() override {
    const auto& config = item_.configAs<world::DoorFrameConfig>();
    const Axis run = doorRunAxis(item_);
    const std::string part = doorFramePartAt(config.part, run, quarter_);
    const std::string id = doorFrameId(planet(), run, part, dimmed(), toRoomHue(), hasFrame());
    auto piece = sprite(id, {});
    gfx::Vec2 at = project(doorOffset(item_, quarter_));
    if (config.part == "top") {
      // Odd quarters mirror the sprites, which exchanges the two axes as they appear on screen.
      // The one pixel nudge of the top piece has to follow the seen axis.
      const Axis seen = quarterFlipsSprites(quarter_) ? (run == Axis::x ? Axis::y : Axis::x) : run;
      at.x += seen == Axis::x ? -1 : 1;
    }
    // On a reversed axis the sprite is placed from the far end of its run, which is the offset
    // plus the size of the render box, or the collision box where there is none.
    if (axisReversed(run, quarter_)) {
      Xyz size{item_.state.box.xd, item_.state.box.yd, item_.state.box.zd};
      Xyz offset;
      if (context_.renderBoxes) {
        if (auto rb = context_.renderBoxes->find(&item_); rb != context_.renderBoxes->end()) {
          size = rb->second.size;
          offset = rb->second.offset;
        }
      }
      const gfx::Vec2 move = project(unitAlong(run, along(size, run) + along(offset, run)));
      at.x += move.x;
      at.y += move.y;
    }
    piece->position = at;
    piece->flipX = flips();
    root_->addChild(piece);
  }
};

class DoorLegsRenderer final : public SceneryRenderer {
public:
  using SceneryRenderer::SceneryRenderer;

private:
  void redraw() override {
    const auto& config = item_.configAs<world::DoorLegsConfig>();
    const Axis run = doorRunAxis(item_);
    const std::string d = ".d" + std::to_string(doorArtNumber(run));
    // At height 0 a floating threshold would have nothing to float above, so the standing pieces
    // are used.
    const bool floating = doorPieceFloating(item_, quarter_) && config.height != 0;
    auto pieces = std::make_shared<gfx::Container>();
    auto add = [&](const std::string& name, const Xyz& at) {
      auto piece = sprite(doorLegsFrameId(planet(), name + d, dimmed(), hasFrame()), {});
      piece->position = project(at);
      piece->flipX = flips();
      pieces->addChild(piece);
    };
    if (floating) {
      for (int i = 0; i < 2; ++i) {
        // Two threshold pieces of one block each, side by side at the height of the door's sill.
        add("door.floatingThreshold", unitAlong(run, 16.0 * i) + Xyz{0, 0, 12 * config.height});
      }
    } else {
      add("door.legs.base", {});
      // Pillars fill the levels between base and threshold. Height 3 gives pillars at 12 and 24
      // and the threshold at 36; height 1 gives no pillar.
      for (int h = 1; h < config.height; ++h) {
        add("door.legs.pillar", {0, 0, 12.0 * h});
      }
      add("door.legs.threshold", {0, 0, 12 * config.height});
    }
    auto baked = bake(pieces);
    Xyz offset = doorOffset(item_, quarter_);
    if (axisReversed(run, quarter_)) {
      // Moves by the length of one piece: a floating piece spans 16, while base, pillar and
      // threshold are placed once for the full 32.
      offset = offset + unitAlong(run, floating ? 16 : 32);
    }
    const gfx::Vec2 at = project(offset);
    // Added to the position the bake returned, which must be kept for the content to stay where it
    // was laid out.
    baked->position = {baked->position.x + at.x, baked->position.y + at.y};
    root_->addChild(baked);
  }
};

} // namespace

// Lists the same four types as the switch in createSceneryRenderer; a new type has to be added to
// both.
bool isSceneryType(ItemType type) {
  return type == ItemType::floor || type == ItemType::wall || type == ItemType::doorFrame ||
         type == ItemType::doorLegs;
}

std::unique_ptr<ItemRenderer> createSceneryRenderer(const ItemRenderContext& context) {
  // The renderers dereference these pointers without further checks, so a missing one is reported
  // here. The room itself is optional.
  if (!context.item || !context.general || !context.general->roomTextures) {
    throw core::Error("createSceneryRenderer needs an item and the room's sheet");
  }
  switch (context.item->type) {
  case ItemType::floor: return std::make_unique<FloorRenderer>(context);
  case ItemType::wall: return std::make_unique<WallRenderer>(context);
  case ItemType::doorFrame: return std::make_unique<DoorFrameRenderer>(context);
  case ItemType::doorLegs: return std::make_unique<DoorLegsRenderer>(context);
  // Other item types are not an error; the caller gets a null pointer and has to test for it.
  default: return nullptr;
  }
}

} // namespace vrw::render
