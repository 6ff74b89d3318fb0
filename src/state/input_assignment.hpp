#pragma once

// Which physical inputs press which action: the InputAssignment record, the gamepad layouts and
// layers it is built from, the built-in presets and the editing of one action's inputs.
#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

// The 30 actions, in the order that empty assignments are built in and merging walks.
enum class InputAction {
  jump,
  fire,
  carry,
  swop,
  swopQuib,
  swopDorl,
  hold,
  cycleSprites,
  toggleCrtFilter,
  cycleResolution,
  toggleShowFps,
  rotateCameraClockwise,
  rotateCameraAnticlockwise,
  menuSelect,
  menuOpenOrExit,
  menuExit,
  map,
  away,
  towards,
  left,
  right,
  lookShift,
  lookUp,
  lookDown,
  lookLeft,
  lookRight,
  pageUp,
  pageDown,
  home,
  end,
};

inline constexpr std::size_t inputActionCount = 30;

// Every action in order, for loops.
const std::array<InputAction, inputActionCount>& allInputActions();
// The action's own name: "jump", "swop.quib", "menu_openOrExit" ...
std::string_view actionName(InputAction action);
std::optional<InputAction> actionFromName(std::string_view name);

// The analogue axis an action lists its axes under.
enum class ActionAxis { none, x, y, xLook, yLook };
ActionAxis actionAxis(InputAction action);
bool isMovementAction(InputAction action); // away, towards, left, right

// The key names the game recognises ("A", "Enter", "Numpad7", "F10", "§", " " ...).
bool isRecognisedKeyName(std::string_view name);

struct ActionPresses {
  std::vector<std::string> keys;
  std::vector<int> gamepadButtons;
  bool operator==(const ActionPresses&) const = default;
};

struct AxisLists {
  std::vector<int> x, y, xLook, yLook;
  bool operator==(const AxisLists&) const = default;
};

struct RadialAxisLists {
  std::vector<int> xy;
  bool operator==(const RadialAxisLists&) const = default;
};

// Also serves as a partial assignment (a layer): actions it does not name have empty lists.
// List order is part of the value: presets are recognised by ordered equality.
struct InputAssignment {
  std::array<ActionPresses, inputActionCount> presses;
  AxisLists axes;
  RadialAxisLists radialAxes;

  ActionPresses& operator[](InputAction a) { return presses[static_cast<std::size_t>(a)]; }
  const ActionPresses& operator[](InputAction a) const {
    return presses[static_cast<std::size_t>(a)];
  }
  bool operator==(const InputAssignment&) const = default;
};

// The axis list of an action's axis; null for actions without one.
const std::vector<int>* actionAxisList(const InputAssignment& assignment, InputAction action);

// Later layers win: an input a later layer uses for any action is dropped from every action of
// the earlier layers, and each list starts with the latest layer's inputs.
InputAssignment mergeAssignments(const std::vector<InputAssignment>& layers);

// Named button and axis indices of a pad.
struct GamepadLayout {
  std::string_view name;
  std::vector<std::pair<std::string_view, int>> buttons;
  std::vector<std::pair<std::string_view, int>> axes;
  std::optional<int> radialXy;
  std::optional<int> button(std::string_view name) const;
  std::optional<int> axis(std::string_view name) const;
};

const GamepadLayout& standardGamepadLayout();
const GamepadLayout& alternativeGamepadLayout();

InputAssignment keyboardLayer();
InputAssignment gamepadLayer(const GamepadLayout& layout);

struct InputPreset {
  std::string name;
  std::string description;
  InputAssignment assignment;
};

// The seven presets in the order of the presets dialog; "Default" first.
const std::vector<InputPreset>& inputAssignmentPresets();
const InputAssignment& defaultInputAssignment();
const InputPreset* findPreset(std::string_view name);

// "Default" while nothing is stored; else the first preset equal to the stored assignment;
// else none (shown as "custom").
std::optional<std::string> currentPresetName(const std::optional<InputAssignment>& stored);

// The first newly pressed input of a frame.
struct InputTap {
  enum class Type { key, gamepadButtons, gamepadAxes };
  Type type = Type::key;
  std::string key; // for keys
  int index = 0;   // for buttons and axes
  bool operator==(const InputTap&) const = default;
};

// The inputs collected while the player reassigns one action.
struct AssigningInput {
  InputAction action = InputAction::jump;
  ActionPresses presses;
  std::vector<int> axes;
  bool operator==(const AssigningInput&) const = default;
};

AssigningInput startAssigning(InputAction action);
// Adds a key or button once; an axis only for the movement actions.
void addInputDuringAssignment(AssigningInput& assigning, const InputTap& tap);
// The stored assignment after the player finished: the collected inputs replace the action's
// (and for movement actions its axis list); nothing collected changes nothing.
InputAssignment finishAssigning(const std::optional<InputAssignment>& stored,
                                const AssigningInput& assigning);

nlohmann::json assignmentToJson(const InputAssignment& assignment);
// Fails with a message naming the member at fault; actions it lacks get empty lists.
InputAssignment assignmentFromJson(const nlohmann::json& json);

} // namespace vrw::state
