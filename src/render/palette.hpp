#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The named colours the sheets are drawn in, and the room colour schemes.
namespace vrw::render {

// Channels on the 8-bit scale 0…255; a scaled colour (moss × 0.15) keeps its fraction.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const Colour&) const = default;
};

constexpr Colour rgbHex(std::uint32_t hex) {
  return {static_cast<double>((hex >> 16) & 0xff), static_cast<double>((hex >> 8) & 0xff),
          static_cast<double>(hex & 0xff)};
}
Colour scaled(const Colour& c, double f);
// The colour as 0xRRGGBB, each channel rounded down.
std::uint32_t toHex(const Colour& c);

struct NamedColour {
  std::string name;
  Colour colour;
};

// Colours by name, in their listed order.
class Palette {
public:
  Palette() = default;
  explicit Palette(std::vector<NamedColour> colours) : colours_(std::move(colours)) {}

  const Colour* find(std::string_view name) const;
  // Fails with "no colour "<name>" in the palette" for an unknown name.
  const Colour& at(std::string_view name) const;
  const std::vector<NamedColour>& colours() const { return colours_; }

private:
  std::vector<NamedColour> colours_;
};

// Palette name → palette name (swops) or → two-tone name (two-tone maps), in listed order.
using NameMap = std::vector<std::pair<std::string, std::string>>;

const Palette& tessarelPalette();
const Palette& tessarelPaletteDim();
const Palette& pellishPalette();
const Palette& twoTonePalette();
const Palette& debugPalette();

inline constexpr std::string_view hueNames[] = {"white", "yellow", "cyan", "green", "magenta"};
bool isHue(std::string_view hue);

// The room's colour: hue white|yellow|cyan|green|magenta, shade basic|dimmed.
struct RoomColour {
  std::string hue = "white";
  std::string shade = "basic";
  bool dimmed() const { return shade == "dimmed"; }
  bool operator==(const RoomColour&) const = default;
};

// The Pellish colour name of a hue; the two-tone colour name of a room colour.
std::string pellishHueColour(std::string_view hue);
std::string twoToneColourName(const RoomColour& colour);

struct EdgeHue {
  std::string hue;
  bool dimInTwoTone = false;
};

struct ColourScheme {
  EdgeHue towards;
  EdgeHue right;
  std::string hudBright;
  std::string hudDimmed;
  std::string hudIcons;
};

// Fails with "unknown room colour <hue> <shade>" for a colour outside the table.
const ColourScheme& colourScheme(const RoomColour& colour);

// A colour swop by palette name; the target is an absolute colour (shadow tones scale).
struct ColourSwop {
  std::string source;
  Colour target;
};

// Tessarel's shadow tones for a basic room: the hue's, then the planet's (winning on the same
// source).
std::vector<ColourSwop> shadowTones(std::string_view hue, std::string_view planet);

} // namespace vrw::render
