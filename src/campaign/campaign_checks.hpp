#pragma once

// Checks of a whole campaign that need no loaded rooms: doors that pair up, mutual floor and
// ceiling links, teleporter targets, the two players, the one way out, reachability, a map
// grid without overlaps, and types and styles that play knows.
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vrw::campaign {

struct Problem {
  std::string room;
  std::string item; // empty for problems of a whole room or campaign
  std::string message;
};

// Where a room source wrote each thing, so that messages name what the author wrote.
struct ItemOrigin {
  std::string at;   // "jail/cell.room:14"
  std::string name; // "door A", "'X'", "item pickup", "the floor"
};
struct RoomOrigin {
  std::string at; // the file and line of its room line
  std::map<std::string, ItemOrigin> items;
};
struct SourceMap {
  std::map<std::string, RoomOrigin> rooms;
};

// "room R, item I: message", or with the sources of the room "file:line: door A: message",
// where the ids of the room's items in the message are named as written too.
std::string formatProblem(const Problem& p, const SourceMap* sources = nullptr);

// `campaign` is the plain form: { rooms: { id: room } }.
std::vector<Problem> checkCampaign(const nlohmann::json& campaign);

// Rooms per planet, items per type, room sizes and colours, as a printable table.
std::string campaignCounts(const nlohmann::json& campaign);

// Where the campaign differs from the plan the built-in campaign is drawn to (rooms per planet,
// items per type, colours, room sizes, rooms with a height, sub-rooms and the parts that lead up
// and down): one line per difference, "what: N, planned M"; empty when it matches.
std::vector<std::string> planDifferences(const nlohmann::json& campaign);

} // namespace vrw::campaign
