#include "core/error.hpp"
#include "render/colour_rules.hpp"
#include "render/lut.hpp"

#include <gtest/gtest.h>

using namespace vrw::render;

namespace {

// replaceLight #3FDB8B → swop_yellow #F3EBA9, worked out by hand:
// quantised cell of a colour = floor(c / 255 × 63 + 0.5) per channel.
const Colour source = rgbHex(0x3FDB8B);
const Colour target = rgbHex(0xF3EBA9);

struct Probe {
  const char* what;
  Rgba pixel;
  Rgba expected;
};

} // namespace

TEST(SparseLut, ListedColoursAndTheirShadesChange) {
  const Lut lut = buildSparseLut({{source, target}});
  const Probe probes[] = {
      // cell (16, 54, 34); the replacement at full strength.
      {"exact source", {63, 219, 139, 255}, {243, 235, 169, 255}},
      // × 0.5: cell (8, 27, 17); replacement floor(c × 0.5).
      {"half shade", {32, 110, 70, 255}, {121, 117, 84, 255}},
      // × 0.4: cell (6, 22, 14); floor(243 × 0.4) = 97, 94, floor(67.6) = 67.
      {"0.4 shade", {25, 88, 56, 255}, {97, 94, 67, 255}},
      // × 0.7: cell (11, 38, 24); 170.1, 164.5, 118.3 rounded down.
      {"0.7 shade", {44, 153, 97, 255}, {170, 164, 118, 255}},
      // red 71 quantises to 18, two cells from the source: still replaced.
      {"near miss", {71, 219, 139, 255}, {243, 235, 169, 255}},
      // red 77 quantises to 19, three cells away: outside the neighbourhood.
      {"far miss", {77, 219, 139, 255}, {77, 219, 139, 255}},
      // Alpha 252 is below 0.99: never recoloured; the pixel's own alpha is kept.
      {"translucent", {63, 219, 139, 252}, {63, 219, 139, 252}},
      {"opaque enough", {63, 219, 139, 253}, {243, 235, 169, 253}},
      {"other colour", {0, 0, 0, 255}, {0, 0, 0, 255}},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(lut.apply(p.pixel), p.expected) << p.what;
  }
}

TEST(SparseLut, OverlappingNeighbourhoodsGoToTheNearestSourceAndTiesToTheFirst) {
  // Red 73 quantises to 18: two cells from the first source's 16.
  const Colour second = {73, 219, 139};
  const Colour blue = rgbHex(0x0000FF);
  const Lut lut = buildSparseLut({{source, target}, {second, blue}});
  EXPECT_EQ(lut.apply({63, 219, 139, 255}), (Rgba{243, 235, 169, 255})); // cell 16: first
  EXPECT_EQ(lut.apply({67, 219, 139, 255}), (Rgba{243, 235, 169, 255})); // cell 17: a tie
  EXPECT_EQ(lut.apply({73, 219, 139, 255}), (Rgba{0, 0, 255, 255}));     // cell 18: second
  EXPECT_EQ(lut.apply({77, 219, 139, 255}), (Rgba{0, 0, 255, 255}));     // cell 19: second
  EXPECT_EQ(lut.apply({93, 219, 139, 255}), (Rgba{93, 219, 139, 255}));  // cell 23: neither
}

TEST(SparseLut, CellsAreAddressedByTheirQuantisedColour) {
  EXPECT_EQ(quantise(85 * 0.5), 11); // 10.5 exactly: rounds up
  EXPECT_EQ(quantise(255 * 0.5), 32);
  EXPECT_EQ(Lut::quantiseByte(255), 63);
  EXPECT_EQ(Lut::quantiseByte(2), 0);
  EXPECT_EQ(Lut::quantiseByte(3), 1);
  const auto cell = lutCell(16, 54, 34);
  EXPECT_EQ(cell.x, 2 * 64 + 16);
  EXPECT_EQ(cell.y, 4 * 64 + 54);
  const Lut lut = buildSparseLut({{source, target}});
  EXPECT_EQ(lut.cell(cell.x, cell.y)[0], 243);
  EXPECT_EQ(lut.cell(cell.x, cell.y)[3], 255);
  EXPECT_EQ(lut.cell(0, 0)[3], 0);
}

TEST(SparseLut, AMaskMixesTheResultWithTheInput) {
  const Lut lut = buildSparseLut({{source, rgbHex(0xFFFFFF)}});
  EXPECT_EQ(lut.apply({63, 219, 139, 255}, 255), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(lut.apply({63, 219, 139, 255}, 0), (Rgba{63, 219, 139, 255}));
  EXPECT_EQ(lut.apply({63, 219, 139, 255}, 128), (Rgba{159, 237, 197, 255}));
}

namespace {

std::size_t bruteNearest(const std::vector<std::pair<Colour, Colour>>& swops, int r, int g, int b) {
  std::size_t best = 0;
  double bestDistance = 1e9;
  for (std::size_t s = 0; s < swops.size(); ++s) {
    const double dr = r / 63.0 - swops[s].first.r / 255;
    const double dg = g / 63.0 - swops[s].first.g / 255;
    const double db = b / 63.0 - swops[s].first.b / 255;
    const double d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

} // namespace

TEST(VoronoiLut, EveryCellMatchesTheBruteForceNearestSource) {
  std::vector<std::vector<std::pair<Colour, Colour>>> sets;
  sets.push_back({{rgbHex(0x123456), rgbHex(0xABCDEF)}});
  // The two-tone ambient: black, and two darks that become white.
  sets.push_back({{rgbHex(0x000000), rgbHex(0x000000)},
                  {rgbHex(0x31413B), rgbHex(0xFFFFFF)},
                  {rgbHex(0x864E39), rgbHex(0xFFFFFF)}});
  // Many sources, two of them equal: the first of those wins.
  std::vector<std::pair<Colour, Colour>> many;
  for (const auto& c : tessarelPalette().colours()) {
    many.emplace_back(c.colour, Colour{static_cast<double>(many.size() * 7 % 256), 0, 255});
  }
  sets.push_back(many);
  for (const auto& swops : sets) {
    const Lut lut = buildVoronoiLut(swops);
    int mismatches = 0;
    for (int b = 0; b < 64; ++b) {
      for (int g = 0; g < 64; ++g) {
        for (int r = 0; r < 64; ++r) {
          const Colour& t = swops[bruteNearest(swops, r, g, b)].second;
          const auto* c = lut.cellOf(r, g, b);
          if (c[0] != t.r || c[1] != t.g || c[2] != t.b || c[3] != 255) {
            ++mismatches;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << swops.size() << " sources";
  }
  EXPECT_THROW(buildVoronoiLut({}), vrw::core::Error);
}

TEST(TransitionLuts, TeleportAndDeathPerSheet) {
  // Tessarel teleport: sparse; moss → greenBasic, unlisted colours stay.
  const Lut tessarel = lutForTeleport({"Tessarel", false});
  EXPECT_EQ(tessarel.apply({0xAD, 0x9E, 0x00, 255}), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(tessarel.apply({1, 2, 3, 255}), (Rgba{1, 2, 3, 255}));
  // Pellish uses Tessarel's map too, merged with its own.
  const Lut pellish = lutForTeleport({"Pellish", false});
  EXPECT_EQ(pellish.apply({0xAD, 0x9E, 0x00, 255}), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pellish.apply({0x60, 0x60, 0xC0, 255}), (Rgba{0, 0, 255, 255})); // cool3 → blueBasic
  // Two-tone teleport: every colour goes to the two-tone colour of the nearest grey.
  const Lut twoTone = lutForTeleport({"Tessarel", true});
  EXPECT_EQ(twoTone.apply({250, 250, 250, 255}), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(twoTone.apply({5, 5, 5, 255}), (Rgba{0, 0, 0, 255}));
  // Death: voronoi over the death map, so every colour changes.
  const Lut death = lutForDeath({"Tessarel", false});
  EXPECT_EQ(death.apply({0x31, 0x41, 0x3B, 255}), (Rgba{0, 0, 255, 255})); // shadow → blueBasic
  EXPECT_EQ(death.apply({0, 0, 0, 255}), (Rgba{0, 0, 0, 255}));
  try {
    lutForTeleport({"Debug", false});
    FAIL() << "expected a failure";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "not available");
  }
  EXPECT_THROW(lutForDeath({"Debug", false}), vrw::core::Error);
}
