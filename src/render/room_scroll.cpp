/*
 * Works out where a room rests on screen, where it moves to follow the current character, and how
 * it gets there over time. The room's extents are measured from its items, turned into a resting
 * place with flags for the sides that overflow the screen, and combined with the character's place
 * into a target. Each tick glides the stored position towards that target, or blends two targets
 * during a camera turn, then adds the look offset, places the container and ticks the wrapped
 * layer.
 */
#include "render/room_scroll.hpp"

#include "core/error.hpp"
#include "render/projection.hpp"
#include "world/camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrw::render {

namespace {

constexpr double lookDecayDelayMs = 1250;
constexpr double glideMs = 300;
// Squared distance: the room stays put while it is within 6 pixels of its target, so small steps
// of the character don't move it.
constexpr double stillWithinSquared = 36;
constexpr double wallDrawnHeight = 50;

struct Span {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return lo > hi; }
};

// The four corners of a horizontal face.
template <class F> void forEachCorner(const world::Box& b, double z, F&& f) {
  for (double x : {b.x, b.x + b.xd}) {
    for (double y : {b.y, b.y + b.yd}) {
      f(world::Xyz{x, y, z});
    }
  }
}

// Items that draw nothing do not count towards the room's height.
bool drawsNothing(world::ItemType t) {
  using world::ItemType;
  return t == ItemType::portal || t == ItemType::stopAutowalk || t == ItemType::blocker ||
         t == ItemType::soundEffect || t == ItemType::outOfBounds || t == ItemType::emitter ||
         t == ItemType::timer;
}

bool isHiddenWall(const world::Item& item, const world::CameraAngle& quarter) {
  const auto* wall = item.configIf<world::WallConfig>();
  return wall && world::isXPlusYNegative(world::rotateByCameraAngle(wall->direction, quarter));
}

// The top of what an item draws, in world z.
double drawnTop(const world::Item& item) {
  const world::Box& b = item.state.box;
  if (item.type == world::ItemType::wall) {
    return b.z + wallDrawnHeight;
  }
  if (const auto* lift = item.configIf<world::LiftConfig>()) {
    // A lift counts at the higher of its present place and its configured top, which is given in
    // blocks, so the extents don't change as it rides below that top.
    return std::max(b.z, lift->top * world::blockSize.z) + b.zd;
  }
  return b.z + b.zd;
}

} // namespace

// Projects the top corners of each floor for the edges, then lets the other drawn items raise the
// top. Without a floor the result stays all zeros, even if the room has other items.
RoomExtents roomExtents(const world::Room& room, const world::CameraAngle& angle) {
  const world::CameraAngle quarter = world::cameraQuarter(angle);
  Span floorX, floorY, topY;
  Span footX, footY;
  double floorTopZ = 0;
  bool anyFloor = false;
  for (const world::Item& item : room.items) {
    if (item.type == world::ItemType::timer) {
      continue;
    }
    const world::Box& b = item.state.box;
    if (item.type == world::ItemType::floor) {
      const double z = b.z + b.zd;
      forEachCorner(b, z, [&](const world::Xyz& p) {
        const Xy s = projectToScreen(p, angle);
        floorX.add(s.x);
        floorY.add(s.y);
      });
      footX.add(b.x);
      footX.add(b.x + b.xd);
      footY.add(b.y);
      footY.add(b.y + b.yd);
      floorTopZ = anyFloor ? std::max(floorTopZ, z) : z;
      anyFloor = true;
    }
    if (drawsNothing(item.type) || isHiddenWall(item, quarter)) {
      continue;
    }
    forEachCorner(b, drawnTop(item),
                  [&](const world::Xyz& p) { topY.add(projectToScreen(p, angle).y); });
  }
  RoomExtents e;
  if (!anyFloor) {
    return e;
  }
  e.edgeLeftX = floorX.lo;
  e.edgeRightX = floorX.hi;
  e.floorsTopY = floorY.lo;
  e.floorsBottomY = floorY.hi;
  e.topY = topY.empty() ? floorY.lo : std::min(topY.lo, floorY.lo);
  // The corner of the floors' footprint drawn lowest on screen is nearest the viewer.
  double nearestY = -std::numeric_limits<double>::infinity();
  // Uses the rectangle round all floors at the highest floor top, so in an L-shaped room the
  // corner found may lie where no floor is.
  for (double x : {footX.lo, footX.hi}) {
    for (double y : {footY.lo, footY.hi}) {
      const Xy s = projectToScreen({x, y, floorTopZ}, angle);
      if (s.y > nearestY) {
        nearestY = s.y;
        e.nearCornerX = s.x;
      }
    }
  }
  return e;
}

// Across, f is the way from the near corner to the middle of the floors. In full it centres the
// room; it is halved when the width fits and there are no on-screen controls. With edges at -100
// and 200, the near corner at 0 and a screen 800 wide, home.x is 400 - 50 = 350, or 375 when
// halved.
HomeLayout homeLayout(const RoomExtents& extents, const world::Xy& screen, bool onScreenControls) {
  const double l = extents.edgeLeftX, r = extents.edgeRightX, b = extents.floorsBottomY;
  const double n = extents.nearCornerX, t = extents.topY;
  const double w = r - l, h = b - t;
  const bool fitsY = screen.y >= h, fitsX = screen.x >= w;
  const bool c = onScreenControls;
  double f = (l + r) / 2 - n;
  if (fitsX && !c) {
    f = f / 2;
  }
  HomeLayout layout;
  layout.extents = extents;
  layout.home.x = screen.x / 2 - (n + f);
  if (fitsY && c) {
    layout.home.y = std::floor((screen.y + h) / 2) - b;
  } else {
    // Here the floors' bottom sits near the screen's bottom: 16 above it when the height fits,
    // level with it when not, and 4 below it for a tall room with controls.
    const double m = c ? -4 : (fitsY ? 16 : 0);
    const double lift = fitsX && fitsY && !c ? std::abs(f / 2) : 0;
    layout.home.y = screen.y - m - b - lift;
  }
  layout.scrollableLeft = layout.home.x + l < 0;
  layout.scrollableRight = layout.home.x + r > screen.x;
  layout.scrollableUp = layout.home.y + t < 0;
  return layout;
}

// Compares the character with the room at home, not at its current scroll, so the answer depends
// on where the character stands and can't feed back on itself.
world::Xy scrollTarget(const HomeLayout& layout, const world::Xyz& origin,
                       const world::CameraAngle& angle, const world::Xy& screen,
                       bool onScreenControls) {
  const Xy p = projectToScreen(origin, angle);
  const Xy s{p.x + layout.home.x, p.y + layout.home.y};
  const double margin = onScreenControls ? 64 : 0;
  const double l = layout.extents.edgeLeftX, r = layout.extents.edgeRightX;
  const double inf = std::numeric_limits<double>::infinity();
  world::Xy target = layout.home;
  // In the left 40% the room moves right until the character reaches that line, but its left edge
  // stops at the margin. On an 800 screen with l = -500 and no controls, a character at -150 gives
  // min(500, 470) = 470, and one at -300 stops at 500.
  if (layout.scrollableLeft && s.x < 0.4 * screen.x) {
    const double e = std::max(p.x, onScreenControls ? l + 64 : -inf);
    target.x = std::min(-l + margin, 0.4 * screen.x - e);
  } else if (layout.scrollableRight && s.x > 0.6 * screen.x) {
    const double e = std::min(p.x, onScreenControls ? r - 64 : inf);
    target.x = std::max(screen.x - r - margin, 0.6 * screen.x - e);
  }
  if (layout.scrollableUp && s.y < 0.4 * screen.y) {
    target.y = 0.4 * screen.y - p.y;
  }
  return target;
}

RoomScrollRenderer::RoomScrollRenderer(const RenderContext& general,
                                       std::shared_ptr<const world::Room> room,
                                       std::unique_ptr<RoomLayer> inner)
    : general_(general), room_(std::move(room)), inner_(std::move(inner)),
      container_(std::make_shared<gfx::Container>()), lastLookRoomTime_(world::neverTime) {
  if (!inner_ || !inner_->output()) {
    throw core::Error("can't scroll a renderer without graphics");
  }
  container_->label = "roomScroll";
  container_->addChild(inner_->output());
}

RoomScrollRenderer::~RoomScrollRenderer() {
  inner_.reset();
  container_->removeFromParent();
  container_->removeChildren();
}

void RoomScrollRenderer::drawBounds(const HomeLayout& layout) {
  if (!bounds_) {
    bounds_ = std::make_shared<gfx::Graphics>();
    bounds_->label = "roomScrollBounds";
    bounds_->setZIndex(1);
    container_->addChild(bounds_);
  }
  const RoomExtents& e = layout.extents;
  bounds_->clear();
  bounds_->strokeRect({e.edgeLeftX, e.topY, e.edgeRightX - e.edgeLeftX, e.floorsBottomY - e.topY},
                      1, 0xFF0000);
  bounds_->strokeRect(
      {e.edgeLeftX, e.floorsTopY, e.edgeRightX - e.edgeLeftX, e.floorsBottomY - e.floorsTopY}, 1,
      0x0000FF);
}

void RoomScrollRenderer::tick(const RoomTick& tick) {
  const double d = tick.deltaMS;
  const world::Xy k = tick.keyboardLook, t = tick.touchLook;
  if (k.x * k.x + k.y * k.y + t.x * t.x + t.y * t.y < 0.0001) {
    // The offset holds for 1250 ms of room time after the last look, then loses d / 300 of what is
    // left each tick: a tenth at 30 ms, all of it at 300 ms or more.
    if (room_->roomTime - lastLookRoomTime_ > lookDecayDelayMs) {
      const double f = std::min(1.0, d / glideMs);
      lookOffset_ = {lookOffset_.x - lookOffset_.x * f, lookOffset_.y - lookOffset_.y * f};
    }
  } else {
    lastLookRoomTime_ = room_->roomTime;
    lookOffset_ = {lookOffset_.x + k.x * 0.2 * d - t.x, lookOffset_.y + k.y * 0.2 * d - t.y};
  }

  const world::Item* character =
      general_.gameState ? world::currentPlayableItem(*general_.gameState) : nullptr;
  // The current character may be in another room; then this one keeps its last position and only
  // the look offset still moves it.
  if (character != nullptr && room_->items.find(character->id) != character) {
    character = nullptr;
  }
  const world::Xy screen = tick.screenSize;
  const bool c = general_.onScreenControls;
  const world::CameraAngle angle = general_.cameraAngle;
  const bool turning = !world::isExactAxisUnitVector(angle);
  const auto& turn = general_.gameState ? general_.gameState->cameraTransition : std::nullopt;

  if (character != nullptr) {
    const world::Xyz origin{character->state.box.x, character->state.box.y, character->state.box.z};
    // Blends the targets of both angles, worked out anew each tick, so the blend follows a
    // character walking during the turn. Only the layouts are cached, as they don't depend on the
    // character.
    if (turning && turn) {
      const world::CameraAngle from = turn->fromAngle;
      const world::CameraAngle to = general_.gameState->targetCameraAngle;
      if (!turnLayouts_ || !(turnLayouts_->from == from) || !(turnLayouts_->to == to) ||
          !(turnLayouts_->screen == screen)) {
        turnLayouts_ =
            TurnLayouts{from, to, screen, homeLayout(roomExtents(*room_, from), screen, c),
                        homeLayout(roomExtents(*room_, to), screen, c)};
      }
      const world::Xy s = scrollTarget(turnLayouts_->start, origin, from, screen, c);
      const world::Xy e = scrollTarget(turnLayouts_->target, origin, to, screen, c);
      const double eased = world::easedProgress(*turn);
      position_ = {s.x + (e.x - s.x) * eased, s.y + (e.y - s.y) * eased};
      positioned_ = true;
      wasTurning_ = true;
    } else {
      const world::CameraAngle quarter = world::cameraQuarter(angle);
      const bool quarterChanged = !lastQuarter_ || !(*lastQuarter_ == quarter);
      if (quarterChanged || !layout_ || !(layoutScreen_ == screen)) {
        layout_ = homeLayout(roomExtents(*room_, quarter), screen, c);
        layoutScreen_ = screen;
      }
      lastQuarter_ = quarter;
      const world::Xy o = scrollTarget(*layout_, origin, quarter, screen, c);
      // Jumps straight to the target on the first placing, at a new quarter and after a turn;
      // gliding from a position that belongs to another angle would sweep the room across the
      // screen.
      if (!positioned_ || quarterChanged || wasTurning_) {
        position_ = o;
      } else {
        const world::Xy delta{position_.x - o.x, position_.y - o.y};
        if (delta.x * delta.x + delta.y * delta.y > stillWithinSquared) {
          // Takes a share of the distance, so the glide slows as it nears: 60 pixels off, a 30 ms
          // tick moves 6. The cap at 1 keeps a long tick from overshooting.
          const double f = std::min(1.0, d / glideMs);
          position_ = {position_.x - delta.x * f, position_.y - delta.y * f};
        }
      }
      positioned_ = true;
      wasTurning_ = false;
      turnLayouts_.reset();
    }
  }

  container_->position = {snapToPixels(position_.x + lookOffset_.x, general_.upscale),
                          snapToPixels(position_.y + lookOffset_.y, general_.upscale)};
  if (general_.displaySettings.showRoomScrollBounds && layout_) {
    drawBounds(*layout_);
  }
  inner_->tick(tick);
}

} // namespace vrw::render
