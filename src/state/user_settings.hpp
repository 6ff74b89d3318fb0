#pragma once

// The player's preferences. Only what the player changed is stored; every read falls back to
// the defaults table, so an empty record means "all defaults".
#include "state/input_assignment.hpp"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vrw::state {

class Store;
struct Action;
struct StartParameters;

enum class InputDirectionMode { fourWay, eightWay, analogue };
enum class DirectionsRelativeTo { world, screen, mixed };
enum class RoomEntryTunes { always, sparse, never };
enum class EmulatedResolution { amigaHiResPal, classicMac, amigaLowResPal, zxSpectrum, handheld };
enum class SpriteSet { tessarel, pellish, debug };

std::string_view toName(InputDirectionMode v); // "4-way", "8-way", "analogue"
std::string_view toName(DirectionsRelativeTo v);
std::string_view toName(RoomEntryTunes v);
std::string_view toName(EmulatedResolution v); // "zxSpectrum" ...
std::string_view toName(SpriteSet v);          // "Tessarel", "Pellish", "Debug"

struct EmulatedResolutionInfo {
  EmulatedResolution id;
  std::string_view name;
  std::string_view shownAs;
  double width, height; // game pixels
};

// In the order of the dialog and of cycling.
const std::vector<EmulatedResolutionInfo>& emulatedResolutions();
const EmulatedResolutionInfo& resolutionInfo(EmulatedResolution r);

struct SpriteOption {
  SpriteSet name = SpriteSet::tessarel;
  bool uncolourised = false;
  bool operator==(const SpriteOption&) const = default;
};

// The options offered for cycling; the Debug set only with cheats on.
std::vector<SpriteOption> spriteOptions(bool includeDebug);

// Every item type, for switching all bounding boxes on at once.
const std::vector<std::string>& boundingBoxItemTypes();

struct DisplaySettings {
  std::optional<EmulatedResolution> emulatedResolution;
  std::optional<bool> crtFilter;
  std::optional<SpriteOption> sprites;
  std::optional<std::vector<std::string>> showBoundingBoxTypes;
  std::optional<bool> showRoomScrollBounds;
  std::optional<bool> showShadowMasks;
  std::optional<bool> showSubrooms;
  bool operator==(const DisplaySettings&) const = default;
};

struct SoundSettings {
  std::optional<bool> mute;
  std::optional<RoomEntryTunes> roomEntryTunes;
  std::optional<bool> noFootsteps;
  bool operator==(const SoundSettings&) const = default;
};

struct PokesEnabled {
  std::optional<bool> infiniteLives;
  std::optional<bool> infiniteDoughnuts;
  bool operator==(const PokesEnabled&) const = default;
};

// The stored settings record: absent fields take their defaults.
struct UserSettings {
  std::optional<InputAssignment> inputAssignment;
  std::optional<InputDirectionMode> inputDirectionMode;
  std::optional<DirectionsRelativeTo> directionsRelativeTo;
  std::optional<bool> onScreenControls;
  std::optional<double> gameSpeed;
  std::optional<bool> showFps;
  PokesEnabled pokesEnabled;
  DisplaySettings displaySettings;
  SoundSettings soundSettings;
  bool operator==(const UserSettings&) const = default;
};

struct UserSettingsSlice {
  UserSettings userSettings;
  std::optional<AssigningInput> assigningInput; // never stored
  bool operator==(const UserSettingsSlice&) const = default;
};

// The game speeds a setting may hold: the cheats panel's slowest and fastest.
inline constexpr double minGameSpeed = 0.001;
inline constexpr double maxGameSpeed = 250;

// Every setting resolved: stored value, else default. The input assignment is read apart
// (currentInputAssignment) so that frame code need not copy it.
struct EffectiveSettings {
  InputDirectionMode inputDirectionMode;
  DirectionsRelativeTo directionsRelativeTo;
  bool onScreenControls;
  double gameSpeed;
  bool showFps;
  bool infiniteLives, infiniteDoughnuts;
  EmulatedResolution emulatedResolution;
  bool crtFilter;
  SpriteOption sprites;
  std::vector<std::string> showBoundingBoxTypes;
  bool showRoomScrollBounds, showShadowMasks, showSubrooms;
  bool mute;
  RoomEntryTunes roomEntryTunes;
  bool noFootsteps;
};

EffectiveSettings effectiveSettings(const UserSettings& settings, std::string_view deviceType);
// The stored assignment, else the "Default" preset's.
const InputAssignment& currentInputAssignment(const UserSettings& settings);
EmulatedResolution defaultEmulatedResolution(std::string_view deviceType);

// Dot-path access, for generic code (toggles, the settings command). Leaf paths only, in the
// order of the defaults table.
const std::vector<std::string>& settingPaths();
bool isSettingPath(std::string_view path);
// Fails with "error getting user setting PATH while settings are JSON" for an unknown path.
nlohmann::json effectiveSettingValue(const UserSettings& settings, std::string_view path,
                                     std::string_view deviceType);
// The stored value, or null when nothing is stored at the path.
nlohmann::json storedSettingValue(const UserSettings& settings, std::string_view path);
// Refuses an unknown path or a value of the wrong type, saying what the setting takes.
void setSettingValue(UserSettings& settings, std::string_view path, const nlohmann::json& value);
void resetSettingValue(UserSettings& settings, std::string_view path);

// The stored JSON form: only stored fields, the three records always present.
nlohmann::json userSettingsToJson(const UserSettings& settings);
// Unknown members are ignored; a member that does not read (wrong type, out of range) is left at
// its default, keeping the rest, and what was wrong with it added to `problems`.
UserSettings userSettingsFromJson(const nlohmann::json& json,
                                  std::vector<std::string>* problems = nullptr);

// Payloads of the userSettings actions.
struct ToggleUserSetting {
  std::string path;
  std::optional<bool> value; // absent: the opposite of the effective value
};
struct SetShowBoundingBoxType {
  std::optional<std::string> itemType; // absent: all types or none
  bool value = false;
};
struct SetUserSetting {
  std::string path;
  std::shared_ptr<const nlohmann::json> value; // null: back to the default
};
// Nothing: the next resolution; null: back to the default.
using EmulatedResolutionChoice = std::variant<std::monostate, EmulatedResolution, std::nullptr_t>;

namespace actionTypes {
inline constexpr std::string_view toggleUserSetting = "userSettings/toggleUserSetting";
inline constexpr std::string_view setGameSpeed = "userSettings/setGameSpeed";
inline constexpr std::string_view setEmulatedResolution = "userSettings/setEmulatedResolution";
inline constexpr std::string_view nextInputDirectionMode = "userSettings/nextInputDirectionMode";
inline constexpr std::string_view nextDirectionRelativeTo = "userSettings/nextDirectionRelativeTo";
inline constexpr std::string_view nextRoomEntryTunes = "userSettings/nextRoomEntryTunes";
inline constexpr std::string_view nextSpritesOption = "userSettings/nextSpritesOption";
inline constexpr std::string_view setSpritesOption = "userSettings/setSpritesOption";
inline constexpr std::string_view setShowBoundingBoxType = "userSettings/setShowBoundingBoxType";
inline constexpr std::string_view setShowShadowMasks = "userSettings/setShowShadowMasks";
inline constexpr std::string_view assignInputStart = "userSettings/assignInputStart";
inline constexpr std::string_view inputAddedDuringAssignment =
    "userSettings/inputAddedDuringAssignment";
inline constexpr std::string_view doneAssigningInput = "userSettings/doneAssigningInput";
inline constexpr std::string_view keyAssignmentPresetApplied =
    "userSettings/keyAssignmentPresetApplied";
// For scripts and the settings command: any path, a JSON value checked against its type.
inline constexpr std::string_view userSettingSet = "userSettings/userSettingSet";
} // namespace actionTypes

Action toggleUserSetting(std::string path, std::optional<bool> value = std::nullopt);
Action setGameSpeed(std::optional<double> speed = std::nullopt);
Action setEmulatedResolution(EmulatedResolutionChoice choice = {});
Action nextInputDirectionMode();
Action nextDirectionRelativeTo();
Action nextRoomEntryTunes();
Action nextSpritesOption(bool includeDebug = false);
Action setSpritesOption(SpriteOption option);
Action setShowBoundingBoxType(std::optional<std::string> itemType, bool value);
Action setShowShadowMasks(bool value);
Action assignInputStart(InputAction action);
Action inputAddedDuringAssignment(InputTap tap);
Action doneAssigningInput();
Action keyAssignmentPresetApplied(std::string presetName);
Action userSettingSet(std::string path, const nlohmann::json& value);
Action userSettingReset(std::string path);

// cycleSprites: the next sprite option, with the Debug set when cheats are on.
void cycleSpritesOption(Store& store);

// The slice's reducers; the device type decides device-dependent defaults.
void addUserSettingsReducers(Store& store, const StartParameters& start);

} // namespace vrw::state
