/*
 * Checks where PageView places things and how it answers questions about them: frames, item boxes,
 * hit tests, scrolling, links and sprites in text. Most tests fill a Page and a PageViewInput,
 * call update, and then ask the view. The answers follow the last update, so a change of focus,
 * time or rotation needs another one before it shows. Boxes and rectangles are in game pixels,
 * while points given to the hit tests are in window units, larger by totalUpscale. The last test
 * also draws the view and looks at its pixels.
 */
#include "sample_pages.hpp"
#include "ui_support.hpp"

#include "ui/page_view.hpp"
#include "ui/theme.hpp"

using namespace vrw;
using namespace vrw::ui;
using namespace vrw::ui::testing;

TEST(DialogFrame, SizesForEveryResolution) {
  struct Case {
    const char* resolution;
    gfx::Vec2 window;
    bool handheld;
  };
  const std::vector<Case> resolutions{
      {"amigaHiResPal", {640, 512}, false},  {"classicMac", {512, 384}, false},
      {"amigaLowResPal", {320, 256}, false}, {"zxSpectrum", {256, 192}, false},
      {"a wider window", {300, 200}, false}, {"handheld", {256, 141}, true}};
  for (const auto& r : resolutions) {
    SCOPED_TRACE(r.resolution);
    const double w = r.window.x, h = r.window.y;
    auto expect = [&](FrameSize size, double ew, double eh) {
      const gfx::Rect f = PageView::frameRect(size, r.window, r.handheld);
      // A handheld's frame takes the whole window, whatever size is asked for.
      EXPECT_EQ(f.width, r.handheld ? w : ew) << static_cast<int>(size);
      EXPECT_EQ(f.height, r.handheld ? h : eh) << static_cast<int>(size);
      // Centred and rounded down to a whole pixel: a 256 by 192 frame in a 640 by 512 window
      // starts at (192, 160).
      EXPECT_EQ(f.x, std::floor((w - f.width) / 2));
      EXPECT_EQ(f.y, std::floor((h - f.height) / 2));
    };
    expect(FrameSize::standard, 256, 192);
    // Tall and wide frames leave 16 pixels of the window free, 8 on either side. In the 256 by 192
    // window that makes the tall frame 176 high, lower than the standard one.
    expect(FrameSize::tall, 256, h - 16);
    expect(FrameSize::wide, w - 16, 192);
    expect(FrameSize::tallWide, w - 16, h - 16);
    expect(FrameSize::fill, w, h);
  }
  // A window smaller than the classic screen holds a frame no bigger than itself.
  EXPECT_EQ(PageView::frameRect(FrameSize::standard, {200, 150}, false),
            (gfx::Rect{0, 0, 200, 150}));
}

TEST(Switches, OnAndOffShareAWidthAndValuesStepDiagonally) {
  EXPECT_EQ(PageView::onOffText(true).size(), PageView::onOffText(false).size());
  // Padded to the width of "OFF", so the text keeps its width when the switch is turned.
  EXPECT_EQ(PageView::onOffText(true), "ON ");
  const std::vector<std::string> modes{"4-way", "8-way", "anlg"};
  // A value is indented by its index and then filled up to the longest value plus the highest
  // index. Here that is 5 + 2 = 7 characters, so "anlg" gets two spaces before it and one after.
  EXPECT_EQ(PageView::multiText({modes, 0, ""}), "4-way  ");
  EXPECT_EQ(PageView::multiText({modes, 1, ""}), " 8-way ");
  EXPECT_EQ(PageView::multiText({modes, 2, ""}), "  anlg ");
  // The last value is also the longest, so nothing is added after it.
  EXPECT_EQ(PageView::multiText({{"1", "1．2"}, 1, ""}), " 1．2");
  // With the index -1 no listed value is chosen, and the text given beside it is shown as it is.
  EXPECT_EQ(PageView::multiText({modes, -1, "sideways"}), "sideways");
}

namespace {

struct ViewFixture : ::testing::Test {
  StubSprites sprites;
  // Built from sprites, which must therefore stay declared above it, since members are initialised
  // in the order of their declaration.
  PageView view{gameFont(), sprites};
  PageViewInput input;
  void SetUp() override {
    input.windowSize = {320, 256};
    input.totalUpscale = 3;
  }
  // Gives nullopt for an item without a box, so a test that dereferences the result relies on the
  // item being laid out.
  std::optional<ItemBox> box(const std::string& id) {
    for (const auto& b : view.itemBoxes()) {
      if (b.id == id) {
        return b;
      }
    }
    return std::nullopt;
  }
  // Window units of a point in the scrolling area's content.
  gfx::Vec2 windowPointOf(const ItemBox& b, double dx = 20) {
    const gfx::Rect a = view.scrollAreaRect();
    // Items outside the scrolling area have scrollArea -1 and do not move with it. For the others
    // the offset is taken off: with the area at y 40, a box at top 20 of height 10 and an offset
    // of 5, the point is (40 + 20 + 5 - 5) * 3 = 180.
    const double scrolled = b.scrollArea < 0 ? 0 : view.scrollOffset();
    return {(a.x + dx) * input.totalUpscale,
            (a.y + b.top + b.height / 2 - scrolled) * input.totalUpscale};
  }
};

} // namespace

TEST_F(ViewFixture, ItemBoxesFollowThePageOrderAndSkipHiddenItems) {
  Page page = optionsLikePage();
  // Depends on the order of the sample page: std::get throws if the element at index 3 is not a
  // MenuItem.
  std::get<MenuItem>(page.elements[3]).hidden = true;
  view.update(page, input);
  std::vector<std::string> ids;
  for (const auto& b : view.itemBoxes()) {
    ids.push_back(b.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"back", "controlOptions", "sound", "gameSpeed",
                                           "livesModel", "infiniteDoughnutsPoke", "clearAllData"}));
  EXPECT_EQ(box("back")->scrollArea, -1);
  EXPECT_FALSE(box("livesModel")->selectable);
  // The half pixel of slack lets boxes that touch exactly pass.
  EXPECT_LT(box("controlOptions")->top + box("controlOptions")->height, box("sound")->top + 0.5);
  // The gap before "Delete everything" is half a row.
  EXPECT_EQ(box("clearAllData")->top -
                (box("infiniteDoughnutsPoke")->top + box("infiniteDoughnutsPoke")->height),
            5);
}

TEST_F(ViewFixture, HitTestsFindItemsButNotDisabledOnes) {
  Page page = optionsLikePage();
  page.frame = FrameSize::standard;
  view.update(page, input);
  EXPECT_EQ(view.itemAt(windowPointOf(*box("sound"))), "sound");
  EXPECT_EQ(view.itemAt(windowPointOf(*box("back"))), "back");
  // The disabled item still has a box, as its point is worked out from it, but a hit there finds
  // nothing.
  EXPECT_EQ(view.itemAt(windowPointOf(*box("livesModel"))), std::nullopt);
  const gfx::Rect f = view.frame();
  // The frame is centred in 320 by 256: (320 - 256) / 2 and (256 - 192) / 2 both give 32. Of the
  // two points below, (10, 10) is therefore outside and (40, 40) inside.
  EXPECT_EQ(f, (gfx::Rect{32, 32, 256, 192}));
  EXPECT_TRUE(view.outsideFrame({10 * 3, 10 * 3}));
  EXPECT_FALSE(view.outsideFrame({40 * 3, 40 * 3}));
}

TEST_F(ViewFixture, TurnedPicturesTurnTheHitTestsToo) {
  Page page = optionsLikePage();
  input.windowSize = {141, 256}; // portrait window, the picture turned
  input.totalUpscale = 2;
  input.rotate90 = true;
  input.handheld = true;
  view.update(page, input);
  EXPECT_EQ(view.frame(), (gfx::Rect{0, 0, 256, 141}));
  // Layout point (x, y) lies at window (141 - y, x) game pixels.
  const ItemBox b = *box("sound");
  const gfx::Rect a = view.scrollAreaRect();
  const double lx = a.x + 20, ly = a.y + b.top + b.height / 2;
  // For example, the layout point (30, 50) is at window ((141 - 50) * 2, 30 * 2) = (182, 60).
  EXPECT_EQ(view.itemAt({(141 - ly) * 2, lx * 2}), "sound");
  EXPECT_EQ(view.root().rotation, std::numbers::pi / 2);
}

TEST_F(ViewFixture, FocusScrollsIntoViewAtOnceThenSmoothly) {
  Page page;
  page.menuId = "long";
  for (int i = 0; i < 40; ++i) {
    page.elements.push_back(item("i" + std::to_string(i), "Item " + std::to_string(i)));
  }
  // Focusing the last item asks for the furthest scroll there is, so the offset can be compared
  // with the bottom.
  input.focusedItemId = "i39";
  input.scrollableSelection = true;
  view.update(page, input);
  const double bottom = view.contentHeight() - view.scrollAreaHeight();
  ASSERT_GT(bottom, 0);
  EXPECT_EQ(view.scrollOffset(), bottom) << "the first scroll is instant";
  input.focusedItemId = "i0";
  // One frame later the glide has begun but not ended, so the offset lies strictly between its two
  // ends.
  input.timeMs = 16;
  view.update(page, input);
  EXPECT_GT(view.scrollOffset(), 0);
  EXPECT_LT(view.scrollOffset(), bottom);
  // By now the glide is over and must have landed on exactly 0, not merely near it.
  input.timeMs = 2000;
  view.update(page, input);
  EXPECT_EQ(view.scrollOffset(), 0);
  // The mouse does not scroll; the wheel does, within the content.
  input.focusedItemId = "i30";
  input.scrollableSelection = false;
  view.update(page, input);
  EXPECT_EQ(view.scrollOffset(), 0);
  // Far more than the content holds, so the offset stops at the bottom. This takes effect without
  // another update.
  view.scrollBy(1e6);
  EXPECT_EQ(view.scrollOffset(), bottom);
}

TEST_F(ViewFixture, ColumnsPlaceItemsSideBySide) {
  Page page;
  page.menuId = "main";
  page.columns = 2;
  for (int i = 0; i < 4; ++i) {
    page.elements.push_back(item("i" + std::to_string(i), "Item"));
  }
  view.update(page, input);
  // Columns fill row by row: i0 and i1 share the first row, i2 and i3 the second.
  EXPECT_EQ(box("i0")->top, box("i1")->top);
  EXPECT_EQ(box("i2")->top, box("i3")->top);
  EXPECT_GT(box("i2")->top, box("i0")->top);
  // i0 lies at the same height, so the hit test has to tell the two apart by x. 140 pixels in is
  // past the first column.
  EXPECT_EQ(view.itemAt(windowPointOf(*box("i1"), 140)), "i1");
}

TEST_F(ViewFixture, FocusedItemsGrowWhenAsked) {
  Page page;
  page.menuId = "main";
  MenuItem m = item("play", "Play the game");
  m.doubleHeightWhenFocused = true;
  page.elements.push_back(m);
  view.update(page, input);
  EXPECT_EQ(box("play")->height, 10);
  input.focusedItemId = "play";
  view.update(page, input);
  EXPECT_EQ(box("play")->height, 20);
}

TEST_F(ViewFixture, SmallDialogsTakeTheirContentsSize) {
  Page page;
  page.menuId = "small";
  page.frame = FrameSize::content;
  page.elements.push_back(item("yes", "Yes"));
  page.elements.push_back(item("no", "No"));
  view.update(page, input);
  // Two rows of pointer + label, inside a block of padding all round.
  EXPECT_EQ(view.frame().height, 2 * 10 + 16);
  // The longer label decides: 12 for the pointer and its spacing, 3 letters of 8 for "Yes" and 16
  // of padding make 52. The frame then starts at x = (320 - 52) / 2 = 134.
  EXPECT_EQ(view.frame().width, 8 + 4 + 3 * 8 + 16);
  EXPECT_EQ(view.frame().x, std::floor((320 - view.frame().width) / 2));
}

TEST_F(ViewFixture, LinksInTextAreFoundWhereTheyAreDrawn) {
  Page page;
  page.menuId = "markdown/credits";
  page.elements.push_back(TextBlock{{"Made by [us](https://example.org/team)", {}}, false});
  view.update(page, input);
  const gfx::Rect a = view.scrollAreaRect();
  const double u = input.totalUpscale;
  // "Made by " is eight characters of 8 pixels, so the link starts 64 pixels in, and 4 more reach
  // the middle of its first letter. The second point falls on the plain "M".
  EXPECT_EQ(view.linkAt({(a.x + 8 * 8 + 4) * u, (a.y + 5) * u}), "https://example.org/team");
  EXPECT_EQ(view.linkAt({(a.x + 4) * u, (a.y + 5) * u}), std::nullopt);
}

// The title's characters turn to the pointer: a sprite in text is found under the point where
// it is drawn, and its centre is given in window units, also with the picture turned.
TEST_F(ViewFixture, SpritesInTextAreFoundWhereTheyAreDrawn) {
  Page page;
  page.menuId = "mainMenu";
  page.frame = FrameSize::fill;
  page.elements.push_back(
      TextBlock{{"![](texture-quib?float-left)![](texture-dorl?float-right)Title", {}}, true});
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    input.rotate90 = turned;
    view.update(page, input);
    for (const char* sprite : {"texture-quib", "texture-dorl"}) {
      const auto centre = view.spriteCentre(sprite);
      ASSERT_TRUE(centre);
      // The centre is already in window units, so it goes back into spriteAt without scaling,
      // upright or turned.
      EXPECT_EQ(view.spriteAt(*centre), sprite);
      EXPECT_EQ(view.itemAt(*centre), std::nullopt);
    }
    // With the picture turned, its left to right runs down the window, so the distance between the
    // two is then measured in y.
    const gfx::Vec2 quib = *view.spriteCentre("texture-quib"),
                    dorl = *view.spriteCentre("texture-dorl");
    // Quib stands at the left of the picture, Dorl at its right.
    EXPECT_GT(turned ? dorl.y - quib.y : dorl.x - quib.x, 100);
    // Moves 40 game pixels along the picture's own horizontal, at the fixture's upscale of 3,
    // which is enough to leave the sprite.
    EXPECT_EQ(view.spriteAt({quib.x + (turned ? 0 : 40 * 3), quib.y + (turned ? 40 * 3 : 0)}),
              std::nullopt);
    // A sprite that the page does not show has no centre.
    EXPECT_EQ(view.spriteCentre("texture-crown"), std::nullopt);
  }
}

TEST_F(ViewFixture, TextScrollsByFourRowsAPageLessFourRowsAndToItsEnds) {
  Page page;
  page.menuId = "markdown/long";
  page.textScrolls = true;
  std::string md;
  for (int i = 0; i < 60; ++i) {
    // Two spaces before the line end are Markdown's hard break; without them the lines would flow
    // together into one paragraph.
    md += "line " + std::to_string(i) + "  \n";
  }
  page.elements.push_back(TextBlock{{md, {}}, false});
  view.update(page, input);
  const double area = view.scrollAreaHeight();
  const double most = view.contentHeight() - area;
  // Leaves room for the page step from 64 to land without being cut off at the end.
  ASSERT_GT(most, 2 * area);
  // Each step glides to its target over the next frames.
  double t = 0;
  // Runs 60 frames of 16 ms, nearly a second, for a glide to finish. t is kept between calls, so
  // time keeps moving forward from one step to the next.
  const auto settle = [&] {
    for (int i = 0; i < 60; ++i) {
      input.timeMs = t += 16;
      view.update(page, input);
    }
    return view.scrollOffset();
  };
  // Each target builds on the step before it. With an area of 200 a page step is 200 - 32 = 168,
  // so the first four land on 32, 64, 232 and 200. Steps past either end leave the offset where it
  // is.
  const struct {
    ScrollStep step;
    double to;
  } steps[] = {{ScrollStep::down, 32},
               {ScrollStep::down, 64},
               {ScrollStep::pageDown, 64 + area - 32},
               {ScrollStep::up, 32 + area - 32},
               {ScrollStep::bottom, most},
               {ScrollStep::pageDown, most},
               {ScrollStep::pageUp, most - (area - 32)},
               {ScrollStep::top, 0},
               {ScrollStep::up, 0}};
  for (const auto& s : steps) {
    view.scroll(s.step);
    EXPECT_EQ(settle(), s.to) << static_cast<int>(s.step);
  }
}

namespace {

// Pixels of the scrolling area that are not the frame's background.
int inkIn(const image::Image& picture, const gfx::Rect& area, double scale) {
  // The background is sampled one pixel inside the top left corner, so nothing may be drawn at
  // that spot.
  const std::uint8_t* bg =
      picture.pixel(static_cast<int>(area.x * scale) + 1, static_cast<int>(area.y * scale) + 1);
  int ink = 0;
  for (int y = static_cast<int>(area.y * scale);
       y < static_cast<int>((area.y + area.height) * scale); ++y) {
    for (int x = static_cast<int>(area.x * scale);
         x < static_cast<int>((area.x + area.width) * scale); ++x) {
      // Compares red, green and blue but not alpha; a differing pixel adds one.
      ink += !std::equal(bg, bg + 3, picture.pixel(x, y));
    }
  }
  return ink;
}

struct TallPage : GlFixture {};

} // namespace

// A directory of thousands of entries is taller than any texture: it still draws wherever it
// is scrolled to.
TEST_F(TallPage, ContentTallerThanATextureStillDrawsWhereverItIsScrolled) {
  StubSprites sprites;
  PageView view{gameFont(), sprites};
  PageViewInput input;
  input.windowSize = {256, 192};
  Page page;
  page.menuId = "long";
  for (int i = 0; i < 3000; ++i) {
    page.elements.push_back(item("i" + std::to_string(i), "Item " + std::to_string(i)));
  }
  ASSERT_NO_THROW(view.update(page, input));
  // 3000 rows of 10 pixels come to about 30000, well over 3 * 8192 = 24576.
  ASSERT_GT(view.contentHeight(), 3 * 8192);
  for (const double to : {0.0, 12000.0, 1e6}) {
    // scrollBy moves by a distance, so the present offset is taken off the target. The last target
    // lies beyond the content and ends at the bottom.
    view.scrollBy(to - view.scrollOffset());
    input.timeMs += 16;
    // The view is updated after scrolling, so that the tree drawn next belongs to the new offset.
    view.update(page, input);
    const image::Image picture = draw(view.root(), 256, 192);
    EXPECT_GT(inkIn(picture, view.scrollAreaRect(), 1), 200) << "scrolled to " << to;
  }
}
