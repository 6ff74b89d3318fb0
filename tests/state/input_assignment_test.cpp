/*
 * Checks the tables that tie keys, gamepad buttons and axes to input actions: the presets, the
 * merging of layers, a player's own assignment and its JSON form. An assignment is indexed by
 * action to give that action's keys and buttons, with the axis lists held beside them. Assigning
 * goes through startAssigning, then addInputDuringAssignment for each tap, then finishAssigning,
 * which returns a new assignment. Lists are compared in order throughout.
 */
#include "state/input_assignment.hpp"

#include "core/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrw::state {
namespace {

using enum InputAction;
using Keys = std::vector<std::string>;
using Buttons = std::vector<int>;

struct Row {
  InputAction action;
  Keys keys;
  Buttons buttons;
};

TEST(InputPresets, DefaultMergesToTheDocumentedTable) {
  // One input may serve several actions: "Enter" is both swop and menuSelect, button 0 is both
  // jump and menuSelect, and button 3 is both jump and carry.
  const std::vector<Row> rows{
      {jump, {" ", "`", "Z", "\\"}, {0, 3}},
      {fire, {"D"}, {1}},
      {carry, {"Shift", "`", "Z", "\\"}, {2, 3}},
      {swop, {"Enter"}, {}},
      {swopQuib, {"[", "A"}, {6}},
      {swopDorl, {"]", "S"}, {7}},
      {hold, {"P"}, {9}},
      {cycleSprites, {"F10"}, {}},
      {toggleCrtFilter, {"F8", "T"}, {}},
      {cycleResolution, {"0"}, {}},
      {toggleShowFps, {"F9"}, {}},
      {rotateCameraClockwise, {"."}, {}},
      {rotateCameraAnticlockwise, {","}, {}},
      {menuSelect, {"Enter"}, {0}},
      {menuOpenOrExit, {"Escape", "§"}, {8}},
      {menuExit, {"Backspace"}, {1}},
      {map, {"M", "Tab"}, {4}},
      {away, {"ArrowUp"}, {12}},
      {towards, {"ArrowDown"}, {13}},
      {left, {"ArrowLeft"}, {14}},
      {right, {"ArrowRight"}, {15}},
      {lookShift, {"C"}, {5}},
      {lookUp, {"I"}, {}},
      {lookDown, {"K"}, {}},
      {lookLeft, {"J"}, {}},
      {lookRight, {"L"}, {}},
      {pageUp, {"PageUp"}, {}},
      {pageDown, {"PageDown"}, {}},
      {home, {"Home"}, {}},
      {end, {"End"}, {}},
  };
  // An action added without a row here fails at this point and does not go unchecked.
  ASSERT_EQ(rows.size(), inputActionCount);
  const auto& d = defaultInputAssignment();
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(actionName(r.action)));
    EXPECT_EQ(d[r.action].keys, r.keys);
    EXPECT_EQ(d[r.action].gamepadButtons, r.buttons);
  }
  EXPECT_EQ(d.axes, (AxisLists{{0}, {1}, {2}, {3}}));
  EXPECT_TRUE(d.radialAxes.xy.empty());
}

// Each preset is "Default" with these lists replaced.
struct Change {
  InputAction action;
  // Unset keeps the default list, while a set but empty list clears it. So {menuSelect, Keys{},
  // {}} takes away "Enter" and leaves button 0.
  std::optional<Keys> keys;
  std::optional<Buttons> buttons;
};

struct PresetCase {
  std::string name;
  std::vector<Change> changes;
  // Drops the default's buttons and axes before the changes are applied.
  bool noButtonsOrAxes = false;
  // Replaces all the axis lists together, not one by one.
  std::optional<AxisLists> axes = std::nullopt;
  // Compared in every case, so a preset that leaves this empty must have no radial axes.
  Buttons radialXy = {};
};

// Clears only the keys of the look actions. Their buttons stay, so lookShift keeps button 5 from
// the default.
std::vector<Change> noLookKeys() {
  return {{lookShift, Keys{}, {}},
          {lookUp, Keys{}, {}},
          {lookDown, Keys{}, {}},
          {lookLeft, Keys{}, {}},
          {lookRight, Keys{}, {}}};
}

// The changes in b come after those in a and win where both set the same list. The last preset
// names lookShift in both: its button 7 survives because noLookKeys leaves the buttons unset.
std::vector<Change> with(std::vector<Change> a, const std::vector<Change>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(InputPresets, OthersDifferFromDefaultOnlyWhereDocumented) {
  // A key that a preset gives to one action is often missing from another as a result. Retro gives
  // "Enter" to carry, so menuSelect, which has no other key by default, is left with none, and map
  // keeps only "Tab" because jump takes "M".
  const std::vector<PresetCase> cases{
      {"Retro", with({{jump, Keys{" ", "M", "N", "B", "Alt", "`", "\\"}, {}},
                      {fire, Keys{"Shift", "Z", "X", "C", "V"}, {}},
                      {carry, Keys{" ", "Enter", "L", "K", "J", "`", "\\"}, {}},
                      {swop, Keys{"S", "D", "F", "G"}, {}},
                      {swopQuib, Keys{"["}, {}},
                      {swopDorl, Keys{"]"}, {}},
                      {hold, Keys{"H"}, {}},
                      {menuSelect, Keys{}, {}},
                      {map, Keys{"Tab"}, {}},
                      {away, Keys{"Q", "9", "ArrowUp"}, {}},
                      {towards, Keys{"A", "8", "ArrowDown"}, {}},
                      {left, Keys{"O", "6", "ArrowLeft"}, {}},
                      {right, Keys{"P", "7", "ArrowRight"}, {}}},
                     noLookKeys())},
      {"F-Keys", with({{jump, Keys{"F5", "`", "Z", "\\"}, {}},
                       {fire, Keys{" ", "D"}, {}},
                       {carry, Keys{"F3", "F5", "Shift", "`", "Z", "\\"}, {}},
                       {swop, Keys{"F1", "Enter"}, {}},
                       {hold, Keys{"H", "P"}, {}}},
                      noLookKeys())},
      {"Arcade",
       {{jump, Keys{"Control", "Shift", "\\"}, {}},
        {fire, Keys{" "}, {}},
        {carry, Keys{"Alt", "Shift", "\\"}, {}},
        {swop, Keys{"1", "Enter"}, {}},
        {swopQuib, Keys{"A", "["}, {}},
        {swopDorl, Keys{"S", "]"}, {}},
        {hold, Keys{"5", "P"}, {}},
        {menuOpenOrExit, Keys{"Z", "`", "Tab", "Escape", "§"}, {}},
        {map, Keys{"M"}, {}},
        {lookShift, Keys{"X"}, {}},
        {lookUp, Keys{"R"}, {}},
        {lookDown, Keys{"F"}, {}},
        {lookLeft, Keys{"D"}, {}},
        {lookRight, Keys{"G"}, {}}},
       true},
      {"WASD", with({{jump, Keys{" ", "F", "P", "`", "Z", "\\"}, {}},
                     {fire, Keys{"E", "O", "Control"}, {}},
                     {carry, Keys{"Shift", "F", "I", "P", "`", "Z", "\\"}, {}},
                     {swop, Keys{"Q", "Enter"}, {}},
                     {swopQuib, Keys{"["}, {}},
                     {swopDorl, Keys{"]"}, {}},
                     {hold, Keys{"H"}, {}},
                     {away, Keys{"W", "ArrowUp"}, {}},
                     {towards, Keys{"S", "ArrowDown"}, {}},
                     {left, Keys{"A", "ArrowLeft"}, {}},
                     {right, Keys{"D", "ArrowRight"}, {}}},
                    noLookKeys())},
      {"\xF0\x9F\x95\xB9 8b kbd", with({{jump, Keys{"J", "H", " ", "`", "Z", "\\"}, {}},
                                        {fire, Keys{"I"}, {}},
                                        {carry, Keys{"G", "H", "Shift", "`", "Z", "\\"}, {}},
                                        {swop, Keys{"M", "Enter"}, {}},
                                        {hold, Keys{"O", "P"}, {}},
                                        {menuOpenOrExit, Keys{"N", "Escape", "§"}, {}},
                                        {map, Keys{"Tab"}, {}},
                                        {away, Keys{"C", "ArrowUp"}, {}},
                                        {towards, Keys{"D", "ArrowDown"}, {}},
                                        {left, Keys{"E", "ArrowLeft"}, {}},
                                        {right, Keys{"F", "ArrowRight"}, {}}},
                                       noLookKeys())},
      {"\xF0\x9F\x95\xB9 8b U2c",
       with({{jump, {}, Buttons{0, 4}},
             {carry, {}, Buttons{3, 4}},
             {swopQuib, {}, Buttons{8}},
             {swopDorl, {}, Buttons{9}},
             {hold, {}, Buttons{11}},
             {toggleCrtFilter, {}, Buttons{2}},
             {toggleShowFps, {}, Buttons{5}},
             {menuOpenOrExit, {}, Buttons{10}},
             {map, {}, Buttons{6}},
             {lookShift, Keys{}, Buttons{7}},
             {away, {}, Buttons{}},
             {towards, {}, Buttons{}},
             {left, {}, Buttons{}},
             {right, {}, Buttons{}}},
            noLookKeys()),
       false,
       AxisLists{{0}, {1}, {2}, {5}},
       {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* preset = findPreset(c.name);
    // An unknown name gives null, and the checks below dereference the pointer.
    ASSERT_NE(preset, nullptr);
    // A copy of the default, changed step by step into what the preset should be: clear, then
    // replace lists, then set the axes.
    InputAssignment expected = defaultInputAssignment();
    if (c.noButtonsOrAxes) {
      // Must run before the changes, or it would also wipe buttons that the case itself lists.
      for (auto a : allInputActions()) {
        expected[a].gamepadButtons.clear();
      }
      expected.axes = {};
    }
    for (const auto& ch : c.changes) {
      if (ch.keys) {
        expected[ch.action].keys = *ch.keys;
      }
      if (ch.buttons) {
        expected[ch.action].gamepadButtons = *ch.buttons;
      }
    }
    if (c.axes) {
      expected.axes = *c.axes;
    }
    expected.radialAxes.xy = c.radialXy;
    for (auto a : allInputActions()) {
      // Nested in the trace for the preset, so a failure names both the preset and the action.
      SCOPED_TRACE(std::string(actionName(a)));
      EXPECT_EQ(preset->assignment[a].keys, expected[a].keys);
      EXPECT_EQ(preset->assignment[a].gamepadButtons, expected[a].gamepadButtons);
    }
    EXPECT_EQ(preset->assignment.axes, expected.axes);
    EXPECT_EQ(preset->assignment.radialAxes, expected.radialAxes);
  }
  std::vector<std::string> names;
  for (const auto& p : inputAssignmentPresets()) {
    names.push_back(p.name);
  }
  // Matches the full list in order, so a preset added, dropped or moved shows up here even if no
  // case above covers it.
  EXPECT_THAT(names, ::testing::ElementsAre("Default", "Retro", "F-Keys", "Arcade", "WASD",
                                            "\xF0\x9F\x95\xB9 8b kbd", "\xF0\x9F\x95\xB9 8b U2c"));
}

TEST(InputAssignmentMerge, LaterLayersTakeInputsAwayFromEarlierOnes) {
  InputAssignment early, late;
  early[jump].keys = {"Z", "X"};
  early[fire].keys = {"Q"};
  early[fire].gamepadButtons = {1};
  early.axes.x = {0, 2};
  late[carry].keys = {"X", "Q"}; // one layer may give an input to two actions
  late[jump].keys = {"Q"};
  late.axes.xLook = {2};
  // The later layer uses "X" and "Q", so the earlier jump loses "X" and the earlier fire loses
  // "Q". Jump then has the later "Q" followed by its remaining "Z". Axis 2 moves from x to xLook,
  // which leaves x with axis 0.
  const auto merged = mergeAssignments({early, late});
  EXPECT_EQ(merged[jump].keys, (Keys{"Q", "Z"}));
  EXPECT_EQ(merged[carry].keys, (Keys{"X", "Q"}));
  EXPECT_TRUE(merged[fire].keys.empty());
  // Keys and buttons are taken away separately: fire has lost its only key but still has its
  // button.
  EXPECT_EQ(merged[fire].gamepadButtons, (Buttons{1}));
  EXPECT_EQ(merged.axes.x, (Buttons{0}));
  EXPECT_EQ(merged.axes.xLook, (Buttons{2}));
}

TEST(InputPresets, RecognisesTheStoredAssignment) {
  // No stored assignment counts as the default preset.
  EXPECT_EQ(currentPresetName(std::nullopt), "Default");
  EXPECT_EQ(currentPresetName(findPreset("Retro")->assignment), "Retro");
  auto custom = findPreset("Retro")->assignment;
  // One extra key is enough for the assignment to stop being a preset.
  custom[hold].keys = {"H", "Y"};
  EXPECT_EQ(currentPresetName(custom), std::nullopt);
  // Order matters: the same keys in another order are not the preset.
  auto reordered = defaultInputAssignment();
  std::swap(reordered[map].keys[0], reordered[map].keys[1]);
  EXPECT_EQ(currentPresetName(reordered), std::nullopt);
}

// The type tells which of the other two fields counts; these helpers fill the unused one with a
// placeholder.
InputTap key(std::string k) { return {InputTap::Type::key, std::move(k), 0}; }
InputTap button(int i) { return {InputTap::Type::gamepadButtons, "", i}; }
InputTap axis(int i) { return {InputTap::Type::gamepadAxes, "", i}; }

TEST(InputAssigning, CollectsEachInputOnceAndAxesOnlyForMovement) {
  auto moving = startAssigning(left);
  // Each tap comes twice to show that repeats are dropped for keys, buttons and axes alike.
  for (const auto& tap : {key("J"), key("J"), button(3), button(3), axis(4), axis(4)}) {
    addInputDuringAssignment(moving, tap);
  }
  EXPECT_EQ(moving.presses.keys, (Keys{"J"}));
  EXPECT_EQ(moving.presses.gamepadButtons, (Buttons{3}));
  EXPECT_EQ(moving.axes, (Buttons{4}));
  auto jumping = startAssigning(jump);
  // Jump is not a movement, so the axis tap is ignored without an error.
  addInputDuringAssignment(jumping, axis(4));
  EXPECT_TRUE(jumping.axes.empty());
}

TEST(InputAssigning, FinishingReplacesOnlyTheAssignedAction) {
  auto jumping = startAssigning(jump);
  addInputDuringAssignment(jumping, key("J"));
  // No stored assignment means that the default is the base for the change.
  const auto j = finishAssigning(std::nullopt, jumping);
  EXPECT_EQ(j[jump].keys, (Keys{"J"}));
  // The action's lists are replaced together: only a key was tapped, so the default buttons 0 and
  // 3 go as well.
  EXPECT_TRUE(j[jump].gamepadButtons.empty());
  // This differs from mergeAssignments, where a later layer takes its inputs away from the earlier
  // ones.
  EXPECT_EQ(j[lookLeft].keys, (Keys{"J"})); // not taken from the other action
  EXPECT_EQ(currentPresetName(j), std::nullopt);

  // Keys only for left also clears the horizontal stick, for left and right alike.
  auto lefting = startAssigning(left);
  addInputDuringAssignment(lefting, key("Q"));
  const auto l = finishAssigning(std::nullopt, lefting);
  EXPECT_TRUE(l.axes.x.empty());
  // The vertical axis belongs to away and towards, so assigning left does not touch it.
  EXPECT_EQ(l.axes.y, (Buttons{1}));

  // Nothing collected: nothing changes.
  const auto zx = findPreset("Retro")->assignment;
  // Without this rule, ending an assignment with no tap would leave fire with no inputs at all.
  EXPECT_EQ(finishAssigning(zx, startAssigning(fire)), zx);
}

TEST(InputAssignmentJson, RoundTripsEveryPresetAndRefusesBadLists) {
  for (const auto& p : inputAssignmentPresets()) {
    // Whole assignments are compared, so cleared lists and radial axes must survive the trip too.
    EXPECT_EQ(assignmentFromJson(assignmentToJson(p.assignment)), p.assignment) << p.name;
  }
  const auto j = assignmentToJson(defaultInputAssignment());
  // The JSON uses the names from actionName, such as "swop.quib", and not the enumerator names.
  // The two strings in braces make a JSON array, as an object would need each element to be a
  // pair.
  EXPECT_EQ(j["presses"]["swop.quib"]["keys"], nlohmann::json({"[", "A"}));
  EXPECT_EQ(j["presses"]["menu_openOrExit"]["gamepadButtons"], nlohmann::json({8}));

  // In turn: a number as a key, a negative button, a fractional button, text in place of an axis
  // list, and an array where the whole object should be.
  for (const char* bad : {R"({"presses": {"jump": {"keys": [1]}}})",
                          R"({"presses": {"jump": {"gamepadButtons": [-1]}}})",
                          R"({"presses": {"jump": {"gamepadButtons": [1.5]}}})",
                          R"({"axes": {"x": "0"}})", R"([])"}) {
    EXPECT_THROW(assignmentFromJson(nlohmann::json::parse(bad)), core::Error) << bad;
  }
}

TEST(InputActions, NamesRoundTripInOrder) {
  ASSERT_EQ(allInputActions().size(), 30u);
  EXPECT_EQ(actionName(swopQuib), "swop.quib");
  EXPECT_EQ(actionName(menuOpenOrExit), "menu_openOrExit");
  for (auto a : allInputActions()) {
    // Stored assignments are found again by these names, so no two actions may share one.
    EXPECT_EQ(actionFromName(actionName(a)), a);
  }
  // An unknown name gives an empty result and does not throw.
  EXPECT_EQ(actionFromName("jumpHigh"), std::nullopt);
  // Letters count in upper case, including ones outside ASCII, and the space bar is the character
  // " " itself.
  for (const char* k : {"A", "Å", "7", "Numpad7", "NumpadEnter", "F12", "§", " ", "\"", "`"}) {
    EXPECT_TRUE(isRecognisedKeyName(k)) << k;
  }
  // Near misses: a lower-case letter, a function key past F12, "Numpad" with nothing after it, and
  // a spelled-out "Space".
  for (const char* k : {"a", "F13", "Numpad", "Space", "CapsLock"}) {
    EXPECT_FALSE(isRecognisedKeyName(k)) << k;
  }
}

} // namespace
} // namespace vrw::state
