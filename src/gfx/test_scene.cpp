/*
 * Builds a scene that shows the renderer's features, one small panel per feature, either as a grid
 * of all panels or as one chosen by name. Parts draws the pixel art into an atlas and cuts
 * textures from it; build() then hands each panel function an empty container to fill. Panel
 * functions also leave handles in Parts for what must be reached later. prepare() uses them to
 * fill the render texture, which has to happen before the stage is drawn for its sprites to show
 * anything, and animate() uses them to move the spinner and the scrolling tiles.
 */
#include "gfx/test_scene.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"
#include "gfx/renderer.hpp"

#include <cmath>
#include <numbers>

namespace vrw::gfx {

namespace {

constexpr double pi = std::numbers::pi;

// Our own little pixel art, drawn in code: Quib (teal, eye to the right), Dorl (orange, with
// a bag), an arrow, a checker tile, stripes, a colour ramp with a grid, and a soft round mask.
namespace art {

// Pixel colours in this namespace are 0xRRGGBBAA, unlike tints and shape colours in the scene,
// which are 0xRRGGBB.
constexpr std::uint32_t clear = 0x00000000;

void quib(Image& im, int ox, int oy) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Distance from the middle of the 16×16 cell: up to 5.5 is body, up to 6.6 a dark rim, and
      // pixels further out keep the atlas background.
      double d = std::hypot(x - 7.5, y - 7.5);
      if (d <= 5.5) {
        im.setPixel(ox + x, oy + y, 0x2EC4B6FF);
      } else if (d <= 6.6) {
        im.setPixel(ox + x, oy + y, 0x11524CFF);
      }
    }
  }
  for (auto [x, y] : {std::pair{10, 5}, {11, 5}, {10, 6}, {11, 6}}) {
    im.setPixel(ox + x, oy + y, 0xF4F1DEFF);
  }
  // Painted after the light 2×2 block because it replaces that block's lower right pixel.
  im.setPixel(ox + 11, oy + 6, 0x1B1B1EFF);
  // These pixels lie left of the middle while the eye is on the right, so a mirrored copy is easy
  // to tell apart.
  for (auto [x, y] : {std::pair{4, 1}, {5, 0}, {3, 14}, {4, 14}, {5, 14}, {3, 15}, {4, 15}}) {
    im.setPixel(ox + x, oy + y, 0x11524CFF);
  }
}

void dorl(Image& im, int ox, int oy) {
  for (int y = 3; y <= 14; ++y) {
    for (int x = 1; x <= 12; ++x) {
      // Leaving out the four corner pixels rounds the box, which covers columns 1 to 12 and rows 3
      // to 14.
      bool corner = (x == 1 || x == 12) && (y == 3 || y == 14);
      if (corner) {
        continue;
      }
      bool edge = x == 1 || x == 12 || y == 3 || y == 14;
      im.setPixel(ox + x, oy + y, edge ? 0x7A3B0CFF : 0xF28C28FF);
    }
  }
  im.setPixel(ox + 3, oy + 6, 0xF4F1DEFF);
  im.setPixel(ox + 4, oy + 6, 0xF4F1DEFF);
  im.setPixel(ox + 3, oy + 7, 0x1B1B1EFF);
  // Overlaps the body's right edge at column 12, so it has to be drawn after the body.
  for (int y = 8; y <= 12; ++y) {
    for (int x = 12; x <= 15; ++x) {
      im.setPixel(ox + x, oy + y, (x == 15 || y == 12) ? 0x4B2D52FF : 0x8D5A97FF);
    }
  }
}

void arrow(Image& im, int ox, int oy) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      bool shaft = x >= 1 && x <= 9 && (y == 3 || y == 4);
      // The head narrows to the right: at x = 9 the limit is 3.6 and all eight rows fit, at x = 14
      // it is 0.6 and two rows remain, and at x = 15 none do.
      bool head = x >= 9 && std::abs(y - 3.5) <= (15 - x) * 0.6;
      if (shaft || head) {
        // Column 1, the tail end, is darker; the pivots panel turns its arrows about that column.
        im.setPixel(ox + x, oy + y, x == 1 ? 0x8A6D00FF : 0xF6D55CFF);
      }
    }
  }
}

void checker(Image& im, int ox, int oy) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      im.setPixel(ox + x, oy + y, ((x / 4 + y / 4) % 2 == 0) ? 0xD94F8AFF : 0x3B1F2BFF);
    }
  }
  im.setPixel(ox, oy, 0xFFFFFFFF); // marks the tile origin
}

void stripes(Image& im, int ox, int oy) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The diagonal pattern repeats every 8 pixels, and 16 is a multiple of that, so copies laid
      // side by side join without a seam.
      im.setPixel(ox + x, oy + y, ((x + y) / 4 % 2 == 0) ? 0x5FA8D3FF : 0x1B4965FF);
    }
  }
}

void ramp(Image& im, int ox, int oy) {
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      bool grid = x % 8 == 0 || y % 8 == 0;
      // Scales 0…31 to 0…255 exactly at both ends. Red grows to the right and green downwards over
      // a fixed blue of 0xA0.
      auto r = static_cast<std::uint32_t>(x * 255 / 31),
           g = static_cast<std::uint32_t>(y * 255 / 31);
      im.setPixel(ox + x, oy + y, grid ? 0xFFFFFFFF : (r << 24 | g << 16 | 0xA000 | 0xFF));
    }
  }
}

void softCircle(Image& im, int ox, int oy) {
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      double d = std::hypot(x - 15.5, y - 15.5);
      // Full alpha up to 8 pixels from the middle, falling to zero at 16: a distance of 12 gives
      // 0.5, stored as 128. The clamp holds the inner pixels at 255 and the corners at 0.
      auto a = static_cast<std::uint32_t>(std::lround(std::clamp(1 - (d - 8) / 8, 0.0, 1.0) * 255));
      im.setPixel(ox + x, oy + y, 0xFFFFFF00 | a);
    }
  }
}

} // namespace art

std::shared_ptr<Sprite> sprite(Container& parent, const Texture& t, double x, double y,
                               Vec2 anchor = {}, double scale = 1) {
  auto s = std::make_shared<Sprite>(t);
  s->position = {x, y};
  s->anchor = anchor;
  s->scale = {scale, scale};
  // The parent keeps the sprite alive, so callers may ignore the returned pointer. Sprites with
  // equal zIndex draw in the order of these calls.
  parent.addChild(s);
  return s;
}

// A small cross whose centre pixel starts at (x, y): where an anchor or pivot should land.
void marker(Container& parent, double x, double y) {
  auto g = std::make_shared<Graphics>();
  // Each arm is 9 long and starts 4 before the point, so the shared pixel covers x to x + 1 and y
  // to y + 1.
  g->fillRect({x - 4, y, 9, 1}, 0xFF3030).fillRect({x, y - 4, 1, 9}, 0xFF3030);
  // Keeps the cross above the panel's other nodes, whatever is added after it.
  g->setZIndex(100);
  parent.addChild(g);
}

// Leaves visible pixels alone and colours a transparent one when a direct neighbour has any alpha.
// Diagonal neighbours are not sampled. The line is drawn outside the picture, so the filter needs
// a padding of at least one pixel.
constexpr const char* outlineSource = R"(
uniform vec3 uColour;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  if (c.a > 0.0) {
    fragColor = c;
    return;
  }
  vec2 px = uInputSize.zw;
  float near = texture(uSampler, vTextureCoord + vec2(px.x, 0.0)).a +
               texture(uSampler, vTextureCoord - vec2(px.x, 0.0)).a +
               texture(uSampler, vTextureCoord + vec2(0.0, px.y)).a +
               texture(uSampler, vTextureCoord - vec2(0.0, px.y)).a;
  fragColor = near > 0.0 ? vec4(uColour, 1.0) : vec4(0.0);
}
)";

// Maps brightness to one of four colours of a palette texture: a stand-in for look-up tables.
constexpr const char* paletteSource = R"(
uniform sampler2D uPalette;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  if (c.a == 0.0) {
    fragColor = c;
    return;
  }
  vec3 s = c.rgb / c.a;
  float level = clamp(floor(dot(s, vec3(0.299, 0.587, 0.114)) * 4.0), 0.0, 3.0);
  vec3 p = texture(uPalette, vec2((level + 0.5) / 4.0, 0.5)).rgb;
  fragColor = vec4(p * c.a, c.a);
}
)";

// Even rows pass through and odd rows have their colour multiplied by uDim. Alpha is kept, so the
// darker rows cover just as much as before.
constexpr const char* scanlineSource = R"(
uniform float uDim;
void main() {
  vec4 c = texture(uSampler, vTextureCoord);
  float row = floor(vTextureCoord.y * uInputSize.y);
  fragColor = mod(row, 2.0) < 1.0 ? c : vec4(c.rgb * uDim, c.a);
}
)";

} // namespace

// Textures shared by the panels, plus handles into the built scene. The pointers stay null when
// the panel that sets them was not built, so prepare() and animate() test them first.
struct TestScene::Parts {
  Texture quib, dorl, arrow, checker, stripes, ramp, soft, palette;
  std::shared_ptr<RenderTexture> renderTexture;
  std::shared_ptr<Container> renderTextureContent;
  std::shared_ptr<Container> spinner;
  std::shared_ptr<TilingSprite> scroller;
  double timeMs = 0;

  Parts() {
    Image atlas(64, 64, art::clear);
    // The offsets here and the region rectangles below describe the same layout and must change
    // together. The cells touch without gaps, so a rectangle that is too large picks up a
    // neighbour's pixels.
    art::quib(atlas, 0, 0);
    art::dorl(atlas, 16, 0);
    art::arrow(atlas, 32, 0);
    art::checker(atlas, 32, 8);
    art::stripes(atlas, 48, 0);
    art::ramp(atlas, 0, 16);
    art::softCircle(atlas, 32, 16);
    Texture sheet = Texture::fromImage(atlas);
    quib = sheet.region({0, 0, 16, 16});
    dorl = sheet.region({16, 0, 16, 16});
    arrow = sheet.region({32, 0, 16, 8});
    checker = sheet.region({32, 8, 8, 8});
    stripes = sheet.region({48, 0, 16, 16});
    ramp = sheet.region({0, 16, 32, 32});
    soft = sheet.region({32, 16, 32, 32});
    // One pixel per brightness level, darkest first. The palette shader samples at (level + 0.5) /
    // 4, the middle of each pixel; a brightness of 0.6 gives level 2 and so the third colour.
    Image pal(4, 1);
    pal.setPixel(0, 0, 0x1B1B3AFF);
    pal.setPixel(1, 0, 0x693668FF);
    pal.setPixel(2, 0, 0xA74482FF);
    pal.setPixel(3, 0, 0xF84AA7FF);
    palette = Texture::fromImage(pal);
  }
};

namespace {

using Builder = void (*)(Container&, TestScene::Parts&);

void anchors(Container& p, TestScene::Parts& t) {
  const Vec2 anchorsRow[] = {{0, 0}, {0.5, 0.5}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    double x = 40 + 60 * i;
    // The same 32 px picture hangs from its top left corner, its middle and its bottom right
    // corner: the first covers x from 40 to 72, the last from 128 to 160.
    sprite(p, t.quib, x, 50, anchorsRow[i], 2);
    marker(p, x, 50);
  }
  sprite(p, t.dorl, 40, 140, {0.5, 1}, 2);
  marker(p, 40, 140);
  // Anchored at the middle of its right edge, the 48 px wide arrow ends at the marker and covers x
  // from 132 to 180.
  sprite(p, t.arrow, 180, 140, {1, 0.5}, 3);
  marker(p, 180, 140);
  // A container's pivot places its own point (8, 8) at its position.
  auto c = std::make_shared<Container>();
  c->position = {110, 150};
  c->pivot = {8, 8};
  c->scale = {2, 2};
  // The point (8, 8) is the middle of this sprite, so at scale 2 it covers 94 to 126 across and
  // 134 to 166 down, centred on the marker.
  sprite(*c, t.quib, 0, 0);
  p.addChild(c);
  marker(p, 110, 150);
}

void pivots(Container& p, TestScene::Parts& t) {
  const double turns[] = {0, pi / 2, pi, 3 * pi / 2};
  for (int i = 0; i < 4; ++i) {
    double x = 30 + 46 * i;
    auto s = sprite(p, t.arrow, x, 40, {}, 2);
    // A point on the arrow's tail, so each copy points away from its marker: right, down, left and
    // up.
    s->pivot = {1, 4};
    s->rotation = turns[i];
    marker(p, x, 40);
  }
  // Rotation composes through parents: the child sits 24 px "right" of a parent turned a
  // quarter, so below it.
  auto parent = std::make_shared<Container>();
  parent->position = {50, 110};
  parent->rotation = pi / 2;
  auto child = sprite(*parent, t.dorl, 24, 0, {0.5, 0.5}, 2);
  // Cancels the parent's turn, so the child stands upright while its place still follows the
  // parent, at (50, 134).
  child->rotation = -pi / 2;
  p.addChild(parent);
  marker(p, 50, 110);
  auto spin = sprite(p, t.quib, 140, 140, {}, 3);
  spin->pivot = {8, 8};
  // animate() starts from this same angle; if the two differed, the first step would jump.
  spin->rotation = pi / 6;
  t.spinner = spin;
  marker(p, 140, 140);
}

void flips(Container& p, TestScene::Parts& t) {
  auto a = sprite(p, t.quib, 40, 60, {0.5, 1}, 2);
  auto b = sprite(p, t.quib, 100, 60, {0.5, 1}, 2);
  // Its anchor is centred across, so the mirrored copy covers the same 84 to 116 as it would
  // unflipped.
  b->flipX = true;
  // Mirroring happens about the pivot: the pivot pixel stays on the marker.
  auto c = sprite(p, t.quib, 150, 60, {}, 2);
  c->pivot = {4, 15};
  // Unflipped, the pivot column 4 would put the sprite at 172 to 204; mirrored about it, the
  // sprite covers 156 to 188.
  auto d = sprite(p, t.quib, 180, 60, {}, 2);
  d->pivot = {4, 15};
  d->flipX = true;
  for (double x : {40.0, 100.0, 150.0, 180.0}) {
    marker(p, x, 60);
  }
  (void)a;
  auto e = sprite(p, t.arrow, 20, 100, {}, 3);
  auto f = sprite(p, t.arrow, 180, 100, {}, 3);
  // With neither pivot nor anchor the arrow mirrors about its left edge, so it reaches back from
  // 180 to 132.
  f->flipX = true;
  auto g = sprite(p, t.arrow, 70, 150, {}, 3);
  // A negative scale turns the picture over about y = 150, so it covers 126 to 150. The arrow is
  // the same top and bottom, so its place is what shows the flip.
  g->scale.y = -3;
  (void)e;
  // A flipped container mirrors its children with it.
  auto group = std::make_shared<Container>();
  group->position = {150, 130};
  group->flipX = true;
  // Placed at the group's origin, it reaches left to x = 118 instead of right, because the group's
  // flip applies to child positions and pictures alike.
  sprite(*group, t.dorl, 0, 0, {}, 2);
  sprite(*group, t.arrow, 0, 40, {}, 2);
  p.addChild(group);
  marker(p, 150, 130);
}

void tintAndAlpha(Container& p, TestScene::Parts& t) {
  const Colour tints[] = {0xFF6060, 0x60FF60, 0x6060FF};
  for (int i = 0; i < 3; ++i) {
    sprite(p, t.quib, 20 + 60 * i, 10, {}, 3)->tint = tints[i];
  }
  for (int i = 0; i < 3; ++i) {
    // The copies are 48 px wide and 24 apart, so neighbours overlap and the blending shows.
    sprite(p, t.dorl, 20 + 24 * i, 70, {}, 3)->alpha = 0.5;
  }
  // Tint and alpha multiply down the tree.
  auto dim = std::make_shared<Container>();
  dim->position = {120, 70};
  dim->tint = 0x999999;
  sprite(*dim, t.quib, 0, 0, {}, 2);
  // Multiplied with the container's 0x999999, a factor of 0.6, the effective tint is about
  // 0x4D7399.
  sprite(*dim, t.dorl, 34, 0, {}, 2)->tint = 0x80C0FF;
  p.addChild(dim);
  auto faded = std::make_shared<Container>();
  faded->position = {20, 130};
  faded->alpha = 0.5;
  sprite(*faded, t.quib, 0, 0, {}, 3);
  // Its 0.5 multiplies with the container's 0.5 to 0.25, beside a neighbour at 0.5.
  sprite(*faded, t.quib, 24, 0, {}, 3)->alpha = 0.5;
  p.addChild(faded);
  auto g = std::make_shared<Graphics>();
  g->fillRect({120, 130, 60, 50}, 0xFFFFFF, 0.35);
  p.addChild(g);
}

void zOrder(Container& p, TestScene::Parts& t) {
  const double z[] = {2, 1, 0, 1, 2};
  for (int i = 0; i < 5; ++i) {
    auto s = sprite(p, i % 2 == 0 ? t.dorl : t.quib, 15 + 30 * i, 20, {}, 3);
    // The sprites are 48 px wide and 30 apart, so neighbours overlap: the middle one lies at the
    // bottom and the outer two on top.
    s->setZIndex(z[i]);
  }
  auto squares = std::make_shared<Container>();
  squares->position = {20, 100};
  const Colour colours[] = {0xE63946, 0x2A9D8F, 0x457B9D, 0xF4A261};
  std::vector<std::shared_ptr<Graphics>> made;
  for (int i = 0; i < 4; ++i) {
    auto g = std::make_shared<Graphics>();
    g->fillRect({i * 30.0, i * 12.0, 60, 50}, colours[i]);
    squares->addChild(g);
    made.push_back(g);
  }
  // Raised after being added: the first square comes to the top, the last two tie and keep
  // the order in which they were added.
  made[0]->setZIndex(5);
  // The squares end up drawn third, fourth, second, first. The negative values sort within this
  // inner container, so they do not go behind the panel's background.
  made[2]->setZIndex(-1);
  made[3]->setZIndex(-1);
  p.addChild(squares);
}

void masks(Container& p, TestScene::Parts& t) {
  auto striped = sprite(p, t.stripes, 10, 10, {}, 5);
  auto circle = std::make_shared<Graphics>();
  // Has no parent, so the sprite's mask pointer keeps it alive. On the panel it becomes a circle
  // of radius 35 about (50, 50).
  circle->fillCircle({8, 8}, 7, 0xFFFFFF);
  striped->setMask(circle); // in the sprite's own (5× scaled) space

  auto ramp = sprite(p, t.ramp, 110, 10, {}, 2.5);
  // Same place, size and scale as the ramp, so the two 80 px squares line up exactly.
  auto soft = sprite(p, t.soft, 110, 10, {}, 2.5);
  ramp->setMask(soft); // placed in the scene: soft edges from its alpha

  auto group = std::make_shared<Container>();
  group->position = {10, 110};
  sprite(*group, t.quib, 0, 0, {}, 4);
  sprite(*group, t.dorl, 60, 10, {}, 4);
  sprite(*group, t.arrow, 120, 30, {}, 4);
  auto window = std::make_shared<Graphics>();
  // Panel coordinates, not the group's: (20, 120) is (10, 10) inside the group. The second
  // rectangle continues from the first one's bottom edge.
  window->fillRect({20, 120, 150, 40}, 0xFFFFFF).fillRect({60, 160, 30, 30}, 0xFFFFFF);
  // Being a child of the panel is what fixes the mask's place there; without a parent it would be
  // read in the group's space.
  p.addChild(window);
  group->setMask(window);
  p.addChild(group);
}

void renderTextures(Container& p, TestScene::Parts& t) {
  t.renderTexture = std::make_shared<RenderTexture>(48, 32);
  auto content = std::make_shared<Container>();
  auto bg = std::make_shared<Graphics>();
  // Inset by half a pixel, the 1 px stroke covers exactly the outermost pixels of the 48×32
  // picture.
  bg->fillRect({0, 0, 48, 32}, 0x334455).strokeRect({0.5, 0.5, 47, 31}, 1, 0xF6D55C);
  content->addChild(bg);
  sprite(*content, t.quib, 4, 8);
  sprite(*content, t.dorl, 26, 8);
  sprite(*content, t.arrow, 16, 1);
  // Not added to the panel, so it shows only through the texture. It is kept here for prepare() to
  // render.
  t.renderTextureContent = content;

  Texture rt = t.renderTexture->texture();
  sprite(p, rt, 10, 10);
  sprite(p, rt, 110, 10)->tint = 0xFFA0A0;
  sprite(p, rt, 10, 56, {}, 2);
  auto flipped = sprite(p, rt, 110, 56, {}, 2);
  flipped->flipX = true;
  // Flipping without a pivot turns the 96 px wide sprite to the left of its position; moving it by
  // that width puts it back at 110 to 206.
  flipped->position.x += 96;
  // A region of a render texture is a texture like any other.
  sprite(p, rt.region({24, 0, 24, 24}), 10, 130, {}, 2.5);
  // At half scale a tile is 24×16, so the rectangle holds 5 tiles across and 3.75 down.
  auto tiled = std::make_shared<TilingSprite>(rt, 120, 60);
  tiled->position = {76, 130};
  tiled->tileScale = {0.5, 0.5};
  p.addChild(tiled);
}

void filterChain(Container& p, TestScene::Parts& t) {
  // The three sprites overlap on purpose of the filters: these work on the group's joined picture,
  // so the outline runs round the whole shape and not round each sprite.
  auto make = [&](double x, double y) {
    auto group = std::make_shared<Container>();
    group->position = {x, y};
    sprite(*group, t.quib, 0, 0, {}, 3);
    sprite(*group, t.dorl, 20, 6, {}, 3);
    sprite(*group, t.quib, 40, 12, {}, 3);
    p.addChild(group);
    return group;
  };
  make(10, 10); // unfiltered, for comparison
  auto chained = make(110, 10);
  auto outline = std::make_shared<Filter>(outlineSource);
  // Three doubles to match the shader's vec3.
  outline->uniforms["uColour"] = std::array<double, 3>{1.0, 0.8, 0.2};
  // Widens the group's bounds by one pixel on each side, which is where the shader draws its line.
  outline->padding = 1;
  // The picture turns grey first, so the outline added next keeps its yellow, and the last step
  // fades both together.
  chained->filters = {std::make_shared<ColorMatrixFilter>(ColorMatrixFilter::greyscale(1)), outline,
                      std::make_shared<AlphaFilter>(0.6)};
  // The same filters in another order give another picture.
  auto reordered = make(10, 110);
  // Here the outline exists before the greyscale step and turns grey too. Both groups share one
  // outline filter, so changing its uniforms affects both.
  reordered->filters = {outline,
                        std::make_shared<ColorMatrixFilter>(ColorMatrixFilter::greyscale(1))};
  auto paletted = make(110, 110);
  auto palette = std::make_shared<Filter>(paletteSource);
  palette->uniforms["uPalette"] = t.palette;
  paletted->filters = {palette};
}

void colourMatrices(Container& p, TestScene::Parts& t) {
  using M = ColorMatrixFilter;
  const M::Matrix5x4 matrices[] = {
      M::identity(),    M::brightness(0.5), M::greyscale(1),
      M::saturation(2), M::tint(0x40A0FF),  M::multiply(M::brightness(1.5), M::greyscale(0.5))};
  for (int i = 0; i < 6; ++i) {
    // Three columns of two rows with 56 px pictures; i = 4 lands at (74, 106).
    auto s = sprite(p, t.ramp, 10 + 64 * (i % 3), 10 + 96 * (i / 3), {}, 1.75);
    auto f = std::make_shared<M>(matrices[i]);
    // Tied to the position of the last matrix, so this test and the loop's count have to follow
    // any change to the list.
    if (i == 5) {
      f->setMix(0.5);
    }
    s->filters = {f};
  }
}

void tiling(Container& p, TestScene::Parts& t) {
  auto a = std::make_shared<TilingSprite>(t.checker, 180, 50);
  a->position = {10, 10};
  // Moves the tile origin, marked by the checker's white pixel, to 3, 11, 19… across and 2, 10,
  // 18… down from the rectangle's corner.
  a->tilePosition = {3, 2};
  p.addChild(a);
  auto b = std::make_shared<TilingSprite>(t.quib, 180, 64);
  b->position = {10, 70};
  // Makes the tiles 32 px wide, the distance after which animate() wraps the scroll.
  b->tileScale = {2, 2};
  // The horizontal start must match the -5 in animate(), or the first step would jump.
  b->tilePosition = {-5, 0};
  t.scroller = b;
  p.addChild(b);
  auto c = std::make_shared<TilingSprite>(t.stripes, 90, 50);
  c->position = {100, 170};
  c->anchor = {0.5, 0.5};
  c->tint = 0xFFD080;
  c->alpha = 0.7;
  // Stretches the rectangle and its tiles together: 90 becomes 180 px wide, centred on (100, 170),
  // so it covers x from 10 to 190.
  c->scale = {2, 1};
  p.addChild(c);
}

void meshes(Container& p, TestScene::Parts& t) {
  auto grid = std::make_shared<Mesh>();
  grid->texture = t.ramp;
  constexpr int n = 5;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Steps of 0.25 match the ramp's white grid, drawn every 8 of its 32 pixels, so the grid
      // lines follow the bent mesh edges.
      double u = i / double(n - 1), v = j / double(n - 1);
      grid->vertices.push_back(
          {20 + 110 * u + 8 * std::sin(j * 0.9), 15 + 110 * v + 6 * std::cos(i * 1.1)});
      grid->uvs.push_back({u, v});
    }
  }
  for (std::uint32_t j = 0; j + 1 < n; ++j) {
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      std::uint32_t a = j * n + i;
      // Two triangles for each cell, sharing the diagonal from a + 1 to a + n. The first cell
      // gives 0, 1, 5 and 1, 6, 5.
      grid->indices.insert(grid->indices.end(), {a, a + 1, a + n, a + 1, a + n + 1, a + n});
    }
  }
  p.addChild(grid);

  auto fan = std::make_shared<Mesh>();
  fan->texture = t.quib;
  fan->position = {160, 160};
  fan->vertices.push_back({0, 0});
  fan->uvs.push_back({0.5, 0.5});
  for (int k = 0; k < 6; ++k) {
    double a = pi / 3 * k;
    fan->vertices.push_back({34 * std::cos(a), 34 * std::sin(a)});
    fan->uvs.push_back({0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
    // Vertex 0 is the middle and 1 to 6 the rim. The modulo closes the fan: k = 5 gives 0, 6, 1.
    fan->indices.insert(fan->indices.end(), {0u, 1u + k, 1u + (k + 1) % 6});
  }
  fan->tint = 0xFFE0A0;
  p.addChild(fan);

  auto trapezoid = std::make_shared<Mesh>();
  trapezoid->texture = t.checker;
  trapezoid->vertices = {{20, 150}, {90, 150}, {110, 190}, {5, 190}};
  trapezoid->uvs = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
  // Brings the coordinates down to 0…1, the corners of the checker's frame. Larger values would
  // not repeat the tile but read other parts of the atlas.
  for (auto& uv : trapezoid->uvs) {
    uv = {uv.x / 4, uv.y / 2};
  }
  trapezoid->indices = {0, 1, 2, 0, 2, 3};
  p.addChild(trapezoid);
}

void shapes(Container& p, TestScene::Parts&) {
  auto g = std::make_shared<Graphics>();
  g->fillRect({10, 10, 60, 40}, 0x2A9D8F);
  g->fillCircle({120, 35}, 25, 0xE9C46A);
  std::vector<Vec2> star;
  for (int k = 0; k < 10; ++k) {
    // Starts straight up, since y grows downwards, and steps by 36 degrees. The radius of 12 at
    // odd corners makes them reflex, so the star takes the ear clipping path in fillPolygon().
    double r = k % 2 == 0 ? 30 : 12, a = -pi / 2 + pi / 5 * k;
    star.push_back({60 + r * std::cos(a), 110 + r * std::sin(a)});
  }
  g->fillPolygon(star, 0xF4A261);
  const Vec2 zig[] = {{110, 90}, {130, 130}, {150, 90}, {170, 130}, {190, 90}};
  g->polyline(zig, 3, 0xE76F51);
  // The half pixel offset lets the 1 px stroke cover whole pixels.
  g->strokeRect({10.5, 150.5, 80, 40}, 1, 0xFFFFFF);
  g->strokeRect({110, 150, 80, 40}, 4, 0x8AB17D);
  // Added after the first rectangle and the circle, so it lies over parts of both and shows them
  // through.
  g->fillRect({50, 20, 100, 20}, 0x264653, 0.6);
  g->line({100, 190}, {190, 140}, 2, 0xF1FAEE);
  p.addChild(g);
}

struct Panel {
  const char* name;
  Builder build;
};

// The order here sets each panel's place in the grid, and the name serves as label and as key for
// the constructor. The twelve entries fill the 4×3 grid; another one would fall below the height
// that build() sets.
constexpr Panel panels[] = {
    {"anchors", anchors},
    {"pivots", pivots},
    {"flips", flips},
    {"tint-alpha", tintAndAlpha},
    {"zindex", zOrder},
    {"masks", masks},
    {"render-texture", renderTextures},
    {"filter-chain", filterChain},
    {"colour-matrix", colourMatrices},
    {"tiling", tiling},
    {"mesh", meshes},
    {"shapes", shapes},
};

} // namespace

TestScene::TestScene() { build(""); }

TestScene::TestScene(std::string_view panel) {
  bool known = false;
  for (const auto& p : panels) {
    known = known || panel == p.name;
  }
  // Checked before building, because build() would skip every panel for an unknown name and leave
  // an empty stage.
  if (!known) {
    throw core::Error("unknown test panel \"" + std::string(panel) + "\"");
  }
  build(panel);
}

// Defined here, where Parts is a complete type, since destroying the unique pointer to it needs
// that.
TestScene::~TestScene() = default;

const std::vector<std::string>& TestScene::panelNames() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& p : panels) {
      v.emplace_back(p.name);
    }
    return v;
  }();
  return names;
}

// An empty `only` builds every panel. Both parts_ and stage_ are made afresh, so the handles
// belong to the new stage.
void TestScene::build(std::string_view only) {
  parts_ = std::make_unique<Parts>();
  stage_ = std::make_shared<Container>();
  stage_->label = "test scene";
  int slot = 0;
  for (const auto& def : panels) {
    if (!only.empty() && only != def.name) {
      continue;
    }
    auto panel = std::make_shared<Container>();
    panel->label = def.name;
    // slot counts the panels built, not table entries, so a single panel sits at the origin
    // whatever its place in the table.
    panel->position = {panelSize * (slot % 4), panelSize * (slot / 4)};
    auto bg = std::make_shared<Graphics>();
    // Alternates the two shades like a chessboard: slot 0 is dark and slot 4, just below it, is
    // light.
    bg->fillRect({0, 0, panelSize, panelSize}, slot % 2 == (slot / 4) % 2 ? 0x1E2A36 : 0x26384A);
    // Goes in first so that panel content with a zIndex of 0 draws over it.
    panel->addChild(bg);
    def.build(*panel, *parts_);
    stage_->addChild(panel);
    ++slot;
  }
  width_ = only.empty() ? panelSize * 4 : panelSize;
  height_ = only.empty() ? panelSize * 3 : panelSize;
  // The scanlines apply to the full grid only; a single panel is shown without them.
  if (only.empty()) {
    auto scanlines = std::make_shared<Filter>(scanlineSource);
    scanlines->uniforms["uDim"] = 0.8;
    stage_->filters = {scanlines};
  }
}

// Draws the render texture panel's content into its texture. Call it before rendering the stage,
// whose sprites use that texture; it does nothing when the panel was not built.
void TestScene::prepare(Renderer& renderer) {
  if (parts_->renderTexture) {
    renderer.render(*parts_->renderTextureContent, *parts_->renderTexture);
  }
}

void TestScene::animate(double elapsedMs) {
  // Positions are worked out from the total time and not from each step, so rounding does not
  // build up in them.
  parts_->timeMs += elapsedMs;
  if (parts_->spinner) {
    // One radian a second from the angle set by pivots(), a full turn in about 6.3 seconds.
    parts_->spinner->rotation = pi / 6 + parts_->timeMs / 1000;
  }
  if (parts_->scroller) {
    // Moves 1 px every 40 ms and wraps after 32 px, or 1280 ms. That is exactly one tile, 16 px at
    // scale 2, so the wrap does not show.
    parts_->scroller->tilePosition.x = -5 + std::fmod(parts_->timeMs / 40, 32);
  }
}

} // namespace vrw::gfx
