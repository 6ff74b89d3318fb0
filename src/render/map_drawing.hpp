#pragma once

// The map as a list of flat shapes, sprites and texts in drawing order, in the map's own pixels
// (game pixels, the map's shift applied). Built without GL, so it can be checked and timed
// headless; MapView turns it into a scene.
#include "map/map_data.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vrw::render {

using map::ScreenPoint;

struct MapPolygon {
  std::vector<ScreenPoint> points;
  std::uint32_t colour = 0xFFFFFF;
  double alpha = 1;
};

struct MapLine {
  ScreenPoint from, to;
  double width = 1;
  std::uint32_t colour = 0xFFFFFF;
  double alpha = 1;
};

struct MapEllipse {
  ScreenPoint centre;
  double rx = 1, ry = 1;
  std::uint32_t colour = 0xFFFFFF;
};

// A frame of the sheet (or an animation) standing with its bottom centre on `at`.
struct MapSprite {
  std::string frame;
  bool animated = false;
  ScreenPoint at;
  double scale = 1;
  std::string fallback; // drawn when the sheet lacks `frame`
};

enum class MapTextAlign : std::uint8_t { left, right, centre };

struct MapText {
  std::string text;
  ScreenPoint at; // top of the text; x by the alignment
  MapTextAlign align = MapTextAlign::left;
  std::uint32_t colour = 0xFFFFFF;
  bool doubleHeight = false; // titles: drawn twice the size
  bool pinned = false;       // stays at the window's left edge when the map scrolls sideways
};

using MapPrimitive = std::variant<MapPolygon, MapLine, MapEllipse, MapSprite, MapText>;

// Where a room's cell lies on the drawing, for the cheats' tips and clicks.
struct MapHitCell {
  std::string roomId;
  std::string key;
  std::vector<ScreenPoint> diamond;
};

// Where a character stands on the drawing: a click on it swops to it.
struct MapHitCharacter {
  world::CharacterName name = world::ItemType::quib;
  ScreenPoint bottomCentre;
  double width = 0;
  double height = 0;
};

struct MapDrawing {
  double width = 0;
  double height = 0;
  std::uint32_t background = 0;
  std::vector<MapPrimitive> items;
  std::vector<MapHitCell> cells; // drawing order: later ones are in front
  std::vector<MapHitCharacter> characters;
  std::optional<ScreenPoint> currentCentre;
};

enum class MapTheme : std::uint8_t { colour, twoTone, pellish };

struct MapDrawingStyle {
  MapTheme theme = MapTheme::colour;
  std::set<std::string> selectedRooms; // drawn mid-grey
  double nowMs = 0;                    // the walking character's frame
};

MapDrawing buildMapDrawing(const map::MapData& data, const MapDrawingStyle& style = {});

// The map's background for a planet (or "freedom") in a theme.
std::uint32_t mapBackground(std::string_view planet, MapTheme theme);

// The room under a point of the drawing, the frontmost first.
std::optional<std::string> mapRoomAt(const MapDrawing& drawing, ScreenPoint point);
std::optional<world::CharacterName> mapCharacterAt(const MapDrawing& drawing, ScreenPoint point);

} // namespace vrw::render
