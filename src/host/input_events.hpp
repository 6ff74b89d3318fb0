#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrw::host {

struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// `key` is the key's name: the character it types, upper-cased ("A", "!", " ", "Ä"), else its
// standard name ("Enter", "ArrowUp", "F11"), with "Numpad" before keypad keys other than the
// arrows ("Numpad7", "NumpadEnter"). `code` names the physical key ("KeyA", "Digit1",
// "ShiftLeft"), whatever the layout. A key-up carries the name its key-down had.
struct KeyEvent {
  bool down = true;
  std::string key;
  std::string code;
  bool repeat = false;
  KeyModifiers modifiers;
};

enum class PointerType { mouse, touch };
enum class PointerPhase { move, down, up, cancel, leave };

// Positions are logical window pixels. Mouse buttons count 0 main, 1 middle, 2 secondary;
// touches have button 0 and a pointer id per finger.
struct PointerEvent {
  PointerType type = PointerType::mouse;
  PointerPhase phase = PointerPhase::move;
  std::int64_t pointerId = 0;
  double x = 0;
  double y = 0;
  int button = -1;
};

struct WheelEvent {
  double deltaX = 0;
  double deltaY = 0;
};

struct FocusEvent {
  bool focused = true;
};

// Minimised or hidden windows are not visible.
struct VisibilityEvent {
  bool visible = true;
};

// The window's new inner size in logical pixels.
struct ResizeEvent {
  int width = 0;
  int height = 0;
};

// Pads take the lowest free slot when they connect and leave it empty when they go.
struct GamepadConnectionEvent {
  int slot = 0;
  bool connected = true;
  std::string id;
};

// Button indices follow the standard gamepad layout (see `gamepad` below); values run 0…1.
struct GamepadButtonEvent {
  int slot = 0;
  int button = 0;
  bool pressed = false;
  double value = 0;
};

// Axes 0–3 are left x, left y, right x, right y, −1…1 with down and right positive.
struct GamepadAxisEvent {
  int slot = 0;
  int axis = 0;
  double value = 0;
};

using InputEvent =
    std::variant<KeyEvent, PointerEvent, WheelEvent, FocusEvent, VisibilityEvent, ResizeEvent,
                 GamepadConnectionEvent, GamepadButtonEvent, GamepadAxisEvent>;

// The platform side of input: the window hands every event here, between frames.
class InputSink {
public:
  virtual ~InputSink() = default;
  virtual void onInput(const InputEvent& event) = 0;
};

// Keeps what it is given, for tests and replays.
class RecordingInputSink : public InputSink {
public:
  void onInput(const InputEvent& event) override { events.push_back(event); }

  template <class T> std::vector<T> only() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const T* t = std::get_if<T>(&e)) {
        out.push_back(*t);
      }
    }
    return out;
  }

  std::vector<InputEvent> events;
};

namespace gamepad {
// The standard layout.
constexpr int buttonSouth = 0, buttonEast = 1, buttonWest = 2, buttonNorth = 3;
constexpr int leftShoulder = 4, rightShoulder = 5, leftTrigger = 6, rightTrigger = 7;
constexpr int back = 8, start = 9, leftStick = 10, rightStick = 11;
constexpr int dpadUp = 12, dpadDown = 13, dpadLeft = 14, dpadRight = 15, guide = 16;
constexpr int buttonCount = 17;
constexpr int leftX = 0, leftY = 1, rightX = 2, rightY = 3;
constexpr int axisCount = 4;
} // namespace gamepad

struct GamepadButton {
  bool pressed = false;
  double value = 0;
};

struct GamepadState {
  std::string id;
  std::vector<GamepadButton> buttons = std::vector<GamepadButton>(gamepad::buttonCount);
  std::vector<double> axes = std::vector<double>(gamepad::axisCount, 0.0);
};

// Every pad as it stands now, one slot per position (empty where none is connected), kept up
// to date from the same events the sink sees. This is what a frame's snapshot reads.
class GamepadTable {
public:
  void apply(const InputEvent& event);
  const std::vector<std::optional<GamepadState>>& slots() const { return slots_; }
  // The lowest slot with no pad in it.
  int freeSlot() const;

private:
  std::vector<std::optional<GamepadState>> slots_;
};

} // namespace vrw::host
