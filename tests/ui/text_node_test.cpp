/*
 * Covers the node that draws a piece of text as a picture: its size, when the picture is remade,
 * the short flash after a change, and where the factory places it. Time moves only through
 * explicit ticks, so the flash can be tested to the millisecond.
 */
#include "ui_support.hpp"

#include "core/error.hpp"
#include "ui/text_node.hpp"
#include "ui/theme.hpp"

using namespace vrw;
using namespace vrw::ui;
using ui::testing::gameFont;

TEST(TextNode, WithoutAFontFailsNamingTheText) {
  try {
    TextNode node(nullptr, "3 \"lives\"");
    FAIL();
  } catch (const core::Error& e) {
    // Quotes inside the text are escaped in the message, so the end of the quoted text stays
    // clear.
    EXPECT_STREQ(e.what(), "Font not loaded for TC with text: \"3 \\\"lives\\\"\"");
  }
  const TextFactory factory(nullptr);
  EXPECT_FALSE(factory.fontLoaded());
  EXPECT_THROW(factory.make("FREE"), core::Error);
}

TEST(TextNode, MeasuresInCellsAndLines) {
  TextNode one(&gameFont(), "MAP");
  EXPECT_EQ(one.width(), 24);
  EXPECT_EQ(one.height(), 10);
  TextStyle big;
  big.doubleWidth = true;
  big.doubleHeight = true;
  TextNode two(&gameFont(), "☰\nab", big);
  // The widest line counts: 2 cells × 8 × 2 = 32 wide, and 2 lines × 10 × 2 = 40 high.
  EXPECT_EQ(two.width(), 32);
  EXPECT_EQ(two.height(), 40);
}

TEST(TextNode, RemakesItsPictureOnlyWhenTheTextChanges) {
  TextNode node(&gameFont(), "42");
  // The cast is unchecked and relies on the first child being the sprite that carries the text.
  auto picture = [&] { return static_cast<const gfx::Sprite&>(*node.children().front()).texture; };
  const gfx::Texture before = picture();
  node.setText("42");
  EXPECT_EQ(picture(), before);
  node.setText("43");
  EXPECT_NE(picture(), before);
}

TEST(TextNode, FlashesForAHundredMillisecondsAfterAChange) {
  TextStyle s;
  s.colour = 0x123456;
  TextNode node(&gameFont(), "99", s);
  node.setFlashColour(0xFFFFFF);
  EXPECT_EQ(node.currentColour(), 0x123456u) << "no flash before any change";
  node.setText("98");
  EXPECT_EQ(node.currentColour(), 0xFFFFFFu);
  node.tick(60);
  EXPECT_TRUE(node.showingFlash());
  // 60 + 40 reaches exactly 100, and the flash is already over at that point.
  node.tick(40);
  EXPECT_FALSE(node.showingFlash());
  EXPECT_EQ(node.currentColour(), 0x123456u);
  EXPECT_EQ(node.children().front()->tint, 0x123456u);
}

TEST(TextNode, HudPlacementCentresOnXWithTheBottomOnePixelAboveY) {
  const TextFactory factory(&gameFont());
  auto lives = factory.make("12");
  const gfx::Rect b = lives->localBounds();
  EXPECT_EQ(b.x, -8);
  EXPECT_EQ(b.width, 16);
  EXPECT_EQ(b.bottom(), -1);
  TextStyle s;
  s.outline = true;
  s.doubleHeight = true;
  auto outlined = factory.make("12", s);
  const gfx::Rect o = outlined->localBounds();
  // The outline lies outside the text box, so the box keeps its place.
  EXPECT_EQ(o.x, -9);
  // The text box still ends at -1, and double height makes the outline 2 pixels thick vertically,
  // hence 1. The height is 20 + 2 + 2 = 24; sideways the outline stays 1 pixel, so x goes from -8
  // to -9.
  EXPECT_EQ(o.bottom(), 1);
  EXPECT_EQ(o.height, 24);
}

TEST(TextNode, TonesComeFromTheTheme) {
  Theme theme = Theme::plain();
  theme.tones[static_cast<std::size_t>(Tone::warning)] = 0xABCDEF;
  TextStyle s;
  s.tone = Tone::warning;
  TextNode node(&gameFont(), "!", s);
  node.setTheme(&theme);
  EXPECT_EQ(node.currentColour(), 0xABCDEFu);
}
