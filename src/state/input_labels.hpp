#pragma once

// How assigned inputs are shown in the controls, pause and death dialogs. Pure text functions:
// the widgets decide what a style looks like in the current colour theme.
#include "state/input_assignment.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vrw::state {

enum class LabelStyle { plain, dim, green, red, blue, yellow };

struct LabelPart {
  std::string text;
  LabelStyle style = LabelStyle::plain;
  bool operator==(const LabelPart&) const = default;
};

// One input as shown: a few styled runs of text.
using InputLabel = std::vector<LabelPart>;

// Other keys first, then the arrows, then the keypad; shorter names first within a group
// (the space key counts as "Space"), then alphabetical.
std::vector<std::string> sortKeysForDisplay(std::vector<std::string> keys);

InputLabel keyLabel(const std::string& key);
InputLabel axisLabel(int index);
// Standard-layout names whatever preset is in force.
InputLabel buttonLabel(int index);

struct ShownInputs {
  std::vector<std::string> keys; // sorted for display
  std::vector<int> axes;         // movement and look actions only
  std::vector<int> gamepadButtons;
};

// The inputs a row shows for an action: the ones being collected when it is the action being
// assigned, else the assignment's; optionally without those also assigned to another action.
ShownInputs shownInputs(InputAction action, const InputAssignment& assignment,
                        const std::optional<AssigningInput>& assigning,
                        std::optional<InputAction> without = std::nullopt);

// Keys, then axes, then buttons.
std::vector<InputLabel> shownInputLabels(const ShownInputs& inputs);

} // namespace vrw::state
