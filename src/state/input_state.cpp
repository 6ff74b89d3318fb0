/*
 * Gathers keyboard, gamepad, on-screen and pointer events and turns them, once a frame, into
 * action presses, a movement vector and a look vector. Event methods only change the running
 * state; update copies it into a snapshot at the front of a short history, and finishUpdate works
 * out the vectors and drops old snapshots. Taps and holds come from comparing the two newest
 * snapshots, so they change only with an update. tick updates first and then runs the subscribed
 * handlers, which read that history. A recorded snapshot can take the place of the live state, and
 * the JSON functions at the end store and restore such snapshots.
 */
#include "state/input_state.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "world/directions.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace vrw::state {

namespace {

using world::Xy;
using world::Xyz;

// An axis must go beyond half its travel to count as pressed; exactly 0.5 does not.
constexpr double pressThreshold = 0.5;
// Compared with the length of a pad's whole stick vector, not with each axis.
constexpr double stickDeadZone = 0.2;
constexpr double resizeCheckMs = 100;
// Inputs within 13° of an axis run exactly along it in analogue mode.
const double analogueSnapCos = std::cos(13 * std::numbers::pi / 180);

constexpr std::array<InputAction, 4> movementOrder{InputAction::away, InputAction::towards,
                                                   InputAction::left, InputAction::right};
// When two directions are tapped in the same frame, the earlier one in this list wins.
constexpr std::array<InputAction, 4> fourWayOrder{InputAction::left, InputAction::right,
                                                  InputAction::away, InputAction::towards};

// The axis of a movement action's plane and the sign along it that presses the action.
struct MovementAxis {
  bool alongX;
  double sign;
};

// The signs follow the pad's values, where right and towards are positive. stickVector negates
// those values when it builds a world vector, so the two must not be mixed.
MovementAxis movementAxis(InputAction a) {
  switch (a) {
  case InputAction::left: return {true, -1};
  case InputAction::right: return {true, 1};
  case InputAction::towards: return {false, 1};
  default: return {false, -1};
  }
}

Xyz unitOf(InputAction movement) {
  switch (movement) {
  case InputAction::left: return world::directionVector(world::Direction::left);
  case InputAction::right: return world::directionVector(world::Direction::right);
  case InputAction::towards: return world::directionVector(world::Direction::towards);
  default: return world::directionVector(world::Direction::away);
  }
}

// A hat switch reports its eight directions (and neutral) as one axis value.
std::optional<Xy> hatDirection(double v) {
  static constexpr std::array<Xy, 8> hat{Xy{0, -1}, Xy{1, -1}, Xy{1, 0},  Xy{1, 1},
                                         Xy{0, 1},  Xy{-1, 1}, Xy{-1, 0}, Xy{-1, -1}};
  // The range -1 to 1 is split into eight steps of 2/7: -1 gives index 0 and {0, -1}, 1 gives
  // index 7 and {-1, -1}. A value near 1.29 gives 8 and counts as neutral.
  const double i = world::roundHalfUp((v + 1) * 3.5);
  // Written as a negation so that NaN, which fails every comparison, is also rejected before the
  // cast.
  if (!(i >= 0 && i <= 7)) {
    return std::nullopt;
  }
  return hat[static_cast<std::size_t>(i)];
}

// Turns world-relative input so that "up" runs straight up the isometric screen.
Xyz rotateToScreen(const Xyz& v) {
  // A turn by 45° that keeps the length: (1, 1) becomes (1.41, 0).
  return {(v.x + v.y) * world::sqrtHalf, (v.y - v.x) * world::sqrtHalf, v.z};
}

bool nearZero(const Xyz& v) { return std::abs(v.x) < 1e-4 && std::abs(v.y) < 1e-4; }

Xyz snapByMode(const Xyz& v, InputDirectionMode mode) {
  // A vector this short has no usable direction, so it returns before the results below are
  // dereferenced.
  if (nearZero(v)) {
    return {};
  }
  switch (mode) {
  case InputDirectionMode::fourWay: return world::directionVector(*world::fourWayDirection(v));
  case InputDirectionMode::eightWay: return world::directionVector(*world::eightWayDirection(v));
  case InputDirectionMode::analogue: {
    // Dividing by the length gives the cosine of the angle to each axis. (0.98, 0.1) has length
    // 0.985 and cosine 0.995, above cos 13° = 0.974, so it becomes (0.985, 0): the direction snaps
    // but the speed stays.
    const double l = std::sqrt(v.x * v.x + v.y * v.y);
    const double a = v.x / l;
    const double b = v.y / l;
    if (std::abs(a) > std::abs(b) && std::abs(a) >= analogueSnapCos) {
      return {std::copysign(l, v.x), 0, 0};
    }
    if (std::abs(a) <= std::abs(b) && std::abs(b) >= analogueSnapCos) {
      return {0, std::copysign(l, v.y), 0};
    }
    return {v.x, v.y, 0};
  }
  }
  return {};
}

template <class V> V clampToUnitLength(V v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y);
  // Shorter vectors are left alone, so a half-pushed stick still gives a slow movement. (1, 1)
  // becomes (0.71, 0.71).
  if (l > 1) {
    v.x /= l;
    v.y /= l;
  }
  return v;
}

bool buttonPressed(const GamepadSnapshot& pad, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < pad.buttons.size() &&
         pad.buttons[static_cast<std::size_t>(index)];
}

// None for an index the pad lacks: an assignment may name axes that a connected pad does not have.
std::optional<double> axisValue(const GamepadSnapshot& pad, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pad.axes.size()) {
    return std::nullopt;
  }
  return pad.axes[static_cast<std::size_t>(index)];
}

// Single characters are stored upper-cased; the host normally does this already.
std::string formKeyName(std::string_view raw) {
  std::string name(raw);
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  } else if (name == "\xC3\xA5" || name == "\xC3\xA4" || name == "\xC3\xB6") { // å ä ö
    // In UTF-8 these letters differ from their capitals only in the second byte, by 0x20: C3 A5
    // (å) becomes C3 85 (Å).
    name[1] = static_cast<char>(name[1] - 0x20);
  }
  return name;
}

// Null for a slot that is out of range or empty, which lets the event methods ignore late or stray
// events. The pointer is valid only until the vector changes size.
GamepadSnapshot* padAt(std::vector<std::optional<GamepadSnapshot>>& pads, int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= pads.size() ||
      !pads[static_cast<std::size_t>(slot)]) {
    return nullptr;
  }
  return &*pads[static_cast<std::size_t>(slot)];
}

} // namespace

std::string_view toName(ActionPress press) {
  switch (press) {
  case ActionPress::tap: return "tap";
  case ActionPress::hold: return "hold";
  case ActionPress::released: return "released";
  }
  return "released";
}

bool InputSnapshot::hasKey(std::string_view key) const {
  return std::any_of(keyboardState.begin(), keyboardState.end(),
                     [&](const KeyPress& k) { return k.key == key; });
}

InputStateSettings inputStateSettings(const UserSettings& settings, std::string_view deviceType) {
  // The direction settings depend on the device type; the assignment is taken from the settings as
  // they are.
  const auto effective = effectiveSettings(settings, deviceType);
  return {effective.inputDirectionMode, effective.directionsRelativeTo,
          currentInputAssignment(settings)};
}

// ---- pointer idle

void IdleTracker::set(bool active) {
  // The listener hears only of changes, so repeated pointer movement does not call it again.
  if (active_ != active) {
    active_ = active;
    if (listener_) {
      listener_(active);
    }
  }
}

void IdleTracker::markActive(double nowMs) {
  lastActiveMs_ = nowMs;
  // A running timer is not moved by new activity; only the time of the last activity is noted, and
  // advance works out the remainder when the timer fires.
  if (!timerAtMs_) {
    timerAtMs_ = nowMs + idleAfterMs_;
  }
  set(true);
}

void IdleTracker::makeIdleNow() {
  timerAtMs_.reset();
  set(false);
}

void IdleTracker::advance(double nowMs) {
  // With an idle time of 1000 ms and activity at 0 and 400, the timer fires at 1000, finds 400 ms
  // left and is set to 1400. The loop lets one late call go through both steps; makeIdleNow clears
  // the timer and so ends it.
  while (timerAtMs_ && nowMs >= *timerAtMs_) {
    const double firedAt = *timerAtMs_;
    const double rest = lastActiveMs_ + idleAfterMs_ - firedAt;
    if (rest > 0) {
      timerAtMs_ = firedAt + rest;
    } else {
      makeIdleNow();
    }
  }
}

// ---- platform events

void InputStateTracker::keyDown(std::string_view rawKey, bool repeat) {
  // An auto-repeat is not a new press. Taking it would give the key a new serial and move it to
  // the end of the press order.
  if (repeat) {
    return;
  }
  std::string key = formKeyName(rawKey);
  if (!isRecognisedKeyName(key)) {
    core::logWarn("unrecognised key \"" + std::string(rawKey) + "\"");
    return;
  }
  // A key is held at most once, and a new press goes to the end, so the list stays in order of
  // serial.
  std::erase_if(keyboard_, [&](const KeyPress& k) { return k.key == key; });
  // If the key was released and pressed again within one frame, the earlier release must not let
  // go of the new press at the next update.
  std::erase(releasedUnseen_, key);
  keyboard_.push_back({std::move(key), ++lastSerial_});
}

void InputStateTracker::keyUp(std::string_view rawKey) {
  const std::string key = formKeyName(rawKey);
  // A tap shorter than a frame (a slow frame, a quick finger) must still reach one snapshot,
  // so a key pressed since the last update is let go only after the next one.
  auto it = std::find_if(keyboard_.begin(), keyboard_.end(),
                         [&](const KeyPress& k) { return k.key == key; });
  if (it == keyboard_.end()) {
    return;
  }
  // A serial above serialSeen_ means no snapshot has included this press. With serialSeen_ at 4, a
  // key pressed as 5 and released at once stays in the list; the next update copies it into its
  // snapshot and then removes it.
  if (it->serial > serialSeen_) {
    if (std::find(releasedUnseen_.begin(), releasedUnseen_.end(), key) == releasedUnseen_.end()) {
      releasedUnseen_.push_back(key);
    }
    return;
  }
  keyboard_.erase(it);
}

// Key-ups are lost while the window is not focused, so nothing may stay held.
void InputStateTracker::focusChanged(bool focused) {
  if (!focused) {
    clearKeyboard();
    pointerIdle_.makeIdleNow();
  }
}

// Entering or leaving full-screen loses key-ups too. Checked at most every 100 ms, the first
// and the last of a burst both taken.
void InputStateTracker::windowResized(double atMs) {
  // A clear that has fallen due must run first, since it moves the time that the next test
  // measures from.
  runPendingResizeClear(atMs);
  if (!lastResizeClearMs_ || atMs - *lastResizeClearMs_ >= resizeCheckMs) {
    clearKeyboard();
    lastResizeClearMs_ = atMs;
    pendingResizeClearMs_.reset();
  } else {
    // Resizes at 0, 30 and 60 ms clear at 0 and leave one clear due at 100. It is carried out by
    // the first update or resize from that time on.
    pendingResizeClearMs_ = *lastResizeClearMs_ + resizeCheckMs;
  }
}

void InputStateTracker::runPendingResizeClear(double atMs) {
  if (pendingResizeClearMs_ && atMs >= *pendingResizeClearMs_) {
    clearKeyboard();
    // The due time is stored, not the time of the call, so a late frame does not lengthen the wait
    // for the next clear.
    lastResizeClearMs_ = pendingResizeClearMs_;
    pendingResizeClearMs_.reset();
  }
}

void InputStateTracker::clearKeyboard() {
  keyboard_.clear();
  // The waiting releases belong to keys that have just been dropped and would have nothing left to
  // remove.
  releasedUnseen_.clear();
}

void InputStateTracker::gamepadConnected(int slot, int buttonCount, int axisCount) {
  if (slot < 0) {
    return;
  }
  const auto i = static_cast<std::size_t>(slot);
  if (pads_.size() <= i) {
    pads_.resize(i + 1);
  }
  // Connecting replaces whatever the slot held, with all buttons up and all axes at 0. The counts
  // fix the sizes, and later events beyond them are ignored.
  pads_[i] = GamepadSnapshot{std::vector<bool>(static_cast<std::size_t>(std::max(0, buttonCount))),
                             std::vector<double>(static_cast<std::size_t>(std::max(0, axisCount)))};
}

void InputStateTracker::gamepadDisconnected(int slot) {
  if (padAt(pads_, slot)) {
    pads_[static_cast<std::size_t>(slot)].reset();
    // Only empty slots at the end are removed. A gap in the middle stays, because a pad is found
    // by its slot number.
    while (!pads_.empty() && !pads_.back()) {
      pads_.pop_back();
    }
  }
}

void InputStateTracker::gamepadButton(int slot, int button, bool isPressed) {
  if (auto* pad = padAt(pads_, slot);
      pad && button >= 0 && static_cast<std::size_t>(button) < pad->buttons.size()) {
    pad->buttons[static_cast<std::size_t>(button)] = isPressed;
  }
}

void InputStateTracker::gamepadAxis(int slot, int axis, double value) {
  if (auto* pad = padAt(pads_, slot);
      pad && axis >= 0 && static_cast<std::size_t>(axis) < pad->axes.size()) {
    pad->axes[static_cast<std::size_t>(axis)] = value;
  }
}

void InputStateTracker::pointerActivity(PointerKind kind, double x, double y, double atMs) {
  pointerPosition_ = {x, y};
  // The pointer counts as active only for a mouse that moves while the player stands still; touch
  // or movement makes it idle at once.
  if (kind != PointerKind::mouse || !nearZero(directionVector_)) {
    pointerIdle_.makeIdleNow();
  } else {
    pointerIdle_.markActive(atMs);
  }
}

void InputStateTracker::pointerLeft() { pointerIdle_.makeIdleNow(); }

// ---- the frame update

void InputStateTracker::tick(double atTime) {
  if (!ticking_) {
    return;
  }
  // Handlers ask for taps of the current frame, so the snapshot must be stored before they run.
  update(atTime);
  runSubscriptions();
}

void InputStateTracker::update(double atTime) {
  // A due clear comes before the copy, so that keys whose release was lost do not appear in this
  // snapshot.
  runPendingResizeClear(atTime);
  InputSnapshot snapshot{keyboard_, hud_, pads_, atTime};
  // From here on all held keys count as seen, and a later key-up removes them directly. The
  // waiting releases are applied only after the copy above, which gives each short tap exactly one
  // snapshot.
  serialSeen_ = lastSerial_;
  for (const auto& key : releasedUnseen_) {
    std::erase_if(keyboard_, [&](const KeyPress& k) { return k.key == key; });
  }
  releasedUnseen_.clear();
  finishUpdate(std::move(snapshot));
}

void InputStateTracker::update(const InputSnapshot& recorded) {
  // The recording replaces the whole live state, including keys, on-screen input and pads, so a
  // following live update carries on from it.
  keyboard_ = recorded.keyboardState;
  for (const auto& k : keyboard_) {
    // The counter is only ever raised, so a live press after a replay still gets a higher serial
    // than the recorded keys.
    lastSerial_ = std::max(lastSerial_, k.serial);
  }
  serialSeen_ = lastSerial_;
  releasedUnseen_.clear();
  hud_ = recorded.hudInputState;
  pads_ = recorded.gamepads;
  finishUpdate(recorded);
}

void InputStateTracker::finishUpdate(InputSnapshot snapshot) {
  const double atTime = snapshot.atTime;
  nowMs_ = atTime;

  // Both vectors read the newest snapshot already stored, the previous frame's.
  Xyz raw = settings_.inputDirectionMode == InputDirectionMode::fourWay ? fourWayMovement()
                                                                        : freeMovement();
  // On-screen movement is added after the mode has been applied to keys and pads, but before
  // snapping, so it obeys the same direction mode. It is taken from the current state, not from
  // the stored snapshot.
  raw += hud_.directionVector;
  // Clamping comes last because analogue snapping keeps the length, and keys plus sticks can add
  // up to more than 1.
  directionVector_ = clampToUnitLength(snapByMode(raw, settings_.inputDirectionMode));
  lookVector_ = clampToUnitLength(computeLookVector());

  snapshots_.push_front(std::move(snapshot));
  for (std::size_t i = 1; i < snapshots_.size(); ++i) {
    // The first snapshot older than the span is kept and those behind it go, so the history
    // reaches back over the full span. With a span of 50 ms and times 100, 80, 45 and 20, the one
    // at 45 stays and the one at 20 is dropped.
    if (snapshots_[i].atTime < atTime - bufferSpanMs) {
      snapshots_.resize(i + 1);
      break;
    }
  }
  // Snapshots sharing one time would otherwise pile up, and every reader walks the buffer.
  if (snapshots_.size() > maxBufferedSnapshots) {
    snapshots_.resize(maxBufferedSnapshots);
  }

  const auto& newest = snapshots_.front();
  for (InputAction a : allInputActions()) {
    auto& until = handledUntil_[static_cast<std::size_t>(a)];
    // A handled mark ends when the action is released or its time is up. Releasing ends it early,
    // so that a quick second press is a tap again; if time runs out while the action is still
    // held, it reads as a hold.
    if (until && (!pressed(newest, a) || *until <= atTime)) {
      until.reset();
    }
  }

  pointerIdle_.advance(atTime);
  // Starting to move hides the pointer even when the mouse itself sends no event.
  if (pointerIdle_.active() && !nearZero(directionVector_)) {
    pointerIdle_.makeIdleNow();
  }
}

const InputSnapshot* InputStateTracker::newestSnapshot() const {
  return snapshots_.empty() ? nullptr : &snapshots_.front();
}

// True if any source presses the action: on-screen, key, pad button, hat switch or stick axis.
// Callers that add the stick themselves through stickVector pass false for withAxes; otherwise the
// stick would count twice. The hat switch is checked either way, because stickVector does not read
// it.
bool InputStateTracker::pressed(const InputSnapshot& s, InputAction action, bool withAxes) const {
  if (s.hudInputState[action]) {
    return true;
  }
  const auto& assignment = settings_.inputAssignment;
  const auto& presses = assignment[action];
  for (const auto& key : presses.keys) {
    if (s.hasKey(key)) {
      return true;
    }
  }
  for (int button : presses.gamepadButtons) {
    for (const auto& pad : s.gamepads) {
      if (pad && buttonPressed(*pad, button)) {
        return true;
      }
    }
  }
  if (!isMovementAction(action)) {
    return false;
  }
  const auto [alongX, sign] = movementAxis(action);
  for (int radial : assignment.radialAxes.xy) {
    for (const auto& pad : s.gamepads) {
      const auto v = pad ? axisValue(*pad, radial) : std::nullopt;
      const auto hat = v ? hatDirection(*v) : std::nullopt;
      // A diagonal presses two actions: {1, -1} gives 1 * 1 for right and -1 * -1 for away, both
      // above 0.5.
      if (hat && (alongX ? hat->x : hat->y) * sign > pressThreshold) {
        return true;
      }
    }
  }
  if (withAxes) {
    for (int axis : *actionAxisList(assignment, action)) {
      for (const auto& pad : s.gamepads) {
        const auto v = pad ? axisValue(*pad, axis) : std::nullopt;
        if (v && *v * sign > pressThreshold) {
          return true;
        }
      }
    }
  }
  return false;
}

ActionPress InputStateTracker::currentActionPress(InputAction action, bool ignoreHandled) const {
  // A handled action reads as released, even while its key is down, unless the caller asks to
  // ignore the mark.
  if (snapshots_.empty() ||
      (!ignoreHandled && handledUntil_[static_cast<std::size_t>(action)].has_value())) {
    return ActionPress::released;
  }
  if (!pressed(snapshots_[0], action)) {
    return ActionPress::released;
  }
  // Pressed in both of the two newest snapshots is a hold. In the newest only, or with no older
  // one to compare, it is a tap.
  return snapshots_.size() > 1 && pressed(snapshots_[1], action) ? ActionPress::hold
                                                                 : ActionPress::tap;
}

void InputStateTracker::inputWasHandled(InputAction action, double durationMs) {
  // Counted from the time of the last update, the same clock that finishUpdate compares with.
  handledUntil_[static_cast<std::size_t>(action)] = nowMs_ + durationMs;
}

Xyz InputStateTracker::fourWayMovement() const {
  // While the look shift is held, the movement inputs turn the view, so they must not move the
  // player as well.
  if (snapshots_.empty() || pressed(snapshots_[0], InputAction::lookShift, false)) {
    return {};
  }
  std::optional<InputAction> held;
  int notReleased = 0;
  for (InputAction a : fourWayOrder) {
    const auto press = currentActionPress(a);
    // The newest press wins over directions already held. Holding left and then tapping away turns
    // to away at once.
    if (press == ActionPress::tap) {
      return unitOf(a);
    }
    if (press != ActionPress::released) {
      ++notReleased;
      held = a;
    }
  }
  // With several directions held and none new, the previous frame's direction goes on. In the
  // example above away stays until it is released, and then the single held left takes over.
  if (notReleased > 1) {
    return directionVector_;
  }
  return held ? unitOf(*held) : Xyz{};
}

std::vector<InputAction> InputStateTracker::pressedDirections(const InputSnapshot& s) const {
  std::vector<InputAction> out;
  for (InputAction a : movementOrder) {
    // Stick axes are left out, so the diagonal logic in freeMovement sees only on or off inputs.
    if (pressed(s, a, false)) {
      out.push_back(a);
    }
  }
  return out;
}

Xyz InputStateTracker::stickVector(const InputSnapshot& s, ActionAxis xAxis,
                                   ActionAxis yAxis) const {
  const auto& axes = settings_.inputAssignment.axes;
  // Any axis other than the movement one selects the look list.
  const auto& xs = xAxis == ActionAxis::x ? axes.x : axes.xLook;
  const auto& ys = yAxis == ActionAxis::y ? axes.y : axes.yLook;
  Xyz sum;
  for (const auto& pad : s.gamepads) {
    if (!pad) {
      continue;
    }
    Xyz v;
    for (int i : xs) {
      // The sign is flipped because world x and y run against the pad's axes here. Several axes in
      // one list add up, and an axis the pad lacks adds 0.
      v.x -= axisValue(*pad, i).value_or(0);
    }
    for (int i : ys) {
      v.y -= axisValue(*pad, i).value_or(0);
    }
    // Tested for each pad before summing, so small drift on two pads cannot add up to a movement.
    // (0.15, 0.1) has length 0.18 and is ignored; (0.3, 0) passes at its full value.
    if (std::sqrt(v.x * v.x + v.y * v.y) > stickDeadZone) {
      sum += v;
    }
  }
  return sum;
}

Xyz InputStateTracker::freeMovement() const {
  if (snapshots_.empty() || pressed(snapshots_[0], InputAction::lookShift, false)) {
    return {};
  }
  auto directions = pressedDirections(snapshots_[0]);
  // A lone direction waits until the buffer agrees, so the second key of a diagonal pressed a
  // moment later starts the diagonal cleanly; a diagonal outlasts the release of one key.
  if (directions.size() == 1) {
    const InputAction d = directions[0];
    std::optional<InputAction> partner;
    // Looks from newer to older for a pair that contains the remaining direction. If right is let
    // go shortly before away, the pair is still in the history and right is put back, so the
    // diagonal holds until that snapshot ages out. Three or more directions end the search, since
    // no single partner could be named.
    for (std::size_t i = 1; i < snapshots_.size(); ++i) {
      const auto older = pressedDirections(snapshots_[i]);
      if (older.size() > 2) {
        break;
      }
      if (older.size() == 2 && (older[0] == d || older[1] == d)) {
        partner = older[0] == d ? older[1] : older[0];
        break;
      }
    }
    if (partner) {
      directions.push_back(*partner);
    } else if (std::any_of(snapshots_.begin() + 1, snapshots_.end(),
                           [&](const InputSnapshot& s) { return pressedDirections(s).empty(); })) {
      // An older snapshot without any direction means the press is still new. The direction is
      // held back until that snapshot leaves the history or a second key makes it a pair.
      directions.clear();
    }
  }
  Xyz keys;
  for (InputAction a : directions) {
    keys += unitOf(a);
  }
  Xyz stick = stickVector(snapshots_[0], ActionAxis::x, ActionAxis::y);
  // Screen turns both kinds of input, mixed only the stick, and world neither.
  switch (settings_.directionsRelativeTo) {
  case DirectionsRelativeTo::screen:
    keys = rotateToScreen(keys);
    stick = rotateToScreen(stick);
    break;
  case DirectionsRelativeTo::mixed: stick = rotateToScreen(stick); break;
  case DirectionsRelativeTo::world: break;
  }
  return keys + stick;
}

Xy InputStateTracker::computeLookVector() const {
  if (snapshots_.empty()) {
    return {};
  }
  const auto& s = snapshots_[0];
  Xyz look;
  for (auto [action, dir] : {std::pair{InputAction::lookLeft, world::Direction::left},
                             std::pair{InputAction::lookRight, world::Direction::right},
                             std::pair{InputAction::lookUp, world::Direction::away},
                             std::pair{InputAction::lookDown, world::Direction::towards}}) {
    // Look keys, look sticks and shifted movement inputs are summed; finishUpdate then limits the
    // length to 1.
    if (pressed(s, action, false)) {
      look += world::directionVector(dir);
    }
  }
  look += stickVector(s, ActionAxis::xLook, ActionAxis::yLook);
  // The counterpart of the early returns in the movement functions: with the look shift held,
  // movement keys and the movement stick feed the view.
  if (pressed(s, InputAction::lookShift, false)) {
    for (InputAction a : pressedDirections(s)) {
      look += unitOf(a);
    }
    look += stickVector(s, ActionAxis::x, ActionAxis::y);
  }
  return {look.x, look.y};
}

std::optional<InputTap> InputStateTracker::inputTap() const {
  if (snapshots_.empty()) {
    return std::nullopt;
  }
  const auto& n = snapshots_[0];
  // Null for the first snapshot, when everything pressed counts as new.
  const InputSnapshot* p = snapshots_.size() > 1 ? &snapshots_[1] : nullptr;
  // Keys come first, in the order of the list, then pad by pad the buttons before the axes. Only
  // the first new input is returned; others pressed in the same frame are not reported.
  for (const auto& k : n.keyboardState) {
    if (!p || !p->hasKey(k.key)) {
      return InputTap{InputTap::Type::key, k.key, 0};
    }
  }
  // Compares by index across all previous pads, not slot by slot. Button 2 pressed on one pad is
  // no tap if another pad already held its button 2.
  auto anyPreviousPad = [&](auto&& test) {
    if (p) {
      for (const auto& pad : p->gamepads) {
        if (pad && test(*pad)) {
          return true;
        }
      }
    }
    return false;
  };
  for (const auto& pad : n.gamepads) {
    if (!pad) {
      continue;
    }
    for (std::size_t b = 0; b < pad->buttons.size(); ++b) {
      const int i = static_cast<int>(b);
      if (pad->buttons[b] &&
          !anyPreviousPad([&](const GamepadSnapshot& q) { return buttonPressed(q, i); })) {
        return InputTap{InputTap::Type::gamepadButtons, {}, i};
      }
    }
    for (std::size_t a = 0; a < pad->axes.size(); ++a) {
      const int i = static_cast<int>(a);
      // Only the size counts, so both ends of an axis give the same tap, and a jump from 0.7 to
      // -0.7 between two frames is not a new one.
      if (std::abs(pad->axes[a]) > pressThreshold && !anyPreviousPad([&](const GamepadSnapshot& q) {
            return std::abs(axisValue(q, i).value_or(0)) > pressThreshold;
          })) {
        return InputTap{InputTap::Type::gamepadAxes, {}, i};
      }
    }
  }
  return std::nullopt;
}

// ---- subscriptions

InputStateTracker::SubscriptionId
InputStateTracker::subscribeActionTap(std::vector<InputAction> actions, ActionTapHandler handler) {
  // The input handler is left empty here, and runSubscriptions tells the two kinds of subscription
  // apart by it.
  subscriptions_.push_back({nextSubscriptionId_, std::move(actions), std::move(handler), {}});
  return nextSubscriptionId_++;
}

InputStateTracker::SubscriptionId InputStateTracker::subscribeInputTap(InputTapHandler handler) {
  subscriptions_.push_back({nextSubscriptionId_, {}, {}, std::move(handler)});
  return nextSubscriptionId_++;
}

void InputStateTracker::setSubscriptionDisabled(SubscriptionId id, bool disabled) {
  for (auto& s : subscriptions_) {
    if (s.id == id) {
      s.disabled = disabled;
    }
  }
}

void InputStateTracker::unsubscribe(SubscriptionId id) {
  for (auto& s : subscriptions_) {
    // Only marked at first, because a handler may be running from this very entry. The mark keeps
    // it from being called again, and the end of the run erases it.
    if (s.id == id) {
      s.removed = true;
    }
  }
  if (!runningSubscriptions_) {
    std::erase_if(subscriptions_, [](const Subscription& s) { return s.removed; });
  }
}

void InputStateTracker::runSubscriptions() {
  runningSubscriptions_ = true;
  // Handlers may subscribe or unsubscribe: new entries wait for the next frame, and entries
  // stay in place (a deque keeps references) until the run is over.
  const std::size_t count = subscriptions_.size();
  try {
    for (std::size_t i = 0; i < count; ++i) {
      auto& sub = subscriptions_[i];
      // Checked when its turn comes, so an earlier handler can disable or remove a later one in
      // the same frame.
      if (sub.disabled || sub.removed) {
        continue;
      }
      // Input taps are taken straight from the snapshots, so handled marks do not hide them.
      if (sub.onInput) {
        if (auto tap = inputTap()) {
          sub.onInput(*tap, *this);
        }
        continue;
      }
      for (InputAction a : sub.actions) {
        // Actions are tried in the order they were subscribed, and the first one tapped is the
        // only one reported to this handler in a frame.
        if (currentActionPress(a) != ActionPress::tap) {
          continue;
        }
        // A handler that returns false keeps the input to itself. All actions of its subscription
        // are marked handled, so later subscriptions in the same run see them as released;
        // returning true lets those have the tap too.
        if (!sub.onAction(a)) {
          for (InputAction all : sub.actions) {
            inputWasHandled(all);
          }
        }
        break;
      }
    }
  } catch (...) {
    // If the flag stayed set, unsubscribe would go on postponing its erasing, so the run is tidied
    // up before the exception is passed on.
    runningSubscriptions_ = false;
    std::erase_if(subscriptions_, [](const Subscription& s) { return s.removed; });
    throw;
  }
  runningSubscriptions_ = false;
  std::erase_if(subscriptions_, [](const Subscription& s) { return s.removed; });
}

InputStateTracker& requireInputState(InputStateTracker* tracker) {
  if (tracker == nullptr) {
    throw core::Error("InputStateProvider required to use useInputState");
  }
  return *tracker;
}

// ---- JSON for replay files

namespace {

nlohmann::json xyzJson(const Xyz& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// The path in where goes into the message, as in "input snapshot.atTime must be a number". A
// missing member and one of the wrong type fail alike.
double numberAt(const nlohmann::json& j, const char* member, const std::string& where) {
  const auto it = j.find(member);
  if (it == j.end() || !it->is_number()) {
    throw core::Error(where + "." + member + " must be a number");
  }
  return it->get<double>();
}

// Returns a reference into j, so j must outlive its use.
const nlohmann::json& objectAt(const nlohmann::json& j, const char* member,
                               const std::string& where) {
  const auto it = j.find(member);
  if (it == j.end() || !it->is_object()) {
    throw core::Error(where + "." + member + " must be an object");
  }
  return *it;
}

const nlohmann::json& arrayAt(const nlohmann::json& j, const char* member,
                              const std::string& where) {
  const auto it = j.find(member);
  if (it == j.end() || !it->is_array()) {
    throw core::Error(where + "." + member + " must be a list");
  }
  return *it;
}

HudInputState hudFromJson(const nlohmann::json& j) {
  const std::string where = "input snapshot.hudInputState";
  HudInputState hud;
  const auto& dir = objectAt(j, "directionVector", where);
  hud.directionVector = {numberAt(dir, "x", where + ".directionVector"),
                         numberAt(dir, "y", where + ".directionVector"),
                         numberAt(dir, "z", where + ".directionVector")};
  const auto& look = objectAt(j, "lookVector", where);
  hud.lookVector = {numberAt(look, "x", where + ".lookVector"),
                    numberAt(look, "y", where + ".lookVector")};
  for (InputAction a : allInputActions()) {
    // Both vectors are required, but an action may be missing, since the writer leaves out those
    // not held. One that is present must be a boolean.
    if (const auto it = j.find(actionName(a)); it != j.end()) {
      if (!it->is_boolean()) {
        throw core::Error(where + "." + std::string(actionName(a)) + " must be true or false");
      }
      hud[a] = it->get<bool>();
    }
  }
  return hud;
}

GamepadSnapshot padFromJson(const nlohmann::json& j, const std::string& where) {
  GamepadSnapshot pad;
  for (const auto& b : arrayAt(j, "buttons", where)) {
    if (!b.is_boolean()) {
      throw core::Error(where + ".buttons must list true or false");
    }
    pad.buttons.push_back(b.get<bool>());
  }
  for (const auto& a : arrayAt(j, "axes", where)) {
    if (!a.is_number()) {
      throw core::Error(where + ".axes must list numbers");
    }
    pad.axes.push_back(a.get<double>());
  }
  return pad;
}

} // namespace

nlohmann::json inputSnapshotToJson(const InputSnapshot& s) {
  nlohmann::json keys = nlohmann::json::object();
  for (const auto& k : s.keyboardState) {
    // Stored as name to serial, for example "A": 7, which keeps both the held keys and their
    // order.
    keys[k.key] = k.serial;
  }
  nlohmann::json hud{
      {"directionVector", xyzJson(s.hudInputState.directionVector)},
      {"lookVector", {{"x", s.hudInputState.lookVector.x}, {"y", s.hudInputState.lookVector.y}}}};
  // Only held on-screen buttons are written; absent means not held.
  for (InputAction a : allInputActions()) {
    if (s.hudInputState[a]) {
      hud[std::string(actionName(a))] = true;
    }
  }
  nlohmann::json pads = nlohmann::json::array();
  for (const auto& pad : s.gamepads) {
    // An empty slot is written as null so that the pads after it keep their slot numbers when read
    // back.
    pads.push_back(pad ? nlohmann::json{{"buttons", pad->buttons}, {"axes", pad->axes}}
                       : nlohmann::json(nullptr));
  }
  return {
      {"atTime", s.atTime}, {"keyboardState", keys}, {"hudInputState", hud}, {"gamepads", pads}};
}

InputSnapshot inputSnapshotFromJson(const nlohmann::json& j) {
  const std::string where = "input snapshot";
  if (!j.is_object()) {
    throw core::Error(where + " must be an object");
  }
  InputSnapshot s;
  s.atTime = numberAt(j, "atTime", where);
  for (const auto& [key, serial] : objectAt(j, "keyboardState", where).items()) {
    // The type is tested first, so that get is never called on a value that is no integer. Stored
    // as "A": 7 and "Enter": 3, the keys come back as Enter, then A.
    if (!serial.is_number_integer() || serial.get<std::int64_t>() < 1) {
      throw core::Error(where + ".keyboardState." + key + " must be a press count from 1");
    }
    s.keyboardState.push_back({key, serial.get<std::int64_t>()});
  }
  // The serials give the press order back, which JSON objects do not keep.
  std::sort(s.keyboardState.begin(), s.keyboardState.end(),
            [](const KeyPress& a, const KeyPress& b) { return a.serial < b.serial; });
  s.hudInputState = hudFromJson(objectAt(j, "hudInputState", where));
  const auto& pads = arrayAt(j, "gamepads", where);
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (pads[i].is_null()) {
      // An empty entry keeps the following pads in their slots.
      s.gamepads.emplace_back();
    } else if (pads[i].is_object()) {
      s.gamepads.emplace_back(padFromJson(pads[i], where + ".gamepads[" + std::to_string(i) + "]"));
    } else {
      throw core::Error(where + ".gamepads[" + std::to_string(i) + "] must be a pad or null");
    }
  }
  return s;
}

} // namespace vrw::state
