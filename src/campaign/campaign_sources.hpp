#pragma once

#include "campaign/campaign_checks.hpp"
#include "world/room_format.hpp"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vrw::campaign {

struct SourceFile {
  std::string name; // the room id is its stem
  std::string text;
};

// Every *.room file below `dir`, sorted by path so the build is the same on every machine.
std::vector<SourceFile> readRoomSources(const std::filesystem::path& dir);

// The plain campaign ({ locator, rooms }) from its room sources, with the built-in campaign's
// locator unless another is given. `asks`, when given, receives each room's one-line question.
// Fails on a malformed source, a room id that differs from its file name or a room given twice.
// `origins`, when given, receives where each room and item was written.
nlohmann::json compileCampaign(const std::vector<SourceFile>& sources,
                               std::vector<std::pair<std::string, std::string>>* asks = nullptr,
                               const std::optional<world::CampaignLocator>& locator = {},
                               SourceMap* origins = nullptr);

} // namespace vrw::campaign
