#pragma once

// Everything the map dialog draws, worked out without drawing: the graph from the current
// room, where each cell lands on screen, what each cell shows (explored, current, hazards,
// markings, labels, characters and notable items), the region bands and titles.
//
//   map::MapInputs in{.campaign = &campaign, .gameState = &state, .roomsExplored = &explored};
//   map::MapData data = map::buildMapData(in); // fails with "error getting map data"
#include "map/map_graph.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrw::map {

// A cell is 48 × 48 world units on the floor and 36 high.
inline constexpr double cellSize = 48;
inline constexpr double cellHeight = 36;

struct ScreenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The projection under the initial camera angle, as the room drawing uses it.
constexpr ScreenPoint projectInitial(const Xyz& p) { return {p.y - p.x, -(p.x + p.y) / 2 - p.z}; }
// Where a grid cell's near corner lands, rounded to one decimal.
ScreenPoint projectCell(const Xyz& gridPosition);

// A place inside a part scaled into 0…1 on x and y (may be ±∞ for an empty range).
struct UnitPoint {
  double x = 0.5;
  double y = 0.5;
  bool operator==(const UnitPoint&) const = default;
};

// The nine places a cell can show something at: (0, 0), (0.5, 0), (1, 0), (0, 0.5) …
inline constexpr std::array<UnitPoint, 9> slotPoints{
    UnitPoint{0, 0},   UnitPoint{0.5, 0}, UnitPoint{1, 0},   UnitPoint{0, 0.5}, UnitPoint{0.5, 0.5},
    UnitPoint{1, 0.5}, UnitPoint{0, 1},   UnitPoint{0.5, 1}, UnitPoint{1, 1}};

// Slot indices for the places, no two slots next to each other, with the least sum of squared
// distances. Fails with "roomItemPositions supports up to 3 items, but got <n>: <ids>".
std::vector<int> chooseSlots(const std::vector<UnitPoint>& places,
                             const std::vector<std::string>& ids);

// A position in blocks scaled into 0…1 by the part's floor rectangle (for `*` the extent of the
// room's floors). Fails with "no floors in room <id> when trying to get item position" and the
// other floor messages.
UnitPoint placeInPart(const Xyz& blockPosition, const world::RoomJson& room,
                      const std::string& part);

enum class IconKind : std::uint8_t { lift, teleporter, hushPuppy, pickup };

struct MapIcon {
  std::string itemId;
  IconKind kind = IconKind::pickup;
  std::string frame; // sprite frame: "teleporter", "crown.zazudev", "fish.1" …
  UnitPoint place;
  int slot = 4;
};

struct MapCharacter {
  world::CharacterName name = world::ItemType::quib;
  bool current = false;
  Xyz facing{0, -1, 0};
  UnitPoint place;
  int slot = 4;
  bool alone = false; // drawn larger and higher
};

struct MapLabel {
  std::string direction;
  std::string text;
};

struct MapCell {
  MapNode node;
  ScreenPoint at; // the projected near corner, before the drawing's shift
  bool current = false;
  bool explored = false;
  bool openShaft = false; // every floor is a hole
  bool hazard = false;    // some floor is deadly
  bool exitUp = false;
  std::string decoration; // crossover, arrowLeft, divideAlongY
  std::optional<MapLabel> label;
  std::vector<MapCharacter> characters; // drawn instead of the icons when any are there
  std::vector<MapIcon> icons;           // in drawing order
};

struct MapBounds {
  double top = 0, bottom = 0, left = 0, right = 0;
};

// A horizontal band of the home world's map between two screen heights (before the shift).
struct RegionBand {
  std::string title;
  std::string colourKey; // a planet name, or "freedom"
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
};

struct MapData {
  MapGraph graph;
  std::vector<MapCell> cells; // in drawing order: ascending z, then farther cells first
  MapBounds bounds;
  double width = 0;
  double height = 0;
  ScreenPoint shift; // added to every projected point
  std::string currentRoomId;
  std::string currentPart;
  std::string planet;
  world::CharacterName currentCharacter = world::ItemType::quib;
  std::vector<RegionBand> bands;          // the home world of the built-in campaign
  std::vector<ScreenPoint> marketOutline; // closed, before the shift
  std::string title;                      // one planet's title when there are no bands

  const MapCell* cellOf(std::string_view key) const;
};

struct MapInputs {
  const world::Campaign* campaign = nullptr;
  // Null: no game; the map starts from Quib's starting room.
  const world::GameState* gameState = nullptr;
  const std::map<std::string, bool>* roomsExplored = nullptr;
  // A room to start from instead of the current character's (the screenshot, the cheats).
  std::optional<std::string> startRoomId;
  double availableWidth = 256;
  // The whole campaign rather than what the current room reaches.
  bool wholeCampaign = false;
};

MapData buildMapData(const MapInputs& inputs);

// Grid positions only: the nodes' cells placed and ordered, with bounds and shift.
void layOut(MapData& data, double availableWidth);

// The home world's bands and the market outline; fails naming a room the map lacks.
void addHomeWorldRegions(MapData& data);

// "Roduvidodi", "Viduradez" …, or empty for a planet the table lacks.
std::string planetTitle(std::string_view planet);

} // namespace vrw::map
