/*
 * Holds the player's settings as optional values laid over defaults that depend on the device
 * type. A table with one row per setting path drives JSON reading and writing, access to a single
 * setting by path, and the merge into EffectiveSettings, so a setting needs a row there to take
 * part in them. The reducers at the end change the userSettings slice; those that cycle or toggle
 * start from the effective value, not the stored one. An error thrown for a bad value refuses an
 * action, but while reading a saved record it becomes an entry in a problem list.
 */
#include "state/user_settings.hpp"

#include "core/error.hpp"
#include "state/game_slices.hpp"
#include "state/start_parameters.hpp"
#include "state/store.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

namespace vrw::state {

namespace {

using nlohmann::json;

// Pairs enum values with the names used in JSON and messages. For the settings cycled through
// valuesOf, the row order is also the order in which the player steps through the values.
template <class E> using NameTable = std::vector<std::pair<E, std::string_view>>;

// The unnamed parameter carries no information but its type, which picks the overload; this lets
// the templates below call namesOf(E{}) for whichever enum they are given.
const NameTable<InputDirectionMode>& namesOf(InputDirectionMode) {
  static const NameTable<InputDirectionMode> t{{InputDirectionMode::fourWay, "4-way"},
                                               {InputDirectionMode::eightWay, "8-way"},
                                               {InputDirectionMode::analogue, "analogue"}};
  return t;
}

const NameTable<DirectionsRelativeTo>& namesOf(DirectionsRelativeTo) {
  static const NameTable<DirectionsRelativeTo> t{{DirectionsRelativeTo::world, "world"},
                                                 {DirectionsRelativeTo::screen, "screen"},
                                                 {DirectionsRelativeTo::mixed, "mixed"}};
  return t;
}

const NameTable<RoomEntryTunes>& namesOf(RoomEntryTunes) {
  static const NameTable<RoomEntryTunes> t{{RoomEntryTunes::always, "always"},
                                           {RoomEntryTunes::sparse, "sparse"},
                                           {RoomEntryTunes::never, "never"}};
  return t;
}

const NameTable<EmulatedResolution>& namesOf(EmulatedResolution) {
  static const auto t = [] {
    NameTable<EmulatedResolution> n;
    for (const auto& r : emulatedResolutions()) {
      n.emplace_back(r.id, r.name);
    }
    return n;
  }();
  return t;
}

const NameTable<SpriteSet>& namesOf(SpriteSet) {
  static const NameTable<SpriteSet> t{{SpriteSet::tessarel, "Tessarel"},
                                      {SpriteSet::pellish, "Pellish"},
                                      {SpriteSet::debug, "Debug"}};
  return t;
}

template <class E> std::string_view nameOf(E v) {
  for (const auto& [e, n] : namesOf(E{})) {
    if (e == v) {
      return n;
    }
  }
  return "?";
}

template <class E> std::vector<E> valuesOf() {
  std::vector<E> v;
  for (const auto& [e, n] : namesOf(E{})) {
    v.push_back(e);
  }
  return v;
}

// The value after current in the list, wrapping; the first when current is not in it.
template <class T> T nextIn(const std::vector<T>& list, const T& current) {
  // The list must not be empty, since front() is read when nothing matches. Doubles are matched
  // exactly.
  const auto it = std::find(list.begin(), list.end(), current);
  if (it == list.end() || it + 1 == list.end()) {
    return list.front();
  }
  return *(it + 1);
}

[[noreturn]] void wrongType(std::string_view path, std::string_view takes, const json& value) {
  throw core::Error("user setting " + std::string(path) + " takes " + std::string(takes) +
                    ", not " + value.dump());
}

// Numbers outside these ranges stall or flood the frame loop (a speed of 1e9 is a billion ms of
// play per frame), so they are refused wherever a setting comes from.
struct NumberRange {
  // Has to be spelled as in pathTable, because checkedNumber compares the texts and lets a path
  // with no range through.
  std::string_view path;
  double lowest, highest;
};
constexpr NumberRange numberRanges[] = {
    {"gameSpeed", minGameSpeed, maxGameSpeed},
};

// The shortest text that reads back as the number: 250, 0.001, 1e+308.
std::string numberText(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 suffice. to_chars writes no
  // terminating zero, hence the string is cut at the end pointer.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

double checkedNumber(std::string_view path, double v) {
  for (const auto& r : numberRanges) {
    // Written as a negated in-range test so that NaN, which fails both comparisons, is refused
    // too.
    if (r.path == path && !(v >= r.lowest && v <= r.highest)) {
      throw core::Error("user setting " + std::string(path) + " takes a number from " +
                        numberText(r.lowest) + " to " + numberText(r.highest) + ", not " +
                        numberText(v));
    }
  }
  return v;
}

// How each type of setting is written, read and described in messages.
json encode(bool v) { return v; }
json encode(double v) { return v; }
json encode(const std::vector<std::string>& v) { return v; }
json encode(const SpriteOption& v) {
  return {{"name", nameOf(v.name)}, {"uncolourised", v.uncolourised}};
}
json encode(const InputAssignment& v) { return assignmentToJson(v); }
template <class E>
requires std::is_enum_v<E> json encode(E v) { return nameOf(v); }

template <class E> std::string describeNames() {
  std::string text = "one of";
  for (const auto& [e, n] : namesOf(E{})) {
    // The text ends in the f of "of" only before the first name and in a quote afterwards, which
    // decides between a space and a comma: one of "4-way", "8-way", "analogue".
    text += std::string(text.back() == 'f' ? " \"" : ", \"") + std::string(n) + "\"";
  }
  return text;
}

template <class E> std::optional<E> enumFromName(std::string_view name) {
  for (const auto& [e, n] : namesOf(E{})) {
    if (n == name) {
      return e;
    }
  }
  return std::nullopt;
}

// Checks a JSON value against the setting's type and converts it, or throws an error that names
// the path. T comes from the setting's own optional in makeEntry, and a type with no branch here
// stops the build at the static_assert.
template <class T> T decode(const json& v, std::string_view path) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) {
      wrongType(path, "true or false", v);
    }
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) {
      wrongType(path, "a number", v);
    }
    return checkedNumber(path, v.get<double>());
  } else if constexpr (std::is_enum_v<T>) {
    const auto e = v.is_string() ? enumFromName<T>(v.get<std::string>()) : std::nullopt;
    if (!e) {
      wrongType(path, describeNames<T>(), v);
    }
    return *e;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array() ||
        !std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); })) {
      wrongType(path, "a list of item type names", v);
    }
    return v.get<std::vector<std::string>>();
  } else if constexpr (std::is_same_v<T, SpriteOption>) {
    const std::string takes = "{\"name\": " + describeNames<SpriteSet>() +
                              ", \"uncolourised\": "
                              "true or false}";
    if (!v.is_object() || !v.contains("name")) {
      wrongType(path, takes, v);
    }
    SpriteOption o;
    // The name is required and decoded under the same path, so its error names the whole setting.
    // Without uncolourised, the member keeps SpriteOption's default.
    o.name = decode<SpriteSet>(v["name"], path);
    if (auto u = v.find("uncolourised"); u != v.end()) {
      if (!u->is_boolean()) {
        wrongType(path, takes, v);
      }
      o.uncolourised = u->get<bool>();
    }
    return o;
  } else {
    static_assert(std::is_same_v<T, InputAssignment>);
    try {
      return assignmentFromJson(v);
    } catch (...) {
      core::rethrowWithContext("user setting " + std::string(path) + " takes an input assignment");
    }
  }
}

// One setting with its type hidden behind functions, so that settings of different types share a
// table. stored and assign work on the player's optional value; effective and overlay deal with
// the merged record.
struct PathEntry {
  std::string path;
  bool boolean = false;
  std::function<json(const UserSettings&)> stored;        // null when absent
  std::function<void(UserSettings&, const json*)> assign; // null pointer: reset
  std::function<json(const EffectiveSettings&)> effective;
  std::function<void(EffectiveSettings&, const UserSettings&)> overlay;
};

// Builds the half of a row that needs only the player's settings. The caller must fill in
// effective and overlay before the row is used, as calling an empty std::function throws. The
// accessor returns a reference to the optional, whose value type becomes T.
template <class Stored> auto makeEntry(std::string path, Stored stored) {
  using T =
      typename std::remove_cvref_t<decltype(stored(std::declval<UserSettings&>()))>::value_type;
  PathEntry e;
  e.boolean = std::is_same_v<T, bool>;
  e.stored = [stored](const UserSettings& s) {
    const auto& f = stored(s);
    return f ? encode(*f) : json();
  };
  e.assign = [stored, path](UserSettings& s, const json* v) {
    // JSON null and a null pointer both clear the setting. Otherwise decode finishes before the
    // assignment, so a refused value leaves the old one in place.
    if (!v || v->is_null()) {
      stored(s).reset();
    } else {
      stored(s) = decode<T>(*v, path);
    }
  };
  e.path = std::move(path);
  return e;
}

template <class Stored, class Effective>
PathEntry entry(std::string path, Stored stored, Effective effective) {
  auto e = makeEntry(std::move(path), stored);
  e.effective = [effective](const EffectiveSettings& s) { return encode(effective(s)); };
  e.overlay = [stored, effective](EffectiveSettings& eff, const UserSettings& s) {
    if (const auto& f = stored(s)) {
      effective(eff) = *f;
    }
  };
  return e;
}

// The generic accessors take a const or a mutable record, so one lambda serves reading and
// writing. The member must have the same name in UserSettings and EffectiveSettings.
#define VRW_SETTING(path, member)                                                                  \
  entry(                                                                                           \
      path, [](auto& s) -> auto& { return s.member; }, [](auto& e) -> auto& { return e.member; })
// For a setting inside a record: UserSettings nests it while EffectiveSettings holds it flat, so
// members of different records must not share a name.
#define VRW_NESTED_SETTING(path, record, member)                                                   \
  entry(                                                                                           \
      path, [](auto& s) -> auto& { return s.record.member; },                                      \
      [](auto& e) -> auto& { return e.member; })

// Built on the first call and unchanged afterwards, so pointers to its rows stay valid. Row order
// decides the order of settingPaths and of the problems reported for a saved record.
const std::vector<PathEntry>& pathTable() {
  static const std::vector<PathEntry> table = [] {
    std::vector<PathEntry> t;
    // The input assignment is not merged through EffectiveSettings: overlay does nothing,
    // effective gives the default, and the assignment in force is read through
    // currentInputAssignment.
    auto assignment = makeEntry(
        "inputAssignment", [](auto& s) -> auto& { return s.inputAssignment; });
    assignment.effective = [](const EffectiveSettings&) {
      return encode(defaultInputAssignment());
    };
    assignment.overlay = [](EffectiveSettings&, const UserSettings&) {};
    t.push_back(std::move(assignment));
    t.push_back(VRW_SETTING("inputDirectionMode", inputDirectionMode));
    t.push_back(VRW_SETTING("directionsRelativeTo", directionsRelativeTo));
    t.push_back(VRW_SETTING("onScreenControls", onScreenControls));
    t.push_back(VRW_SETTING("gameSpeed", gameSpeed));
    t.push_back(VRW_SETTING("showFps", showFps));
    t.push_back(VRW_NESTED_SETTING("pokesEnabled.infiniteLives", pokesEnabled, infiniteLives));
    t.push_back(
        VRW_NESTED_SETTING("pokesEnabled.infiniteDoughnuts", pokesEnabled, infiniteDoughnuts));
    t.push_back(VRW_NESTED_SETTING("displaySettings.emulatedResolution", displaySettings,
                                   emulatedResolution));
    t.push_back(VRW_NESTED_SETTING("displaySettings.crtFilter", displaySettings, crtFilter));
    t.push_back(VRW_NESTED_SETTING("displaySettings.sprites", displaySettings, sprites));
    t.push_back(VRW_NESTED_SETTING("displaySettings.showBoundingBoxTypes", displaySettings,
                                   showBoundingBoxTypes));
    t.push_back(VRW_NESTED_SETTING("displaySettings.showRoomScrollBounds", displaySettings,
                                   showRoomScrollBounds));
    t.push_back(
        VRW_NESTED_SETTING("displaySettings.showShadowMasks", displaySettings, showShadowMasks));
    t.push_back(VRW_NESTED_SETTING("displaySettings.showSubrooms", displaySettings, showSubrooms));
    t.push_back(VRW_NESTED_SETTING("soundSettings.mute", soundSettings, mute));
    t.push_back(VRW_NESTED_SETTING("soundSettings.roomEntryTunes", soundSettings, roomEntryTunes));
    t.push_back(VRW_NESTED_SETTING("soundSettings.noFootsteps", soundSettings, noFootsteps));
    return t;
  }();
  return table;
}

#undef VRW_SETTING
#undef VRW_NESTED_SETTING

const PathEntry* findEntry(std::string_view path) {
  for (const auto& e : pathTable()) {
    if (e.path == path) {
      return &e;
    }
  }
  return nullptr;
}

const PathEntry& requireEntry(std::string_view path) {
  if (const auto* e = findEntry(path)) {
    return *e;
  }
  throw core::Error("unknown user setting " + std::string(path));
}

// What a setting is worth while the player has not stored one. The device type decides two of
// them: phones and tablets show the on-screen controls, and the resolution comes from
// defaultEmulatedResolution.
EffectiveSettings defaultSettings(std::string_view deviceType) {
  EffectiveSettings d{};
  d.inputDirectionMode = InputDirectionMode::eightWay;
  d.directionsRelativeTo = DirectionsRelativeTo::mixed;
  d.onScreenControls = deviceType == "mobile" || deviceType == "tablet";
  // The same number stands in the setGameSpeed cycle, so the first step from the default finds it
  // there and goes to 1.5.
  d.gameSpeed = 1.2;
  d.showFps = false;
  d.infiniteLives = d.infiniteDoughnuts = false;
  d.emulatedResolution = defaultEmulatedResolution(deviceType);
  d.crtFilter = false;
  d.sprites = SpriteOption{};
  d.showRoomScrollBounds = d.showShadowMasks = d.showSubrooms = false;
  d.mute = false;
  d.roomEntryTunes = RoomEntryTunes::sparse;
  d.noFootsteps = false;
  return d;
}

// Where a dot path lives in the stored JSON record.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // displaySettings.crtFilter gives displaySettings and crtFilter, while gameSpeed gives an empty
  // record and gameSpeed, meaning the top level.
  const auto dot = path.find('.');
  if (dot == std::string::npos) {
    return {"", path};
  }
  return {path.substr(0, dot), path.substr(dot + 1)};
}

void reduce(Store& store, std::string_view type,
            std::function<void(UserSettingsSlice&, const Action&)> reducer) {
  store.addReducer<UserSettingsSlice>(type, &AppState::userSettings, std::move(reducer));
}

} // namespace

std::string_view toName(InputDirectionMode v) { return nameOf(v); }
std::string_view toName(DirectionsRelativeTo v) { return nameOf(v); }
std::string_view toName(RoomEntryTunes v) { return nameOf(v); }
std::string_view toName(EmulatedResolution v) { return nameOf(v); }
std::string_view toName(SpriteSet v) { return nameOf(v); }

// Rows must stand in the order of the enum's numeric values, since resolutionInfo uses the value
// as an unchecked index. setEmulatedResolution cycles in this order too: from zxSpectrum to
// handheld, then round to amigaHiResPal.
const std::vector<EmulatedResolutionInfo>& emulatedResolutions() {
  static const std::vector<EmulatedResolutionInfo> table{
      {EmulatedResolution::amigaHiResPal, "amigaHiResPal", "Hi-Res PAL", 640, 512},
      {EmulatedResolution::classicMac, "classicMac", "Classic Desktop", 512, 384},
      {EmulatedResolution::amigaLowResPal, "amigaLowResPal", "Lo-Res PAL", 320, 256},
      {EmulatedResolution::zxSpectrum, "zxSpectrum", "8-Bit", 256, 192},
      {EmulatedResolution::handheld, "handheld", "Handheld", 256, 141},
  };
  return table;
}

const EmulatedResolutionInfo& resolutionInfo(EmulatedResolution r) {
  return emulatedResolutions()[static_cast<std::size_t>(r)];
}

// The order of the sprite cycle. A current option outside the list, such as the debug set once
// includeDebug is false, makes nextIn start again at the first entry.
std::vector<SpriteOption> spriteOptions(bool includeDebug) {
  std::vector<SpriteOption> o{
      {SpriteSet::tessarel, false}, {SpriteSet::tessarel, true}, {SpriteSet::pellish, false}};
  if (includeDebug) {
    o.push_back({SpriteSet::debug, false});
  }
  return o;
}

const std::vector<std::string>& boundingBoxItemTypes() {
  static const std::vector<std::string> types{
      "quib",           "dorl",
      "quibdorl",       "ball",
      "barrier",        "block",
      "bubbles",        "button",
      "charles",        "conveyor",
      "deadlyBlock",    "emitter",
      "firedDoughnut",  "floatingText",
      "floor",          "hushPuppy",
      "joystick",       "lamp",
      "lift",           "mirror",
      "monster",        "moveableDeadly",
      "movingPlatform", "pickup",
      "portableBlock",  "portableTeleporter",
      "pushableBlock",  "sceneryCrown",
      "sceneryPlayer",  "slidingBlock",
      "slidingDeadly",  "spikes",
      "spring",         "switch",
      "teleporter",     "wall",
      "timer",          "doorFrame",
      "doorLegs",       "portal",
      "stopAutowalk",   "blocker",
      "lightBeam",      "particle",
      "soundEffect",    "outOfBounds",
  };
  return types;
}

EmulatedResolution defaultEmulatedResolution(std::string_view deviceType) {
  return deviceType == "mobile" ? EmulatedResolution::handheld : EmulatedResolution::zxSpectrum;
}

// Starts from the defaults for the device and lets each row overwrite its member where the player
// has stored a value. With only crtFilter stored as true, the result is those defaults with the
// filter on.
EffectiveSettings effectiveSettings(const UserSettings& settings, std::string_view deviceType) {
  auto e = defaultSettings(deviceType);
  for (const auto& entry : pathTable()) {
    entry.overlay(e, settings);
  }
  return e;
}

// The reference may point into settings, so it must not be kept beyond them or across a change.
const InputAssignment& currentInputAssignment(const UserSettings& settings) {
  return settings.inputAssignment ? *settings.inputAssignment : defaultInputAssignment();
}

const std::vector<std::string>& settingPaths() {
  static const auto paths = [] {
    std::vector<std::string> p;
    for (const auto& e : pathTable()) {
      p.push_back(e.path);
    }
    return p;
  }();
  return paths;
}

bool isSettingPath(std::string_view path) { return findEntry(path) != nullptr; }

json effectiveSettingValue(const UserSettings& settings, std::string_view path,
                           std::string_view deviceType) {
  const auto* e = findEntry(path);
  if (!e) {
    throw core::Error("error getting user setting " + std::string(path) + " while settings are " +
                          json{{"userSettings", userSettingsToJson(settings)}}.dump(),
                      std::make_exception_ptr(core::Error("no such setting")));
  }
  // A stored value wins; null means unset, and then the row reads the setting from the device's
  // defaults. An unset onScreenControls is true on a tablet and false on a desktop.
  if (auto stored = e->stored(settings); !stored.is_null()) {
    return stored;
  }
  return e->effective(defaultSettings(deviceType));
}

json storedSettingValue(const UserSettings& settings, std::string_view path) {
  return requireEntry(path).stored(settings);
}

void setSettingValue(UserSettings& settings, std::string_view path, const json& value) {
  requireEntry(path).assign(settings, &value);
}

void resetSettingValue(UserSettings& settings, std::string_view path) {
  requireEntry(path).assign(settings, nullptr);
}

// Writes just the stored values, so a later change of a default still reaches a player who has not
// set it. The three records are present even when empty: with crtFilter alone stored,
// displaySettings holds it and soundSettings and pokesEnabled are {}.
json userSettingsToJson(const UserSettings& settings) {
  json out = {{"displaySettings", json::object()},
              {"soundSettings", json::object()},
              {"pokesEnabled", json::object()}};
  for (const auto& e : pathTable()) {
    auto value = e.stored(settings);
    if (value.is_null()) {
      continue;
    }
    const auto [record, member] = splitPath(e.path);
    (record.empty() ? out : out[record])[member] = std::move(value);
  }
  return out;
}

// Reads what it can: a bad setting is skipped and stays unset, while the rest of the record is
// still used. problems may be null when the caller does not want the reasons. Keys without a row
// in the table go unreported, because the loop looks up known paths and does not walk the JSON.
UserSettings userSettingsFromJson(const json& json, std::vector<std::string>* problems) {
  UserSettings s;
  const auto ignore = [&](const std::string& what, const std::string& why) {
    if (problems) {
      problems->push_back(what + ": " + why);
    }
  };
  if (!json.is_object()) {
    ignore("the settings record", "it must be an object, not " + json.dump());
    return s;
  }
  // The loop meets a record once for each of its settings, seven times for displaySettings; the
  // set lets a malformed record be reported a single time.
  std::set<std::string> badRecords;
  for (const auto& e : pathTable()) {
    const auto [record, member] = splitPath(e.path);
    const auto* holder = &json;
    if (!record.empty()) {
      const auto r = json.find(record);
      if (r == json.end() || r->is_null()) {
        continue;
      }
      if (!r->is_object()) {
        if (badRecords.insert(record).second) {
          ignore("user setting " + record, "it must be a record, not " + r->dump());
        }
        continue;
      }
      holder = &*r;
    }
    if (const auto v = holder->find(member); v != holder->end()) {
      try {
        // A gameSpeed of "fast" throws here before s is touched, so it adds one problem and the
        // effective speed remains the default.
        e.assign(s, &*v);
      } catch (...) {
        ignore("user setting " + e.path, core::formatErrorChain(std::current_exception()));
      }
    }
  }
  return s;
}

Action toggleUserSetting(std::string path, std::optional<bool> value) {
  return {actionTypes::toggleUserSetting, ToggleUserSetting{std::move(path), value}};
}
Action setGameSpeed(std::optional<double> speed) { return {actionTypes::setGameSpeed, speed}; }
Action setEmulatedResolution(EmulatedResolutionChoice choice) {
  return {actionTypes::setEmulatedResolution, choice};
}
Action nextInputDirectionMode() { return Action(actionTypes::nextInputDirectionMode); }
Action nextDirectionRelativeTo() { return Action(actionTypes::nextDirectionRelativeTo); }
Action nextRoomEntryTunes() { return Action(actionTypes::nextRoomEntryTunes); }
Action nextSpritesOption(bool includeDebug) {
  return {actionTypes::nextSpritesOption, includeDebug};
}
Action setSpritesOption(SpriteOption option) { return {actionTypes::setSpritesOption, option}; }
Action setShowBoundingBoxType(std::optional<std::string> itemType, bool value) {
  return {actionTypes::setShowBoundingBoxType, SetShowBoundingBoxType{std::move(itemType), value}};
}
Action setShowShadowMasks(bool value) { return {actionTypes::setShowShadowMasks, value}; }
Action assignInputStart(InputAction action) { return {actionTypes::assignInputStart, action}; }
Action inputAddedDuringAssignment(InputTap tap) {
  return {actionTypes::inputAddedDuringAssignment, std::move(tap)};
}
Action doneAssigningInput() { return Action(actionTypes::doneAssigningInput); }
Action keyAssignmentPresetApplied(std::string presetName) {
  return {actionTypes::keyAssignmentPresetApplied, std::move(presetName)};
}
// The value travels behind a shared pointer so that userSettingReset can send a null one under the
// same action type.
Action userSettingSet(std::string path, const json& value) {
  return {actionTypes::userSettingSet,
          SetUserSetting{std::move(path), std::make_shared<const json>(value)}};
}
Action userSettingReset(std::string path) {
  return {actionTypes::userSettingSet, SetUserSetting{std::move(path), nullptr}};
}

// A reducer is handed only its own slice, so the cheats flag is read here from the debug slice and
// carried in the action.
void cycleSpritesOption(Store& store) {
  store.dispatch(nextSpritesOption(store.state().debug->cheatsOn));
}

void addUserSettingsReducers(Store& store, const StartParameters& start) {
  const auto device = start.deviceType();
  const auto effective = [device](const UserSettingsSlice& s) {
    return effectiveSettings(s.userSettings, device);
  };
  reduce(store, actionTypes::toggleUserSetting, [device](UserSettingsSlice& s, const Action& a) {
    const auto& p = a.get<ToggleUserSetting>();
    const auto& entry = requireEntry(p.path);
    if (!entry.boolean) {
      throw core::Error("user setting " + p.path + " is not an on/off setting");
    }
    // Without a given value, the effective setting is flipped. On a phone with nothing stored, the
    // on-screen controls are on, so the first toggle stores false.
    const bool value =
        p.value ? *p.value : !effectiveSettingValue(s.userSettings, p.path, device).get<bool>();
    setSettingValue(s.userSettings, p.path, value);
  });
  reduce(store, actionTypes::setGameSpeed, [effective](UserSettingsSlice& s, const Action& a) {
    // getIf lets an action without a payload, like one with an empty optional, ask for the next
    // speed. From the default the steps are 1.5, 2, 1; a custom 1.7 is not in the list and goes to
    // 1.
    const auto* speed = a.getIf<std::optional<double>>();
    s.userSettings.gameSpeed = speed && *speed
                                   ? checkedNumber("gameSpeed", **speed)
                                   : nextIn<double>({1, 1.2, 1.5, 2}, effective(s).gameSpeed);
  });
  reduce(store, actionTypes::setEmulatedResolution,
         [effective](UserSettingsSlice& s, const Action& a) {
           // A resolution is stored, nullptr returns to the device's default, and the remaining
           // alternative steps on from the effective resolution.
           const auto& choice = a.get<EmulatedResolutionChoice>();
           auto& stored = s.userSettings.displaySettings.emulatedResolution;
           if (const auto* r = std::get_if<EmulatedResolution>(&choice)) {
             stored = *r;
           } else if (std::holds_alternative<std::nullptr_t>(choice)) {
             stored.reset();
           } else {
             stored = nextIn(valuesOf<EmulatedResolution>(), effective(s).emulatedResolution);
           }
         });
  reduce(store, actionTypes::nextInputDirectionMode,
         [effective](UserSettingsSlice& s, const Action&) {
           s.userSettings.inputDirectionMode =
               nextIn(valuesOf<InputDirectionMode>(), effective(s).inputDirectionMode);
         });
  reduce(store, actionTypes::nextDirectionRelativeTo,
         [effective](UserSettingsSlice& s, const Action&) {
           s.userSettings.directionsRelativeTo =
               nextIn(valuesOf<DirectionsRelativeTo>(), effective(s).directionsRelativeTo);
         });
  // From the default, sparse, this goes to never and then round to always.
  reduce(store, actionTypes::nextRoomEntryTunes, [effective](UserSettingsSlice& s, const Action&) {
    s.userSettings.soundSettings.roomEntryTunes =
        nextIn(valuesOf<RoomEntryTunes>(), effective(s).roomEntryTunes);
  });
  reduce(store, actionTypes::nextSpritesOption, [effective](UserSettingsSlice& s, const Action& a) {
    const auto* includeDebug = a.getIf<bool>();
    s.userSettings.displaySettings.sprites =
        nextIn(spriteOptions(includeDebug && *includeDebug), effective(s).sprites);
  });
  reduce(store, actionTypes::setSpritesOption, [](UserSettingsSlice& s, const Action& a) {
    s.userSettings.displaySettings.sprites = a.get<SpriteOption>();
  });
  reduce(store, actionTypes::setShowBoundingBoxType, [](UserSettingsSlice& s, const Action& a) {
    const auto& p = a.get<SetShowBoundingBoxType>();
    auto& stored = s.userSettings.displaySettings.showBoundingBoxTypes;
    // No item type means all at once. Switching all off stores an empty list, which is a set value
    // and not a reset.
    if (!p.itemType) {
      stored = p.value ? boundingBoxItemTypes() : std::vector<std::string>{};
      return;
    }
    auto list = stored.value_or(std::vector<std::string>{});
    // Removing first keeps the item from being listed twice; switching it on again moves it to the
    // end, so lift in [lift, ball] gives [ball, lift].
    std::erase(list, *p.itemType);
    if (p.value) {
      list.push_back(*p.itemType);
    }
    stored = std::move(list);
  });
  reduce(store, actionTypes::setShowShadowMasks, [](UserSettingsSlice& s, const Action& a) {
    s.userSettings.displaySettings.showShadowMasks = a.get<bool>();
  });
  reduce(store, actionTypes::assignInputStart, [](UserSettingsSlice& s, const Action& a) {
    // Replaces an assignment already under way. Its taps gather in assigningInput and reach the
    // stored assignment at doneAssigningInput.
    s.assigningInput = startAssigning(a.get<InputAction>());
  });
  reduce(store, actionTypes::inputAddedDuringAssignment, [](UserSettingsSlice& s, const Action& a) {
    if (!s.assigningInput) {
      throw core::Error("reducer called while not assigning keys");
    }
    addInputDuringAssignment(*s.assigningInput, a.get<InputTap>());
  });
  reduce(store, actionTypes::doneAssigningInput, [](UserSettingsSlice& s, const Action&) {
    if (!s.assigningInput) {
      throw core::Error("illegal action for state");
    }
    // finishAssigning reads both the stored assignment and the one in progress, so the latter is
    // cleared afterwards. Clearing it also makes a second doneAssigningInput fail.
    s.userSettings.inputAssignment =
        finishAssigning(s.userSettings.inputAssignment, *s.assigningInput);
    s.assigningInput.reset();
  });
  reduce(store, actionTypes::keyAssignmentPresetApplied, [](UserSettingsSlice& s, const Action& a) {
    const auto& name = a.get<std::string>();
    const auto* preset = findPreset(name);
    if (!preset) {
      throw core::Error("there is no input preset called " + name);
    }
    s.userSettings.inputAssignment = preset->assignment;
  });
  reduce(store, actionTypes::userSettingSet, [](UserSettingsSlice& s, const Action& a) {
    const auto& p = a.get<SetUserSetting>();
    // get() is null for a reset, which assign takes as clearing the setting.
    requireEntry(p.path).assign(s.userSettings, p.value.get());
  });
  reduce(store, actionTypes::clearAllData, [](UserSettingsSlice& s, const Action&) { s = {}; });
}

} // namespace vrw::state
