/*
 * Lays out short pieces of markdown and checks where glyphs, sprites, boxes and links land, in
 * pixels. Most tests go through one helper that fixes the theme and width, and many then flatten
 * the glyph list into a string of text and a parallel string of colour letters, so that a whole
 * layout compares as two short strings. The expected numbers rest on a cell of 8 by 10 pixels and
 * on sprite sizes from the stub provider.
 */
#include "ui_support.hpp"

#include "ui/rich_text.hpp"
#include "ui/theme.hpp"
#include "ui/utf8.hpp"

using namespace vrw;
using namespace vrw::ui;
using ui::testing::gameFont;
using ui::testing::StubSprites;

namespace {

const Theme& theme() { return Theme::plain(); }

// The default width holds 256 / 8 = 32 cells. Without a sprite provider the layout gets null, so
// tests with pictures must pass a stub.
RichLayout lay(std::string_view md, double width = 256, SpriteProvider* sprites = nullptr) {
  RichOptions o;
  o.width = width;
  o.theme = &theme();
  return layoutRichText(gameFont(), sprites, md, o);
}

// The drawn text, lines joined by '/', with each glyph's colour given by a letter:
// n normal, s strong, e emphasis, h heading, b bullet, q quote.
struct Drawn {
  std::string text;
  std::string colours;
};

// The checks run in order and the first match wins, so a theme that gave two roles the same colour
// would show only the earlier letter.
char colourLetter(std::uint32_t c) {
  const Theme& t = theme();
  if (c == t.tone(Tone::normal)) {
    return 'n';
  }
  if (c == t.strong) {
    return 's';
  }
  if (c == t.emphasis) {
    return 'e';
  }
  if (c == t.heading) {
    return 'h';
  }
  if (c == t.bullet) {
    return 'b';
  }
  return '?';
}

// Rebuilds text from positions alone, since spaces produce no glyphs. Both strings get their
// separators at the same places, so they stay aligned character by character.
Drawn drawn(const RichLayout& l) {
  Drawn d;
  // A negative y means no glyph has been seen yet, which keeps a separator from being put before
  // the first one.
  int lastY = -1, lastX = 0;
  for (const auto& g : l.picture.glyphs) {
    if (lastY >= 0 && g.y != lastY) {
      d.text += '/';
      d.colours += '/';
    } else if (lastY >= 0 && g.x > lastX + 8 * g.scaleX) {
      d.text += ' ';
      d.colours += ' ';
    }
    appendUtf8(d.text, g.cp);
    d.colours += colourLetter(g.colour);
    lastY = g.y;
    lastX = g.x;
  }
  return d;
}

} // namespace

TEST(RichText, DialectCases) {
  struct Case {
    std::string markdown;
    std::string text;
    std::string colours;
  };
  // Emphasis inside strong text replaces the strong colour, which comes back afterwards. The ##
  // and ### headings take the heading colour, but a # heading and a line underlined with dashes
  // stay normal. Bullets have a colour of their own, while list numbers are drawn as normal text.
  const std::vector<Case> cases{
      {"plain *soft* **loud**", "plain soft loud", "nnnnn eeee ssss"},
      {"~~bold~~ text", "bold text", "ssss nnnn"},
      {"\\*not emphasised\\*", "*not emphasised*", "nnnn nnnnnnnnnnn"},
      {"**a *b* c**", "a b c", "s e s"},
      {"one\ntwo", "one two", "nnn nnn"},
      {"## Title\nbody", "Title/body", "hhhhh/nnnn"},
      {"### Sub", "Sub", "hhh"},
      {"Plain\n---\nbody", "Plain/body", "nnnnn/nnnn"},
      {"# One", "One", "nnn"},
      {"- first\n- second", "• first/• second", "b nnnnn/b nnnnnn"},
      {"1. one\n2. two", "1. one/2. two", "nn nnn/nn nnn"},
      {"`x*y*`", "x*y*", "nnnn"},
  };
  for (const auto& c : cases) {
    const Drawn d = drawn(lay(c.markdown));
    EXPECT_EQ(d.text, c.text) << c.markdown;
    EXPECT_EQ(d.colours, c.colours) << c.markdown;
  }
}

TEST(RichText, QuotesAreInTheQuoteColour) {
  const RichLayout l = lay("> quoted");
  ASSERT_FALSE(l.picture.glyphs.empty());
  // The marker is drawn as a glyph too, so the loop below also covers its colour.
  EXPECT_EQ(l.picture.glyphs.front().cp, U'>');
  for (const auto& g : l.picture.glyphs) {
    EXPECT_EQ(g.colour, theme().quote);
  }
}

TEST(RichText, ParagraphsHaveALineBetweenThem) {
  // Two spaces before a line break, or an empty line, start a new paragraph.
  for (std::string md : {"one  \ntwo", "one\n\ntwo"}) {
    const RichLayout l = lay(md);
    ASSERT_EQ(l.picture.glyphs.size(), 6u) << md;
    // Glyph 3 is the "t" of "two". Its y of 20 is one 10-pixel line of text plus one empty line;
    // the second line of text then brings the height to 30.
    EXPECT_EQ(l.picture.glyphs[3].y, 20) << md;
    EXPECT_EQ(l.picture.glyphs[3].x, 0) << md;
  }
  EXPECT_EQ(lay("one\n\ntwo").height, 30);
}

TEST(RichText, ListItemsAndWhatFollowsStartAtTheLeftEdge) {
  // Each item's later lines hang under its text, but the next item starts afresh.
  const RichLayout l = lay("- one two\n- three\n\nafter", 56);
  std::vector<std::pair<char32_t, int>> starts;
  int lastY = -1;
  for (const auto& g : l.picture.glyphs) {
    if (g.y != lastY) {
      starts.emplace_back(g.cp, g.x);
      lastY = g.y;
    }
  }
  using P = std::pair<char32_t, int>;
  EXPECT_EQ(starts, (std::vector<P>{{U'•', 0}, {U't', 16}, {U'•', 0}, {U'a', 0}}));
}

TEST(RichText, HeadingTwoIsDoubleHeight) {
  const RichLayout l = lay("## Hi");
  ASSERT_EQ(l.picture.glyphs.size(), 2u);
  EXPECT_EQ(l.picture.glyphs[0].scaleY, 2);
  // One line of 10 pixels, doubled.
  EXPECT_EQ(l.height, 20);
}

TEST(RichText, WrapsWordsToTheWidth) {
  // 10 cells: "aaaa bbbb" fits, "cccc" goes to the next line.
  const Drawn d = drawn(lay("aaaa bbbb cccc dddddddddddddd", 80));
  EXPECT_EQ(d.text, "aaaa bbbb/cccc/dddddddddd/dddd");
}

TEST(RichText, HyphenatedLabelsBreakOnlyWhenNarrow) {
  // A hyphen followed by a space marks a possible break: both vanish when the word fits. At 88
  // pixels, or 11 cells, the joined text needs 14, so it breaks after "Fire dough-", which fills
  // the line exactly. A hyphen with a space on both sides is ordinary text and stays.
  EXPECT_EQ(drawn(lay("Fire dough- nuts", 256)).text, "Fire doughnuts");
  EXPECT_EQ(drawn(lay("Fire dough- nuts", 88)).text, "Fire dough-/nuts");
  EXPECT_EQ(drawn(lay("Sequel - the end", 256)).text, "Sequel - the end");
}

TEST(RichText, SpritesFloatLeftByDefaultWithABlockOfMargin) {
  StubSprites sprites;
  const RichLayout l = lay("![](texture-bag)Words", 256, &sprites);
  ASSERT_EQ(l.sprites.size(), 1u);
  EXPECT_EQ(l.sprites[0].sprite.texture, "texture-bag");
  EXPECT_EQ(l.sprites[0].x, 0);
  EXPECT_EQ(l.sprites[0].y, 0);
  // The stub's bag is 16 pixels wide and the margin is one 8-pixel block. The same sum downwards
  // gives the height of 24, more than the single 10-pixel line of text needs.
  EXPECT_EQ(l.picture.glyphs.front().x, 16 + 8);
  EXPECT_EQ(l.height, 24) << "the margin below counts";
}

TEST(RichText, SpaceBeforeTheQuestionMarkIsIgnored) {
  StubSprites sprites;
  for (std::string md : {"![](texture-bag?float-right)x", "![](texture-bag ?float-right)x",
                         "![](texture-bag ? float-right )x"}) {
    const RichLayout l = lay(md, 256, &sprites);
    ASSERT_EQ(l.sprites.size(), 1u) << md;
    // On the right the margin lies between the sprite and the edge, so the sprite starts at 232
    // and the text keeps the left edge.
    EXPECT_EQ(l.sprites[0].x, 256 - 16 - 8) << md;
    EXPECT_EQ(l.picture.glyphs.front().x, 0) << md;
  }
}

TEST(RichText, ClearPutsASpriteBelowEarlierFloats) {
  StubSprites sprites;
  const RichLayout side = lay("![](texture-bag)![](texture-bag)x", 256, &sprites);
  ASSERT_EQ(side.sprites.size(), 2u);
  // The second float stands beside the first, after its 16 pixels and the 8 of margin. With
  // clear-left it returns to x 0 and drops by the same 24 pixels.
  EXPECT_EQ(side.sprites[1].x, 24);
  EXPECT_EQ(side.sprites[1].y, 0);
  const RichLayout below =
      lay("![](texture-bag)![](texture-bag ?float-left&clear-left)x", 256, &sprites);
  ASSERT_EQ(below.sprites.size(), 2u);
  EXPECT_EQ(below.sprites[1].x, 0);
  EXPECT_EQ(below.sprites[1].y, 24);
  // Nothing stands before the question mark here, so the texture has to be found among the style
  // words.
  const RichLayout fish = lay("![](?sprite&texture-animated-fish&float-left)Swim", 256, &sprites);
  ASSERT_EQ(fish.sprites.size(), 1u);
  EXPECT_TRUE(fish.sprites[0].sprite.animated());
  EXPECT_EQ(fish.sprites[0].sprite.name(), "fish");
}

TEST(RichText, AStackedSpriteStandsOnTheFloatBeforeIt) {
  // The pair grows downwards from where the first one floated; text flows beside both.
  StubSprites sprites;
  const RichLayout l =
      lay("Above\n\n![](texture-bag)![](texture-tall?relative&z-topSprite&bottom-bottomStackPullup)"
          "beside\n\n## Below",
          256, &sprites);
  ASSERT_EQ(l.sprites.size(), 2u);
  // Sprites are listed in source order, but the later one is on top. "Above" and an empty line put
  // the float at y 20; the tall sprite takes 40 pixels, which pushes the bag down to 60.
  EXPECT_EQ(l.sprites[1].y, 20) << "the top sprite where the float began";
  EXPECT_EQ(l.sprites[0].y, 60) << "the one it stands on, below it";
  EXPECT_EQ(l.sprites[1].x, 0);
  EXPECT_TRUE(l.sprites[1].sprite.onTop);
  // "Above" supplies glyphs 0 to 4, so this is the first letter beside the sprites.
  const auto& beside = l.picture.glyphs[5];
  EXPECT_EQ(beside.cp, U'b');
  EXPECT_EQ(beside.x, 24);
  // The bag starts at 60, is 16 tall and has 8 of margin below: 60 + 16 + 8 = 84.
  EXPECT_GE(l.picture.glyphs.back().y, 84) << "the heading clears the pair";
}

TEST(RichText, HeadingsAndListItemsStartBelowFloats) {
  StubSprites sprites;
  const RichLayout l = lay("![](texture-tall)Beside\n\n## Below", 256, &sprites);
  const auto& last = l.picture.glyphs.back();
  EXPECT_EQ(last.cp, U'w');
  // The tall stub is 40 pixels high, and its margin of 8 makes 48.
  EXPECT_GE(last.y, 48);
  EXPECT_EQ(l.picture.glyphs.front().x, 24);
}

TEST(RichText, UnknownSpritesShowTheirSource) {
  StubSprites sprites;
  // The stub gives no size for this name, so the layout falls back to the source in brackets.
  EXPECT_EQ(drawn(lay("![](texture-nothing)", 256, &sprites)).text, "[texture-nothing]");
}

TEST(SpriteDirective, ReadsEveryStyleWord) {
  const SpriteDirective d = parseSpriteDirective(
      "texture-crown_viduradez?float-right&clear-both&relative&z-topSprite&bottom-"
      "bottomStackPullup&bg-pureBlack&text-metallicBlue&sprite-play-once&mr-12px");
  // The name loses its "texture-" prefix, and "animated-" too in the last case below, and an
  // underscore becomes a dot.
  EXPECT_EQ(d.name(), "crown.viduradez");
  EXPECT_EQ(d.floatSide, SpriteDirective::Float::right);
  EXPECT_EQ(d.clear, SpriteDirective::Clear::both);
  EXPECT_TRUE(d.stacked && d.onTop && d.blackBackground && d.playOnce);
  EXPECT_EQ(d.tint, "metallicBlue");
  EXPECT_EQ(d.marginRight, 12);
  EXPECT_EQ(parseSpriteDirective("texture-animated-turtle_d4").name(), "turtle.d4");
}

TEST(RichText, PreformattedTextSitsOnADarkBlock) {
  const RichLayout l = lay("```\ncode here\n```", 120);
  ASSERT_EQ(l.picture.boxes.size(), 1u);
  EXPECT_EQ(l.picture.boxes[0].colour, theme().preBackground);
  // The block spans the whole layout, although "code here" covers only 9 cells, or 72 pixels.
  EXPECT_EQ(l.picture.boxes[0].width, 120);
  EXPECT_EQ(l.picture.glyphs.front().colour, theme().preText);
}

TEST(RichText, LinksKeepTheirAddressAndWhereTheyLie) {
  const RichLayout l = lay("see [the site](https://example.org/a) and more words", 80);
  ASSERT_EQ(l.links.size(), 1u);
  EXPECT_EQ(l.links[0].url, "https://example.org/a");
  // "see the" fits the first line of 10 cells, "site" wraps.
  ASSERT_EQ(l.links[0].rects.size(), 2u);
  // "see " takes four cells, hence x 32, and "the" is 24 wide. The space at the break belongs to
  // neither rectangle.
  EXPECT_EQ(l.links[0].rects[0], (gfx::Rect{32, 0, 24, 10}));
  EXPECT_EQ(l.links[0].rects[1], (gfx::Rect{0, 10, 32, 10}));
  // Spaces have no glyphs, so index 3 is the "t" of "the", the link's first letter.
  EXPECT_EQ(l.picture.glyphs[3].colour, theme().tone(Tone::highlight));
}

// Names in the flow dialogs take their character's colour through the one tag of the dialect;
// any other markup is shown as written, and a stray closing tag closes nothing.
TEST(RichText, SpanClassesColourCharacterNames) {
  // A copy of the plain theme, with two tones changed to colours the letters below can tell apart.
  // The options hold a pointer to it, so it must outlive each layout.
  Theme t = theme();
  t.tones[static_cast<std::size_t>(Tone::quib)] = 0x0000FF;
  t.tones[static_cast<std::size_t>(Tone::dorl)] = 0xFF00FF;
  RichOptions o;
  o.width = 400;
  o.theme = &t;
  struct Case {
    std::string markdown;
    std::string text;
    std::string colours; // n normal, Q quib, D dorl, s strong
  };
  const std::vector<Case> cases{
      {"<span class=\"dorl\">Dorl</span> and <span class=\"quib\">Quib</span>", "Dorl and Quib",
       "DDDD nnn QQQQ"},
      {"</span>a <b>x</b>", "</span>a <b>x</b>", "nnnnnnnn nnnnnnnn"},
      {"**<span class=\"quib\">Q</span>b**", "Qb", "Qs"},
  };
  for (const auto& c : cases) {
    const RichLayout l = layoutRichText(gameFont(), nullptr, c.markdown, o);
    std::string text, colours;
    // Far enough left that the first glyph also counts as following a gap; the checks for an empty
    // string then stop a leading space. Every case fits on one line of 400 pixels, so y can be
    // ignored.
    int lastX = -100;
    for (const auto& g : l.picture.glyphs) {
      if (g.x > lastX + 8 * g.scaleX) {
        text += text.empty() ? "" : " ";
        colours += colours.empty() ? "" : " ";
      }
      appendUtf8(text, g.cp);
      colours += g.colour == 0x0000FF   ? 'Q'
                 : g.colour == 0xFF00FF ? 'D'
                 : g.colour == t.strong ? 's'
                                        : 'n';
      lastX = g.x;
    }
    EXPECT_EQ(text, c.text) << c.markdown;
    EXPECT_EQ(colours, c.colours) << c.markdown;
  }
}

// "CRT TV Effect": a rainbow may colour only its first letters.
TEST(RichText, RainbowsMayStopAfterSomeLetters) {
  RichOptions o;
  o.width = 400;
  o.theme = &theme();
  o.style.rainbow = Rainbow{{0x100000, 0x001000, 0x000010}, 3};
  const RichLayout l = layoutRichText(gameFont(), nullptr, "CRT TV", o);
  std::vector<std::uint32_t> colours;
  for (const auto& g : l.picture.glyphs) {
    colours.push_back(g.colour);
  }
  const std::uint32_t n = theme().tone(Tone::normal);
  // Six characters give five colours because the space has no glyph. The three coloured letters
  // use up the limit, and the rest return to the normal tone.
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0x100000, 0x001000, 0x000010, n, n}));
}
