#pragma once

// Routes: input scripts that prove a room can be crossed. A route names its room by its file
// name, its characters, how it must leave and how many lives it may lose, in a header of `#`
// lines above the script; it is played headless from the level select, as a new game that
// jumps straight to the room.
#include "sim/input_script.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::campaign {

enum class RouteExitKind { door, pickup, crown, freedom };

struct RouteExit {
  RouteExitKind kind = RouteExitKind::door;
  std::string what; // the room, the pickup's `gives`, the planet; empty for freedom
};

struct Route {
  std::string file;
  std::string roomId;                           // the file name up to its first dot
  std::vector<world::CharacterName> characters; // the first is played; a second joins it
  RouteExit exit;
  int deaths = 0;
  std::optional<int> frames;
  std::vector<std::string> liberated; // planets free before it starts
  std::vector<sim::ScriptEvent> events;
};

// Fails with "<file>:<line>: <what>" on a malformed header or script line.
Route parseRoute(std::string_view text, const std::string& file);

struct RouteResult {
  bool passed = false;
  std::string message; // what went wrong, or where it ended
  int frames = 0;
  int deaths = 0;
};

// Plays the route in the campaign; fails with "<file>:1: no room <id> in the campaign" when its
// room is missing. A route passes once its exit is reached with no more deaths than it allows.
RouteResult playRoute(const world::Campaign& campaign, const Route& route);

// Every *.script below `dir`, sorted by path.
std::vector<std::filesystem::path> routeFiles(const std::filesystem::path& dir);

struct RouteReport {
  std::vector<std::pair<std::string, RouteResult>> results; // by route file
  std::vector<std::string> roomsWithoutRoute;
  std::vector<std::string> unreadable; // "<file>:<line>: <what>"
};

// Plays every route of the folder, one after the other (a route takes milliseconds; the test
// runs them side by side as processes), and lists the rooms that have none.
RouteReport playRoutes(const world::Campaign& campaign, const std::filesystem::path& dir);

} // namespace vrw::campaign
