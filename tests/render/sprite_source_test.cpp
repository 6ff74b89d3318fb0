/*
 * Checks the text format that sprites are written in, from source text to composed sheet, and the
 * generated debug sheet. Sources are parsed under the file name t.txt and composed, then single
 * pixels are read at the place the metadata gives a frame, or the lists of missing frames and
 * warnings are searched. Mistakes arrive as a core::Error, whose message the tests match by text.
 */
#include "core/error.hpp"
#include "render/sprite_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vrw::render;
using testing::HasSubstr;

namespace {

// Every row ends in a newline, so blocks and frame lines can be joined directly.
std::string rows(int w, int h, char c) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    s += std::string(w, c) + "\n";
  }
  return s;
}

// Returns the message of the error thrown by f. The fallback text contains none of the expected
// messages, so input that is wrongly accepted fails the match.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const vrw::core::Error& e) {
    return e.what();
  }
  return "no failure";
}

// The letter table is picked by address, so the Pellish letters are used only for the very object
// pellishMeta() returns; a copy of it would get the Tessarel ones.
ComposedSheet compose(const std::string& text, const SpritesheetMetaData& meta = tessarelMeta()) {
  return composeSheet(meta, parseSpriteSource(text, "t.txt"),
                      &meta == &pellishMeta() ? pellishLetters() : tessarelLetters());
}

} // namespace

// The first row also ends in two spaces and a carriage return, which must not count towards its
// width of 24.
TEST(SpriteSource, FramesArePlacedInTheirColours) {
  // puck is 24 × 24: a blue top-left pixel, a transparent one beside it, the rest midRed.
  std::string text = "# a comment\n\nframe puck\nb." + std::string(22, 'R') + "  \r\n" +
                     rows(24, 23, 'R') + "\nframe shadow.smallRound same-as puck\n";
  const auto sheet = compose(text);
  const Frame puck = unoverriddenFrames(tessarelMeta()).at("puck");
  EXPECT_EQ(pixelAt(sheet.image, puck.x, puck.y), (Rgba{0x6C, 0xB5, 0xFF, 255}));
  EXPECT_EQ(pixelAt(sheet.image, puck.x + 1, puck.y), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(sheet.image, puck.x + 23, puck.y + 23), (Rgba{0xE5, 0x5F, 0x44, 255}));
  const Frame copy = unoverriddenFrames(tessarelMeta()).at("shadow.smallRound");
  // The copied frame has its own place in the sheet, and the blue corner there shows that puck's
  // pixels were written to it.
  EXPECT_EQ(pixelAt(sheet.image, copy.x, copy.y), (Rgba{0x6C, 0xB5, 0xFF, 255}));
  EXPECT_THAT(sheet.missing, testing::Not(testing::Contains("puck")));
  EXPECT_THAT(sheet.missing, testing::Contains("dalek.1"));
}

TEST(SpriteSource, GapsAreListedAndDrawnAsPlaceholders) {
  // The full floor edge covers its half, so drawing it completes both.
  const auto sheet = compose("frame floorEdge.d6\n" + rows(16, 13, 'L'));
  EXPECT_THAT(sheet.missing, testing::Not(testing::Contains("floorEdge.half.d6")));
  // The d4 half lies outside the frame that was drawn, so it stays missing.
  EXPECT_THAT(sheet.missing, testing::Contains("floorEdge.half.d4"));
  // Frames an override copies are never needed, so never listed.
  EXPECT_THAT(sheet.missing, testing::Not(testing::Contains("whiteRabbit.fast")));
  const Frame dalek = unoverriddenFrames(tessarelMeta()).at("dalek.1");
  // Two pixels apart in the same row, the placeholder has two different colours, so it cannot be
  // mistaken for an empty frame.
  EXPECT_EQ(pixelAt(sheet.image, dalek.x, dalek.y), (Rgba{0xEE, 0x7E, 0xE6, 255}));
  EXPECT_EQ(pixelAt(sheet.image, dalek.x + 2, dalek.y), (Rgba{0, 0, 0, 255}));

  // Drawing a frame that an override fills by copying gives a warning, not an error, and the sheet
  // is still composed.
  const auto drawnCopy = compose("frame whiteRabbit.fast\n" + rows(24, 24, 'w'));
  ASSERT_EQ(drawnCopy.warnings.size(), 1u);
  EXPECT_THAT(drawnCopy.warnings[0], HasSubstr("whiteRabbit.fast is copied"));
}

TEST(SpriteSource, PellishLetters) {
  // The first row starts with '1' followed by 'V', so two neighbouring pixels check two entries of
  // the Pellish letter table.
  const auto sheet =
      compose("frame cube\n1" + std::string(23, 'V') + "\n" + rows(24, 23, 'u'), pellishMeta());
  const Frame cube = unoverriddenFrames(pellishMeta()).at("cube");
  EXPECT_EQ(pixelAt(sheet.image, cube.x, cube.y), (Rgba{0xFF, 0xFF, 0xA0, 255}));
  EXPECT_EQ(pixelAt(sheet.image, cube.x + 1, cube.y), (Rgba{0x00, 0x30, 0x60, 255}));
}

TEST(SpriteSource, MistakesFailWithFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string puck = rows(24, 24, 'R');
  const Case cases[] = {
      {"RRR\n", "t.txt:1: pixel row before the first frame line"},
      {"frame\n", "t.txt:1: expected \"frame <id>\" or \"frame <id> same-as <other id>\""},
      {"frame a same-as\n", "t.txt:1: expected"},
      {"frame puck same-as cube\nRRR\n", "t.txt:2: frame puck is drawn as same-as and has no rows"},
      {"frame nonsense\n" + puck, "t.txt:1: no frame nonsense in the Tessarel sheet"},
      {"frame puck\n" + rows(24, 23, 'R'), "t.txt:1: frame puck must have 24 rows but has 23"},
      {"frame puck\n" + rows(24, 3, 'R') + "RRR\n" + rows(24, 20, 'R'),
       "t.txt:5: frame puck must be 24 wide but this row has 3"},
      {"frame puck\n" + std::string(23, 'R') + "?\n" + rows(24, 23, 'R'),
       "t.txt:2: unknown colour character '?' in column 24"},
      {"frame puck\n" + puck + "frame puck\n" + puck,
       "t.txt:26: frame puck is drawn twice (first at t.txt:1)"},
      {"frame puck same-as cube\n", "t.txt:1: frame puck is the same as cube, which no file draws"},
      {"frame puck same-as cube\nframe cube same-as puck\n",
       "t.txt:1: frame puck: same-as references form a loop"},
      {"frame floorEdge.d6\n" + rows(16, 13, 'L') + "frame floorEdge.half.d6\n" + rows(8, 9, 'D'),
       "t.txt:15: frame floorEdge.half.d6 disagrees with frame floorEdge.d6 (t.txt:1) at sheet "
       "pixel (244, 589)"},
  };
  for (const auto& c : cases) {
    // Each case lists only the telling part of its message. The source is cut to 40 characters to
    // keep a failure readable.
    EXPECT_THAT(failure([&] { compose(c.text); }), HasSubstr(c.message)) << c.text.substr(0, 40);
  }
  // Pellish has no dalek.dark frames at all.
  EXPECT_THAT(failure([&] { compose("frame dalek.dark.1\n" + puck, pellishMeta()); }),
              HasSubstr("no frame dalek.dark.1 in the Pellish sheet"));
}

TEST(DebugSheet, FramesShowRectanglePivotAndDirection) {
  const Image sheet = debugSheet();
  const Rgba red{255, 0, 0, 255};
  const Rgba cyan{0, 255, 255, 255};
  const auto frames = unoverriddenFrames(debugMeta());
  const Frame barrier = frames.at("barrier.d2");                  // pivot (6, 23), direction 2
  EXPECT_EQ(pixelAt(sheet, barrier.x, barrier.y), cyan);          // border
  EXPECT_EQ(pixelAt(sheet, barrier.x + 12, barrier.y + 12), red); // fill
  // Two pixels above the pivot, so this reads an arm of the cross and not its centre.
  EXPECT_EQ(pixelAt(sheet, barrier.x + 6, barrier.y + 21), cyan); // pivot cross
  EXPECT_EQ(pixelAt(sheet, barrier.x + 2, barrier.y + 2), cyan);  // "2", top row
  // The digit starts at (2, 2) and is three pixels wide. In its second row the left pixel shows
  // the fill and the right one is lit, which tells a 2 from a digit with a left stroke there.
  EXPECT_EQ(pixelAt(sheet, barrier.x + 2, barrier.y + 3), red);   // "2": right only
  EXPECT_EQ(pixelAt(sheet, barrier.x + 4, barrier.y + 3), cyan);
  const Frame ball = frames.at("ball"); // no pivot: bottom centre, no digit
  EXPECT_EQ(pixelAt(sheet, ball.x + 12, ball.y + 22), cyan);
  // The spot where a digit's top row would begin shows plain fill, since this frame has no
  // direction.
  EXPECT_EQ(pixelAt(sheet, ball.x + 2, ball.y + 2), red);
  EXPECT_EQ(pixelAt(sheet, ball.x - 1, ball.y), (Rgba{0, 0, 0, 0})); // gaps stay clear
}
