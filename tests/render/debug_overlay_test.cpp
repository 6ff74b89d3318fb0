/*
 * Checks the debug overlay from its parts up to drawn pixels. The first tests cover the colour per
 * item type, the projected edges of a box and the search for the item under the pointer. The
 * DebugOverlayDrawing tests then put the overlay into a RoomRenderer as a room decoration, draw
 * the room and read pixels at projected world positions. The types chosen in the display settings
 * govern both what is drawn and what the pointer can find.
 */
#include "../gfx/gl_helpers.hpp"
#include "room_test_support.hpp"

#include "render/debug_overlay.hpp"
#include "render/projection.hpp"
#include "render/room_renderer.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vrw::render {
namespace {

using namespace testing;
using world::ItemType;

TEST(DebugOverlay, BoxColoursByType) {
  struct Case {
    ItemType type;
    gfx::Colour colour;
  };
  for (const Case& c : {Case{ItemType::quib, 0x0091FF}, Case{ItemType::dorl, 0xF200FF},
                        Case{ItemType::wall, 0x9B9B9B}, Case{ItemType::portal, 0xFF00FF},
                        Case{ItemType::switch_, 0xCCDD00}, Case{ItemType::ball, 0xFF9944},
                        Case{ItemType::outOfBounds, 0x606060}}) {
    EXPECT_EQ(boundingBoxColour(c.type), c.colour) << world::itemTypeName(c.type);
  }
  // Every type that is ever in a room has a colour of its own kind.
  for (std::size_t t = 0; t < world::itemTypeCount; ++t) {
    // The cast relies on the enum's values running from 0 without gaps. A new in-play type with no
    // colour fails here, as its result is empty.
    const auto type = static_cast<ItemType>(t);
    if (world::isInPlayType(type)) {
      EXPECT_TRUE(boundingBoxColour(type).has_value()) << world::itemTypeName(type);
    }
  }
}

TEST(DebugOverlay, AWireFrameHasTwelveEdgesThroughItsEightCorners) {
  const auto lines = wireFrameOf({0, 0, 0, 16, 16, 12}, {1, 0});
  // Twelve edges give 24 end points, and each corner is shared by three edges, so the set shrinks
  // to 8. The points are compared exactly, so edges meeting at a corner must yield identical
  // coordinates.
  ASSERT_EQ(lines.size(), 12u);
  std::set<std::pair<double, double>> corners;
  for (const auto& l : lines) {
    corners.insert({l.from.x, l.from.y});
    corners.insert({l.to.x, l.to.y});
  }
  EXPECT_EQ(corners.size(), 8u);
  // The top of the box stands 12 pixels over its bottom.
  EXPECT_TRUE(corners.contains({0, -12}));
  EXPECT_TRUE(corners.contains({0, 0}));
}

TEST(DebugOverlay, ThePointerFindsTheSmallestChosenBoxUnderItAndItsDestination) {
  TestRoom t;
  t.floor({-64, -64, -12, 128, 128, 12});
  t.quib({0, 0, 0});
  world::Item door = makeItem("door/far", ItemType::doorFrame, {32, 0, 0, 16, 8, 36});
  door.configAs<world::DoorFrameConfig>().toRoom = "moonbase1";
  t.add(std::move(door));
  DisplaySettings settings;
  settings.showBoundingBoxTypes = {"quib", "floor", "doorFrame"};
  const world::CameraAngle angle{1, 0};
  // Captures by reference, so the change to settings at the end of the test affects later calls.
  // The probe points are box centres: (6, 6, 10) for the quib's 12 × 12 × 20 box and (40, 4, 18)
  // for the door's.
  const auto at = [&](const world::Xyz& p) {
    return boundingBoxItemAt(*t.room, settings, angle, projectToScreen(p, angle));
  };
  ASSERT_NE(at({6, 6, 10}), nullptr);
  EXPECT_EQ(at({6, 6, 10})->id, "quib"); // over the floor too, but the smaller box wins
  EXPECT_EQ(at({-50, -50, 0})->id, "floor");
  EXPECT_EQ(at({1000, 1000, 0}), nullptr);
  const world::Item* doorItem = at({40, 4, 18});
  ASSERT_NE(doorItem, nullptr);
  EXPECT_EQ(boundingBoxDestination(*doorItem), "moonbase1");
  EXPECT_EQ(boundingBoxDestination(*at({6, 6, 10})), std::nullopt);
  EXPECT_EQ(boundingBoxLabel(*at({6, 6, 10})), "quib quib\nat (0, 0, 0)\nsize (12, 12, 20)");
  settings.showBoundingBoxTypes = {"floor"};
  EXPECT_EQ(at({6, 6, 10})->id, "floor"); // only chosen types are picked
}

class DebugOverlayDrawing : public gltest::GlTest {
protected:
  TestRoom t;
  PipelineLog log;

  std::unique_ptr<RoomRenderer> make() {
    RoomRendererOptions options;
    options.pipelineBuilder = countingBuilder(log);
    options.roomDecorations.push_back(debugOverlayDecoration());
    return std::make_unique<RoomRenderer>(t.context, t.room, options);
  }

  // The room's drawing with its origin in the middle of a 128 × 128 picture.
  gfx::Image drawn(RoomRenderer& r) {
    // The tick comes first so that the picture shows the room's present state, including items
    // moved since the last drawing.
    r.tick({});
    auto holder = std::make_shared<gfx::Container>();
    holder->position = {64, 64};
    holder->addChild(r.output());
    gfx::Image im = draw(*holder, 128, 128);
    // Takes the renderer's output out of this temporary parent, so that a test can draw the same
    // renderer again under a new one.
    holder->removeChildren();
    return im;
  }

  // Adds the same 64 pixel offset as drawn and projects with the camera at {1, 0}. The shift drops
  // the alpha byte and leaves 0xRRGGBB, so a pixel nothing was drawn on reads 0x000000.
  static std::uint32_t at(const gfx::Image& im, const world::Xyz& p) {
    const world::Xy s = projectToScreen(p, {1, 0});
    return gltest::rgba(im, static_cast<int>(64 + s.x), static_cast<int>(64 + s.y)) >> 8;
  }
};

TEST_F(DebugOverlayDrawing, OutlinesOnlyTheChosenTypesEachInItsColour) {
  t.quib({0, 0, 0});
  t.add(makeItem("wall", ItemType::wall, {16, -16, 0, 16, 16, 12}));
  t.add(makeItem("block", ItemType::block, {-16, 16, 0, 16, 16, 12}));
  t.context.displaySettings.showBoundingBoxTypes = {"quib", "wall"};
  auto r = make();
  const gfx::Image im = drawn(*r);
  // The dot at each origin is filled in the type's colour; the block is not drawn.
  EXPECT_EQ(at(im, {0, 0, 0}), 0x0091FFu);
  EXPECT_EQ(at(im, {16, -16, 0}), 0x9B9B9Bu);
  EXPECT_EQ(at(im, {-16, 16, 0}), 0x000000u);
}

// The first drawing makes the overlay show the quib at its old place. The second must show the dot
// at the new place and nothing at the old one, so a box built once and left alone would fail.
TEST_F(DebugOverlayDrawing, FollowsAnItemAsItMoves) {
  world::Item& quib = t.quib({0, 0, 0});
  t.context.displaySettings.showBoundingBoxTypes = {"quib"};
  auto r = make();
  (void)drawn(*r);
  world::moveItemTo(*t.room, quib, {-24, 24, 0});
  const gfx::Image im = drawn(*r);
  EXPECT_EQ(at(im, {-24, 24, 0}), 0x0091FFu);
  EXPECT_EQ(at(im, {0, 0, 0}), 0x000000u);
}

TEST_F(DebugOverlayDrawing, NothingIsMadeWhileNoTypeIsChosen) {
  t.quib({0, 0, 0});
  auto r = make();
  const gfx::Image im = drawn(*r);
  EXPECT_EQ(at(im, {0, 0, 0}), 0x000000u);
  // A black pixel could also come from an invisible outline, so the layer itself must have no
  // children.
  EXPECT_TRUE(r->frontLayer()->children().empty());
}

} // namespace
} // namespace vrw::render
