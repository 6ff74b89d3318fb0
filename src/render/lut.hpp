#pragma once

#include "image/image.hpp"
#include "render/palette.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Colour replacement through a 512 × 512 look-up texture: every colour quantised to 6 bits per
// channel has one cell.
namespace vrw::render {

using image::Image;
using image::Rgba;

enum class LutType { sparse, voronoi };

// A colour replacement: sources (exact palette colours) and their replacements.
struct ColourFilter {
  std::vector<std::pair<Colour, Colour>> swops;
  LutType lutType = LutType::sparse;
  bool operator==(const ColourFilter&) const = default;
};

struct LutCell {
  int x = 0;
  int y = 0;
};

// c6 = floor(c × 63 + 0.5) of a channel on the 8-bit scale (fractions allowed).
int quantise(double channel8);
// The cell of a quantised colour: x = (b6 mod 8)·64 + r6, y = floor(b6 / 8)·64 + g6.
constexpr LutCell lutCell(int r6, int g6, int b6) {
  return {(b6 % 8) * 64 + r6, (b6 / 8) * 64 + g6};
}

class Lut {
public:
  static constexpr int size = 512;

  Lut() : rgba_(static_cast<std::size_t>(size) * size * 4, 0) {}

  const std::uint8_t* cell(int x, int y) const { return rgba_.data() + (y * size + x) * 4; }
  std::uint8_t* cell(int x, int y) { return rgba_.data() + (y * size + x) * 4; }
  const std::uint8_t* cellOf(int r6, int g6, int b6) const {
    const auto c = lutCell(r6, g6, b6);
    return cell(c.x, c.y);
  }
  // The texture's bytes, for upload.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  // What the replacement program makes of one pixel: the cell's colour with the pixel's alpha
  // when the pixel is opaque (alpha >= 0.99) and the cell is set (alpha >= 0.004).
  Rgba apply(Rgba in) const {
    if (in.a < opaqueAlpha) {
      return in;
    }
    const auto* c = cellOf(quantiseByte(in.r), quantiseByte(in.g), quantiseByte(in.b));
    if (c[3] < setAlpha) {
      return in;
    }
    return {c[0], c[1], c[2], in.a};
  }
  // With a mask: the result mixed with the input by the mask's red channel.
  Rgba apply(Rgba in, std::uint8_t maskRed) const;

  static int quantiseByte(std::uint8_t v) { return quantisedBytes()[v]; }

  static constexpr std::uint8_t opaqueAlpha = 253; // 0.99 on the 8-bit scale, rounded up
  static constexpr std::uint8_t setAlpha = 2;      // 0.004 on the 8-bit scale, rounded up

private:
  static const std::array<std::uint8_t, 256>& quantisedBytes();
  std::vector<std::uint8_t> rgba_;
};

// Only listed colours change: each source at the shading levels 1, 0.5, 0.4 and 0.7, with a
// ±2 neighbourhood in which the nearest source wins.
Lut buildSparseLut(const std::vector<std::pair<Colour, Colour>>& swops);
// Every colour changes to the replacement of its nearest source (first source wins ties).
// Fails with "a voronoi look-up needs at least one colour" for no sources.
Lut buildVoronoiLut(const std::vector<std::pair<Colour, Colour>>& swops);
Lut buildLut(const ColourFilter& filter);

// Applies the look-up to a rectangle of an image in place.
void applyLut(const Lut& lut, Image& image, int x, int y, int w, int h);

} // namespace vrw::render
