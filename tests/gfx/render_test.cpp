/*
 * Draws tiny scenes, at most 20 pixels a side, and checks single pixels or whole images, so that
 * each expected value can be worked out by hand. A test fills a Container through the helpers,
 * calls draw, changes a node and draws the same tree again to see the effect. Other tests drive
 * the renderer directly for render textures, the screen, draw statistics and a lost context.
 * Pixels that nothing covers come back from draw as opaque black, which is why half-transparent
 * results are expected as darker colours with full alpha.
 */
#include "gl_helpers.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"

#include <cmath>

using namespace vrw::gfx;
using gltest::rgba;

namespace {

// Pixels are packed with red in the top byte and alpha in the lowest, so red is 0xFF0000FF. Tints
// and fill colours in the tests have no alpha byte: 0xFF0000 is red there.
constexpr std::uint32_t black = 0x000000FF, red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF,
                        white = 0xFFFFFFFF;

// Fills the image in reading order: entry i lands in column i % w and row i / w. With w = 2 the
// third entry goes to (0, 1). The caller passes w * h colours.
Texture texture(int w, int h, std::initializer_list<std::uint32_t> pixels) {
  Image im(w, h);
  int i = 0;
  for (auto p : pixels) {
    im.setPixel(i % w, i / w, p);
    ++i;
  }
  return Texture::fromImage(im);
}

Texture solid(int w, int h, std::uint32_t c) { return Texture::fromImage(Image(w, h, c)); }

// Returns the handle so that a test can change the sprite once it is in the tree. Many callers
// drop it and keep drawing the sprite through its parent.
std::shared_ptr<Sprite> add(Container& parent, const Texture& t, double x, double y) {
  auto s = std::make_shared<Sprite>(t);
  s->position = {x, y};
  parent.addChild(s);
  return s;
}

// The columns x0…x1 of row y that hold `c`, as "x0-x1" runs.
std::string run(const Image& im, int y, std::uint32_t c) {
  std::string s;
  for (int x = 0; x < im.width; ++x) {
    // A run starts only where the left neighbour differs, so the later pixels of a run already
    // written are skipped even though x moves one step at a time. A row without the colour gives
    // an empty string, which tests use to say "not here".
    if (rgba(im, x, y) == c && (x == 0 || rgba(im, x - 1, y) != c)) {
      int e = x;
      while (e + 1 < im.width && rgba(im, e + 1, y) == c) {
        ++e;
      }
      s += (s.empty() ? "" : ",") + std::to_string(x) + "-" + std::to_string(e);
    }
  }
  return s;
}

// Compares the four bytes one by one. As whole numbers, 0x7F000000 and 0x80000000 look far apart,
// yet they differ by a single rounding step in one channel.
void expectNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 1) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF),
        e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_LE(std::abs(a - e), tolerance)
        << std::hex << "actual " << actual << " expected " << expected;
  }
}

} // namespace

class Render : public gltest::GlTest {};

TEST_F(Render, AnchorsPlaceTheSpriteAroundItsPosition) {
  struct Case {
    Vec2 anchor;
    const char* columns;
    int top;
  };
  // The edge sits at 10 - anchor * 4: an anchor of 0.5 gives 8 and an anchor of 1 gives 6.
  const Case cases[] = {
      {{0, 0}, "10-13", 10}, {{0.5, 0.5}, "8-11", 8}, {{1, 1}, "6-9", 6}, {{0.5, 1}, "8-11", 6}};
  for (const auto& c : cases) {
    Container stage;
    add(stage, solid(4, 4, red), 10, 10)->anchor = c.anchor;
    Image im = draw(stage, 20, 20);
    EXPECT_EQ(run(im, c.top, red), c.columns) << c.anchor.x << "," << c.anchor.y;
    // The rows just outside the square must be empty and its last row filled, which pins the
    // height to exactly four.
    EXPECT_EQ(run(im, c.top - 1, red), "");
    EXPECT_EQ(run(im, c.top + 3, red), c.columns);
    EXPECT_EQ(run(im, c.top + 4, red), "");
  }
}

TEST_F(Render, PivotAndRotationTurnAboutThePivotPoint) {
  Container stage;
  auto s = add(stage, texture(3, 1, {red, green, blue}), 10, 10);
  s->pivot = {0, 0};
  // With y pointing down, a quarter turn sends the local point (x, y) to (10 - y, 10 + x). The
  // row's thickness, y from 0 to 1, therefore fills column 9 and not column 10.
  s->rotation = std::acos(-1.0) / 2; // a quarter turn clockwise on screen: the row runs down
  Image im = draw(stage, 20, 20);
  EXPECT_EQ(rgba(im, 9, 10), red);
  EXPECT_EQ(rgba(im, 9, 11), green);
  EXPECT_EQ(rgba(im, 9, 12), blue);
  auto p = add(stage, texture(3, 1, {red, green, blue}), 5, 2);
  p->pivot = {1, 0}; // the green pixel sits on the position
  im = draw(stage, 20, 20);
  EXPECT_EQ(rgba(im, 4, 2), red);
  EXPECT_EQ(rgba(im, 5, 2), green);
}

TEST_F(Render, FlipMirrorsAboutTheAnchor) {
  struct Case {
    double anchorX;
    bool flip;
    int redAt, greenAt;
  };
  // With anchor 0 the sprite spans 0 to 2 to the right of x = 5, and flipped it spans -2 to 0, so
  // it moves to columns 3 and 4. With anchor 0.5 it spans -1 to 1 either way, so the two pixels
  // just swap places.
  const Case cases[] = {{0, false, 5, 6}, {0, true, 4, 3}, {0.5, false, 4, 5}, {0.5, true, 5, 4}};
  for (const auto& c : cases) {
    Container stage;
    auto s = add(stage, texture(2, 1, {red, green}), 5, 5);
    s->anchor.x = c.anchorX;
    s->flipX = c.flip;
    Image im = draw(stage, 10, 10);
    EXPECT_EQ(rgba(im, c.redAt, 5), red) << c.anchorX << (c.flip ? " flipped" : "");
    EXPECT_EQ(rgba(im, c.greenAt, 5), green) << c.anchorX << (c.flip ? " flipped" : "");
  }
}

TEST_F(Render, TintAndAlphaMultiplyDownTheTree) {
  struct Case {
    Colour parentTint;
    double parentAlpha;
    Colour tint;
    double alpha;
    std::uint32_t expected;
  };
  // Tints multiply per channel and alphas multiply as a whole: half a parent tint on pure red
  // leaves 0x80 red, and alpha 0.5 under alpha 0.5 leaves a quarter of 255, about 0x40. Half of
  // 255 is no whole number, so the comparison allows one step either way.
  const Case cases[] = {
      {0xFFFFFF, 1, 0x804020, 1, 0x804020FF},   {0x808080, 1, 0xFF0000, 1, 0x800000FF},
      {0xFFFFFF, 1, 0xFFFFFF, 0.5, 0x808080FF}, {0xFFFFFF, 0.5, 0xFFFFFF, 0.5, 0x404040FF},
      {0x00FF00, 0.5, 0xFFFFFF, 1, 0x008000FF},
  };
  for (const auto& c : cases) {
    Container stage;
    auto parent = std::make_shared<Container>();
    parent->tint = c.parentTint;
    parent->alpha = c.parentAlpha;
    stage.addChild(parent);
    auto s = add(*parent, solid(2, 2, white), 0, 0);
    s->tint = c.tint;
    s->alpha = c.alpha;
    expectNear(rgba(draw(stage, 2, 2), 1, 1), c.expected);
  }
}

TEST_F(Render, HigherZIndexDrawsOnTop) {
  Container stage;
  auto a = add(stage, solid(4, 4, red), 0, 0);
  auto b = add(stage, solid(4, 4, green), 2, 0);
  // Column 2 is covered by both sprites, one spanning columns 0-3 and the other 2-5, so its colour
  // tells which was drawn last.
  EXPECT_EQ(rgba(draw(stage, 8, 4), 2, 0), green); // later child on top
  a->setZIndex(1);
  EXPECT_EQ(rgba(draw(stage, 8, 4), 2, 0), red);
  b->setZIndex(1);
  EXPECT_EQ(rgba(draw(stage, 8, 4), 2, 0), green); // a tie keeps the child order
}

TEST_F(Render, MasksCutByRedTimesAlpha) {
  Container stage;
  auto s = add(stage, solid(8, 2, white), 0, 0);
  auto m = std::make_shared<Graphics>();
  // Three zones: columns 0-3 let everything through, 4-5 let half through, and 6-7 have no mask
  // content and so hide the sprite.
  m->fillRect({0, 0, 4, 2}, 0xFFFFFF).fillRect({4, 0, 2, 2}, 0xFFFFFF, 0.5);
  s->setMask(m);
  Image im = draw(stage, 8, 2);
  EXPECT_EQ(run(im, 0, white), "0-3");
  expectNear(rgba(im, 5, 1), 0x808080FF);
  EXPECT_EQ(rgba(im, 7, 0), black);
  // A mask placed in the scene keeps its own position.
  auto holder = std::make_shared<Graphics>();
  holder->fillRect({6, 0, 2, 2}, 0xFFFFFF);
  stage.addChild(holder);
  s->setMask(holder);
  im = draw(stage, 8, 2);
  EXPECT_EQ(run(im, 1, white), "6-7");
}

TEST_F(Render, RenderTexturesKeepTheirTopRowAtTheTop) {
  Container inner;
  add(inner, texture(1, 2, {red, green}), 0, 0);
  RenderTexture rt(2, 2);
  // Rendering into a texture starts from transparent, unlike the black that draw shows, so the
  // column beside the one-pixel-wide sprite must read as zero in all four channels.
  renderer->render(inner, rt);
  Image read = renderer->readPixels(rt);
  EXPECT_EQ(rgba(read, 0, 0), red);
  EXPECT_EQ(rgba(read, 0, 1), green);
  EXPECT_EQ(rgba(read, 1, 1), 0x00000000u); // cleared to transparent

  Container stage;
  // Sampling the texture again checks the other half of the path: a vertical flip in drawing could
  // be hidden by a second one in reading back. At scale 2 red fills rows 0-1 and green rows 2-3.
  auto s = add(stage, rt.texture(), 0, 0);
  s->scale = {2, 2};
  Image im = draw(stage, 4, 4);
  EXPECT_EQ(rgba(im, 1, 1), red);
  EXPECT_EQ(rgba(im, 1, 2), green);
  EXPECT_EQ(rgba(im, 3, 3), black);
}

TEST_F(Render, FilterChainsRunInOrder) {
  // "Make red full" then greyscale is grey; greyscale then "make red full" keeps a red cast.
  const char* fullRed = "void main() { vec4 c = texture(uSampler, vTextureCoord); fragColor = "
                        "vec4(c.a, c.g, c.b, c.a); }";
  // The shader writes the alpha value into red, which is the full amount for a colour multiplied
  // by its alpha.
  auto redden = std::make_shared<Filter>(fullRed);
  auto grey = std::make_shared<ColorMatrixFilter>(ColorMatrixFilter::greyscale(1));
  Container stage;
  auto s = add(stage, solid(2, 2, blue), 0, 0);
  s->filters = {redden, grey};
  expectNear(rgba(draw(stage, 2, 2), 0, 0), 0x696969FF, 2); // 0.299 + 0.114 of 255
  // Pure blue turns to grey 0.114 * 255, about 0x1D, and then only its red is raised to 0xFF. In
  // the other order the added red is averaged into the grey, so the two results cannot be
  // confused.
  s->filters = {grey, redden};
  expectNear(rgba(draw(stage, 2, 2), 0, 0), 0xFF1D1DFF, 2);
  s->filters = {std::make_shared<AlphaFilter>(0.5)};
  expectNear(rgba(draw(stage, 2, 2), 1, 1), 0x000080FF);
}

TEST_F(Render, FiltersMayDrawIntoTheirPaddingAndTakeTextureUniforms) {
  // Keeps covered pixels as they are. An empty pixel whose right neighbour is covered takes the
  // palette colour, so the sprite grows by one column to the left.
  const char* grow = R"(
uniform sampler2D uPalette;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  vec4 l = texture(uSampler, vTextureCoord + vec2(uInputSize.z, 0.0));
  fragColor = c.a > 0.0 ? c : l.a > 0.0 ? texture(uPalette, vec2(0.5)) : vec4(0.0);
})";
  auto f = std::make_shared<Filter>(grow);
  // The grown column lies outside the sprite's own bounds; the padding makes the filter's area
  // large enough to hold it.
  f->padding = 1;
  f->uniforms["uPalette"] = solid(1, 1, green);
  Container stage;
  add(stage, solid(2, 2, red), 3, 1)->filters = {f};
  Image im = draw(stage, 8, 4);
  EXPECT_EQ(run(im, 1, green), "2-2"); // one pixel left of the sprite, inside the padding
  EXPECT_EQ(run(im, 1, red), "3-4");
  // Partly off the target: what is visible still lines up.
  stage.children()[0]->position = {-1, 1};
  im = draw(stage, 8, 4);
  EXPECT_EQ(run(im, 1, red), "0-0");
}

TEST_F(Render, TilingRepeatsFromTheTileOrigin) {
  Container stage;
  auto t = std::make_shared<TilingSprite>(texture(2, 1, {red, green}), 6, 1);
  // An offset of 1 moves the red half of each two-pixel tile to the odd columns, and column 0
  // shows the green end of the tile before.
  t->tilePosition = {1, 0};
  stage.addChild(t);
  Image im = draw(stage, 6, 1);
  EXPECT_EQ(run(im, 0, red), "1-1,3-3,5-5");
  t->tilePosition = {0, 0};
  // Doubled in x, a tile is four columns wide: red 0-1, green 2-3, then red again from 4.
  t->tileScale = {2, 1};
  im = draw(stage, 6, 1);
  EXPECT_EQ(run(im, 0, red), "0-1,4-5");
}

TEST_F(Render, AMeshQuadMatchesTheSpriteItStandsFor) {
  Texture t = texture(2, 2, {red, green, blue, white});
  Container a;
  add(a, t, 1, 1)->scale = {3, 3};
  Container b;
  auto m = std::make_shared<Mesh>();
  m->texture = t;
  // The corners of the 2 by 2 texture at position 1 and scale 3: 1 + 2 * 3 = 7. Vertices and uvs
  // go round in the same order, and the two triangles share the diagonal from corner 0 to corner
  // 2.
  m->vertices = {{1, 1}, {7, 1}, {7, 7}, {1, 7}};
  m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->indices = {0, 1, 2, 0, 2, 3};
  b.addChild(m);
  Image ia = draw(a, 8, 8), ib = draw(b, 8, 8);
  EXPECT_EQ(compareImages(ia, ib, 0).differingPixels, 0);
  // Two blank images would also match, so one pixel is checked for real content.
  EXPECT_EQ(rgba(ib, 6, 6), white);
}

TEST_F(Render, SpritesOfOneSheetGoOutInOneDraw) {
  Texture sheet = solid(16, 16, white);
  Container stage;
  for (int i = 0; i < 100; ++i) {
    // The sprites use four different regions and overlap, but all share one texture source. Four
    // vertices each make the 400 expected below.
    add(stage, sheet.region({static_cast<double>(i % 4) * 4, 0, 4, 4}), i % 10, i / 10);
  }
  draw(stage, 16, 16);
  EXPECT_EQ(renderer->lastStats().drawCalls, 1);
  EXPECT_EQ(renderer->lastStats().vertices, 400u);
}

TEST_F(Render, ContextLossDropsEverythingAndRestorationBringsThePictureBack) {
  Container stage;
  auto s = add(stage, texture(2, 1, {red, green}), 1, 1);
  // The filter puts a shader program into the scene, so restoring has to bring back more than the
  // texture.
  s->filters = {std::make_shared<ColorMatrixFilter>()};
  Image before = draw(stage, 4, 4);
  std::string heard;
  renderer->addContextListener(ContextEvent::lost, [&] { heard += "lost "; });
  renderer->addContextListener(ContextEvent::restored, [&] { heard += "restored"; });
  renderer->loseContext();
  EXPECT_TRUE(renderer->contextLost());
  RenderTexture rt(4, 4);
  renderer->render(stage, rt); // does nothing while lost
  EXPECT_EQ(renderer->lastStats().drawCalls, 0);
  gltest::context().recreate(); // the old context and all its objects are gone for real
  // Restoring comes after the new context exists, since the old GL objects cannot be used in it.
  renderer->restoreContext();
  EXPECT_EQ(heard, "lost restored");
  EXPECT_EQ(compareImages(before, draw(stage, 4, 4), 0).differingPixels, 0);
  // New pixels for a texture are uploaded before the next draw.
  Image changed(2, 1, 0x0000FFFF);
  // The sprite and its texture stay the same objects; only the pixels behind them change, so the
  // next draw has to notice that by itself.
  s->texture.source()->replacePixels(changed);
  EXPECT_EQ(rgba(draw(stage, 4, 4), 1, 1), blue);
}

TEST_F(Render, TheScreenReadsBackTopRowFirst) {
  renderer->resize(8, 4, 8, 4);
  Container stage;
  // OpenGL reads rows from the bottom up, so without a flip this single pixel would turn up in row
  // 3.
  add(stage, solid(1, 1, red), 0, 0);
  renderer->render(stage);
  Image im = renderer->readScreen();
  ASSERT_EQ(im.width, 8);
  EXPECT_EQ(rgba(im, 0, 0), red);
  EXPECT_EQ(rgba(im, 0, 3), black);
}

TEST_F(Render, ABrokenFilterProgramFailsWithTheCompilerLog) {
  Container stage;
  // Building the Filter happens outside the try block, so the error is expected from drawing, when
  // the program is first needed.
  add(stage, solid(2, 2, red), 0, 0)->filters = {std::make_shared<Filter>("void main() { oops }")};
  try {
    draw(stage, 2, 2);
    FAIL();
  } catch (const vrw::core::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot compile the filter program")) << e.what();
  }
  // Drawing again with the same renderer shows that the exception did not leave it stuck in the
  // middle of a frame.
  stage.children()[0]->filters.clear();
  EXPECT_EQ(rgba(draw(stage, 2, 2), 0, 0), red); // the renderer carries on
}
