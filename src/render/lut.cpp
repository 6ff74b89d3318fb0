/*
 * Recolours pixels through a table: a colour is cut to 6 bits per channel, and the matching cell
 * of a Lut holds its replacement. buildLut picks one of two builders, one touching only cells near
 * the listed sources, the other filling the whole table. Both leave alpha 255 in the cells they
 * write, and alpha 0 means "no replacement", which Lut::apply tests before using a cell. The
 * static tables are built on first use and shared afterwards.
 */
#include "render/lut.hpp"

#include "core/error.hpp"

#include <cmath>

namespace vrw::render {

namespace {

// Floating-point slack, so that values that are whole or halves in exact arithmetic (85 × 0.5
// quantised, 30 × 0.7 floored) land where the arithmetic says.
constexpr double slack = 1e-7;

std::uint8_t floorByte(double v) {
  const double f = std::floor(v + slack);
  return static_cast<std::uint8_t>(f < 0 ? 0 : f > 255 ? 255 : f);
}

struct Neighbour {
  int i;
  int j;
  int k;
  std::uint8_t strength;
};

// Strength falls with distance: 255 at the centre, 108 at distance 1, 47 at √2 and 1 from √3
// outwards. It must not reach 0, because buildSparseLut reads alpha 0 as an untouched cell.
const std::vector<Neighbour>& neighbourhood() {
  static const std::vector<Neighbour> cells = [] {
    std::vector<Neighbour> out;
    for (int i = -2; i <= 2; ++i) {
      for (int j = -2; j <= 2; ++j) {
        for (int k = -2; k <= 2; ++k) {
          const double dist = std::sqrt(static_cast<double>(i * i + j * j + k * k));
          const double strength = std::max(1.0, std::floor(255 - dist / 1.732 * 254));
          out.push_back({i, j, k, static_cast<std::uint8_t>(strength)});
        }
      }
    }
    return out;
  }();
  return cells;
}

} // namespace

// Rounds halves up and clamps to 0..63. For 42.5 the sum is 10.5 + 0.5, so the result is 11;
// without the slack a tiny rounding error could give 10.
int quantise(double channel8) {
  const double q = std::floor(channel8 / 255 * 63 + 0.5 + slack);
  return static_cast<int>(q < 0 ? 0 : q > 63 ? 63 : q);
}

const std::array<std::uint8_t, 256>& Lut::quantisedBytes() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      // floor(v / 255 × 63 + 0.5) in whole numbers
      t[v] = static_cast<std::uint8_t>((126 * v + 255) / 510);
    }
    return t;
  }();
  return table;
}

// Mask 0 keeps the input and 255 gives the full replacement. With input 200, replacement 100 and
// mask 51, the result is 200 - 100 × 0.2 = 180.
Rgba Lut::apply(Rgba in, std::uint8_t maskRed) const {
  const Rgba out = apply(in);
  auto mix = [maskRed](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * (maskRed / 255.0)));
  };
  return {mix(in.r, out.r), mix(in.g, out.g), mix(in.b, out.b), in.a};
}

Lut buildSparseLut(const std::vector<std::pair<Colour, Colour>>& swops) {
  Lut lut;
  // The pointers stay valid because the Lut's byte vector is not resized while it is filled.
  std::vector<std::uint8_t*> written; // so that only touched cells need finishing
  for (double m : {1.0, 0.5, 0.4, 0.7}) {
    for (const auto& [source, target] : swops) {
      const int r6 = quantise(source.r * m);
      const int g6 = quantise(source.g * m);
      const int b6 = quantise(source.b * m);
      const std::uint8_t out[3] = {floorByte(target.r * m), floorByte(target.g * m),
                                   floorByte(target.b * m)};
      for (const auto& n : neighbourhood()) {
        const int r = r6 + n.i;
        const int g = g6 + n.j;
        const int b = b6 + n.k;
        // Without this check r = 64 would land in the next blue tile of the texture and recolour
        // an unrelated colour.
        if (r < 0 || g < 0 || b < 0 || r > 63 || g > 63 || b > 63) {
          continue;
        }
        const auto at = lutCell(r, g, b);
        std::uint8_t* c = lut.cell(at.x, at.y);
        if (c[3] == 0) {
          written.push_back(c);
        }
        // While building, alpha holds the strength of the last write. Equal strengths keep the
        // earlier one, so the order of levels and then of swops decides ties.
        if (c[3] == 0 || c[3] < n.strength) {
          c[0] = out[0];
          c[1] = out[1];
          c[2] = out[2];
          c[3] = n.strength;
        }
      }
    }
  }
  for (std::uint8_t* c : written) {
    c[3] = 255;
  }
  return lut;
}

Lut buildVoronoiLut(const std::vector<std::pair<Colour, Colour>>& swops) {
  if (swops.empty()) {
    throw core::Error("a voronoi look-up needs at least one colour");
  }
  const std::size_t n = swops.size();
  std::vector<double> sr(n);
  std::vector<double> sg(n);
  std::vector<double> sb(n);
  std::vector<std::array<std::uint8_t, 3>> out(n);
  for (std::size_t s = 0; s < n; ++s) {
    sr[s] = swops[s].first.r / 255;
    sg[s] = swops[s].first.g / 255;
    sb[s] = swops[s].first.b / 255;
    const auto& t = swops[s].second;
    out[s] = {floorByte(t.r), floorByte(t.g), floorByte(t.b)};
  }
  Lut lut;
  std::vector<double> partial(n); // the green and blue part of each source's distance
  for (int b6 = 0; b6 < 64; ++b6) {
    for (int g6 = 0; g6 < 64; ++g6) {
      for (std::size_t s = 0; s < n; ++s) {
        const double dg = g6 / 63.0 - sg[s];
        const double db = b6 / 63.0 - sb[s];
        partial[s] = dg * dg + db * db;
      }
      auto nearest = [&](int r6) {
        std::size_t best = 0;
        double bestDistance = 0;
        for (std::size_t s = 0; s < n; ++s) {
          const double dr = r6 / 63.0 - sr[s];
          const double d = dr * dr + partial[s];
          if (s == 0 || d < bestDistance) {
            best = s;
            bestDistance = d;
          }
        }
        return best;
      };
      // Nearest-colour regions are convex, so a run between two cells with the same nearest
      // source is all that source.
      for (int r6 = 0; r6 < 64;) {
        const std::size_t s = nearest(r6);
        int end = r6;
        // Tries the farthest cell first, up to 9 ahead. If none matches, end stays at r6 and a
        // single cell is filled, so the outer loop always advances.
        for (int ahead = std::min(r6 + 9, 63); ahead > r6; --ahead) {
          if (nearest(ahead) == s) {
            end = ahead;
            break;
          }
        }
        for (int r = r6; r <= end; ++r) {
          const auto at = lutCell(r, g6, b6);
          std::uint8_t* c = lut.cell(at.x, at.y);
          c[0] = out[s][0];
          c[1] = out[s][1];
          c[2] = out[s][2];
          c[3] = 255;
        }
        r6 = end + 1;
      }
    }
  }
  return lut;
}

Lut buildLut(const ColourFilter& filter) {
  return filter.lutType == LutType::sparse ? buildSparseLut(filter.swops)
                                           : buildVoronoiLut(filter.swops);
}

// Each pixel depends only on its own old value, so working in place is order-independent. A zero
// or negative w or h changes nothing.
void applyLut(const Lut& lut, Image& image, int x, int y, int w, int h) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      setPixel(image, col, row, lut.apply(pixelAt(image, col, row)));
    }
  }
}

} // namespace vrw::render
