/*
 * Picks the names and placings of scenery art, and the shadow rules, for an item at a given camera
 * quarter. The id builders try dimmed, planet or hued frames through a lookup supplied by the
 * caller and fall back to plainer ones. Wall, door and floor geometry turns world directions into
 * seen ones, since flipped or reversed quarters change which end or edge is meant. For shadows,
 * one group of tests decides which casters reach a receiver and another function picks the
 * receiver's mask; apart from the scratch lists of the coverage test, nothing is kept between
 * calls.
 */
#include "render/scenery_frames.hpp"

#include "core/error.hpp"
#include "render/projection.hpp"
#include "world/collision.hpp"
#include "world/item_tables.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::render {

using world::Axis;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

namespace {

double along(const Xyz& v, Axis a) { return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z; }
double& along(Xyz& v, Axis a) { return a == Axis::x ? v.x : a == Axis::y ? v.y : v.z; }
double sizeAlong(const Box& b, Axis a) { return a == Axis::x ? b.xd : a == Axis::y ? b.yd : b.zd; }

bool axisReversed(Axis a, const world::CameraAngle& quarter) {
  return a == Axis::x ? xAxisReversed(quarter) : yAxisReversed(quarter);
}

// Axes as seen: x and y exchange at the odd quarters.
Axis seenAxis(Axis a, const world::CameraAngle& quarter) {
  if (!quarterFlipsSprites(quarter) || a == Axis::z) {
    return a;
  }
  return a == Axis::x ? Axis::y : Axis::x;
}

const world::Xyz* doorDirection(const Item& item) {
  if (const auto* f = item.configIf<world::DoorFrameConfig>()) {
    return &f->direction;
  }
  if (const auto* l = item.configIf<world::DoorLegsConfig>()) {
    return &l->direction;
  }
  return nullptr;
}

std::string styleOf(const Item& item) {
  if (const auto* b = item.configIf<world::BlockConfig>()) {
    return b->style;
  }
  if (const auto* s = item.configIf<world::StyleConfig>()) {
    return s->style;
  }
  if (const auto* d = item.configIf<world::DeadlyBlockConfig>()) {
    return d->style;
  }
  return {};
}

// The mask of a repeated item is raised 12 for each block above the first, so three blocks high
// gives 24. Without an item, or when not repeated, times and raise keep their defaults.
ShadowMaskSpec frameMask(std::string id, bool repeated = false, const Item* item = nullptr) {
  ShadowMaskSpec spec;
  spec.textureId = std::move(id);
  if (repeated && item) {
    spec.times = world::timesOf(item->config).orOne();
    spec.raise = 12 * (spec.times.z - 1);
  }
  return spec;
}

// Height in blocks of 12, at least 1 so that a flat box doesn't give a negative raise: 24 gives 2,
// 0 gives 1.
double blocksTall(const Item& item) { return std::max(1.0, std::round(item.state.box.zd / 12)); }

ShadowMaskSpec facingMask(std::string_view name, const Xyz& facing, const Item& item,
                          const world::CameraAngle& quarter) {
  const int c = fourWayArtIndex(facing, quarter);
  ShadowMaskSpec spec;
  // Two masks serve four facings: 2 and 4 use d2 and d4 as they are, 0 and 6 use the same two
  // mirrored.
  spec.textureId = "shadowMask." + std::string(name) + (c == 0 || c == 2 ? ".d2" : ".d4");
  spec.flipX = c == 0 || c == 6;
  spec.raise = 12 * (blocksTall(item) - 1);
  return spec;
}

ShadowMaskSpec characterMask(std::string_view name, const Xyz& facing, bool falling,
                             const Item& item, const world::CameraAngle& quarter,
                             const HasFrame& hasFrame) {
  int l = eightWayArtIndex(facing, quarter);
  ShadowMaskSpec spec;
  // Mirrored facings borrow the mask of their opposite: 0 becomes 2, 7 becomes 3 and 6 becomes 4.
  // Facings 1 and 5 would map to themselves, so they are left unflipped.
  if (l == 0 || l == 7 || l == 6) {
    l = (10 - l) % 8;
    spec.flipX = true;
  }
  const std::string d = ".d" + std::to_string(l);
  const std::string fallingId = "shadowMask." + std::string(name) + ".falling" + d;
  spec.textureId =
      falling && hasFrame(fallingId) ? fallingId : "shadowMask." + std::string(name) + d;
  spec.raise = 12 * (blocksTall(item) - 1);
  return spec;
}

// Live players take their facing and falling from their state; scenery players use the configured
// start direction and never count as falling. With neither, the mask faces towards. A quibdorl
// borrows the quib mask.
std::optional<ShadowMaskSpec> playableMask(std::string_view which, const Item& item,
                                           const world::CameraAngle& quarter,
                                           const HasFrame& hasFrame) {
  const std::string name = which == "quibdorl" ? "quib" : std::string(which);
  Xyz facing = world::directionVector(world::Direction::towards);
  bool falling = false;
  if (const auto* scenery = item.configIf<world::SceneryPlayerConfig>()) {
    facing = scenery->startDirection.value_or(facing);
  } else if (const auto* p = world::playableState(item)) {
    facing = p->visualFacingVector;
    falling = p->action == world::PlayableAction::falling;
  }
  return characterMask(name, facing, falling, item, quarter, hasFrame);
}

// Teleporters flash while a character stands on them, as they are drawn.
bool standsOnByCharacter(const Item& item) {
  return std::any_of(item.state.stoodOnBy.begin(), item.state.stoodOnBy.end(), [](const auto& id) {
    return id == "quib" || id == "dorl" || id == "quibdorl";
  });
}

// Exact comparison with a little slack: boxes from block positions are whole numbers.
constexpr double thin = 0.0001;

} // namespace

// Throws for a floor type other than deadly and standable, so a floor of type none must be left
// out before the call. The scenery plays no part in a deadly floor's id.
std::string floorTextureId(std::string_view floorType, std::string_view scenery, bool dimmed,
                           const HasFrame& hasFrame) {
  std::string base;
  std::string dark;
  if (floorType == "deadly") {
    base = "generic.floor.deadly";
    dark = "generic.dark.floor.deadly";
  } else if (floorType == "standable") {
    base = std::string(scenery) + ".floor";
    dark = std::string(scenery) + ".dark.floor";
  } else {
    throw core::Error("floorTextureId called with floorType \"" + std::string(floorType) + "\"");
  }
  return dimmed && hasFrame(dark) ? dark : base;
}

Axis runAxisOf(const Xyz& direction) {
  return world::majorAxis(direction) == Axis::x ? Axis::y : Axis::x;
}

int floorEdgeIndex(const Xyz& sideDirection, const world::CameraAngle& quarter) {
  // Edge pieces are never mirrored, so the art index's exchange at flipped quarters is undone.
  const int o = fourWayArtIndex(sideDirection, quarter);
  // The formula swaps 0 with 2 and 4 with 6: (10 - 4) % 8 is 6.
  return quarterFlipsSprites(quarter) ? (10 - o) % 8 : o;
}

// The exchange of 4 and 6 at flipped quarters can stay in, as both mean hidden; the answer is the
// same either way.
bool wallHiddenAt(const Xyz& direction, const world::CameraAngle& quarter) {
  const int k = fourWayArtIndex(direction, quarter);
  return k == 4 || k == 6;
}

// For planet p, tile t and k = 2 the id is p.wall.t.d2, or p.dark.wall.t.d2 when dimmed and the
// sheet has it. The plain id is returned unchecked.
std::string wallTileFrameId(std::string_view planet, std::string_view tile, int k, bool dimmed,
                            const HasFrame& hasFrame) {
  const std::string rest = "wall." + std::string(tile) + ".d" + std::to_string(k);
  const std::string dark = std::string(planet) + ".dark." + rest;
  return dimmed && hasFrame(dark) ? dark : std::string(planet) + "." + rest;
}

bool isMoonbaseWindowTile(std::string_view tile) {
  return tile == "window1" || tile == "window2" || tile == "window3";
}

int wallSeenIndex(const Xyz& direction, const world::CameraAngle& quarter) {
  const int k = fourWayArtIndex(direction, quarter);
  return quarterFlipsSprites(quarter) ? (10 - k) % 8 : k;
}

// Block 0 lies at the low end of the run, so a reversed axis puts the wanted end there. Otherwise
// it is the last tile, 4 of 5; a wall without tiles gives 0 rather than -1.
int wallEndBlock(const Item& wall, const world::CameraAngle& quarter) {
  const auto& config = wall.configAs<world::WallConfig>();
  const int tiles = static_cast<int>(config.tiles.size());
  return axisReversed(runAxisOf(config.direction), quarter) ? 0 : std::max(0, tiles - 1);
}

// Starts at the low corner of the 16-unit end block, at the same end wallEndBlock picks: a wall
// along x from 0 to 64, not reversed, starts from x = 48. It then steps 16 on both axes. The step
// is written in seen axes, so it must be turned back to world axes before it is added.
Xyz wallEndProbePoint(const Item& wall, const world::CameraAngle& quarter) {
  const auto& config = wall.configAs<world::WallConfig>();
  const Axis run = runAxisOf(config.direction);
  const Box& b = wall.state.box;
  const bool reversed = axisReversed(run, quarter);
  Xyz corner{run == Axis::x && reversed ? b.x : b.x + b.xd - 16,
             run == Axis::y && reversed ? b.y : b.y + b.yd - 16, 0};
  const bool facesAway = wallSeenIndex(config.direction, quarter) == 2;
  const Xyz step =
      world::rotateByInverseCameraAngle(facesAway ? Xyz{16, -16, 0} : Xyz{-16, 16, 0}, quarter);
  return {corner.x + step.x, corner.y + step.y, 0};
}

bool wallContinuesPastEnd(const world::Room& room, const Item& wall,
                          const world::CameraAngle& quarter) {
  const Xyz p = wallEndProbePoint(wall, quarter);
  const Box column{p.x, p.y, 0, 1, 1, 9999};
  auto isOtherWall = [&](const Item& other) {
    return &other != &wall && other.type == ItemType::wall &&
           world::boxesOverlap(column, other.state.box);
  };
  if (room.index) {
    bool found = false;
    room.index->forEachCandidate(column, &wall, [&](const Item& other) {
      // The flag is overwritten for each candidate, so returning it has to end the search at the
      // first hit; otherwise a later miss would undo it.
      found = isOtherWall(other);
      return found;
    });
    return found;
  }
  return std::any_of(room.items.begin(), room.items.end(), isOtherWall);
}

// True only for a door piece on the floor's edge whose direction has a negative x + y at this
// quarter. Other items have no direction here and give false.
bool doorPieceFloating(const Item& item, const world::CameraAngle& quarter) {
  bool onFloorEdge = false;
  if (const auto* f = item.configIf<world::DoorFrameConfig>()) {
    onFloorEdge = f->onFloorEdge;
  } else if (const auto* l = item.configIf<world::DoorLegsConfig>()) {
    onFloorEdge = l->onFloorEdge;
  }
  const Xyz* direction = doorDirection(item);
  return onFloorEdge && direction &&
         world::isXPlusYNegative(world::rotateByCameraAngle(*direction, quarter));
}

std::string doorFramePartAt(std::string_view part, Axis runAxis,
                            const world::CameraAngle& quarter) {
  // Near and far are the two ends along the run, so they trade places when it is seen reversed;
  // other parts, such as top, pass through.
  if (axisReversed(runAxis, quarter)) {
    if (part == "near") {
      return "far";
    }
    if (part == "far") {
      return "near";
    }
  }
  return std::string(part);
}

int doorArtNumber(Axis runAxis) { return runAxis == Axis::x ? 0 : 2; }

std::string doorFrameId(std::string_view planet, Axis runAxis, std::string_view part, bool dimmed,
                        std::string_view toRoomHue, const HasFrame& hasFrame) {
  const std::string d = ".d" + std::to_string(doorArtNumber(runAxis));
  // One probe, the undimmed near part, chooses the set for whichever part is asked for, so the
  // parts of one frame don't mix planet and generic art.
  const std::string set =
      hasFrame("door.frame." + std::string(planet) + d + ".near") ? std::string(planet) : "generic";
  const std::string dark = "door.frame." + set + ".dark" + d + "." + std::string(part);
  const std::string base =
      dimmed && hasFrame(dark) ? dark : "door.frame." + set + d + "." + std::string(part);
  const std::string withHue = base + ".hue=" + std::string(toRoomHue);
  // Sheets without the door hues baked show the frame's own colours.
  return hasFrame(withHue) || !hasFrame(base) ? withHue : base;
}

std::string doorLegsFrameId(std::string_view planet, std::string_view name, bool dimmed,
                            const HasFrame& hasFrame) {
  const std::string p(planet);
  const std::string n(name);
  if (dimmed && hasFrame(p + ".dark." + n)) {
    return p + ".dark." + n;
  }
  if (hasFrame(p + "." + n)) {
    return p + "." + n;
  }
  return "generic." + n;
}

// Along its direction a piece 16 deep gets 0 when that is positive and 16 - 8 = 8 when negative; a
// reversed axis adds 8, giving 8 and 16. The other axes stay 0, and an item that isn't a door
// piece gets no offset.
Xyz doorOffset(const Item& item, const world::CameraAngle& quarter) {
  const Xyz* direction = doorDirection(item);
  if (!direction) {
    return {};
  }
  const Axis axis = world::majorAxis(*direction);
  Xyz offset;
  along(offset, axis) = (along(*direction, axis) < 0 ? sizeAlong(item.state.box, axis) - 8 : 0) +
                        (axisReversed(axis, quarter) ? 8 : 0);
  return offset;
}

// Starts from the floor's footprint, the natural one if configured, and widens it by the walls and
// door frames standing on its edges. Boxes are made relative to the floor's own box, even when the
// natural footprint starts elsewhere, so the span is in the floor item's space.
ScreenSpan floorClipSpan(const Item& floor, const world::Room& room,
                         const world::CameraAngle& quarter, const RenderBoxes* renderBoxes) {
  const auto& config = floor.configAs<world::FloorConfig>();
  const Box& box = floor.state.box;
  Box fp = box;
  if (config.naturalFootprint) {
    const auto& n = *config.naturalFootprint;
    fp = {n.position.x, n.position.y, n.position.z, n.aabb.x, n.aabb.y, n.aabb.z};
  }
  auto relative = [&](Box b) {
    b.x -= box.x;
    b.y -= box.y;
    b.z -= box.z;
    return b;
  };
  ScreenSpan span = footprintScreenSpan(relative(fp), quarter);
  auto widen = [&](const Box& b) {
    const ScreenSpan s = footprintScreenSpan(relative(b), quarter);
    span.min = std::min(span.min, s.min);
    span.max = std::max(span.max, s.max);
  };
  for (const Item& other : room.items) {
    const Xyz* direction = nullptr;
    if (other.type == ItemType::wall) {
      direction = &other.configAs<world::WallConfig>().direction;
    } else if (other.type == ItemType::doorFrame) {
      direction = &other.configAs<world::DoorFrameConfig>().direction;
    } else {
      continue;
    }
    const Axis across = world::majorAxis(*direction);
    const Axis run = across == Axis::x ? Axis::y : Axis::x;
    const Box& ob = other.state.box;
    const double o0 = run == Axis::x ? ob.x : ob.y;
    const double o1 = o0 + sizeAlong(ob, run);
    const double f0 = run == Axis::x ? fp.x : fp.y;
    const double f1 = f0 + sizeAlong(fp, run);
    // The piece must share some length with the footprint along the run; meeting at a corner alone
    // doesn't count.
    if (!(o0 < f1 && o1 > f0)) {
      continue;
    }
    const double a0 = across == Axis::x ? ob.x : ob.y;
    const double a1 = a0 + sizeAlong(ob, across);
    const double e0 = across == Axis::x ? fp.x : fp.y;
    const double e1 = e0 + sizeAlong(fp, across);
    const bool positive = along(*direction, across) > 0;
    // Exact equality: a piece with a positive direction has to begin where the footprint ends, one
    // with a negative direction to end where it begins. For a footprint from 0 to 128, that is a
    // wall starting at 128 or one ending at 0.
    const bool touches = positive ? a0 == e1 : a1 == e0;
    if (!touches) {
      continue;
    }
    if (other.type == ItemType::wall) {
      // A wall's picture stands on its plane at the floor's edge, shown or not.
      Box plane = ob;
      // The wall is flattened onto the footprint's edge so that its thickness doesn't widen the
      // span.
      if (across == Axis::x) {
        plane.x = positive ? e1 : e0;
        plane.xd = 0;
      } else {
        plane.y = positive ? e1 : e0;
        plane.yd = 0;
      }
      widen(plane);
    } else {
      Box b = ob;
      if (renderBoxes) {
        if (auto rb = renderBoxes->find(&other); rb != renderBoxes->end()) {
          b = {ob.x + rb->second.offset.x, ob.y + rb->second.offset.y, ob.z + rb->second.offset.z,
               rb->second.size.x,          rb->second.size.y,          rb->second.size.z};
        }
      }
      widen(b);
    }
  }
  return span;
}

// Asks only whether shadowMaskFor gives a spec at all. That depends on the item's type and config,
// not on the quarter or the frames, so fixed arguments do; a case there that returned nothing at
// some quarters would break this.
bool receivesShadows(const Item& item) {
  return shadowMaskFor(item, {1, 0}, [](std::string_view) { return false; }).has_value();
}

// Three kinds of answer: nothing means the item takes no shadows, an empty spec leaves them uncut,
// and otherwise the spec names the mask. Callers must keep the first two apart.
std::optional<ShadowMaskSpec>
shadowMaskFor(const Item& item, const world::CameraAngle& quarter, const HasFrame& hasFrame,
              const std::function<bool(std::string_view)>& progressFlag) {
  switch (item.type) {
  case ItemType::lift: return frameMask("shadowMask.smallBlock", true, &item);
  case ItemType::conveyor: {
    ShadowMaskSpec spec = frameMask("shadowMask.conveyor", true, &item);
    const Xyz direction = item.stateIf<world::ConveyorState>()
                              ? item.stateIf<world::ConveyorState>()->direction
                              : item.configAs<world::ConveyorConfig>().direction;
    spec.flipX = seenAxis(world::majorAxis(direction), quarter) == Axis::x;
    return spec;
  }
  case ItemType::doorLegs: {
    ShadowMaskSpec spec =
        frameMask(doorPieceFloating(item, quarter) ? "shadowMask.door.floatingThreshold.double.d2"
                                                   : "shadowMask.door.legs.threshold.double.d2");
    // The test is for y where the conveyor's is for x, because legs run across their direction:
    // both flip when the piece runs along the seen x.
    spec.flipX = seenAxis(world::majorAxis(item.configAs<world::DoorLegsConfig>().direction),
                          quarter) == Axis::y;
    return spec;
  }
  case ItemType::teleporter:
  case ItemType::portableTeleporter: {
    const world::TeleporterConfig* config = item.stateIf<world::TeleporterState>();
    if (!config) {
      config = &item.configAs<world::TeleporterConfig>();
    }
    const std::string name(world::itemTypeName(item.type));
    // Without a progress record a teleporter waiting on a store value stays inactive.
    const bool active = !config->activatedOnStoreValue ||
                        (progressFlag && progressFlag(*config->activatedOnStoreValue));
    // Flashing needs both conditions: an inactive teleporter gets the plain artificial mask even
    // with a character on it.
    const bool flashing = active && standsOnByCharacter(item);
    return frameMask(flashing ? "shadowMask." + name + ".flashing"
                     : active ? "shadowMask." + name
                              : "shadowMask.artificial",
                     true, &item);
  }
  case ItemType::floor:
    if (item.configAs<world::FloorConfig>().floorType == "none") {
      return std::nullopt;
    }
    return ShadowMaskSpec{}; // no mask: the whole shadow shows
  case ItemType::barrier: {
    ShadowMaskSpec spec = frameMask("shadowMask.barrier.d2");
    spec.flipX = seenAxis(item.configAs<world::BarrierConfig>().axis, quarter) == Axis::x;
    spec.raise = 1;
    return spec;
  }
  case ItemType::spring: {
    ShadowMaskSpec spec;
    spec.animationId = "shadowMask.spring.bounce";
    return spec;
  }
  case ItemType::block: return frameMask("shadowMask." + styleOf(item));
  case ItemType::lamp: return frameMask("shadowMask.lamp", true, &item);
  case ItemType::mirror: return frameMask("shadowMask.artificial", true, &item);
  case ItemType::pushableBlock: return frameMask("shadowMask.stepStool", true, &item);
  case ItemType::movingPlatform: return frameMask("shadowMask.sandwich", true, &item);
  case ItemType::hushPuppy: return frameMask("shadowMask.hushPuppy", true, &item);
  case ItemType::portableBlock:
    return frameMask(styleOf(item) == "drum" ? "shadowMask.drum" : "shadowMask.smallBlock");
  case ItemType::slidingBlock: {
    if (styleOf(item) == "book") {
      ShadowMaskSpec spec = frameMask("shadowMask.book");
      spec.flipX = true;
      return spec;
    }
    return frameMask("shadowMask.smallRound");
  }
  case ItemType::deadlyBlock:
    return frameMask(styleOf(item) == "volcano" ? "shadowMask.volcano" : "shadowMask.toaster");
  case ItemType::spikes: return frameMask("shadowMask.spikes", true, &item);
  case ItemType::switch_: return frameMask("shadowMask.switch");
  case ItemType::button: return frameMask("shadowMask.buttonInGame");
  case ItemType::pickup: {
    const std::string& gives = item.configAs<world::PickupConfig>().gives;
    if (gives == "scroll" || gives == "doughnuts") {
      return frameMask("shadowMask." + gives);
    }
    if (gives == "fast" || gives == "extra-life" || gives == "jumps" || gives == "shield") {
      return frameMask("shadowMask.whiteRabbit");
    }
    return frameMask("blank");
  }
  case ItemType::slidingDeadly: return frameMask("shadowMask.smallRound");
  case ItemType::ball: return frameMask("shadowMask.ball");
  case ItemType::joystick: return frameMask("shadowMask.joystick");
  case ItemType::charles: {
    const auto* state = item.stateIf<world::CharlesState>();
    return facingMask("charles", state ? state->facing : Xyz{0, -1, 0}, item, quarter);
  }
  case ItemType::monster: {
    const auto kind = item.configAs<world::MonsterConfig>().which;
    const auto* state = item.stateIf<world::MoverState>();
    const Xyz facing = state ? state->facing : Xyz{0, -1, 0};
    switch (kind) {
    case world::MonsterKind::dalek: return frameMask("shadowMask.dalek");
    case world::MonsterKind::homingBot: return frameMask("shadowMask.smallRound");
    case world::MonsterKind::turtle:
    case world::MonsterKind::skiHead:
      return facingMask(world::monsterKindName(kind), facing, item, quarter);
    default: return std::nullopt;
    }
  }
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl:
    return playableMask(world::itemTypeName(item.type), item, quarter, hasFrame);
  case ItemType::sceneryPlayer:
    return playableMask(item.configAs<world::SceneryPlayerConfig>().which, item, quarter, hasFrame);
  default: return std::nullopt;
  }
}

bool hintShadowDirectionsSatisfied(const Item& caster, const world::CameraAngle& quarter) {
  if (!caster.hintShadowDirections) {
    return true;
  }
  return std::all_of(caster.hintShadowDirections->begin(), caster.hintShadowDirections->end(),
                     [&](const Xyz& d) {
                       return world::isXPlusYNegative(world::rotateByCameraAngle(d, quarter));
                     });
}

// Only rules out pairs by type, texture, hints and door state; heights are left to
// shadowDrawnOnto. Passing here therefore doesn't mean the caster is above the receiver.
bool castsShadowOnto(const Item& caster, const Item& receiver, const world::CameraAngle& quarter) {
  if (&caster == &receiver || !caster.shadowCastTexture) {
    return false;
  }
  if (!hintShadowDirectionsSatisfied(caster, quarter)) {
    return false;
  }
  if (caster.type == ItemType::doorLegs && !doorPieceFloating(caster, quarter)) {
    return false;
  }
  if (caster.type == ItemType::doorFrame &&
      caster.configAs<world::DoorFrameConfig>().part == "top" &&
      doorPieceFloating(caster, quarter)) {
    return false;
  }
  if (caster.noShadowCastOn &&
      std::find(caster.noShadowCastOn->begin(), caster.noShadowCastOn->end(), receiver.type) !=
          caster.noShadowCastOn->end()) {
    return false;
  }
  return true;
}

// The early answers exempt a caster from the height test at the end. Without them its bottom must
// be above the receiver's top: over a receiver from 0 to 12, a caster at 12 rests on it and draws
// no shadow, one at 13 does.
bool shadowDrawnOnto(const Item& caster, const Item& receiver, const world::CameraAngle& quarter) {
  if (caster.type == ItemType::wall &&
      world::isXPlusYNegative(
          world::rotateByCameraAngle(caster.configAs<world::WallConfig>().direction, quarter))) {
    return true;
  }
  // The list is checked first because hintShadowDirectionsSatisfied is also true without hints,
  // which would skip the height test for ordinary items.
  if (caster.hintShadowDirections && hintShadowDirectionsSatisfied(caster, quarter)) {
    return true;
  }
  if (caster.type == ItemType::doorLegs && doorPieceFloating(caster, quarter)) {
    return true;
  }
  if (caster.castsShadowWhileStoodOn) {
    return true;
  }
  return caster.state.box.z > receiver.state.box.z + receiver.state.box.zd;
}

Box shadowCastBox(const Item& caster) {
  Box b = caster.state.box;
  if (caster.shadowOffset) {
    const Xyz o = caster.shadowOffset->orZero();
    b.x += o.x;
    b.y += o.y;
    b.z += o.z;
  }
  return b;
}

// True when the casters together cover the receiver's whole footprint and stick out past at least
// two of its sides. Heights are ignored, so which casters count is up to the caller. The lists are
// members reused between calls, so one tester can't serve two threads at once.
bool WholeShadowTest::covers(const Box& receiver, std::span<const Box> casters) {
  const double x0 = receiver.x, x1 = receiver.x + receiver.xd;
  const double y0 = receiver.y, y1 = receiver.y + receiver.yd;
  overlapping_.clear();
  bool outXNeg = false, outXPos = false, outYNeg = false, outYPos = false;
  for (const Box& c : casters) {
    const double ox = std::min(x1, c.x + c.xd) - std::max(x0, c.x);
    const double oy = std::min(y1, c.y + c.yd) - std::max(y0, c.y);
    // Boxes that miss the footprint or only touch it give an overlap of zero or less and are
    // dropped.
    if (ox < thin || oy < thin) {
      continue;
    }
    overlapping_.push_back(c);
    outXNeg = outXNeg || c.x < x0 - thin;
    outXPos = outXPos || c.x + c.xd > x1 + thin;
    outYNeg = outYNeg || c.y < y0 - thin;
    outYPos = outYPos || c.y + c.yd > y1 + thin;
  }
  // Counts sides, not casters: a single one from -4 to 20 in x over a receiver from 0 to 16 passes
  // two sides, while one that matches the receiver exactly passes none and gives false.
  if (overlapping_.empty() || int(outXNeg) + int(outXPos) + int(outYNeg) + int(outYPos) < 2) {
    return false;
  }
  // The grid of every caster edge, clipped to the footprint: each cell's centre must be covered.
  xs_.assign({x0, x1});
  ys_.assign({y0, y1});
  for (const Box& c : overlapping_) {
    for (double x : {c.x, c.x + c.xd}) {
      if (x > x0 && x < x1) {
        xs_.push_back(x);
      }
    }
    for (double y : {c.y, c.y + c.yd}) {
      if (y > y0 && y < y1) {
        ys_.push_back(y);
      }
    }
  }
  std::sort(xs_.begin(), xs_.end());
  std::sort(ys_.begin(), ys_.end());
  for (std::size_t i = 0; i + 1 < xs_.size(); ++i) {
    // Edges shared by two casters appear twice and leave cells with no width, which have no inside
    // to test.
    if (xs_[i + 1] - xs_[i] < thin) {
      continue;
    }
    const double cx = (xs_[i] + xs_[i + 1]) / 2;
    for (std::size_t j = 0; j + 1 < ys_.size(); ++j) {
      if (ys_[j + 1] - ys_[j] < thin) {
        continue;
      }
      // Caster edges are grid lines, so a cell is wholly in or out of each caster and its centre
      // speaks for all of it. With casters at -4 to 6 and 10 to 20 over 0 to 16, the centre 8 is
      // uncovered and the answer is false.
      const double cy = (ys_[j] + ys_[j + 1]) / 2;
      const bool inside = std::any_of(overlapping_.begin(), overlapping_.end(), [&](const Box& c) {
        return cx > c.x && cx < c.x + c.xd && cy > c.y && cy < c.y + c.yd;
      });
      if (!inside) {
        return false;
      }
    }
  }
  return true;
}

} // namespace vrw::render
