/*
 * Checks the scene tree and the step that flattens it into render commands, without drawing a
 * pixel. Most tests pass a tree to build, which runs a FrameBuilder over it and returns the
 * command list, its statistics and a short string with one letter per command. Order, bounds and
 * parent rules are asked of the nodes directly. Trees are changed and built again within a test,
 * so a build must follow the current state of the nodes.
 */
#include "gfx/filter.hpp"
#include "gfx/render_list.hpp"
#include "gfx/scene.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>
#include <numbers>

using namespace vrw::gfx;

namespace {

Texture solid(int w, int h) { return Texture::fromImage(Image(w, h, 0xFFFFFFFF)); }

struct Built {
  RenderList list;
  RenderStats stats;
  std::string shape; // one letter per command, to read the structure at a glance
};

Built build(const Container& root, double w = 100, double h = 100) {
  // One white pixel shared by all builds. Being static, it outlives the builder and the list
  // handed back.
  static auto white = TextureSource::fromImage(Image(1, 1, 0xFFFFFFFF));
  Built b;
  FrameBuilder builder(b.list, *white, true);
  BuildTarget target;
  // Fixes the visible area to 100 by 100 units by default; the tests for filters and masks depend
  // on it for what counts as off the target.
  target.rect = {0, 0, w, h};
  builder.build(root, Matrix{}, target);
  b.stats = summarise(b.list);
  for (const auto& c : b.list.commands) {
    // The command type's numeric value picks the letter, so this string must stay in the order of
    // that enum. In the tests below "<" opens a target and ">" closes it, "d" draws, "f" filters,
    // "m" applies a mask and "r" releases a temporary target.
    b.shape += "<>dtfmr"[static_cast<int>(c.type)];
  }
  return b;
}

std::shared_ptr<Sprite> add(Container& parent, const Texture& t, double x = 0, double y = 0) {
  auto s = std::make_shared<Sprite>(t);
  s->position = {x, y};
  parent.addChild(s);
  return s;
}

} // namespace

TEST(Batching, RunsOfOneTextureSourceBecomeOneDraw) {
  Texture sheet = solid(32, 32);
  Texture a = sheet.region({0, 0, 8, 8}), b = sheet.region({8, 0, 8, 8});
  Texture other = solid(8, 8);
  struct Case {
    const char* what;
    std::vector<int> pattern; // 0 = region a, 1 = region b, 2 = another source, 3 = shape
    int batches;
  };
  // Only neighbours in draw order can share a batch. In "runs" the last region uses the same
  // source as the first two, but joining them would move it beneath the sprites drawn in between,
  // so three batches remain.
  const Case cases[] = {
      {"regions of one sheet", {0, 1, 0, 1, 0, 1}, 1},
      {"alternating sources", {0, 2, 0, 2}, 4},
      {"a shape in between", {0, 0, 3, 1}, 3},
      {"runs", {0, 0, 2, 2, 2, 0}, 3},
  };
  for (const auto& c : cases) {
    Container stage;
    for (int p : c.pattern) {
      if (p == 3) {
        auto g = std::make_shared<Graphics>();
        g->fillRect({0, 0, 4, 4}, 0xFF0000);
        stage.addChild(g);
      } else {
        add(stage, p == 0 ? a : p == 1 ? b : other);
      }
    }
    auto built = build(stage);
    EXPECT_EQ(built.stats.batches, c.batches) << c.what;
    // Each sprite or rectangle is two triangles, six indices, however the batches are cut.
    EXPECT_EQ(built.list.indices.size(), c.pattern.size() * 6) << c.what;
  }
}

TEST(DrawOrder, ByZIndexWithTiesInChildOrder) {
  Container stage;
  std::vector<std::shared_ptr<Container>> kids;
  for (int i = 0; i < 4; ++i) {
    kids.push_back(std::make_shared<Container>());
    kids.back()->label = std::string(1, static_cast<char>('a' + i));
    stage.addChild(kids.back());
  }
  auto names = [&] {
    std::string s;
    for (const auto* c : stage.drawOrder()) {
      s += c->label;
    }
    return s;
  };
  EXPECT_EQ(names(), "abcd");
  kids[0]->setZIndex(2);
  // With a at 2 and c at -1, while b and d stay at 0, the order is c, b, d, a.
  kids[2]->setZIndex(-1);
  EXPECT_EQ(names(), "cbda");
  kids[3]->setZIndex(2); // ties with a, which comes first among the children
  EXPECT_EQ(names(), "cbad");
  auto e = std::make_shared<Container>();
  e->label = "e";
  // Inserted first among the children with z-index 0, e goes ahead of b, its equal, but still
  // after c at -1.
  stage.addChildAt(e, 0);
  EXPECT_EQ(names(), "cebad");
}

TEST(SceneTree, ChildrenMoveBetweenParentsAndCyclesAreRefused) {
  auto a = std::make_shared<Container>(), b = std::make_shared<Container>();
  auto c = std::make_shared<Container>();
  a->addChild(c);
  // Adding a child that already has a parent takes it away from the old one, so a node is never
  // listed twice.
  b->addChild(c);
  EXPECT_TRUE(a->children().empty());
  EXPECT_EQ(c->parent(), b.get());
  a->addChild(b);
  // At this point a holds b and b holds c; putting a under c would close a ring that a walk down
  // the tree could never leave.
  EXPECT_THROW(c->addChild(a), vrw::core::Error);
  EXPECT_THROW(b->addChild(b), vrw::core::Error);
  c->removeFromParent();
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_THROW(a->setMask(a), vrw::core::Error);
}

TEST(Bounds, FollowAnchorScaleFlipRotationAndPadding) {
  auto s = std::make_shared<Sprite>(solid(10, 4));
  s->anchor = {0.5, 1};
  s->position = {20, 30};
  // The anchor is the middle of the bottom edge: x = 20 - 5 and y = 30 - 4.
  EXPECT_EQ(*s->boundsIn(Matrix{}), (Rect{15, 26, 10, 4}));
  s->scale = {2, 3};
  s->flipX = true;
  // Scaled to 20 by 12 about the same anchor: x = 20 - 10, y = 30 - 12. The flip changes nothing
  // here because the anchor is centred in x.
  EXPECT_EQ(*s->boundsIn(Matrix{}), (Rect{10, 18, 20, 12}));
  s->scale = {1, 1};
  s->flipX = false;
  s->rotation = std::numbers::pi / 2;
  // The quarter turn swaps width and height, and the part above the anchor swings to its right.
  // The checks need a tolerance because the cosine of the rounded angle is not exactly 0.
  Rect r = *s->boundsIn(Matrix{});
  EXPECT_NEAR(r.x, 20, 1e-9);
  EXPECT_NEAR(r.y, 25, 1e-9);
  EXPECT_NEAR(r.width, 4, 1e-9);
  EXPECT_NEAR(r.height, 10, 1e-9);

  Container group;
  add(group, solid(4, 4), 0, 0);
  add(group, solid(4, 4), 10, 0)->visible = false;
  // The hidden child at x = 10 adds nothing to the bounds.
  EXPECT_EQ(group.localBounds(), (Rect{0, 0, 4, 4}));
  auto f = std::make_shared<AlphaFilter>(0.5);
  f->padding = 2;
  group.filters = {f};
  // Padding counts on all four sides: 4 + 2 + 2 = 8, starting at -2.
  EXPECT_EQ(group.localBounds(), (Rect{-2, -2, 8, 8}));
  // An empty container has no bounds at all, which is not the same as a rectangle of size zero.
  EXPECT_FALSE(Container().boundsIn(Matrix{}).has_value());
}

TEST(Isolation, FiltersChainThroughTemporaryTargetsSizedToTheNode) {
  Container stage;
  auto group = std::make_shared<Container>();
  add(*group, solid(8, 8), 10.25, 20);
  // The null entry in the middle must be skipped, leaving two passes.
  group->filters = {std::make_shared<AlphaFilter>(0.5), nullptr,
                    std::make_shared<ColorMatrixFilter>()};
  stage.addChild(group);
  auto built = build(stage);
  // screen: [temp: draw] [temp: first filter] release, second filter onto the screen, release
  EXPECT_EQ(built.shape, "<<d><f>rfr>");
  // The sprite spans x from 10.25 to 18.25, rounded outwards to 10 and 19, hence nine columns.
  EXPECT_EQ(built.list.commands[1].rect, (Rect{10, 20, 9, 8})); // whole pixels around it
  EXPECT_EQ(built.stats.filterPasses, 2);

  group->filters[0]->enabled = false;
  // With one active filter left no second temporary target is needed: its result goes straight to
  // the screen.
  EXPECT_EQ(build(stage).shape, "<<d>fr>");
  group->filters.clear();
  EXPECT_EQ(build(stage).shape, "<d>");
  group->position = {500, 0}; // filtered but off the target: nothing to do
  group->filters = {std::make_shared<AlphaFilter>(0.5)};
  EXPECT_EQ(build(stage).shape, "<>");
}

TEST(Isolation, MasksRenderIntoTheirOwnTargetAndAreNotDrawnThemselves) {
  Container stage;
  auto content = add(stage, solid(20, 20));
  auto mask = add(stage, solid(10, 10), 5, 5);
  content->setMask(mask);
  auto built = build(stage);
  // Content and mask are each drawn into a target of their own, combined by "m", and both targets
  // are released. The mask gets no draw command of its own on the screen.
  EXPECT_EQ(built.shape, "<<d><d>mrr>");
  EXPECT_EQ(built.list.commands[1].rect, (Rect{5, 5, 10, 10})); // content ∩ mask
  EXPECT_EQ(built.stats.batches, 2);

  mask->position = {50, 50}; // no overlap: nothing shows
  EXPECT_EQ(build(stage).shape, "<>");
  content->setMask(nullptr);
  EXPECT_EQ(build(stage).shape, "<dd>"); // the former mask is drawn again

  auto a = std::make_shared<Sprite>(solid(4, 4)), b = std::make_shared<Sprite>(solid(4, 4));
  a->setMask(b);
  b->setMask(a);
  Container loop;
  auto holder = std::make_shared<Container>();
  add(*holder, solid(4, 4));
  loop.addChild(holder);
  // The holder is outside the ring but its mask leads into it: b is masked by a, which is masked
  // by b. The build has to report this instead of following the masks for ever.
  holder->setMask(b);
  EXPECT_THROW(build(loop), vrw::core::Error);
  a->setMask(nullptr); // masks are held strongly: break the loop
}

TEST(PixelSnapping, AxisAlignedCornersLandOnWholePixels) {
  auto white = TextureSource::fromImage(Image(1, 1, 0xFFFFFFFF));
  RenderList list;
  FrameBuilder b(list, *white, true);
  // Corner 0 is at 2 * -0.5 + 10.4 = 9.4 and 5.6, which round to 9 and 6. The opposite corner, at
  // 15.4 and 9.6, is rounded on its own to 15 and 10.
  auto c = b.place(Matrix{2, 0, 0, 2, 10.4, 5.6}, Rect{-0.5, 0, 3, 2});
  EXPECT_EQ(c[0], (Vec2{9, 6}));
  EXPECT_EQ(c[2], (Vec2{15, 10}));
  // Rotated: only the origin snaps, the shape keeps its exact size.
  Matrix r = Matrix::translation(3.3, 4.7) * Matrix::rotation(std::numbers::pi / 4);
  auto d = b.place(r, Rect{0, 0, 1, 0});
  EXPECT_EQ(d[0], (Vec2{3, 5}));
  EXPECT_NEAR(d[1].x - d[0].x, std::sqrt(0.5), 1e-12);
  // The last argument turns snapping off, so the fraction survives.
  FrameBuilder exact(list, *white, false);
  EXPECT_EQ(exact.place(Matrix::translation(0.25, 0), Rect{0, 0, 1, 1})[0], (Vec2{0.25, 0}));
}

TEST(MeshCheck, BadGeometryFailsWithAClearMessage) {
  Container stage;
  auto m = std::make_shared<Mesh>();
  m->texture = solid(2, 2);
  m->vertices = {{0, 0}, {1, 0}, {0, 1}};
  // Two uvs for three vertices must be refused; further down the counts match but index 3 points
  // past the last vertex. Both are found while building the frame, not when the fields are set.
  m->uvs = {{0, 0}, {1, 0}};
  m->indices = {0, 1, 2};
  stage.addChild(m);
  EXPECT_THROW(build(stage), vrw::core::Error);
  m->uvs.push_back({0, 1});
  m->indices = {0, 1, 3};
  EXPECT_THROW(build(stage), vrw::core::Error);
  m->indices = {0, 1, 2};
  EXPECT_EQ(build(stage).stats.batches, 1);
}

TEST(TexturePixels, PremultiplyRoundsEveryChannelAndAlphaAndLeavesAlphaAlone) {
  // Every channel value against every alpha, with the red, green and blue channels distinct so a
  // fast path that copies or clears the wrong bytes shows up.
  Image image(256, 256);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      std::uint8_t* p = image.pixel(c, a);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(255 - c);
      // The product is cut to a byte, but 7 is odd, so blue still takes all 256 values, in another
      // order than red and green.
      p[2] = static_cast<std::uint8_t>(c * 7);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  const auto source = TextureSource::fromImage(image);
  const auto& out = source->premultipliedPixels();
  ASSERT_EQ(out.size(), image.pixels.size());
  for (std::size_t i = 0; i < out.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    for (std::size_t k = 0; k < 3; ++k) {
      // Adding 127 before the division rounds to the nearest value: 1 * 128 gives 255 / 255 = 1,
      // while 1 * 127 gives 254 / 255 = 0.
      ASSERT_EQ(out[i + k], (image.pixels[i + k] * a + 127) / 255) << "pixel " << i / 4;
    }
    ASSERT_EQ(out[i + 3], a);
  }
}
