/*
 * Carries a move through in recursive steps. The entry point puts the caller's visited ids on a
 * stack and calls moveImpl, which places the subject at its destination first and only then looks
 * up what it overlaps there. resolveTouches goes through those overlaps one by one and calls
 * moveImpl again for an item that gets pushed; if no nudge came out of that, helpfulNudge may add
 * one sideways move. All nested calls share one scratch object, each with its own level. Touch
 * handlers can remove items in mid-move, so presence is checked again after each handler or push
 * before an item is used.
 */
#include "mechanics/move_item.hpp"

#include "mechanics/item_watch.hpp"
#include "world/collision.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::mechanics {

using world::Axis;
using world::Box;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

// Touched items are kept with their ids: a handler may remove one, and only the id tells
// whether the item at that address is still the one we met.
struct Touched {
  Item* item = nullptr;
  std::string id;
  // Copied so that the door frame test in helpfulNudge needs no access to an item that a handler
  // may have removed.
  ItemType type = ItemType::block;
};

// The working lists of one moveImpl call. The subject's id is a copy because it is still needed to
// ask whether the subject exists after a handler has run.
struct Level {
  std::vector<Item*> candidates;
  std::vector<Touched> touched;
  std::string subjectId;
};

} // namespace

struct MoveScratch::Impl {
  // One level per nested call; boxed so that a level keeps its address while deeper ones are
  // added.
  std::vector<std::unique_ptr<Level>> levels;
  // Levels in use now; the vector itself keeps the deepest nesting reached so far.
  std::size_t depth = 0;
  // The visited ids of every call on the chain, as one stack; a call sees its part of it.
  std::vector<std::string> visited;
  // Strings at or above this index are leftovers, kept so that their storage can be assigned
  // again.
  std::size_t visitedTop = 0;

  // The level still holds the contents of its last use, so the caller has to refill it.
  Level& enter() {
    if (depth == levels.size()) {
      levels.push_back(std::make_unique<Level>());
    }
    return *levels[depth++];
  }
  void leave() { --depth; }

  void pushVisited(std::string_view id) {
    if (visitedTop == visited.size()) {
      visited.emplace_back(id);
    } else {
      visited[visitedTop].assign(id);
    }
    ++visitedTop;
  }
  void popVisited() { --visitedTop; }
};

MoveScratch::MoveScratch() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
MoveScratch::~MoveScratch() = default;

bool isSolidAlone(const Item& item) {
  if (world::isEphemeral(item)) {
    return false;
  }
  switch (item.type) {
  case ItemType::lightBeam: return false;
  // A portal with a z direction does not block; one without a config does.
  case ItemType::portal: {
    const auto* c = item.configIf<world::PortalConfig>();
    return !(c && c->direction.z != 0);
  }
  case ItemType::floor: {
    const auto* c = item.configIf<world::FloorConfig>();
    return !(c && c->floorType == "none");
  }
  default: return true;
  }
}

void markActedOn(Item& item, const Room& room, std::optional<std::string_view> by, bool inXY,
                 bool inZ) {
  auto& record = item.state.actedOnAt;
  // In the same room time the flags are or-ed together: a push in x followed by one in z leaves
  // both set. At any other room time the record starts afresh.
  if (record.roomTime == room.roomTime) {
    if (by) {
      record.by.insert(*by);
    }
    record.actedInXY = record.actedInXY || inXY;
    record.actedInZ = record.actedInZ || inZ;
    return;
  }
  record.roomTime = room.roomTime;
  record.by.clear();
  if (by) {
    record.by.insert(*by);
  }
  record.actedInXY = inXY;
  record.actedInZ = inZ;
}

void recordCollision(Item& item, const Room& room, std::string_view with) {
  auto& record = item.state.collidedWith;
  if (record.roomTime != room.roomTime) {
    record.roomTime = room.roomTime;
    record.by.clear();
  }
  record.by.insert(with);
}

namespace {

struct Call {
  Item& subject;
  Xyz posDelta;
  world::GameState& gameState;
  Room& room;
  double deltaMS;
  TouchHandler onTouch;
  std::size_t visitedBase;
  bool forceful;
  bool isHelpful;
  state::InputStateTracker* input;
};

// Looks only from base upwards, so a move started by a handler does not see the ids of the chain
// it interrupted.
bool visitedContains(const MoveScratch::Impl& s, std::size_t base, std::string_view id) {
  for (std::size_t i = base; i < s.visitedTop; ++i) {
    if (s.visited[i] == id) {
      return true;
    }
  }
  return false;
}

bool isControl(ItemType t) {
  return t == ItemType::joystick || t == ItemType::switch_ || t == ItemType::mirror;
}

// 0 nothing in the way, 1 a door frame, 2 something the subject can push, 3 anything else,
// 4 a control (which no nudge may slide the walker off).
int blockingClass(const Item& subject, const Box& probe, const Room& room) {
  // The callback returns false for each candidate so that the scan goes on and the highest class
  // wins.
  int result = 0;
  world::spatialIndexOf(room).forEachCandidate(probe, &subject, [&](const Item& other) {
    if (!world::boxesOverlap(probe, other.state.box)) {
      return false;
    }
    int c = 3;
    if (!isSolidAlone(other)) {
      c = 0;
    } else if (other.type == ItemType::doorFrame) {
      // The order of these tests matters: a control that the subject can push counts as 2, not 4.
      c = 1;
    } else if (world::canPush(subject, other)) {
      c = 2;
    } else if (isControl(other.type)) {
      c = 4;
    }
    result = std::max(result, c);
    return false;
  });
  return result;
}

// Deadly items are no ground for a playable, so no nudge leads it out over them.
bool hasGround(const Item& subject, const Box& probe, const Room& room) {
  const bool playable = world::isPlayable(subject);
  return world::spatialIndexOf(room).forEachCandidate(probe, &subject, [&](const Item& other) {
    return world::boxesOverlap(probe, other.state.box) && isSolidAlone(other) &&
           !(playable && world::isDeadly(other));
  });
}

Box& setAlong(Box& b, Axis a, double min, double extent) {
  switch (a) {
  case Axis::x:
    b.x = min;
    b.xd = extent;
    break;
  case Axis::y:
    b.y = min;
    b.yd = extent;
    break;
  case Axis::z:
    b.z = min;
    b.zd = extent;
    break;
  }
  return b;
}

// Slides a walker that catches the corner of something round it: which side of its leading
// face is blocked decides the way, and the way must have ground unless it is in the air.
std::optional<Xyz> helpfulNudge(const Item& subject, const Box& startBox, const Xyz& posDelta,
                                double deltaMS, const Room& room, const Level& level) {
  if (level.touched.empty()) {
    return std::nullopt;
  }
  const bool xStill = std::abs(posDelta.x) < world::epsilon;
  const bool yStill = std::abs(posDelta.y) < world::epsilon;
  // Goes on only when exactly one of x and y moves; a diagonal or purely vertical move gets no
  // nudge.
  if (xStill == yStill) {
    return std::nullopt;
  }
  const Axis moveAxis = xStill ? Axis::y : Axis::x;
  const Axis sideAxis = world::otherAxis(moveAxis);
  const Box& box = subject.state.box;
  // What is left of the move once the touches have been resolved; a nudge is for a subject that
  // got practically nowhere.
  const double dx = box.x - startBox.x;
  const double dy = box.y - startBox.y;
  // Written so that 0 ÷ 0 counts as not stuck.
  if (!((dx * dx + dy * dy) / deltaMS < world::epsilon)) {
    return std::nullopt;
  }

  const bool airborne = !subject.state.standingOnItemId;
  const bool nearDoorFrame =
      std::any_of(level.touched.begin(), level.touched.end(),
                  [](const Touched& t) { return t.type == ItemType::doorFrame; });
  // Share of the side extent that each of the two probes covers. With an extent of 12, a grounded
  // walker gets probes 5 wide and the middle 2 is ignored; near a door frame they are 1 wide. In
  // the air without downward gravity velocity both probes span the full width, see the same
  // things, and so give no nudge.
  const double w = nearDoorFrame ? 1.0 / 12
                   : airborne    ? (subject.state.vels.gravity.z < 0 ? 6.0 / 12 : 1.0)
                                 : 5.0 / 12;

  const double along = world::component(posDelta, moveAxis);
  // The probe is a slice 0.1 thick lying just outside the leading face, hence the shift when
  // moving towards the minimum.
  const double leading =
      along < 0 ? world::minAlong(box, moveAxis) - 0.1 : world::maxAlong(box, moveAxis);
  const double sideMin = world::minAlong(box, sideAxis);
  const double sideMax = world::maxAlong(box, sideAxis);
  const double probeWidth = w * world::extentAlong(box, sideAxis);

  Box probe;
  setAlong(probe, moveAxis, leading, 0.1);
  setAlong(probe, Axis::z, box.z, airborne ? 0.0001 : box.zd);
  setAlong(probe, sideAxis, sideMin, probeWidth);
  const int low = blockingClass(subject, probe, room);
  setAlong(probe, sideAxis, sideMax - probeWidth, probeWidth);
  const int high = blockingClass(subject, probe, room);

  // Equal classes mean both sides are free or blocked alike, so neither way is better.
  if (low == 4 || high == 4 || low == high) {
    return std::nullopt;
  }
  const auto acceptable = [&](bool highSide) {
    if (airborne) {
      return true;
    }
    Box ground;
    setAlong(ground, moveAxis, leading, 0.1);
    // Looks for ground from 1 to 0.9 below the feet, just ahead of the leading face.
    setAlong(ground, Axis::z, box.z - 1, 0.1);
    setAlong(ground, sideAxis, highSide ? sideMax - 1 : sideMin, 0.1);
    return hasGround(subject, ground, room);
  };
  double towards = 0;
  if (low > high) {
    // Low is the worse side, so the slide goes towards high. A door frame on the blocked side
    // needs no ground check.
    if (low != 1 && !acceptable(true)) {
      return std::nullopt;
    }
    towards = 1;
  } else {
    if (high != 1 && !acceptable(false)) {
      return std::nullopt;
    }
    towards = -1;
  }
  Xyz nudge;
  // Three quarters of the requested distance whatever its sign: a move of -2 in x with the low y
  // side blocked gives +1.5 in y.
  world::component(nudge, sideAxis) = towards * 0.75 * std::abs(along);
  return nudge;
}

bool moveImpl(MoveScratch::Impl& s, const Call& c);

// Gives the level back on early returns and exceptions too, keeping depth in step with the calls.
struct LevelGuard {
  MoveScratch::Impl& s;
  ~LevelGuard() { s.leave(); }
};

bool resolveTouches(MoveScratch::Impl& s, const Call& c, Level& level, const Box& startBox,
                    const ItemWatch& watch) {
  Item& subject = c.subject;
  Room& room = c.room;
  const Xyz start = world::positionOf(startBox);
  const bool inXY = c.posDelta.x != 0 || c.posDelta.y != 0;
  const bool inZ = c.posDelta.z != 0;
  const std::string& subjectId = level.subjectId;
  bool result = false;

  for (const Touched& t : level.touched) {
    // Skips the pushers above, so a pushed item never pushes back at them.
    if (visitedContains(s, c.visitedBase, t.id) || !watch.present(t.item, t.id)) {
      continue;
    }
    Item& touched = *t.item;
    // Tested again because settling an earlier touch may already have moved the subject clear.
    if (!world::itemsOverlap(subject, touched)) {
      continue;
    }
    markActedOn(touched, room, subjectId, inXY, inZ);
    if (c.onTouch) {
      c.onTouch(TouchEvent{subject, touched, world::positionOf(subject.state.box) - start,
                           c.gameState, c.deltaMS, room, c.input});
      // After removal the subject reference must not be used, so the remaining touches are
      // dropped.
      if (!watch.present(&subject, subjectId)) {
        return result;
      }
      if (!watch.present(t.item, t.id)) {
        continue;
      }
    }
    if (!world::isSolid(touched, subject) || !isSolidAlone(subject)) {
      continue;
    }

    Xyz separation;
    world::separationVector(subject.state.box, touched.state.box, separation);
    const bool pushes = world::canPush(subject, touched, c.forceful);
    if (pushes && separation.z == 0) {
      // A diagonal shove pushes along the line of motion rather than off the nearest face.
      Xyz back = start - world::positionOf(subject.state.box);
      // Share of the way back that the nearest-face exit covers. After a move of (4, 3, 0) with
      // separation (-3, 0, 0) it is 12 / 25 = 0.48, so the swept exit is used; after (4, 4, 0) it
      // is 12 / 32 = 0.375 and the face exit stays. A subject back at its start gives 0 ÷ 0, which
      // also keeps the face exit.
      const double r = world::dot(separation, back) / world::lengthSquared(back);
      back.z = 0;
      if (r > 0.44) {
        world::sweptExit(subject.state.box, touched.state.box, back, separation);
      }
    }

    if (pushes) {
      // The part of the overlap handed to the touched item. For a separation of -5 in x the usual
      // push is +3 and the subject backs off 2; a forceful subject gives way by nothing and pushes
      // the full 5.
      const Xyz factor = c.forceful                  ? Xyz{-1, -1, -1}
                         : world::isSliding(touched) ? Xyz{-1, -1, -0.4}
                                                     : Xyz{-0.6, -0.6, -0.4};
      const Xyz push = world::elementWiseProduct(separation, factor);
      world::moveItemTo(room, subject, world::positionOf(subject.state.box) + separation + push);
      // With 8 ids on the chain the push is left out, and the flush below backs the subject off
      // instead.
      if (s.visitedTop - c.visitedBase < 8) {
        // An exception unwinds the whole chain; moveItem then resets the visited stack.
        s.pushVisited(subjectId);
        // The call stands left of the || so that the push still happens when an earlier one has
        // already set result.
        result = moveImpl(s, Call{touched, push, c.gameState, room, c.deltaMS, c.onTouch,
                                  c.visitedBase, c.forceful, false, c.input}) ||
                 result;
        s.popVisited();
      }
      if (!watch.present(&subject, subjectId)) {
        return result;
      }
      if (!watch.present(t.item, t.id)) {
        continue;
      }
      // Measured afresh, since the touched item may have been stopped short of the full push.
      Xyz flush;
      world::separationVector(subject.state.box, touched.state.box, flush);
      world::moveItemTo(room, subject, world::positionOf(subject.state.box) + flush);
    } else {
      world::moveItemTo(room, subject, world::positionOf(subject.state.box) + separation);
    }

    if (world::isFreeItem(subject) && world::canBeStoodOn(touched) && separation.z > 0 &&
        c.posDelta.z < 0) {
      const auto& support = subject.state.standingOnItemId;
      const bool supportTouched =
          support && std::any_of(level.touched.begin(), level.touched.end(),
                                 [&](const Touched& other) { return other.id == *support; });
      // When coming down on several items at once, the present support is kept if it is among
      // those touched.
      if (!supportTouched) {
        world::stopStanding(subject, room);
        world::standOn(subject, touched);
      }
    }

    if (world::isFreeItem(subject)) {
      Xyz before;
      // Compares the box from before the move with the touched item's box as it is now, after any
      // push.
      world::separationVector(startBox, touched.state.box, before);
      if (world::length(before) >= world::epsilon) {
        recordCollision(subject, room, t.id);
        if (world::isFreeItem(touched)) {
          recordCollision(touched, room, subjectId);
        }
      }
    }
  }
  return result;
}

bool moveImpl(MoveScratch::Impl& s, const Call& c) {
  // A zero move ends here, so it calls no handler even if the subject overlaps something.
  if (c.posDelta.x == 0 && c.posDelta.y == 0 && c.posDelta.z == 0) {
    return false;
  }
  Item& subject = c.subject;
  Room& room = c.room;
  const Box startBox = subject.state.box;
  world::moveItemTo(room, subject, world::positionOf(startBox) + c.posDelta);
  // Only the start of a chain marks itself; a pushed item was already marked by its pusher, and a
  // nudge belongs to a move already recorded.
  if (s.visitedTop == c.visitedBase) {
    markActedOn(subject, room, std::nullopt, c.posDelta.x != 0 || c.posDelta.y != 0,
                c.posDelta.z != 0);
  }

  Level& level = s.enter();
  LevelGuard guard{s};
  level.subjectId.assign(subject.id);
  world::overlappingItems(subject, world::spatialIndexOf(room), level.candidates);
  world::collisionOrder(c.posDelta, level.candidates);
  // The whole list is copied before the first handler can run, while the candidate pointers are
  // still good to read.
  level.touched.resize(level.candidates.size());
  for (std::size_t i = 0; i < level.candidates.size(); ++i) {
    Touched& t = level.touched[i];
    t.item = level.candidates[i];
    t.id.assign(t.item->id);
    t.type = t.item->type;
  }

  const ItemWatch watch(room);
  bool result = resolveTouches(s, c, level, startBox, watch);
  if (!watch.present(&subject, level.subjectId)) {
    return result;
  }

  // A nudge made further down the chain, or being a nudge itself, rules out another one here.
  if (world::isFreeItem(subject) && !result && !c.isHelpful) {
    if (const auto nudge = helpfulNudge(subject, startBox, c.posDelta, c.deltaMS, room, level)) {
      // With its own id on the stack the nudged subject does not count as the start of a chain.
      s.pushVisited(level.subjectId);
      moveImpl(s, Call{subject, *nudge, c.gameState, room, c.deltaMS, c.onTouch, c.visitedBase,
                       false, true, c.input});
      s.popVisited();
      result = true;
    }
  }
  return result;
}

} // namespace

bool moveItem(const MoveItemArgs& args) {
  std::unique_ptr<MoveScratch> temporary;
  MoveScratch* scratch = args.scratch;
  if (!scratch) {
    temporary = std::make_unique<MoveScratch>();
    scratch = temporary.get();
  }
  MoveScratch::Impl& s = scratch->impl();
  // A move started by a handler in the middle of another starts a chain of its own.
  const std::size_t base = s.visitedTop;
  for (const std::string& id : args.visited) {
    s.pushVisited(id);
  }
  // A lift that is itself being pushed therefore does not pass on the whole push by default.
  const bool forceful =
      args.forceful.value_or(args.subjectItem.type == ItemType::lift && args.visited.empty());
  try {
    const bool result =
        moveImpl(s, Call{args.subjectItem, args.posDelta, args.gameState, args.room, args.deltaMS,
                         args.onTouch, base, forceful, args.isHelpful, args.input});
    s.visitedTop = base;
    return result;
  } catch (...) {
    // Pushes cut short by an exception leave their ids behind; this drops them, while the level
    // guards restore the depth.
    s.visitedTop = base;
    throw;
  }
}

} // namespace vrw::mechanics
