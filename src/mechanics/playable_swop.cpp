/*
 * Joins the playables quib and dorl into the single item quibdorl, splits them again, or changes
 * which one is current. A tap found by swopInput goes to swopPlayables, which chooses at most one
 * of those changes, then stamps the current character's switch time and saves. Joining nudges both
 * items into one column through moveItem, so touch handlers run on the way; splitting rebuilds two
 * items in place. Either way the new items are built from the old ones first, and the old ones
 * then leave the room before the new ones enter.
 */
#include "mechanics/playable_control.hpp"

#include "mechanics/move_item.hpp"
#include "mechanics/playable_support.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"
#include "world/room_loading.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::mechanics {

using state::ActionPress;
using state::InputAction;
using world::CharacterName;
using world::GameState;
using world::Item;
using world::ItemType;
using world::Room;
using world::Xyz;

namespace {

// Each round moves both items by up to 0.5, so fifty rounds close a straight gap of at most 50
// units. A pair still apart after that does not join.
constexpr int joinRounds = 50;
constexpr double joinStep = 0.5;

// From (0, 0, 0) to (3, 4, 0) with a limit of 0.5 the length is 5, so the result is (0.3, 0.4, 0).
// A shorter distance comes back whole, which prevents overshooting and keeps a zero length out of
// the division.
Xyz clampedTowards(const Xyz& from, const Xyz& to, double maxLength) {
  const Xyz d = to - from;
  const double l = world::length(d);
  return l > maxLength ? d * (maxLength / l) : d;
}

void moveTowards(Item& item, const Xyz& target, GameState& gameState, Room& room,
                 const SwopServices& services) {
  moveItem({.subjectItem = item,
            .posDelta = clampedTowards(world::positionOf(item.state.box), target, joinStep),
            .gameState = gameState,
            .room = room,
            .deltaMS = 0.0001,
            .onTouch = services.onTouch,
            .input = services.input});
}

bool isIdle(const Item& item) {
  const auto* p = world::playableState(item);
  return p && p->action == world::PlayableAction::idle;
}

// Whichever record was written at the later room time; the first on a tie.
template <class Record> const Record& later(const Record& first, const Record& second) {
  return second.roomTime > first.roomTime ? second : first;
}

// Assigning through a base reference copies just that slice of the state. The switch time is
// cleared last, so no earlier one survives the join; markSwitchedTo sets it afterwards.
void copyQuibPart(world::QuibPart& part, const world::QuibState& q) {
  static_cast<world::QuibAbilities&>(part) = q;
  static_cast<world::CharacterRecord&>(part) = q;
  part.switchedToAt = world::neverTime;
}

void copyDorlPart(world::DorlPart& part, const world::DorlState& d) {
  static_cast<world::DorlAbilities&>(part) = d;
  static_cast<world::CharacterRecord&>(part) = d;
  part.switchedToAt = world::neverTime;
}

// What a character keeps from the joined item besides its own part.
void takeSharedFields(Item& character, const Item& joined) {
  // The joined item must hold a QuibdorlState and the character must be playable, as neither is
  // checked here.
  const auto& from = joined.stateAs<world::QuibdorlState>();
  auto& to = *world::playableState(character);
  to.facing = from.facing;
  to.walkStartFacing = from.walkStartFacing;
  to.visualFacingVector = from.visualFacingVector;
  to.autoWalk = from.autoWalk;
  to.teleporting = from.teleporting;
  to.switchedToAt = world::neverTime;
  character.state.actedOnAt = joined.state.actedOnAt;
  character.state.collidedWith = joined.state.collidedWith;
  character.state.stoodOnUntilRoomTime = joined.state.stoodOnUntilRoomTime;
}

// Must run after the change of character has been recorded, because it looks up whoever is current
// now. Each time comes from that character's own clock: with quib at 5000 and dorl at 3000, the
// joined parts get 5000 and 3000.
void markSwitchedTo(GameState& gameState) {
  Item* now = world::currentPlayableItem(gameState);
  if (!now) {
    return;
  }
  if (auto* j = now->stateIf<world::QuibdorlState>()) {
    j->quib.switchedToAt = j->quib.gameTime;
    j->dorl.switchedToAt = j->dorl.gameTime;
  } else if (auto* p = world::playableState(*now)) {
    p->switchedToAt = p->gameTime;
  }
}

} // namespace

Item makeJoined(const Item& quib, const Item& dorl, CharacterName previous) {
  const auto& q = quib.stateAs<world::QuibState>();
  const auto& d = dorl.stateAs<world::DorlState>();
  // Dorl's position becomes the base and the height is two 12-unit characters, so dorl fills the
  // lower half and quib the upper.
  Item joined = world::makePlayable(
      ItemType::quibdorl,
      world::boxFromPositionAndSize(world::positionOf(dorl.state.box), {12, 12, 24}));
  joined.shadowCastTexture = dorl.shadowCastTexture;
  joined.castsWholeShadows = dorl.castsWholeShadows;
  auto& j = joined.stateAs<world::QuibdorlState>();
  // The joined item keeps looking the way the character in play was looking; any previous name
  // other than quib takes dorl's facing.
  const world::PlayableState& facingFrom = previous == ItemType::quib
                                               ? static_cast<const world::PlayableState&>(q)
                                               : static_cast<const world::PlayableState&>(d);
  j.facing = facingFrom.facing;
  j.visualFacingVector = facingFrom.visualFacingVector;
  joined.state.actedOnAt = later(quib.state.actedOnAt, dorl.state.actedOnAt);
  joined.state.collidedWith = later(quib.state.collidedWith, dorl.state.collidedWith);
  joined.state.stoodOnUntilRoomTime = dorl.state.stoodOnUntilRoomTime;
  copyQuibPart(j.quib, q);
  copyDorlPart(j.dorl, d);
  return joined;
}

// Reverses makeJoined's stacking: a joined item at z 10 gives dorl at z 10 and quib at z 22.
std::pair<Item, Item> makeSeparate(const Item& quibdorl) {
  const auto& j = quibdorl.stateAs<world::QuibdorlState>();
  const Xyz at = world::positionOf(quibdorl.state.box);
  Item quib = world::makePlayable(ItemType::quib,
                                  world::boxFromPositionAndSize(at + Xyz{0, 0, 12}, {12, 12, 12}));
  Item dorl = world::makePlayable(ItemType::dorl, world::boxFromPositionAndSize(at, {12, 12, 12}));
  auto& q = quib.stateAs<world::QuibState>();
  static_cast<world::QuibAbilities&>(q) = j.quib;
  static_cast<world::CharacterRecord&>(q) = j.quib;
  auto& d = dorl.stateAs<world::DorlState>();
  static_cast<world::DorlAbilities&>(d) = j.dorl;
  static_cast<world::CharacterRecord&>(d) = j.dorl;
  // Comes after the copies, so dorl starts without a big jump whatever they brought along.
  d.isBigJump = false;
  takeSharedFields(quib, quibdorl);
  takeSharedFields(dorl, quibdorl);
  return {std::move(quib), std::move(dorl)};
}

// Returns false if either item is missing, they are in different rooms, or they cannot be lined
// up. Nudges already made are not undone.
bool joinPlayables(GameState& gameState, const SwopServices& services) {
  Room* room = world::roomOf(gameState, ItemType::quib);
  Item* quib = world::playableItemOf(gameState, ItemType::quib);
  Item* dorl = world::playableItemOf(gameState, ItemType::dorl);
  if (!room || !quib || !dorl || world::roomOf(gameState, ItemType::dorl) != room) {
    return false;
  }
  // Compares x and y only; height does not matter, since the joined box is built from dorl's
  // position alone.
  auto linedUp = [&] {
    return world::manhattanDistance(world::toXy(world::positionOf(quib->state.box)),
                                    world::toXy(world::positionOf(dorl->state.box))) < 0.0001;
  };
  for (int round = 0; round < joinRounds && !linedUp(); ++round) {
    moveTowards(*quib, world::positionOf(dorl->state.box) + Xyz{0, 0, 12}, gameState, *room,
                services);
    moveTowards(*dorl, world::positionOf(quib->state.box) - Xyz{0, 0, 12}, gameState, *room,
                services);
    // Touch handlers may take either of them away.
    quib = room->items.find("quib");
    dorl = room->items.find("dorl");
    if (!quib || !dorl) {
      return false;
    }
  }
  if (!linedUp()) {
    return false;
  }
  // Built while both sources are still in the room, and with the current name read before
  // recordJoin runs.
  Item joined = makeJoined(*quib, *dorl, gameState.currentCharacterName);
  world::removeItemFromRoom(*room, "quib");
  world::removeItemFromRoom(*room, "dorl");
  world::addItemToRoom(*room, std::move(joined));
  world::recordJoin(gameState);
  return true;
}

void splitPlayables(GameState& gameState, std::optional<CharacterName> target) {
  Room* room = world::roomOf(gameState, ItemType::quibdorl);
  const Item* joined = world::playableItemOf(gameState, ItemType::quibdorl);
  if (!room || !joined) {
    return;
  }
  // Copies everything needed out of the joined item, since the pointer to it must not be used
  // after the removal below.
  auto [quib, dorl] = makeSeparate(*joined);
  world::removeItemFromRoom(*room, "quibdorl");
  Item& q = world::addItemToRoom(*room, std::move(quib));
  Item& d = world::addItemToRoom(*room, std::move(dorl));
  // Links quib to dorl at once rather than at the next standing refresh; the join test in
  // swopPlayables reads this link.
  world::standOn(q, d);
  world::recordSplit(gameState, target);
}

void swopPlayables(GameState& gameState, std::optional<CharacterName> target,
                   const SwopServices& services) {
  const CharacterName current = gameState.currentCharacterName;
  const Item* quib = world::playableItemOf(gameState, ItemType::quib);
  const Item* dorl = world::playableItemOf(gameState, ItemType::dorl);
  // Both must be idle, in one room, with quib on top of dorl.
  const bool canJoin =
      quib && dorl && isIdle(*quib) && isIdle(*dorl) &&
      world::roomOf(gameState, ItemType::quib) == world::roomOf(gameState, ItemType::dorl) &&
      (quib->state.standingOnItemId == std::optional<std::string>("dorl") ||
       world::isStandingOn(*quib, *dorl));
  // Naming the current character asks for a join, naming the other one asks for a swop. With quib
  // current on top of dorl, target quib joins them, while target dorl falls through to recordSwop.
  if (canJoin && (!target || *target == current)) {
    joinPlayables(gameState, services);
  } else if (current == ItemType::quibdorl) {
    splitPlayables(gameState, target);
  } else if (!target || *target != current) {
    // Without the other character in the game there is nobody to swop to, so the current one
    // stays.
    if (world::playableItemOf(gameState, world::otherCharacter(current))) {
      world::recordSwop(gameState);
    }
  }
  // Reached on every path, including those where nothing changed.
  markSwitchedTo(gameState);
  if (services.saveGame) {
    services.saveGame(gameState);
  }
}

void swopInput(GameState& gameState, const SwopServices& services) {
  const Item* current = world::currentPlayableItem(gameState);
  const auto* p = current ? world::playableState(*current) : nullptr;
  // A dying character cannot swop, join or split.
  if (p && p->action == world::PlayableAction::death) {
    return;
  }
  auto tapped = [&](InputAction a) {
    return playable::press(services.input, a) == ActionPress::tap;
  };
  if (tapped(InputAction::swop)) {
    swopPlayables(gameState, std::nullopt, services);
  } else if (tapped(InputAction::swopQuib)) {
    swopPlayables(gameState, ItemType::quib, services);
  } else if (tapped(InputAction::swopDorl)) {
    swopPlayables(gameState, ItemType::dorl, services);
  }
}

} // namespace vrw::mechanics
