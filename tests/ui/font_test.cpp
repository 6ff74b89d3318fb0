/*
 * Tests the pixel font from its text source, through its binary form, to a drawn picture. The
 * FontSource tests parse small glyphs written out here, while the later ones use the shared
 * gameFont() and check its coverage, its fallback box and what rasterise makes of it.
 */
#include "ui_support.hpp"

#include "core/error.hpp"
#include "ui/text_picture.hpp"
#include "ui/utf8.hpp"

#include <gmock/gmock.h>

using namespace vrw;
using namespace vrw::ui;
using ui::testing::gameFont;

namespace {

// Joins a header and its rows into the source of one glyph. The rows are not checked, so a test
// can pass bad ones.
std::string block(const std::string& header, std::vector<std::string> rows) {
  std::string s = header + "\n";
  for (const auto& r : rows) {
    s += r + "\n";
  }
  return s;
}

const std::vector<std::string> letterA{"........", "..###...", ".#...#..", ".#####..",
                                       ".#...#..", ".#...#..", "........", "........"};

} // namespace

TEST(FontSource, ReadsGlyphsAndSkipsComments) {
  const Font f = Font::fromSource("# a comment\n\n" + block("U+0041 A capital", letterA));
  ASSERT_TRUE(f.has(U'A'));
  // ink takes the column first: row 1 is "..###...", inked at column 2 and empty at column 1.
  EXPECT_TRUE(f.find(U'A')->ink(2, 1));
  EXPECT_FALSE(f.find(U'A')->ink(1, 1));
  // The leftmost pixel is the highest bit, so ".#####.." reads as 01111100.
  EXPECT_EQ(f.find(U'A')->rows[3], 0b01111100);
}

TEST(FontSource, BadSourcesSayWhereAndWhat) {
  struct Case {
    std::string source;
    std::string message;
  };
  auto rows = letterA;
  rows[2] = ".#..x#..";
  const std::vector<Case> cases{
      {"A\n", "font source line 1: expected a glyph header \"U+XXXX\", not \"A\""},
      {"U+zz\n", "font source line 1: expected a code point such as U+0041, not \"U+zz\""},
      {"U+0041\n........", "font source line 3: U+0041 needs 8 rows"},
      {block("U+0041", rows),
       "font source line 4: U+0041 row 3 must be 8 characters of '#' and '.'"},
      {block("U+0041", letterA) + block("U+0041", letterA),
       "font source line 10: U+0041 is drawn twice"},
      {"# nothing here\n", "font source has no glyphs"},
  };
  for (const auto& c : cases) {
    try {
      Font::fromSource(c.source);
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const core::Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(FontBinary, RoundTripsAndRefusesDamage) {
  const Font& f = gameFont();
  const auto bytes = f.toBinary();
  const Font back = Font::fromBinary(bytes);
  EXPECT_EQ(back.codePoints(), f.codePoints());
  EXPECT_EQ(*back.find(U'é'), *f.find(U'é'));
  // One byte short is enough for the data to be refused.
  auto cut = bytes;
  cut.pop_back();
  EXPECT_THROW(Font::fromBinary(cut), core::Error);
  try {
    Font::fromBinary(std::vector<std::uint8_t>{'P', 'N', 'G', 0, 0, 0, 0, 0});
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "font data is damaged: not a font file");
  }
}

TEST(GameFont, CoversWhatTheInterfaceWrites) {
  const Font& f = gameFont();
  std::string needed;
  // The printable ASCII characters; 0x7F is a control character and is left out.
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    appendUtf8(needed, c);
  }
  for (char32_t c = 0xC0; c <= 0xFF; ++c) {
    appendUtf8(needed, c);
  }
  needed +=
      "⬅➡⬆⬇↖↗↘↙↻↺★‘’“”⎯…∞☰🛡⚡♨．\uE020\uE021\uE022"
      "\uE709"
      "\uF1FF";
  EXPECT_THAT(f.missing(needed), ::testing::IsEmpty());
  // Every glyph but the space has ink, and none is the placeholder box.
  for (char32_t cp : decodeUtf8(needed)) {
    if (cp == ' ') {
      continue;
    }
    const Glyph& g = f.glyphOrBox(cp);
    EXPECT_NE(g, Glyph{}) << codePointName(cp) << " is blank";
    EXPECT_NE(g, Font::missingBox()) << codePointName(cp);
  }
}

TEST(GameFont, LacksAreListedAndDrawnAsABox) {
  const Font& f = gameFont();
  // Lacking characters are listed once, in order of first appearance: U+4E2D occurs twice in the
  // text. The variation selector U+FE0F has no picture of its own and is not reported.
  EXPECT_EQ(f.missing("ab\u4E2Dc\u4E2D\uFE0F\u0416"), (std::vector<char32_t>{0x4E2D, 0x0416}));
  EXPECT_EQ(f.glyphOrBox(0x4E2D), Font::missingBox());
  // The two letters take a cell each and the selector takes none.
  EXPECT_EQ(f.cells("A\uFE0Fé"), 2);
}

TEST(Rasterise, IsHardEdgedAndOutlinesAllRound) {
  TextPicture p;
  p.width = 8;
  p.height = 10;
  p.glyphs.push_back({U'.', 0, 0, 0xFF0000});
  const image::Image plainIm = rasterise(gameFont(), p);
  const image::Image outlined = rasterise(gameFont(), p, true);
  // The outline adds a pixel on every side, so 8 by 10 becomes 10 by 12.
  ASSERT_EQ(outlined.width, 10);
  ASSERT_EQ(outlined.height, 12);
  int inked = 0, black = 0;
  for (int y = 0; y < outlined.height; ++y) {
    for (int x = 0; x < outlined.width; ++x) {
      const auto px = image::pixelAt(outlined, x, y);
      EXPECT_TRUE(px.a == 0 || px.a == 255);
      // The glyph is pure red, so the red channel tells ink (255) from outline (0).
      inked += px.a == 255 && px.r == 255;
      black += px.a == 255 && px.r == 0;
    }
  }
  // The full stop is one pixel; its outline is the eight round it.
  EXPECT_EQ(inked, 1);
  EXPECT_EQ(black, 8);
  // Without an outline nothing is shifted, so the dot keeps its place within the glyph.
  EXPECT_EQ(image::pixelAt(plainIm, 3, 6).a, 255);
}
