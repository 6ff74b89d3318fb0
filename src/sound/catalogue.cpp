/*
 * Holds the fixed tables of sound ids and answers questions about them. Three id lists are tied to
 * their groups in one table, from which the group lookups read directly and from which a sorted
 * list without repeats is built on first use for listing and checking ids. Which sounds are played
 * as loops is a separate list, independent of the groups. Results that are views point into static
 * data, so they stay valid during the run.
 */
#include "sound/catalogue.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace vrw::sound {

namespace {

using namespace std::string_view_literals;

// The array's size is deduced, so an id can be added without changing a count. The order here is
// not byte order: "lowerSmallMotorLoop" stands before "lowHum", though 'H' sorts before 'e'.
// Lookups that need order go through sortedIds.
constexpr std::array requiredIds{
    "activate"sv,
    "ballHit"sv,
    "bubbleRobotLoop"sv,
    "buttonOff"sv,
    "buttonOn"sv,
    "carry"sv,
    "collectedItem"sv,
    "collectedRabbit"sv,
    "conveyorEnd"sv,
    "conveyorLoop"sv,
    "conveyorStart"sv,
    "crownSparkle"sv,
    "deactivate"sv,
    "destroy"sv,
    "detect"sv,
    "door"sv,
    "doughnutSplat"sv,
    "drum"sv,
    "elephantHoot"sv,
    "emit"sv,
    "fall"sv,
    "glassClink"sv,
    "glide"sv,
    "glitchRobot"sv,
    "quibAccent"sv,
    "quibJumping"sv,
    "quibJumpStart"sv,
    "quibdorlAccent"sv,
    "quibWalk"sv,
    "heavyScrape"sv,
    "dorlAccent"sv,
    "dorlJumping"sv,
    "dorlJumpStart"sv,
    "dorlWalk"sv,
    "helicopter"sv,
    "hooter"sv,
    "hushPuppyVanish"sv,
    "iceSlide"sv,
    "jetpackLoop"sv,
    "jetpackTurnaround"sv,
    "loop"sv,
    "lowerSmallMotorLoop"sv,
    "lowHum"sv,
    "metalClang"sv,
    "mojoLoop"sv,
    "mojoTurn"sv,
    "monkeyTurn"sv,
    "moonbaseDoor"sv,
    "robotWhirLoop"sv,
    "rollingBallLoop"sv,
    "scrape"sv,
    "servoLoop"sv,
    "servoStart"sv,
    "servoStop"sv,
    "softBump"sv,
    "springBoing"sv,
    "switchClick"sv,
    "teleportIn"sv,
    "teleportOut"sv,
    "teleportWarningSiren"sv,
    "toasterPopUp"sv,
    "toasterPushDown"sv,
    "uhOh"sv,
};
// An id may be in more than one group: quibWalk and dorlWalk are in requiredIds too.
constexpr std::array menuIds{"quibWalk"sv, "dorlWalk"sv, "menuSofter"sv, "scrollOpen"sv,
                             "setting0"sv, "setting1"sv, "setting2"sv,   "setting3"sv};
constexpr std::array onDemandIds{"roduvidodi"sv, "viduradez"sv, "zazudev"sv,
                                 "market"sv,     "moonbase"sv,  "penitentiary"sv,
                                 "safari"sv,     "fanfare"sv,   "intro"sv};

constexpr std::array loopIds{
    "bubbleRobotLoop"sv,
    "conveyorLoop"sv,
    "dorlJumping"sv,
    "dorlWalk"sv,
    "fall"sv,
    "glassClink"sv,
    "glide"sv,
    "glitchRobot"sv,
    "heavyScrape"sv,
    "helicopter"sv,
    "iceSlide"sv,
    "intro"sv,
    "jetpackLoop"sv,
    "loop"sv,
    "lowHum"sv,
    "lowerSmallMotorLoop"sv,
    "mojoLoop"sv,
    "quibJumping"sv,
    "quibWalk"sv,
    "robotWhirLoop"sv,
    "rollingBallLoop"sv,
    "scrape"sv,
    "servoLoop"sv,
    "teleportWarningSiren"sv,
};

// Looked up by the enum's numeric value, so the rows must stand in the order of the SoundGroup
// values.
const std::array<SoundGroupInfo, 3> groups{{
    {SoundGroup::requiredForGameplay, "requiredForGameplay", requiredIds},
    {SoundGroup::loadForMenus, "loadForMenus", menuIds},
    {SoundGroup::soundsLoadOnDemand, "soundsLoadOnDemand", onDemandIds},
}};

// Built once, on the first call, and kept, so the spans and searches that use it stay valid.
const std::vector<std::string_view>& sortedIds() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> all;
    for (const auto& g : groups) {
      all.insert(all.end(), g.ids.begin(), g.ids.end());
    }
    std::sort(all.begin(), all.end());
    // unique drops only neighbouring repeats, so it needs the sort before it. This is where the
    // second quibWalk goes.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  return ids;
}

} // namespace

std::span<const std::string_view> allSoundIds() { return sortedIds(); }
std::span<const SoundGroupInfo> soundGroups() { return groups; }

// Indexes without a range check, so `group` must be one of the enum's named values.
std::span<const std::string_view> soundIdsOf(SoundGroup group) {
  return groups[static_cast<std::size_t>(group)].ids;
}

std::string_view soundGroupName(SoundGroup group) {
  return groups[static_cast<std::size_t>(group)].name;
}

// Joins the names in table order: "quibWalk" gives "requiredForGameplay,loadForMenus", "door"
// gives "requiredForGameplay", and an unknown id gives an empty string.
std::string soundGroupsOf(std::string_view id) {
  std::string names;
  for (const auto& g : groups) {
    if (std::find(g.ids.begin(), g.ids.end(), id) != g.ids.end()) {
      names += (names.empty() ? "" : ",") + std::string(g.name);
    }
  }
  return names;
}

// The search relies on sortedIds using the same byte order; matching is exact and case counts.
bool isSoundId(std::string_view id) {
  return std::binary_search(sortedIds().begin(), sortedIds().end(), id);
}

// An id that is in no list at all gives false here, not an error.
bool isPlayedAsLoop(std::string_view id) {
  return std::find(loopIds.begin(), loopIds.end(), id) != loopIds.end();
}

// The id isn't checked against the catalogue: "door" gives "/assets/sounds/door.opus", and an
// unknown id gives a path in the same form.
std::string soundResourcePath(std::string_view id) {
  return "/assets/sounds/" + std::string(id) + ".opus";
}

} // namespace vrw::sound
