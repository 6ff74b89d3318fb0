#pragma once

// The input state of the game page: platform events become a live keyboard map, live pads and
// the on-screen control state; once per frame these are frozen into a snapshot, and every reader
// of that frame (playable control, the camera, menus) asks the snapshot about named actions and
// the movement and look vectors. Nothing here reads a clock: times come with the frame.
#include "state/input_assignment.hpp"
#include "state/user_settings.hpp"
#include "world/geometry.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

enum class ActionPress { tap, hold, released };
std::string_view toName(ActionPress press); // "tap", "hold", "released"

// Written by the heads-up display's on-screen controls.
struct HudInputState {
  world::Xyz directionVector; // from the on-screen joystick; zero when untouched
  world::Xy lookVector;       // drag since its consumer last read it; the consumer zeroes it
  std::array<bool, inputActionCount> actions{};

  bool& operator[](InputAction a) { return actions[static_cast<std::size_t>(a)]; }
  bool operator[](InputAction a) const { return actions[static_cast<std::size_t>(a)]; }
  bool operator==(const HudInputState&) const = default;
};

struct GamepadSnapshot {
  std::vector<bool> buttons; // pressed
  std::vector<double> axes;  // -1 ... 1
  bool operator==(const GamepadSnapshot&) const = default;
};

struct KeyPress {
  std::string key;
  std::int64_t serial = 0; // counts key-downs over the whole run, from 1
  bool operator==(const KeyPress&) const = default;
};

// All input sources at one frame. A plain value, so replays can record and feed it.
struct InputSnapshot {
  std::vector<KeyPress> keyboardState; // keys held, in press order
  HudInputState hudInputState;
  std::vector<std::optional<GamepadSnapshot>> gamepads; // one slot per pad position
  double atTime = 0;                                    // the frame clock's time, ms

  bool hasKey(std::string_view key) const;
  bool operator==(const InputSnapshot&) const = default;
};

nlohmann::json inputSnapshotToJson(const InputSnapshot& snapshot);
// Fails with a message naming the member at fault.
InputSnapshot inputSnapshotFromJson(const nlohmann::json& json);

// What the tracker reads from the user settings.
struct InputStateSettings {
  InputDirectionMode inputDirectionMode = InputDirectionMode::eightWay;
  DirectionsRelativeTo directionsRelativeTo = DirectionsRelativeTo::mixed;
  InputAssignment inputAssignment = defaultInputAssignment();
};

InputStateSettings inputStateSettings(const UserSettings& settings, std::string_view deviceType);

enum class PointerKind { mouse, touch };

// The platform side hands its events here, between frames. Key names are already formed
// ("A", "!", " ", "Numpad7", "ArrowUp"); times are the frame clock's milliseconds.
class PlatformInputSink {
public:
  virtual ~PlatformInputSink() = default;
  virtual void keyDown(std::string_view key, bool repeat) = 0;
  virtual void keyUp(std::string_view key) = 0;
  virtual void focusChanged(bool focused) = 0;
  virtual void windowResized(double atMs) = 0;
  virtual void gamepadConnected(int slot, int buttonCount, int axisCount) = 0;
  virtual void gamepadDisconnected(int slot) = 0;
  virtual void gamepadButton(int slot, int button, bool pressed) = 0;
  virtual void gamepadAxis(int slot, int axis, double value) = 0;
  // A move, press or release of a pointer, in logical window pixels.
  virtual void pointerActivity(PointerKind kind, double x, double y, double atMs) = 0;
  virtual void pointerLeft() = 0;
};

// Whether the mouse is in use: active from any mouse activity until 2000 ms have passed
// without any.
class IdleTracker {
public:
  using Listener = std::function<void(bool active)>;

  explicit IdleTracker(double idleAfterMs = 2000) : idleAfterMs_(idleAfterMs) {}

  void onChange(Listener listener) { listener_ = std::move(listener); }
  void markActive(double nowMs);
  void makeIdleNow();
  // Fires the timer if it is due by `nowMs`.
  void advance(double nowMs);
  bool active() const { return active_; }

private:
  void set(bool active);

  double idleAfterMs_;
  bool active_ = false;
  double lastActiveMs_ = 0;
  std::optional<double> timerAtMs_;
  Listener listener_;
};

class InputStateTracker final : public PlatformInputSink {
public:
  static constexpr double forever = std::numeric_limits<double>::infinity();
  // The buffer keeps this span of snapshots plus one older.
  static constexpr double bufferSpanMs = 45;
  // ...and never more than this many, however close together their times are.
  static constexpr std::size_t maxBufferedSnapshots = 64;

  InputStateTracker() = default;
  InputStateTracker(const InputStateTracker&) = delete;
  InputStateTracker& operator=(const InputStateTracker&) = delete;

  void setSettings(InputStateSettings settings) { settings_ = std::move(settings); }
  const InputStateSettings& settings() const { return settings_; }

  void keyDown(std::string_view key, bool repeat) override;
  void keyUp(std::string_view key) override;
  void focusChanged(bool focused) override;
  void windowResized(double atMs) override;
  void gamepadConnected(int slot, int buttonCount, int axisCount) override;
  void gamepadDisconnected(int slot) override;
  void gamepadButton(int slot, int button, bool pressed) override;
  void gamepadAxis(int slot, int axis, double value) override;
  void pointerActivity(PointerKind kind, double x, double y, double atMs) override;
  void pointerLeft() override;

  // Attach to / detach from the frame clock: tick does nothing while detached.
  void startTicking() { ticking_ = true; }
  void stopTicking() { ticking_ = false; }
  bool ticking() const { return ticking_; }
  // One frame: the update, then the subscriptions.
  void tick(double atTime);
  // The update alone, from the live state, or from a recorded snapshot (which becomes the
  // live state too).
  void update(double atTime);
  void update(const InputSnapshot& recorded);
  void runSubscriptions();

  ActionPress currentActionPress(InputAction action, bool ignoreHandled = false) const;
  std::optional<InputTap> inputTap() const;
  // Hides the action's presses until it is released or the duration has passed.
  void inputWasHandled(InputAction action, double durationMs = forever);

  const world::Xyz& directionVector() const { return directionVector_; }
  const world::Xy& lookVector() const { return lookVector_; }
  HudInputState& hudInputState() { return hud_; }
  const HudInputState& hudInputState() const { return hud_; }

  // Newest first.
  const std::deque<InputSnapshot>& snapshots() const { return snapshots_; }
  const InputSnapshot* newestSnapshot() const;
  const std::vector<KeyPress>& liveKeyboard() const { return keyboard_; }

  bool pressed(const InputSnapshot& snapshot, InputAction action, bool withAxes = true) const;

  // Subscriptions run in the order they were made, after the update of every frame.
  // An action-tap handler returns true to decline the tap (it is then not marked handled).
  using SubscriptionId = int;
  using ActionTapHandler = std::function<bool(InputAction)>;
  using InputTapHandler = std::function<void(const InputTap&, InputStateTracker&)>;
  SubscriptionId subscribeActionTap(std::vector<InputAction> actions, ActionTapHandler handler);
  SubscriptionId subscribeInputTap(InputTapHandler handler);
  void setSubscriptionDisabled(SubscriptionId id, bool disabled);
  void unsubscribe(SubscriptionId id);

  IdleTracker& pointerIdle() { return pointerIdle_; }
  const IdleTracker& pointerIdle() const { return pointerIdle_; }
  world::Xy pointerPosition() const { return pointerPosition_; }

private:
  struct Subscription {
    SubscriptionId id = 0;
    std::vector<InputAction> actions; // empty for input-tap subscriptions
    ActionTapHandler onAction;
    InputTapHandler onInput;
    bool disabled = false;
    bool removed = false;
  };

  void finishUpdate(InputSnapshot snapshot);
  world::Xyz fourWayMovement() const;
  world::Xyz freeMovement() const;
  world::Xyz stickVector(const InputSnapshot& s, ActionAxis xAxis, ActionAxis yAxis) const;
  std::vector<InputAction> pressedDirections(const InputSnapshot& s) const;
  world::Xy computeLookVector() const;
  void clearKeyboard();
  void runPendingResizeClear(double atMs);

  InputStateSettings settings_;
  std::vector<KeyPress> keyboard_;
  std::int64_t lastSerial_ = 0;
  std::int64_t serialSeen_ = 0;             // the newest key-down an update has seen
  std::vector<std::string> releasedUnseen_; // let go before any update saw them held
  std::vector<std::optional<GamepadSnapshot>> pads_;
  HudInputState hud_;
  std::deque<InputSnapshot> snapshots_;
  world::Xyz directionVector_;
  world::Xy lookVector_;
  std::array<std::optional<double>, inputActionCount> handledUntil_{};
  double nowMs_ = 0;
  bool ticking_ = false;

  std::optional<double> lastResizeClearMs_;
  std::optional<double> pendingResizeClearMs_;

  std::deque<Subscription> subscriptions_;
  SubscriptionId nextSubscriptionId_ = 1;
  bool runningSubscriptions_ = false;

  IdleTracker pointerIdle_;
  world::Xy pointerPosition_;
};

// Where a part needs the tracker and none was handed to it: fails with the message the
// player would report.
InputStateTracker& requireInputState(InputStateTracker* tracker);

} // namespace vrw::state
