/*
 * Tests user settings at three levels: actions sent through a store, access by dotted path, and
 * reading and writing JSON. A setting is stored only once it is set; until then effectiveSettings
 * fills in a default, which may depend on the device. The tests therefore look at stored values
 * when absence matters and at effective values when the outcome does. Bad values must be refused
 * with the state kept, except when saved JSON is read, where a bad field falls back to its default
 * and is reported.
 */
#include "state/user_settings.hpp"

#include "core/error.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::state {
namespace {

using ::testing::HasSubstr;
using testing::makeStore;

// Returns a reference into the current slice. Read it afresh after each dispatch, because a change
// puts a new slice in its place.
const UserSettings& settingsOf(const Store& s) { return s.state().userSettings->userSettings; }
EffectiveSettings effective(const Store& s) { return effectiveSettings(settingsOf(s), "desktop"); }

// Runs f and returns the messages of the whole exception chain, so a test can match text from a
// nested cause. When nothing is thrown the result is empty, and a HasSubstr check on real text
// then fails.
std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return core::formatErrorChain(e);
  }
  return "";
}

TEST(UserSettings, GameSpeedCyclesFromItsDefault) {
  auto store = makeStore();
  EXPECT_EQ(effective(*store).gameSpeed, 1.2);
  std::vector<double> seen;
  for (int i = 0; i < 5; ++i) {
    store->dispatch(setGameSpeed());
    seen.push_back(*settingsOf(*store).gameSpeed);
  }
  // The speeds form a ring of 1, 1.2, 1.5 and 2. Starting from the default 1.2, which is not
  // stored, five steps pass the end once and come back to 1.5.
  EXPECT_EQ(seen, (std::vector<double>{1.5, 2, 1, 1.2, 1.5}));
  store->dispatch(setGameSpeed(3)); // the cheats panel's own speeds are not in the list
  // A speed of 3 has no place in the ring, so the next step starts again at its first value, 1.
  store->dispatch(setGameSpeed());
  EXPECT_EQ(effective(*store).gameSpeed, 1);
}

TEST(UserSettings, TogglesFlipTheEffectiveValue) {
  auto store = makeStore();
  // Nothing is stored yet, so the toggle has to flip the effective default, off, and store true.
  store->dispatch(toggleUserSetting("soundSettings.mute"));
  EXPECT_EQ(settingsOf(*store).soundSettings.mute, true);
  store->dispatch(toggleUserSetting("soundSettings.mute"));
  EXPECT_EQ(settingsOf(*store).soundSettings.mute, false);
  // The second argument sets the value outright. A plain toggle would have turned the filter on,
  // since it is off by default.
  store->dispatch(toggleUserSetting("displaySettings.crtFilter", false));
  EXPECT_EQ(settingsOf(*store).displaySettings.crtFilter, false);

  // A mobile's on-screen controls default to on, so the first toggle turns them off.
  StartParameters mobile;
  mobile.device = "mobile";
  auto phone = makeStore(mobile);
  phone->dispatch(toggleUserSetting("onScreenControls"));
  EXPECT_EQ(settingsOf(*phone).onScreenControls, false);

  const auto before = store->state().userSettings;
  EXPECT_THAT(errorText([&] { store->dispatch(toggleUserSetting("gameSpeed")); }),
              HasSubstr("not an on/off setting"));
  // The same pointer as before shows that the refused toggle left the slice itself in place.
  EXPECT_EQ(store->state().userSettings, before);
}

TEST(UserSettings, MultiValueSettingsWrapAround) {
  auto store = makeStore();
  // From the default eightWay the first step reaches analogue, the last mode, and the second wraps
  // round to fourWay.
  store->dispatch(nextInputDirectionMode());
  EXPECT_EQ(settingsOf(*store).inputDirectionMode, InputDirectionMode::analogue);
  store->dispatch(nextInputDirectionMode());
  EXPECT_EQ(settingsOf(*store).inputDirectionMode, InputDirectionMode::fourWay);
  store->dispatch(nextDirectionRelativeTo());
  EXPECT_EQ(settingsOf(*store).directionsRelativeTo, DirectionsRelativeTo::world);
  store->dispatch(nextRoomEntryTunes());
  store->dispatch(nextRoomEntryTunes());
  EXPECT_EQ(settingsOf(*store).soundSettings.roomEntryTunes, RoomEntryTunes::always);

  // Called without an argument this steps to the next resolution, zxSpectrum to handheld here;
  // with a value it stores that value.
  store->dispatch(setEmulatedResolution());
  EXPECT_EQ(settingsOf(*store).displaySettings.emulatedResolution, EmulatedResolution::handheld);
  store->dispatch(setEmulatedResolution());
  EXPECT_EQ(settingsOf(*store).displaySettings.emulatedResolution,
            EmulatedResolution::amigaHiResPal);
  store->dispatch(setEmulatedResolution(EmulatedResolution::classicMac));
  EXPECT_EQ(effective(*store).emulatedResolution, EmulatedResolution::classicMac);
  // nullptr is not the same as no argument: it removes the stored choice, so the device default
  // applies again.
  store->dispatch(setEmulatedResolution(nullptr));
  EXPECT_EQ(settingsOf(*store).displaySettings.emulatedResolution, std::nullopt);
}

TEST(UserSettings, SpriteCyclingReachesDebugOnlyWithCheats) {
  for (bool cheats : {false, true}) {
    StartParameters start;
    start.cheats = cheats;
    auto store = makeStore(start);
    std::vector<SpriteOption> seen;
    for (int i = 0; i < 4; ++i) {
      cycleSpritesOption(*store);
      seen.push_back(effective(*store).sprites);
    }
    // The starting option is named first, and the cycle reaches it last. With cheats the ring has
    // four options, so four steps come back to the start; without them debug is skipped, three
    // steps close the ring and the fourth lands on two again.
    const SpriteOption two{SpriteSet::tessarel, true}, pellish{SpriteSet::pellish, false},
        first{SpriteSet::tessarel, false}, debug{SpriteSet::debug, false};
    if (cheats) {
      EXPECT_EQ(seen, (std::vector<SpriteOption>{two, pellish, debug, first}));
    } else {
      EXPECT_EQ(seen, (std::vector<SpriteOption>{two, pellish, first, two}));
    }
  }
}

TEST(UserSettings, BoundingBoxTypesAllNoneOrOneAtATime) {
  auto store = makeStore();
  // Without a type name the action covers the whole list: true stores all 46 types, false an empty
  // list.
  store->dispatch(setShowBoundingBoxType(std::nullopt, true));
  EXPECT_EQ(effective(*store).showBoundingBoxTypes.size(), 46u);
  store->dispatch(setShowBoundingBoxType(std::nullopt, false));
  EXPECT_TRUE(effective(*store).showBoundingBoxTypes.empty());
  store->dispatch(setShowBoundingBoxType("lift", true));
  // Switching lift on twice must not store it twice, or the single switch-off below could leave a
  // copy behind.
  store->dispatch(setShowBoundingBoxType("lift", true));
  store->dispatch(setShowBoundingBoxType("wall", true));
  store->dispatch(setShowBoundingBoxType("lift", false));
  EXPECT_EQ(effective(*store).showBoundingBoxTypes, (std::vector<std::string>{"wall"}));
}

TEST(UserSettings, DefaultsDependOnTheDevice) {
  // With nothing stored, each value read below is a default, and differences come from the device
  // name alone.
  const UserSettings none;
  const auto desktop = effectiveSettings(none, "desktop");
  EXPECT_FALSE(desktop.onScreenControls);
  EXPECT_EQ(desktop.emulatedResolution, EmulatedResolution::zxSpectrum);
  EXPECT_EQ(desktop.inputDirectionMode, InputDirectionMode::eightWay);
  EXPECT_EQ(desktop.directionsRelativeTo, DirectionsRelativeTo::mixed);
  EXPECT_EQ(desktop.roomEntryTunes, RoomEntryTunes::sparse);
  EXPECT_EQ(desktop.sprites, SpriteOption{});
  const auto mobile = effectiveSettings(none, "mobile");
  EXPECT_TRUE(mobile.onScreenControls);
  EXPECT_EQ(mobile.emulatedResolution, EmulatedResolution::handheld);
  const auto tablet = effectiveSettings(none, "tablet");
  EXPECT_TRUE(tablet.onScreenControls);
  EXPECT_EQ(tablet.emulatedResolution, EmulatedResolution::zxSpectrum);
  // Compares addresses: without a stored assignment the shared default itself is returned, not a
  // copy.
  EXPECT_EQ(&currentInputAssignment(none), &defaultInputAssignment());
}

TEST(UserSettingPaths, ReadWriteAndRefuse) {
  UserSettings s;
  EXPECT_EQ(effectiveSettingValue(s, "gameSpeed", "desktop"), 1.2);
  EXPECT_EQ(effectiveSettingValue(s, "displaySettings.sprites", "desktop"),
            nlohmann::json::parse(R"({"name":"Tessarel","uncolourised":false})"));
  // The stored value is null while the effective value above is 1.2, which is how a caller tells
  // an unset setting from one set to its default.
  EXPECT_TRUE(storedSettingValue(s, "gameSpeed").is_null());

  setSettingValue(s, "soundSettings.roomEntryTunes", "never");
  // The record may leave out uncolourised, which then reads as false.
  setSettingValue(s, "displaySettings.sprites", {{"name", "Pellish"}});
  EXPECT_EQ(s.soundSettings.roomEntryTunes, RoomEntryTunes::never);
  EXPECT_EQ(s.displaySettings.sprites, (SpriteOption{SpriteSet::pellish, false}));
  resetSettingValue(s, "soundSettings.roomEntryTunes");
  EXPECT_EQ(effectiveSettingValue(s, "soundSettings.roomEntryTunes", "desktop"), "sparse");

  // The numbers 0 and 251 lie just outside the accepted range of 0.001 to 250. The others have the
  // wrong type, an unknown name or wrongly typed contents.
  const std::vector<std::pair<std::string, nlohmann::json>> refused{
      {"gameSpeed", "fast"},
      {"gameSpeed", -1},
      {"gameSpeed", 0},
      {"gameSpeed", 1e308},
      {"gameSpeed", 251},
      {"showFps", 1},
      {"soundSettings.roomEntryTunes", "sometimes"},
      {"displaySettings.sprites", {{"name", "Gold"}}},
      {"displaySettings.showBoundingBoxTypes", {1, 2}},
      {"inputAssignment", {{"presses", 3}}},
  };
  for (const auto& entry : refused) {
    const std::string& path = entry.first; // a lambda cannot capture a structured binding in clang
    EXPECT_THAT(errorText([&] { setSettingValue(s, path, entry.second); }),
                HasSubstr("user setting " + path + " takes"))
        << path;
  }
  // A path that names no setting gets its own message, so a misspelling is not mistaken for a bad
  // value.
  EXPECT_THAT(errorText([&] { setSettingValue(s, "gameSpeeed", 1); }),
              HasSubstr("unknown user setting gameSpeeed"));
  // Reading by an unknown path quotes the settings as they stand. The expected text begins with
  // sprites because Pellish is still stored from above while the room tunes were reset.
  EXPECT_THAT(errorText([&] { effectiveSettingValue(s, "sound.mute", "desktop"); }),
              HasSubstr("error getting user setting sound.mute while settings are "
                        "{\"userSettings\":{\"displaySettings\":{\"sprites\""));
}

TEST(UserSettingPaths, TheSetActionRefusesAWrongTypeAndKeepsTheState) {
  auto store = makeStore();
  store->dispatch(userSettingSet("gameSpeed", 2));
  const auto before = store->state().userSettings;
  // The text "2" is not converted to the number 2; the action throws and the speed stored before
  // stays.
  EXPECT_THROW(store->dispatch(userSettingSet("gameSpeed", "2")), core::Error);
  EXPECT_EQ(store->state().userSettings, before);
  // Resetting removes the stored value and does not write the default in its place.
  store->dispatch(userSettingReset("gameSpeed"));
  EXPECT_EQ(settingsOf(*store).gameSpeed, std::nullopt);
}

TEST(UserSettingsJson, KeepsOnlyStoredFieldsAndReadsThemBack) {
  // The three groups are written even when empty, while single settings that are not set are left
  // out.
  EXPECT_EQ(
      userSettingsToJson({}),
      nlohmann::json::parse(R"({"displaySettings":{},"soundSettings":{},"pokesEnabled":{}})"));
  UserSettings s;
  s.gameSpeed = 1.5;
  s.inputAssignment = findPreset("WASD")->assignment;
  s.pokesEnabled.infiniteLives = true;
  s.displaySettings.emulatedResolution = EmulatedResolution::classicMac;
  s.displaySettings.showBoundingBoxTypes = std::vector<std::string>{"lift"};
  // A stored false differs from nothing stored, so it has to survive the round trip.
  s.soundSettings.noFootsteps = false;
  const auto j = userSettingsToJson(s);
  EXPECT_EQ(j["displaySettings"]["emulatedResolution"], "classicMac");
  EXPECT_EQ(j["pokesEnabled"], nlohmann::json({{"infiniteLives", true}}));
  EXPECT_FALSE(j.contains("showFps"));
  EXPECT_EQ(userSettingsFromJson(j), s);

  auto extra = j;
  // Keys the reader does not know are passed over without an error, and the known settings still
  // load.
  extra["someFutureSetting"] = 3;
  EXPECT_EQ(userSettingsFromJson(extra), s);
}

TEST(UserSettingsJson, AFieldThatDoesNotReadDefaultsAloneAndIsLogged) {
  std::vector<std::string> problems;
  // Each bad field is dropped by itself: crtFilter falls back while its neighbour classicMac is
  // kept. soundSettings is no record at all, so that whole group defaults.
  const auto s = userSettingsFromJson(nlohmann::json::parse(R"({
      "gameSpeed": 1e308, "showFps": true, "inputDirectionMode": "9-way",
      "displaySettings": {"crtFilter": "yes", "emulatedResolution": "classicMac"},
      "soundSettings": 1, "pokesEnabled": {"infiniteLives": true}})"),
                                      &problems);
  UserSettings kept;
  kept.showFps = true;
  kept.displaySettings.emulatedResolution = EmulatedResolution::classicMac;
  kept.pokesEnabled.infiniteLives = true;
  EXPECT_EQ(s, kept);
  // ElementsAre also fixes the order, which is the reader's own and not that of the text:
  // inputDirectionMode is reported before gameSpeed.
  EXPECT_THAT(problems,
              ::testing::ElementsAre(
                  HasSubstr("user setting inputDirectionMode: user setting inputDirectionMode "
                            "takes one of"),
                  HasSubstr("user setting gameSpeed: user setting gameSpeed takes a number from "
                            "0.001 to 250, not 1e+308"),
                  HasSubstr("user setting displaySettings.crtFilter"),
                  "user setting soundSettings: it must be a record, not 1"));
  problems.clear();
  // A document that is no record gives plain defaults and a single problem, not one for each
  // setting.
  EXPECT_EQ(userSettingsFromJson(nlohmann::json(7), &problems), UserSettings{});
  EXPECT_EQ(problems.size(), 1u);
}

TEST(UserSettings, GameSpeedOutsideItsRangeIsRefusedByEveryAction) {
  auto store = makeStore();
  // Both ends of the range belong to it, so these two dispatches must pass.
  store->dispatch(setGameSpeed(250));
  store->dispatch(setGameSpeed(0.001)); // the cheats panel's extremes
  const auto before = store->state().userSettings;
  // Each speed is tried through both actions that can store one, so neither gives a way round the
  // range check. 250.5 tests the upper edge closely.
  for (double speed : {-1.0, 1e308, 1e9, 250.5}) {
    EXPECT_THAT(errorText([&] { store->dispatch(setGameSpeed(speed)); }),
                HasSubstr("user setting gameSpeed takes a number from 0.001 to 250"))
        << speed;
    EXPECT_THROW(store->dispatch(userSettingSet("gameSpeed", speed)), core::Error);
  }
  EXPECT_EQ(store->state().userSettings, before);
}

TEST(InputAssigningActions, CollectFinishAndApplyPresets) {
  auto store = makeStore();
  // Reads the store at each call, so it reports the preset as it is after the latest dispatch.
  const auto preset = [&] { return currentPresetName(settingsOf(*store).inputAssignment); };
  store->dispatch(keyAssignmentPresetApplied("Retro"));
  EXPECT_EQ(preset(), "Retro");

  store->dispatch(assignInputStart(InputAction::fire));
  // Inputs are collected apart from the settings until doneAssigningInput, which stores them in
  // place of the action's old keys: fire ends with "Y" alone.
  store->dispatch(inputAddedDuringAssignment({InputTap::Type::key, "Y", 0}));
  EXPECT_TRUE(store->state().userSettings->assigningInput.has_value());
  store->dispatch(doneAssigningInput());
  EXPECT_FALSE(store->state().userSettings->assigningInput.has_value());
  EXPECT_EQ(currentInputAssignment(settingsOf(*store))[InputAction::fire].keys,
            std::vector<std::string>{"Y"});
  // With one action changed the assignment equals no preset, so there is no name to show.
  EXPECT_EQ(preset(), std::nullopt);

  // Assigning ended above, so adding an input or finishing again is refused; both need an
  // assignInputStart first.
  EXPECT_THAT(errorText([&] { store->dispatch(inputAddedDuringAssignment({})); }),
              HasSubstr("reducer called while not assigning keys"));
  EXPECT_THAT(errorText([&] { store->dispatch(doneAssigningInput()); }),
              HasSubstr("illegal action for state"));
  EXPECT_THROW(store->dispatch(keyAssignmentPresetApplied("Nope")), core::Error);

  // Finishing with nothing collected stores a copy of Default when nothing was stored.
  auto fresh = makeStore();
  fresh->dispatch(assignInputStart(InputAction::jump));
  fresh->dispatch(doneAssigningInput());
  EXPECT_EQ(settingsOf(*fresh).inputAssignment, defaultInputAssignment());
}

} // namespace
} // namespace vrw::state
