/*
 * Carries a press, a touch or a timer's firing through to the items it affects. Switches, buttons
 * and timers hand a list of modifications and the setting "left" or "right" to one routine, which
 * searches the room for targets and changes each. A targeted switch toggles in turn and applies
 * its own list, so one press can spread through several switches. The list of changed ids is
 * shared along that whole spread; it keeps an item from changing twice and brings loops to an end.
 * Touch handlers use times stored on the item to tell a new contact from a lasting one.
 */
#include "mechanics/controls.hpp"

#include "mechanics/monsters.hpp"
#include "mechanics/move_item.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/riders.hpp"
#include "state/store.hpp"
#include "state/user_settings.hpp"
#include "world/collision.hpp"
#include "world/directions.hpp"
#include "world/item_json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vrw::mechanics {

using world::Item;
using world::ItemType;
using world::Modification;
using world::Room;
using world::Xyz;

namespace {

// Once per contact: every touch refreshes the time, so a flip needs 100 ms without contact.
constexpr double contactGapMs = 100;
constexpr double buttonReleaseMs = 150;
constexpr double charlesSpeed = 0.03;

bool contains(const ChangedItems& changed, std::string_view id) {
  return std::find(changed.begin(), changed.end(), id) != changed.end();
}

bool isLeft(std::string_view setting) { return setting == "left"; }

// Anything other than "left" counts as right, so an unknown setting turns into "left".
std::string oppositeSetting(std::string_view setting) { return isLeft(setting) ? "right" : "left"; }

// Without a target list the modification reaches every item of its type that has a `jsonItemId`;
// an empty list reaches none.
bool targeted(const Modification& m, const Item& item) {
  if (item.type != m.expectType || !item.jsonItemId) {
    return false;
  }
  return !m.targets ||
         std::find(m.targets->begin(), m.targets->end(), *item.jsonItemId) != m.targets->end();
}

// The generic kind: a partial state merged in. The box stays under the room's bookkeeping.
void mergePartialState(Item& item, Room& room, nlohmann::json partial, bool directionNames) {
  // A direction given by name is rewritten as the vector object the merge needs. `partial` is the
  // caller's copy, so the modification keeps the name for its next use.
  if (directionNames && partial.is_object()) {
    if (auto it = partial.find("direction"); it != partial.end() && it->is_string()) {
      const Xyz v = world::directionVectorOfName(it->get_ref<const std::string&>());
      *it = nlohmann::json{{"x", v.x}, {"y", v.y}, {"z", v.z}};
    }
  }
  // Any field may change, an expiry or a standing link among them.
  room.items.wake(item);
  const world::Box before = item.state.box;
  world::mergeIntoState(item, partial);
  // The merge has written the new box straight into the item. The old one is put back first so
  // that `setItemBox` starts from the place the room still has on record.
  if (!(item.state.box == before)) {
    const world::Box after = item.state.box;
    item.state.box = before;
    world::setItemBox(room, item, after);
  }
}

void mergeSideState(const Modification& m, Item& item, Room& room, bool left) {
  const auto& partial = left ? m.leftState : m.rightState;
  if (partial) {
    mergePartialState(item, room, partial->get(), item.type == ItemType::conveyor);
  }
}

// The change the table gives for this item and setting. True when it activated a monster.
bool applyChange(const Modification& m, Item& item, Room& room, std::string_view setting) {
  const bool left = isLeft(setting);
  // A flag field says what "left" does; "right" does the opposite.
  const auto on = [&](bool flag) { return flag == left; };
  // A case returns once its own field has decided the change. If that field is absent it breaks
  // out, and the partial state for the side is merged instead. With `activates` false, "right"
  // switches on, because the flag equals `left`.
  switch (item.type) {
  case ItemType::switch_:
    if (m.flip) {
      return false; // the toggle follows
    }
    break;
  case ItemType::block:
    if (m.makesStable) {
      // For `makesStable` true, "left" stops the block from disappearing and "right" makes it
      // disappear when stood on.
      if (on(*m.makesStable)) {
        item.state.disappearing.reset();
      } else {
        item.state.disappearing = world::Disappearing{"stand", std::nullopt};
      }
      return false;
    }
    break;
  case ItemType::monster:
  case ItemType::movingPlatform: {
    auto& s = item.stateAs<world::MoverState>();
    if (m.activates) {
      const bool activate = on(*m.activates);
      s.activated = activate;
      if (activate) {
        // Set on activation and not cleared here when the item is switched off again.
        s.everActivated = true;
      }
      // The result matters only for monsters, whose activation makes the caller disable a toaster
      // beneath them. A platform reports false even when it starts.
      return activate && item.type == ItemType::monster;
    }
    if (m.switchedDirection && item.type == ItemType::monster) {
      const Xyz v = world::directionVectorOfName(*m.switchedDirection);
      s.facing = left ? v : -v;
      return false;
    }
    break;
  }
  case ItemType::conveyor: {
    auto& s = item.stateAs<world::ConveyorState>();
    if (m.activates) {
      s.disabled = !on(*m.activates);
      return false;
    }
    if (m.reverses) {
      // The result is worked out from the configured direction, not the current one, so applying
      // the same setting twice does not turn the belt back.
      const Xyz& configured = item.configAs<world::ConveyorConfig>().direction;
      s.direction = on(*m.reverses) ? -configured : configured;
      return false;
    }
    break;
  }
  case ItemType::deadlyBlock:
    if (m.disables) {
      item.stateAs<world::DeadlyBlockState>().disabled = on(*m.disables);
      return false;
    }
    break;
  case ItemType::charles:
    if (m.activates) {
      item.stateAs<world::CharlesState>().activated = on(*m.activates);
      return false;
    }
    break;
  case ItemType::lamp:
    if (m.activates) {
      item.stateAs<world::LampState>().activated = on(*m.activates);
      return false;
    }
    break;
  case ItemType::timer:
    if (m.activates) {
      item.stateAs<world::TimerState>().activated = on(*m.activates);
      return false;
    }
    break;
  default: break;
  }
  mergeSideState(m, item, room, left);
  return false;
}

void toggle(Item& item, Room& room, world::GameState& gameState, ChangedItems& changed) {
  auto& state = item.stateAs<world::SwitchState>();
  const auto& config = item.configAs<world::SwitchConfig>();
  // This kind changes a user setting through the host and leaves both the room and the switch's
  // own setting alone. Without a host or a path nothing happens.
  if (config.type == "in-store") {
    if (config.path) {
      if (PlayHost* host = playHostOf(gameState)) {
        host->raise(state::toggleUserSetting(*config.path));
      }
    }
    return;
  }
  state.setting = oppositeSetting(state.setting);
  const std::string setting = state.setting;
  applyModifications(config.modifies, setting, item, room, gameState, changed);
}

} // namespace

void applyModifications(std::span<const Modification> modifies, std::string_view setting,
                        const Item& source, Room& room, world::GameState& gameState,
                        ChangedItems& changed) {
  // The source is listed before anything else. If switch A targets B and B targets A, B toggles
  // once, finds A already listed and the chain ends.
  if (!contains(changed, source.id)) {
    changed.push_back(source.id);
  }
  for (const Modification& m : modifies) {
    for (Item& item : room.items) {
      if (!targeted(m, item) || contains(changed, item.id)) {
        continue;
      }
      const auto* mover =
          item.type == ItemType::monster ? item.stateIf<world::MoverState>() : nullptr;
      // Read before the change, since afterwards a monster that was already awake would look the
      // same as one a partial state has just woken.
      const bool wasActive = mover && mover->activated;
      // A partial state may wake a monster too, not only the activating kind.
      const bool activatedMonster =
          applyChange(m, item, room, setting) || (mover && !wasActive && mover->activated);
      item.state.switchedAtRoomTime = room.roomTime;
      item.state.switchedSetting = std::string(setting);
      if (activatedMonster) {
        disableToasterUnder(item, room);
      }
      // Must come before `toggle`, whose nested call shares the list: the switch is then already
      // barred from being changed again further down the chain.
      changed.push_back(item.id);
      if (item.type == ItemType::switch_) {
        toggle(item, room, gameState, changed);
      }
    }
  }
}

void toggleSwitch(const TouchEvent& event) {
  Item& sw = event.touchedItem;
  auto* state = sw.stateIf<world::SwitchState>();
  if (!state || !sw.configIf<world::SwitchConfig>()) {
    return;
  }
  // The old time is kept for the test while the new one is stored regardless. After a touch at
  // 1000, one at 1099 does nothing but move the mark, so the next toggle needs a touch at 1199 or
  // later.
  const double previous = state->lastToggledAtRoomTime;
  state->lastToggledAtRoomTime = event.room.roomTime;
  if (previous + contactGapMs <= event.room.roomTime) {
    ChangedItems changed;
    toggle(sw, event.room, event.gameState, changed);
  }
}

void flipMirror(const TouchEvent& event) {
  Item& mirror = event.touchedItem;
  auto* state = mirror.stateIf<world::MirrorState>();
  if (!state) {
    return;
  }
  const double previous = state->lastFlippedAtRoomTime;
  const double now = event.room.roomTime;
  state->lastFlippedAtRoomTime = now;
  if (!(previous + contactGapMs <= now)) {
    return;
  }
  const world::Box& a = mirror.state.box;
  const world::Box& b = event.movingItem.state.box;
  // The middle of the overlap stands for the point of contact. Boxes spanning 0 to 16 and 12 to 28
  // overlap from 12 to 16, giving 14.
  const double cx = (std::max(a.x, b.x) + std::min(a.x + a.xd, b.x + b.xd)) / 2;
  const double cy = (std::max(a.y, b.y) + std::min(a.y + a.yd, b.y + b.yd)) / 2;
  const double mx = a.x + a.xd / 2;
  const double my = a.y + a.yd / 2;
  const Xyz& v = event.movementVector;
  // The cross product of the contact's offset from the mirror's centre and the movement gives the
  // sense of the push. A contact 6 along x moving by 1 along y gives 6, so "clockwise"; a push
  // straight through the centre gives 0 and counts as clockwise too.
  const double u = (cx - mx) * v.y - (cy - my) * v.x;
  state->orientation = state->orientation == "awayLeft" ? "awayRight" : "awayLeft";
  state->flipDirection = u < 0 ? "anticlockwise" : "clockwise";
  state->flippedAtRoomTime = now;
}

void driveJoystick(const TouchEvent& event) {
  Item& joystick = event.touchedItem;
  auto* state = joystick.stateIf<world::JoystickState>();
  if (!state) {
    return;
  }
  const Xyz v = world::separationVector(joystick.state.box, event.movingItem.state.box);
  if (v.x == 0 && v.y == 0) {
    state->lastPushDirection.reset(); // standing on it
    return;
  }
  const Xyz d = world::unitVector({v.x, v.y, 0});
  state->lastPushDirection = d;

  Room& room = event.room;
  const double step = event.deltaMS;
  const Xyz displacement = d * (charlesSpeed * step);
  const auto drive = [&](Item& item) {
    // An item is driven once per room time, so a second joystick, or an id listed twice, does not
    // add to its speed.
    if (item.state.controlledWithJoystickAtRoomTime == room.roomTime) {
      return;
    }
    if (auto* charles = item.stateIf<world::CharlesState>()) {
      charles->facing = displacement;
    } else if (auto* mover = item.stateIf<world::MoverState>()) {
      mover->facing = displacement;
    }
    item.state.controlledWithJoystickAtRoomTime = room.roomTime;
    markActedOn(item, room, joystick.id, true, false);
    addLatentMovement(item, room, displacement, step, 1);
  };
  // No list means every charles in the room, while an empty list drives nothing. Ids that are not
  // in the room are skipped.
  if (state->controls) {
    for (const std::string& id : *state->controls) {
      if (Item* item = room.items.find(id)) {
        drive(*item);
      }
    }
  } else {
    for (Item& item : room.items) {
      if (item.type == ItemType::charles) {
        drive(item);
      }
    }
  }
}

void buttonMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* state = item.stateIf<world::ButtonState>();
  const auto* config = item.configIf<world::ButtonConfig>();
  if (!state || !config) {
    return;
  }
  Room& room = ctx.room;
  const bool stood = !item.state.stoodOnBy.empty();
  const bool inRoom = config->type == "in-room";
  // Release waits until the button has been clear for more than 150 ms: last stood on at 1000, it
  // comes up after 1150. Brief gaps in contact therefore do not fire the modifications again.
  if (!stood && room.roomTime > item.state.stoodOnUntilRoomTime + buttonReleaseMs &&
      state->pressed) {
    if (inRoom) {
      ChangedItems changed;
      applyModifications(config->modifies, "right", item, room, ctx.gameState, changed);
    }
    state->pressed = false;
  } else if (!state->pressed && stood) {
    if (inRoom) {
      ChangedItems changed;
      applyModifications(config->modifies, "left", item, room, ctx.gameState, changed);
    } else if (config->action == "nextSpritesOption") {
      if (PlayHost* host = playHostOf(ctx.gameState)) {
        host->raise(state::nextSpritesOption(false));
      }
    }
    state->pressed = true;
  }
}

void timerMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  auto* state = item.stateIf<world::TimerState>();
  if (!state || !state->activated) {
    return;
  }
  Room& room = ctx.room;
  // Firing needs the delay to be over and more than a period since the last firing. The actual
  // time is stored, not the planned one: with period 1000, firing at 3010 puts the next after
  // 4010.
  if (room.roomTime < state->delay.value_or(0) ||
      !(state->lastFiredAtRoomTime + state->period < room.roomTime)) {
    return;
  }
  // The setting flips before it is used, so a timer that starts at "right" first applies "left",
  // and the two then alternate.
  state->setting = oppositeSetting(state->setting);
  state->lastFiredAtRoomTime = room.roomTime;
  // The timer goes into `changed` first, so nothing rewrites the list while it is applied.
  ChangedItems changed;
  applyModifications(state->modifies, state->setting, item, room, ctx.gameState, changed);
}

// Runs for a lamp that is off as well, which is how its beams leave the room.
void lightBeamsMechanic(Item& item, StepContext& ctx, MechanicResults&) {
  updateLightBeams(ctx.room, item);
}

void addControlMechanics(MechanicTable& table) {
  table.set(ItemType::button, MechanicSlot::button, buttonMechanic);
  table.set(ItemType::timer, MechanicSlot::timer, timerMechanic);
  table.set(ItemType::emitter, MechanicSlot::emitting, emitMechanic);
  table.set(ItemType::lamp, MechanicSlot::lightBeams, lightBeamsMechanic);
}

} // namespace vrw::mechanics
