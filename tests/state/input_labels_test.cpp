/*
 * Checks how raw key names, pad buttons and axes become the ordered, styled text shown to a
 * player. The shown inputs come from the default assignment, so changing the default inputs of
 * jump, carry, left, right or lookUp can fail these tests as well as a change to the label code.
 */
#include "state/input_labels.hpp"

#include <gtest/gtest.h>

namespace vrw::state {
namespace {

using enum InputAction;
using enum LabelStyle;

// Within the first group, single characters come before longer names, and the space key sits after
// Shift, where its label "Space" would fall.
TEST(InputLabels, SortsOtherKeysThenArrowsThenKeypad) {
  EXPECT_EQ(sortKeysForDisplay({"Numpad1", "ArrowUp", "Shift", " ", "Z", "ArrowLeft", "§", "A",
                                "NumpadEnter", "Enter"}),
            (std::vector<std::string>{"A", "Z", "§", "Enter", "Shift", " ", "ArrowUp", "ArrowLeft",
                                      "Numpad1", "NumpadEnter"}));
}

TEST(InputLabels, KeysAxesAndButtons) {
  const std::string pad = "\xF0\x9F\x95\xB9";
  const std::vector<std::pair<InputLabel, InputLabel>> cases{
      {keyLabel(" "), {{"Space"}}},
      {keyLabel("ArrowUp"), {{"Cursor\xE2\xAC\x86"}}},
      {keyLabel("ArrowRight"), {{"Cursor\xE2\x9E\xA1"}}},
      {keyLabel("Numpad7"), {{"Numpad", dim}, {"7"}}},
      {keyLabel("F10"), {{"F", dim}, {"10"}}},
      {keyLabel("F"), {{"F"}}},
      {keyLabel("Shift"), {{"Shift"}}},
      {axisLabel(0), {{pad + "\xE2\xAC\x85\xE2\x9E\xA1"}}},
      {axisLabel(3), {{pad + "R\xE2\xAC\x86\xE2\xAC\x87"}}},
      {axisLabel(5), {{pad + "axis5"}}},
      {buttonLabel(0), {{pad}, {"A", green}}},
      {buttonLabel(1), {{pad}, {"B", red}}},
      {buttonLabel(2), {{pad}, {"X", blue}}},
      {buttonLabel(3), {{pad}, {"Y", yellow}}},
      {buttonLabel(4), {{pad}, {"LB"}}},
      {buttonLabel(9), {{pad}, {"Start"}}},
      {buttonLabel(8), {{pad}, {"Select"}}},
      {buttonLabel(10), {{pad}, {"LPRESS"}}},
      {buttonLabel(13), {{pad}, {"D-pad\xE2\xAC\x87"}}},
      {buttonLabel(20), {{pad}, {"20"}}},
  };
  // The index in the failure text tells which pair differs, since the loop line is the same for
  // all of them.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
  }
}

TEST(InputLabels, ShowsTheAssignmentOrTheInputsBeingCollected) {
  const auto& d = defaultInputAssignment();
  const auto jumpShown = shownInputs(jump, d, std::nullopt);
  EXPECT_EQ(jumpShown.keys, (std::vector<std::string>{"Z", "\\", "`", " "}));
  EXPECT_EQ(jumpShown.gamepadButtons, (std::vector<int>{0, 3}));
  EXPECT_TRUE(jumpShown.axes.empty());

  // The death dialog leaves out what jump shares with carry.
  const auto alone = shownInputs(jump, d, std::nullopt, carry);
  // Of Z, \, ` and space, only space is not also a carry key; button 3 drops out the same way and
  // leaves 0.
  EXPECT_EQ(alone.keys, (std::vector<std::string>{" "}));
  EXPECT_EQ(alone.gamepadButtons, (std::vector<int>{0}));

  EXPECT_EQ(shownInputs(left, d, std::nullopt).axes, (std::vector<int>{0}));
  EXPECT_EQ(shownInputs(lookUp, d, std::nullopt).axes, (std::vector<int>{3}));

  // Collected inputs replace the assignment only for the action being assigned: left shows Q and
  // axis 4 instead of axis 0, while right keeps ArrowRight.
  AssigningInput collecting = startAssigning(left);
  collecting.presses.keys = {"Q"};
  collecting.axes = {4};
  const auto during = shownInputs(left, d, collecting);
  EXPECT_EQ(during.keys, (std::vector<std::string>{"Q"}));
  EXPECT_EQ(during.axes, (std::vector<int>{4}));
  EXPECT_EQ(shownInputs(right, d, collecting).keys, (std::vector<std::string>{"ArrowRight"}));

  // Keys are labelled before axes.
  const auto labels = shownInputLabels(during);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], keyLabel("Q"));
  EXPECT_EQ(labels[1], axisLabel(4));
}

} // namespace
} // namespace vrw::state
