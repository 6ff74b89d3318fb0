#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vrw::sound {

enum class SoundGroup { requiredForGameplay, loadForMenus, soundsLoadOnDemand };

struct SoundGroupInfo {
  SoundGroup group;
  std::string_view name;
  std::span<const std::string_view> ids;
};

// Every sound id, sorted.
std::span<const std::string_view> allSoundIds();
std::span<const SoundGroupInfo> soundGroups();
std::span<const std::string_view> soundIdsOf(SoundGroup group);
std::string_view soundGroupName(SoundGroup group);
// The names of the groups a sound belongs to, comma-separated.
std::string soundGroupsOf(std::string_view id);
bool isSoundId(std::string_view id);
// Played as a loop somewhere in the game (so its ends must join without a click).
bool isPlayedAsLoop(std::string_view id);
// "/assets/sounds/<id>.opus"
std::string soundResourcePath(std::string_view id);

} // namespace vrw::sound
