/*
 * Holds the fixed colour tables and looks colours up in them by name. Each table is built on the
 * first call of its function and then kept until the program ends, so references into it stay
 * usable. For a room's colour, pellishHueColour and twoToneColourName give the name to look up in
 * the matching palette, colourScheme picks the edge and HUD hues, and shadowTones mixes
 * tessarelPalette entries with scaled to give replacement colours. Palette::at, pellishHueColour
 * and colourScheme throw core::Error for an entry they lack, while shadowTones just leaves it out.
 */
#include "render/palette.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vrw::render {

// Neither rounds nor clamps, so fractions survive until toHex and a factor above 1 can pass 255.
Colour scaled(const Colour& c, double f) { return {c.r * f, c.g * f, c.b * f}; }

std::uint32_t toHex(const Colour& c) {
  auto channel = [](double v) {
    // The 1e-7 keeps a product that lands a hair under a whole number from losing a full step to
    // floor. Moss 0xAD9E00 scaled by 0.15 is (25.95, 23.7, 0), which gives 0x191700. The clamp
    // stops an out-of-range channel from spilling into its neighbour's bits.
    return static_cast<std::uint32_t>(std::clamp(std::floor(v + 1e-7), 0.0, 255.0));
  };
  return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// A linear, case-sensitive scan, so of two entries with the same name the first wins. The pointer
// leads into this palette's own list and lasts no longer than it; an unknown name gives null.
const Colour* Palette::find(std::string_view name) const {
  for (const auto& c : colours_) {
    if (c.name == name) {
      return &c.colour;
    }
  }
  return nullptr;
}

const Colour& Palette::at(std::string_view name) const {
  if (const auto* c = find(name)) {
    return *c;
  }
  throw core::Error("no colour \"" + std::string(name) + "\" in the palette");
}

namespace {

// Keeps the listed order, which Palette::colours() hands on, and does not check for repeated
// names.
Palette makePalette(std::initializer_list<std::pair<const char*, std::uint32_t>> entries) {
  std::vector<NamedColour> colours;
  for (const auto& [name, hex] : entries) {
    colours.push_back({name, rgbHex(hex)});
  }
  return Palette(std::move(colours));
}

} // namespace

// Values repeat under different names, for instance moss and swop_green are both 0xAD9E00, so a
// colour value does not lead back to a single name.
const Palette& tessarelPalette() {
  static const Palette p = makePalette({
      {"pureBlack", 0x000000},       {"shadow", 0x31413B},         {"midGrey", 0x7C6E6C},
      {"lightGrey", 0xC0AFA9},       {"white", 0xFFFFFF},          {"pastelBlue", 0x6CB5FF},
      {"metallicBlue", 0x1366D0},    {"pink", 0xEE7EE6},           {"moss", 0xAD9E00},
      {"redShadow", 0x864E39},       {"midRed", 0xE55F44},         {"lightBeige", 0xFF9C74},
      {"highlightBeige", 0xFFD097},  {"replaceLight", 0x3FDB8B},   {"replaceDark", 0x2EA17C},
      {"ss_alphaKey", 0xBDBAE3},     {"ss_background", 0x7C7A98},  {"swop_yellow", 0xF3EBA9},
      {"swop_yellowMid", 0xC0985B},  {"swop_yellowDim", 0x654526}, {"swop_green", 0xAD9E00},
      {"swop_greenDim", 0x585900},   {"swop_cyan", 0x5CD2DA},      {"swop_cyanMid", 0x2FABAB},
      {"swop_cyanDim", 0x175E5D},    {"swop_magenta", 0xEE7EE6},   {"swop_magentaDim", 0x683664},
      {"swop_white", 0xFFFFFF},      {"swop_whiteMid", 0xC0AFA9},  {"swop_whiteDim", 0x7C6E6C},
      {"shadow_greyBlue", 0x424249}, {"shadow_brown", 0x51341E},   {"shadow_magenta", 0x554055},
      {"shadow_blue", 0x333344},
  });
  return p;
}

// Has the same names in the same order as tessarelPalette, so an entry can be matched with its dim
// partner by name or by position; keep the two lists in step. Several names share one value here:
// shadow, ss_background and the four shadow_ names are all 0x1E1F3F.
const Palette& tessarelPaletteDim() {
  static const Palette p = makePalette({
      {"pureBlack", 0x000000},       {"shadow", 0x1E1F3F},         {"midGrey", 0x454743},
      {"lightGrey", 0x797734},       {"white", 0xCCCC70},          {"pastelBlue", 0x176FA1},
      {"metallicBlue", 0x073460},    {"pink", 0xB32265},           {"moss", 0x677300},
      {"redShadow", 0x491F2D},       {"midRed", 0x8D181C},         {"lightBeige", 0xCC4517},
      {"highlightBeige", 0xD68E27},  {"replaceLight", 0x697F7D},   {"replaceDark", 0x0FA32E},
      {"ss_alphaKey", 0x116C37},     {"ss_background", 0x1E1F3F},  {"swop_yellow", 0xD68E27},
      {"swop_yellowMid", 0x8D181C},  {"swop_yellowDim", 0x491F2D}, {"swop_green", 0x677300},
      {"swop_greenDim", 0x374800},   {"swop_cyan", 0x138389},      {"swop_cyanMid", 0x095967},
      {"swop_cyanDim", 0x054556},    {"swop_magenta", 0xB32265},   {"swop_magentaDim", 0x411945},
      {"swop_white", 0xCCCC70},      {"swop_whiteMid", 0x797734},  {"swop_whiteDim", 0x454743},
      {"shadow_greyBlue", 0x1E1F3F}, {"shadow_brown", 0x1E1F3F},   {"shadow_magenta", 0x1E1F3F},
      {"shadow_blue", 0x1E1F3F},
  });
  return p;
}

// The bg_ and replace entries carry the same values as entries of tessarelPalette, for example
// bg_blue and metallicBlue are both 0x1366D0. A change to one of them has to be made in both
// tables if they are to stay equal.
const Palette& pellishPalette() {
  static const Palette p = makePalette({
      {"warm1", 0xFFFFA0},       {"warm2", 0xFFE080},    {"warm3", 0xFFC040},
      {"warm4", 0xE08040},       {"warm5", 0xA04000},    {"warm6", 0x800000},
      {"pink1", 0xFF80A0},       {"pink2", 0xFF4060},    {"grey1", 0xA0A0A0},
      {"grey2", 0x707070},       {"grey3", 0x404040},    {"black", 0x000000},
      {"cool1", 0xC0C0E0},       {"cool2", 0x6094E0},    {"cool3", 0x6060C0},
      {"cool4", 0x003060},       {"bg_grey1", 0xC0AFA9}, {"bg_grey2", 0x7C6E6C},
      {"bg_grey3", 0x31413B},    {"bg_blue", 0x1366D0},  {"replaceLight", 0x3FDB8B},
      {"replaceDark", 0x2EA17C},
  });
  return p;
}

const Palette& twoTonePalette() {
  static const Palette p = [] {
    // Each colour at full (FF) and dimmed (BB) strength; the bits are red, green, blue.
    const std::pair<const char*, int> colours[] = {{"red", 4},   {"green", 2},   {"blue", 1},
                                                   {"cyan", 3},  {"magenta", 5}, {"yellow", 6},
                                                   {"black", 0}, {"white", 7}};
    std::vector<NamedColour> out;
    for (const auto& [name, bits] : colours) {
      // These suffixes must match the ones twoToneColourName appends, as its result is looked up
      // in this palette.
      for (auto [suffix, level] : {std::pair{"Basic", 0xFF}, std::pair{"Dimmed", 0xBB}}) {
        const double v = level;
        // Yellow is 6, that is 4 + 2, so yellowDimmed becomes (187, 187, 0). Black has no bits set
        // and is the same at both levels.
        out.push_back({std::string(name) + suffix,
                       Colour{bits & 4 ? v : 0, bits & 2 ? v : 0, bits & 1 ? v : 0}});
      }
    }
    return Palette(std::move(out));
  }();
  return p;
}

const Palette& debugPalette() {
  static const Palette p = makePalette({{"red", 0xFF0000}, {"cyan", 0x00FFFF}});
  return p;
}

bool isHue(std::string_view hue) {
  return std::find(std::begin(hueNames), std::end(hueNames), hue) != std::end(hueNames);
}

// The keys are the same five hues as in hueNames, and a hue added there needs an entry here or
// this throws. The transparent comparator std::less<> lets the map be searched by string_view
// without building a string.
std::string pellishHueColour(std::string_view hue) {
  static const std::map<std::string, std::string, std::less<>> colours{{"white", "warm1"},
                                                                       {"yellow", "warm3"},
                                                                       {"cyan", "cool2"},
                                                                       {"green", "cool1"},
                                                                       {"magenta", "pink1"}};
  auto it = colours.find(hue);
  if (it == colours.end()) {
    throw core::Error("unknown hue \"" + std::string(hue) + "\"");
  }
  return it->second;
}

// Checks nothing: a shade other than "dimmed" counts as basic, and an unknown hue yields a name
// that twoTonePalette().at() then rejects.
std::string twoToneColourName(const RoomColour& colour) {
  return colour.hue + (colour.dimmed() ? "Dimmed" : "Basic");
}

// The table covers the five hues in both shades. Unlike twoToneColourName it needs the shade to be
// exactly "basic" or "dimmed". The reference leads into a static map, so callers may keep it.
const ColourScheme& colourScheme(const RoomColour& colour) {
  auto scheme = [](EdgeHue towards, EdgeHue right, const char* bright, const char* dimmed,
                   const char* icons) {
    return ColourScheme{std::move(towards), std::move(right), bright, dimmed, icons};
  };
  using Key = std::pair<std::string, std::string>;
  // In each row the two edges come first, towards and then right, with true where the edge is
  // dimmed in two-tone; the bright, dimmed and icon HUD hues follow.
  static const std::map<Key, ColourScheme> schemes{
      {{"white", "basic"}, scheme({"cyan", false}, {"yellow", true}, "yellow", "magenta", "cyan")},
      {{"white", "dimmed"}, scheme({"green", false}, {"cyan", true}, "yellow", "magenta", "cyan")},
      {{"yellow", "basic"}, scheme({"green", false}, {"white", true}, "cyan", "magenta", "green")},
      {{"yellow", "dimmed"}, scheme({"cyan", true}, {"cyan", false}, "cyan", "magenta", "green")},
      {{"magenta", "basic"}, scheme({"green", true}, {"cyan", true}, "white", "cyan", "yellow")},
      {{"magenta", "dimmed"}, scheme({"green", true}, {"cyan", true}, "white", "cyan", "yellow")},
      {{"cyan", "basic"}, scheme({"magenta", false}, {"white", false}, "white", "green", "yellow")},
      {{"cyan", "dimmed"}, scheme({"magenta", true}, {"white", true}, "white", "green", "yellow")},
      {{"green", "basic"}, scheme({"cyan", false}, {"yellow", false}, "white", "magenta", "cyan")},
      {{"green", "dimmed"}, scheme({"cyan", true}, {"yellow", true}, "white", "magenta", "cyan")},
  };
  auto it = schemes.find(Key{colour.hue, colour.shade});
  if (it == schemes.end()) {
    throw core::Error("unknown room colour " + colour.hue + " " + colour.shade);
  }
  return it->second;
}

std::vector<ColourSwop> shadowTones(std::string_view hue, std::string_view planet) {
  const Palette& p = tessarelPalette();
  std::vector<ColourSwop> swops;
  // Overwrites an earlier swop of the same source, so each source occurs once in the result and
  // the later call wins. For a yellow room on moonbase, shadow first becomes shadow_brown and is
  // then replaced by shadow_greyBlue.
  auto put = [&](std::string_view source, const Colour& target) {
    for (auto& s : swops) {
      if (s.source == source) {
        s.target = target;
        return;
      }
    }
    swops.push_back({std::string(source), target});
  };
  // Green has no entry, so a green room gets a shadow swop only if its planet names one.
  static const std::map<std::string, std::string, std::less<>> hueShadows{
      {"yellow", "shadow_brown"},
      {"white", "shadow_greyBlue"},
      {"magenta", "shadow_magenta"},
      {"cyan", "shadow_blue"}};
  if (auto it = hueShadows.find(hue); it != hueShadows.end()) {
    put("shadow", p.at(it->second));
  }
  struct PlanetTone {
    const char* shadow; // replacement for `shadow`, if any
    const char* black;  // pureBlack becomes this colour × factor
    double factor;
  };
  static const std::map<std::string, PlanetTone, std::less<>> planetTones{
      {"roduvidodi", {nullptr, "moss", 0.15}},
      {"safari", {nullptr, "moss", 0.17}},
      {"jail", {nullptr, "redShadow", 0.2}},
      {"zazudev", {nullptr, "redShadow", 0.4}},
      {"moonbase", {"shadow_greyBlue", "metallicBlue", 0.2}},
      {"viduradez", {"shadow_brown", "highlightBeige", 0.1}},
      {"penitentiary", {nullptr, "midGrey", 0.2}},
  };
  if (auto it = planetTones.find(planet); it != planetTones.end()) {
    // A null shadow leaves the hue's choice in place; it must not reach at(), which would build a
    // string_view from a null pointer.
    if (it->second.shadow) {
      put("shadow", p.at(it->second.shadow));
    }
    // For moonbase this is metallicBlue (19, 102, 208) × 0.2, or (3.8, 20.4, 41.6); the fractions
    // are kept in the swop.
    put("pureBlack", scaled(p.at(it->second.black), it->second.factor));
  }
  return swops;
}

} // namespace vrw::render
