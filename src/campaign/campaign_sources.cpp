#include "campaign/campaign_sources.hpp"

#include "campaign/room_source.hpp"
#include "core/error.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vrw::campaign {

namespace {

// A room's id and texts end up in saves and campaign files, whose JSON must be UTF-8.
bool printsAsJson(const nlohmann::json& value) {
  try {
    (void)value.dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

} // namespace

std::vector<SourceFile> readRoomSources(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".room") {
      paths.push_back(entry.path());
    }
  }
  if (paths.empty()) {
    throw core::Error(dir.string() + " holds no room sources (.room files)");
  }
  std::sort(paths.begin(), paths.end());
  std::vector<SourceFile> out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      throw core::Error("cannot read " + p.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    out.push_back({p.string(), text.str()});
  }
  return out;
}

nlohmann::json compileCampaign(const std::vector<SourceFile>& sources,
                               std::vector<std::pair<std::string, std::string>>* asks,
                               const std::optional<world::CampaignLocator>& locator,
                               SourceMap* origins) {
  nlohmann::json rooms = nlohmann::json::object();
  for (const auto& source : sources) {
    std::string question;
    RoomOrigin origin;
    nlohmann::json room = compileRoomSource(source.text, source.name, &question, &origin);
    if (!printsAsJson(room)) {
      throw core::Error(source.name + ": the room's texts are not valid UTF-8");
    }
    std::string id = room["id"];
    if (std::filesystem::path(source.name).stem() != id) {
      throw core::Error(source.name + ": room " + id + " must live in " + id + ".room");
    }
    if (rooms.contains(id)) {
      throw core::Error(source.name + ": room " + id + " is given twice");
    }
    if (asks) {
      asks->emplace_back(id, question);
    }
    rooms[id] = std::move(room);
    if (origins) {
      origins->rooms[id] = std::move(origin);
    }
  }
  const world::CampaignLocator l = locator.value_or(world::CampaignLocator{
      std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
  return {
      {"locator", {{"userId", l.userId}, {"campaignName", l.campaignName}, {"version", l.version}}},
      {"rooms", rooms}};
}

} // namespace vrw::campaign
