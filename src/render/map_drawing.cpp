/*
 * Turns map data into a flat list of primitives in painting order, plus hit areas for finding
 * rooms and characters under a point. buildMapDrawing runs a Drawer over the data: region bands
 * first, then each cell with its floor, markings, sides and occupants, then the market outline and
 * the titles. Later items cover earlier ones, so the order of these calls is part of the result.
 * The two lookup functions walk their hit lists backwards, so that what was drawn last is found
 * first.
 */
#include "render/map_drawing.hpp"

#include "render/projection.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrw::render {

namespace {

using map::cellHeight;
using map::cellSize;
using map::Xyz;

// The floor's inner square runs from 10.8 to 37.2 of the cell: arms are 0.55 of a cell wide.
constexpr double armShare = 0.55;
// Half of what the arm leaves over: 48 × 0.45 / 2 = 10.8 on each side of a 48-unit cell.
constexpr double inner0 = cellSize * (1 - armShare) / 2;
constexpr double inner1 = cellSize - inner0;
// The projected cell side is 53.67 long; a doorway's gap takes 0.55 of it plus 3.
constexpr double dash = 10.6;
constexpr double gap = 32.5;

// The defaults are the colour theme; paletteFor overrides only the entries that differ in the
// other themes.
struct Palette {
  std::uint32_t floor = 0xFFFFFF;
  std::uint32_t currentFloor = 0x303030;
  std::uint32_t selectedFloor = 0x9A9A9A;
  std::uint32_t cellBase = 0xFFFFFF;
  double cellBaseAlpha = 0.18;
  std::uint32_t wall = 0xFFFFFF;
  std::uint32_t explored = 0xFFD23C;
  std::uint32_t exploredOnCurrent = 0xFFE98A;
  std::uint32_t hazard = 0xE03A2A;
  std::uint32_t marking = 0x5A5A5A;
  std::uint32_t market = 0xFFD23C;
  std::uint32_t title = 0xFFFFFF;
};

Palette paletteFor(MapTheme theme) {
  Palette p;
  if (theme == MapTheme::twoTone) {
    p.currentFloor = 0x000000;
    p.selectedFloor = 0xBBBBBB;
    p.explored = 0xFFFF00;
    p.exploredOnCurrent = 0xFFFF00;
    p.hazard = 0xFF0000;
    p.marking = 0x0000FF;
    p.market = 0xFFFF00;
  } else if (theme == MapTheme::pellish) {
    p.floor = 0xF4EBD0;
    p.explored = 0xF2A541;
    p.exploredOnCurrent = 0xF2C27A;
    p.market = 0xF2A541;
  }
  return p;
}

// Holds references to the data, the style and the output, so all three must outlive it. It only
// appends to the output's lists, which lets the caller fix the layering by the order of its calls.
class Drawer {
public:
  Drawer(const map::MapData& data, const MapDrawingStyle& style, MapDrawing& out)
      : data_(data), style_(style), out_(out), palette_(paletteFor(style.theme)) {}

  // Every world position goes through here, so the shift is applied once and in one place.
  // Positions that are already on screen, such as band edges and the market outline, add the shift
  // themselves.
  ScreenPoint at(const Xyz& world) const {
    const ScreenPoint p = map::projectInitial(world);
    return {p.x + data_.shift.x, p.y + data_.shift.y};
  }

  void bands() {
    for (const map::RegionBand& b : data_.bands) {
      // An infinite edge means the band is open on that side, so it runs to the drawing's own top
      // or bottom. Finite edges still need the shift, while 0 and the height are already in
      // drawing pixels.
      const double top = std::isfinite(b.top) ? b.top + data_.shift.y : 0;
      const double bottom = std::isfinite(b.bottom) ? b.bottom + data_.shift.y : out_.height;
      if (bottom <= top) {
        continue;
      }
      out_.items.push_back(
          // Wider than any window, so a map narrower than the window has no edge.
          MapPolygon{{{-4096, top}, {4096, top}, {4096, bottom}, {-4096, bottom}},
                     mapBackground(b.colourKey, style_.theme)});
    }
  }

  // Over everything else, so rooms never hide them.
  void titles() {
    for (const map::RegionBand& b : data_.bands) {
      const double top = std::isfinite(b.top) ? b.top + data_.shift.y : 0;
      out_.items.push_back(
          MapText{b.title, {8, top + 6}, MapTextAlign::left, palette_.title, true, true});
    }
    if (!data_.title.empty()) {
      out_.items.push_back(
          MapText{data_.title, {out_.width / 2, 24}, MapTextAlign::centre, palette_.title, true});
    }
  }

  void market() {
    // Fewer than three points enclose no area, so neither outline nor caption is drawn.
    if (data_.marketOutline.size() < 3) {
      return;
    }
    std::vector<ScreenPoint> ring;
    // Starts at infinity so that the first point always replaces it. Screen y grows downwards, so
    // the smallest y is the highest corner, and the caption goes 14 above it.
    ScreenPoint top{0, std::numeric_limits<double>::infinity()};
    for (const ScreenPoint& p : data_.marketOutline) {
      ring.push_back({p.x + data_.shift.x, p.y + data_.shift.y});
      top = ring.back().y < top.y ? ring.back() : top;
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
      out_.items.push_back(MapLine{ring[i], ring[(i + 1) % ring.size()], 2, palette_.market, 1});
    }
    out_.items.push_back(
        MapText{"Market", {top.x, top.y - 14}, MapTextAlign::centre, palette_.market, false});
  }

  // Appends one cell from the bottom up: base, floor, hazard, decoration, sides, then what stands
  // on it. Moving a step changes what hides what.
  void cell(const map::MapCell& c) {
    const Xyz o{c.node.gridPosition.x * cellSize, c.node.gridPosition.y * cellSize,
                c.node.gridPosition.z * cellHeight};
    // Takes coordinates local to the cell, from 0 to cellSize along x and y, and returns a drawing
    // point. The helpers below receive it as a template argument, so they need not know the cell's
    // origin.
    const auto pt = [&](double x, double y, double z = 0) {
      return at({o.x + x, o.y + y, o.z + z});
    };
    // The corners go round the rectangle in order. Swapping two would make the polygon cross
    // itself and break insideConvex, which needs a convex outline.
    const auto quad = [&](double x0, double y0, double x1, double y1) {
      return std::vector<ScreenPoint>{pt(x0, y0), pt(x1, y0), pt(x1, y1), pt(x0, y1)};
    };
    // One hit area is added per cell, in the same order as the cells are painted; mapRoomAt relies
    // on this to find the front one.
    out_.cells.push_back({c.node.roomId, c.node.key, quad(0, 0, cellSize, cellSize)});
    out_.items.push_back(
        MapPolygon{quad(0, 0, cellSize, cellSize), palette_.cellBase, palette_.cellBaseAlpha});

    std::uint32_t floor = palette_.floor;
    // The current room wins over a selected one, so selecting the room the player is in does not
    // change its floor.
    if (c.current) {
      floor = palette_.currentFloor;
    } else if (style_.selectedRooms.contains(c.node.roomId)) {
      floor = palette_.selectedFloor;
    }
    const auto open = [&](map::Side s) { return c.node.boundary(s) != map::Boundary::wall; };
    // The floor is a centre square plus one arm for each side that is not a wall. Left lies at
    // high x, right at x = 0, away at high y and towards at y = 0; sideLines uses the same layout,
    // and the two must agree.
    std::vector<std::vector<ScreenPoint>> floorParts{quad(inner0, inner0, inner1, inner1)};
    if (open(map::Side::left)) {
      floorParts.push_back(quad(inner1, inner0, cellSize, inner1));
    }
    if (open(map::Side::right)) {
      floorParts.push_back(quad(0, inner0, inner0, inner1));
    }
    if (open(map::Side::away)) {
      floorParts.push_back(quad(inner0, inner1, inner1, cellSize));
    }
    if (open(map::Side::towards)) {
      floorParts.push_back(quad(inner0, 0, inner1, inner0));
    }
    for (auto& part : floorParts) {
      if (c.openShaft) {
        // A shaft: the floor's outline only, the cell's own colour showing through.
        for (std::size_t i = 0; i < part.size(); ++i) {
          out_.items.push_back(MapLine{part[i], part[(i + 1) % part.size()], 1, floor, 0.8});
        }
      } else {
        // The part is moved from, which is fine because floorParts is local and each part is
        // visited once.
        out_.items.push_back(MapPolygon{std::move(part), floor});
      }
    }
    if (c.hazard) {
      const double m = cellSize / 2;
      // Three parallel strokes. The offset k shifts them across their own direction: with m = 24,
      // k = 0 runs from (18, 18) to (30, 30) and k = 7 from (25, 11) to (37, 23).
      for (double k : {-7.0, 0.0, 7.0}) {
        out_.items.push_back(
            MapLine{pt(m + k - 6, m - k - 6), pt(m + k + 6, m - k + 6), 1.5, palette_.hazard});
      }
    }
    decoration(c, pt);
    sideLines(c, pt);
    if (c.explored) {
      const ScreenPoint centre = pt(cellSize / 2, cellSize / 2);
      out_.items.push_back(
          MapEllipse{centre, 6, 3, c.current ? palette_.exploredOnCurrent : palette_.explored});
    }
    if (c.exitUp) {
      const double m = cellSize / 2;
      const double r = 6;
      // A square of side 12 around the cell's middle, raised 30 above the floor so that it appears
      // to float.
      const std::vector<ScreenPoint> ring{pt(m - r, m - r, 30), pt(m + r, m - r, 30),
                                          pt(m + r, m + r, 30), pt(m - r, m + r, 30)};
      for (std::size_t i = 0; i < ring.size(); ++i) {
        out_.items.push_back(MapLine{ring[i], ring[(i + 1) % 4], 1, palette_.wall, 0.7});
      }
    }
    if (c.label) {
      label(c, pt);
    }
    if (c.current) {
      // MapView centres its first scroll position on this point; without a current cell it stays
      // unset.
      out_.currentCentre = pt(cellSize / 2, cellSize / 2);
    }
    // Characters take precedence: a cell that has any shows none of its icons, since both would
    // use the same slots.
    if (!c.characters.empty()) {
      characters(c, pt);
    } else {
      icons(c, pt);
    }
  }

private:
  // Walls get a full line and doorways a broken one; any other boundary leaves the side without a
  // line.
  template <class Pt> void sideLines(const map::MapCell& c, const Pt& pt) {
    struct Edge {
      map::Side side;
      Xyz a, b;
    };
    const Edge edges[] = {{map::Side::left, {cellSize, 0, 0}, {cellSize, cellSize, 0}},
                          {map::Side::right, {0, 0, 0}, {0, cellSize, 0}},
                          {map::Side::away, {0, cellSize, 0}, {cellSize, cellSize, 0}},
                          {map::Side::towards, {0, 0, 0}, {cellSize, 0, 0}}};
    for (const Edge& e : edges) {
      const map::Boundary b = c.node.boundary(e.side);
      const ScreenPoint p0 = pt(e.a.x, e.a.y);
      const ScreenPoint p1 = pt(e.b.x, e.b.y);
      if (b == map::Boundary::wall) {
        out_.items.push_back(MapLine{p0, p1, 1.5, palette_.wall});
      } else if (b == map::Boundary::doorway) {
        dashed(p0, p1);
      }
    }
  }

  // Dash, gap, dash … along the side: a doorway shows as the side's two ends.
  void dashed(ScreenPoint p0, ScreenPoint p1) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double length = std::hypot(dx, dy);
    // For a side 53.67 long the dashes run from 0 to 10.6 and from 43.1 to 53.67, where min cuts
    // off the overshoot. A side of length 0 never enters the loop, so nothing is divided by zero.
    for (double s = 0; s < length; s += dash + gap) {
      const double e = std::min(length, s + dash);
      out_.items.push_back(MapLine{{p0.x + dx * s / length, p0.y + dy * s / length},
                                   {p0.x + dx * e / length, p0.y + dy * e / length},
                                   1.5,
                                   palette_.wall});
    }
  }

  template <class Pt> void decoration(const map::MapCell& c, const Pt& pt) {
    const double m = cellSize / 2;
    // The current floor is dark in these palettes, so its markings take the ordinary floor colour
    // to stay visible.
    const std::uint32_t colour = c.current ? palette_.floor : palette_.marking;
    if (c.decoration == "crossover") {
      out_.items.push_back(MapLine{pt(inner0, m - 4), pt(inner1, m - 4), 1, colour});
      out_.items.push_back(MapLine{pt(inner0, m + 4), pt(inner1, m + 4), 1, colour});
      // The lines along y stop 6 short of the middle on both sides, so the pair along x seems to
      // pass over them.
      out_.items.push_back(MapLine{pt(m - 4, inner0), pt(m - 4, m - 6), 1, colour});
      out_.items.push_back(MapLine{pt(m + 4, inner0), pt(m + 4, m - 6), 1, colour});
      out_.items.push_back(MapLine{pt(m - 4, m + 6), pt(m - 4, inner1), 1, colour});
      out_.items.push_back(MapLine{pt(m + 4, m + 6), pt(m + 4, inner1), 1, colour});
    } else if (c.decoration == "divideAlongY") {
      out_.items.push_back(MapLine{pt(m, inner0), pt(m, inner1), 1.5, colour});
    } else if (c.decoration == "arrowLeft") {
      // The shaft ends 2 short of the inner square's high-x edge, which is the left side, and both
      // barbs start from that tip.
      out_.items.push_back(MapLine{pt(inner0 + 2, m), pt(inner1 - 2, m), 1.5, colour});
      out_.items.push_back(MapLine{pt(inner1 - 2, m), pt(inner1 - 8, m - 6), 1.5, colour});
      out_.items.push_back(MapLine{pt(inner1 - 2, m), pt(inner1 - 8, m + 6), 1.5, colour});
    }
  }

  template <class Pt> void label(const map::MapCell& c, const Pt& pt) {
    const auto d = world::directionFromName(c.label->direction);
    const Xyz v = d ? world::directionVector(*d) : Xyz{};
    const double m = cellSize / 2;
    // Starts from the cell's middle and goes 0.75 of a cell along the direction. A step of length
    // 1 along an axis therefore ends a quarter of a cell beyond the side.
    ScreenPoint p = pt(m + v.x * cellSize * 0.75, m + v.y * cellSize * 0.75);
    const bool leftAligned = c.label->direction == "away" || c.label->direction == "left";
    p.y -= 4;
    out_.items.push_back(MapText{c.label->text, p,
                                 leftAligned ? MapTextAlign::left : MapTextAlign::right,
                                 palette_.title, false});
  }

  // A slot's place on the floor's inner square.
  template <class Pt> ScreenPoint slotPoint(int slot, const Pt& pt) {
    // The slot is used as an index without a check, so it must be valid for slotPoints. A point's
    // coordinates are shares of the inner square: 0.5 gives 10.8 + 0.5 × 26.4 = 24, the cell's
    // middle.
    const map::UnitPoint& s = map::slotPoints[static_cast<std::size_t>(slot)];
    return pt(inner0 + s.x * (inner1 - inner0), inner0 + s.y * (inner1 - inner0));
  }

  template <class Pt> void characters(const map::MapCell& c, const Pt& pt) {
    for (const map::MapCharacter& m : c.characters) {
      ScreenPoint base = m.alone ? pt(cellSize / 2, cellSize / 2) : slotPoint(m.slot, pt);
      const double scale = m.alone ? 2.5 : 1.5;
      if (m.alone) {
        // The frames' own room under the feet, scaled up, already lifts the big sprite more than
        // 8: set it down a little so it still stands in its cell.
        base.y += 4;
      }
      const int k = eightWayArtIndex(m.facing, CameraAngle{1, 0});
      // The current character gets the animated walk; the others get the still frame ".2" of the
      // same direction. No fallback is named, so MapView leaves the sprite out when the frame is
      // missing.
      const auto sprite = [&](std::string_view who, ScreenPoint p) {
        const std::string walking = std::string(who) + ".walking." + directionSuffix(k);
        if (m.current) {
          out_.items.push_back(MapSprite{walking, true, p, scale, {}});
        } else {
          out_.items.push_back(MapSprite{walking + ".2", false, p, scale, {}});
        }
      };
      // A character sprite is about 16 × 24 game pixels before scaling.
      out_.characters.push_back(
          {m.name, base, 16 * scale, 24 * scale + (m.name == world::ItemType::quibdorl ? 24 : 0)});
      if (m.name == world::ItemType::quibdorl) {
        sprite("dorl", base);
        // Pushed after the dorl and higher up, so the quib is painted on top. The offset grows
        // with the larger scale of a lone character.
        sprite("quib", {base.x, base.y - (m.alone ? 36 : 16)});
      } else {
        sprite(world::itemTypeName(m.name), base);
      }
    }
  }

  // Masking keeps the digit within 0..7, so 8 wraps to "d0" and -1 to "d7". The braces build a
  // string from two characters.
  static std::string directionSuffix(int k) { return {'d', static_cast<char>('0' + (k & 7))}; }

  template <class Pt> void icons(const map::MapCell& c, const Pt& pt) {
    for (const map::MapIcon& i : c.icons) {
      const ScreenPoint p = slotPoint(i.slot, pt);
      const bool big = i.kind == map::IconKind::teleporter || i.kind == map::IconKind::hushPuppy;
      out_.items.push_back(MapSprite{i.frame, false, p, big ? 1.25 : 1, "block.organic"});
    }
  }

  const map::MapData& data_;
  const MapDrawingStyle& style_;
  MapDrawing& out_;
  Palette palette_;
};

} // namespace

std::uint32_t mapBackground(std::string_view planet, MapTheme theme) {
  if (theme == MapTheme::twoTone) {
    return planet == "freedom" ? 0x0000BB : 0x000000;
  }
  // The keys are views of string literals, which live as long as the program, so the static map
  // never dangles. The second colour of each pair belongs to the pellish theme.
  static const std::map<std::string_view, std::array<std::uint32_t, 2>> colours{
      {"freedom", {0x3C6EA8, 0x6E8FB0}},  {"roduvidodi", {0x6B3328, 0x7A4A3A}},
      {"jail", {0x263A4A, 0x3A4A55}},     {"market", {0x6A5418, 0x7A6530}},
      {"moonbase", {0x1C2457, 0x2E3560}}, {"viduradez", {0x4B2A5C, 0x5A3C66}},
      {"zazudev", {0x6A4514, 0x7A5A2E}},  {"penitentiary", {0x3A3A40, 0x4A4A50}},
      {"safari", {0x2A5628, 0x3E6238}}};
  const auto it = colours.find(planet);
  const std::size_t k = theme == MapTheme::pellish ? 1 : 0;
  return it == colours.end() ? 0x202020 : it->second[k];
}

MapDrawing buildMapDrawing(const map::MapData& data, const MapDrawingStyle& style) {
  MapDrawing out;
  out.width = data.width;
  out.height = data.height;
  // With bands present, each band paints its own background and this colour shows only where none
  // reaches.
  out.background = mapBackground(data.bands.empty() ? data.planet : "jail", style.theme);
  // An estimate to save reallocations, not a limit; a busy cell may add more.
  out.items.reserve(data.cells.size() * 16);
  Drawer d(data, style, out);
  d.bands();
  for (const map::MapCell& c : data.cells) {
    d.cell(c);
  }
  d.market();
  d.titles();
  return out;
}

namespace {
// A point is outside when it lies left of one edge and right of another. This works for either
// winding but only for convex outlines. A point on an edge gives 0 and counts as inside, so
// neighbouring cells both claim their shared edge and the search order decides.
bool insideConvex(const std::vector<ScreenPoint>& poly, ScreenPoint p) {
  bool positive = false, negative = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const ScreenPoint& a = poly[i];
    const ScreenPoint& b = poly[(i + 1) % poly.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    positive = positive || cross > 0;
    negative = negative || cross < 0;
  }
  return !(positive && negative);
}
} // namespace

std::optional<world::CharacterName> mapCharacterAt(const MapDrawing& drawing, ScreenPoint p) {
  for (auto it = drawing.characters.rbegin(); it != drawing.characters.rend(); ++it) {
    // The box stands on bottomCentre and extends upwards. A lone single character at (100, 200) is
    // 40 wide and 60 high, so it covers x 80 to 120 and y 140 to 200, edges included.
    if (std::abs(p.x - it->bottomCentre.x) <= it->width / 2 && p.y <= it->bottomCentre.y &&
        p.y >= it->bottomCentre.y - it->height) {
      return it->name;
    }
  }
  return std::nullopt;
}

std::optional<std::string> mapRoomAt(const MapDrawing& drawing, ScreenPoint point) {
  for (auto it = drawing.cells.rbegin(); it != drawing.cells.rend(); ++it) {
    if (insideConvex(it->diamond, point)) {
      return it->roomId;
    }
  }
  return std::nullopt;
}

} // namespace vrw::render
