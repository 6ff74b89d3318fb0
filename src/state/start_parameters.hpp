#pragma once

// What the command line says about this run: the campaign to start or continue, cheats, the
// device type. Fixed for the whole run.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrw::state {

struct StartParameters {
  std::optional<std::string> campaignName;         // --campaign-name
  std::optional<std::string> campaignAuthorUserId; // --campaign-author-user-id
  bool playAsDorl = false;                         // --play-as-dorl
  bool cheats = false;                             // --cheats
  std::optional<std::string> startRoom;            // --start-room, with --cheats
  std::optional<std::string> device;               // --device
  std::optional<std::string> deployment;           // --deployment
  std::optional<std::string> page;                 // --page sprites|lut
  std::optional<std::filesystem::path> dataDir;    // --data-dir

  // "desktop" unless --device says otherwise.
  std::string deviceType() const { return device.value_or("desktop"); }
  // A campaign handed over inline as a data: name: played, never saved.
  bool inlineCampaign() const;
};

// Parses the game's options (not a subcommand's); fails on an unknown option or a missing value.
StartParameters parseStartParameters(std::span<const std::string_view> args);

// Where storage lives when --data-dir is not given: $XDG_DATA_HOME/varrowind when that is an
// absolute path, else $HOME/.local/share/varrowind. Takes the two variables (null when unset).
std::filesystem::path defaultDataDir(const char* xdgDataHome, const char* home);

} // namespace vrw::state
