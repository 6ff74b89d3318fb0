#pragma once

// Checks of a whole campaign that need no loaded rooms: doors that pair up, mutual floor and
// ceiling links, teleporter targets, the two players, the one way out, reachability, a map
// grid without overlaps, and types and styles that play knows.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vrw::campaign {

struct Problem {
  std::string room;
  std::string item; // empty for problems of a whole room or campaign
  std::string message;
};

std::string formatProblem(const Problem& p);

// `campaign` is the plain form: { rooms: { id: room } }.
std::vector<Problem> checkCampaign(const nlohmann::json& campaign);

// Rooms per planet, items per type, room sizes and colours, as a printable table.
std::string campaignCounts(const nlohmann::json& campaign);

} // namespace vrw::campaign
