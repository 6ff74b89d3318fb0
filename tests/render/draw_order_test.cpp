/*
 * Checks how room items get their back-to-front order, from the box an item is sorted by to the
 * layer it is drawn on. The steps are tested alone and then together through DrawOrder::sort,
 * which computes render boxes for the camera's quarter, has the broad phase find pairs with
 * overlapping projections, turns pairs into graph edges from the item behind to the one in front,
 * and sorts the graph. compareDepth reads the broad phase and boxes that the last sort left, so
 * DrawOrder::compare sorts first. Per-quarter expectations run (1,0), (0,1), (−1,0), (0,−1).
 */
#include "draw_order_support.hpp"

#include "core/error.hpp"
#include "render/draw_order.hpp"
#include "world/camera.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace vrw::render {
namespace {

using testing::block;
using testing::DrawOrder;
using ::testing::ElementsAre;
using testing::idsOf;
using testing::makeItem;
using testing::signOf;
using testing::wall;
using world::Box;
using world::CameraAngle;
using world::Item;
using world::ItemType;
using world::quarterAngles;
using world::Xyz;

// The names fit quarter (1, 0), where screen x is y − x: growing x moves left on the screen, so
// left is +x, and a wall on the away side stands at the high end of y.
const Xyz away{0, 1, 0};
const Xyz towards{0, -1, 0};
const Xyz left{1, 0, 0};
const Xyz right{-1, 0, 0};

Item doorFrame(const char* part, Xyz direction, const Box& box) {
  world::DoorFrameConfig config;
  config.direction = direction;
  config.toRoom = "next";
  config.part = part;
  return makeItem(std::string("d/") + part, ItemType::doorFrame, box, config);
}

// The box keeps the same place and size whichever way onFloorEdge is set, so a difference in the
// render box can only come from that flag.
Item doorLegs(bool onFloorEdge) {
  world::DoorLegsConfig config;
  config.direction = towards;
  config.toRoom = "next";
  config.onFloorEdge = onFloorEdge;
  config.height = 2;
  return makeItem("d/legs", ItemType::doorLegs, {48, -24, 0, 32, 24, 24}, config);
}

Item floorWithSides(std::vector<Xyz> sides) {
  world::FloorConfig config;
  config.floorType = "standable";
  config.doorExpandedSides = std::move(sides);
  return makeItem("f", ItemType::floor, {0, -8, -36, 128, 136, 36}, config);
}

Item monster(world::MonsterKind which, const Box& box) {
  world::MonsterConfig config;
  config.which = which;
  config.movement = "clockwise";
  config.activated = "on";
  return makeItem("m", ItemType::monster, box, config);
}

// A block carries its style in a BlockConfig and the other styled types in a StyleConfig, so the
// config has to be chosen by type.
Item styled(ItemType type, const char* style, const Box& box) {
  if (type == ItemType::block) {
    world::BlockConfig config;
    config.style = style;
    return makeItem("s", type, box, config);
  }
  return makeItem("s", type, box, world::StyleConfig{style});
}

Item pickup(const char* gives) {
  world::PickupConfig config;
  config.gives = gives;
  return makeItem("p", ItemType::pickup, {0, 0, 0, 16, 16, 12}, config);
}

// block() gives a size of 16 by 16 by 12; replacing the box in the state afterwards lets a test
// choose the size as well as the place.
Item blockAt(std::string id, const Box& box) {
  Item item = block(std::move(id), box.x, box.y, box.z);
  item.state.box = box;
  return item;
}

TEST(RenderBoxes, FollowTheItemTypeUnderEveryQuarter) {
  using Boxes = std::array<std::optional<RenderBox>, 4>; // by quarter (1,0), (0,1), (−1,0), (0,−1)
  const auto same = [](RenderBox b) { return Boxes{b, b, b, b}; };
  // The plain split suits boxes that change when x turns round, at quarters 2 and 3; the
  // alternating one suits those that change when y turns round, at quarters 1 and 2.
  const auto pairs = [](std::optional<RenderBox> first, std::optional<RenderBox> second,
                        bool alternate) {
    // alternate: q0 and q3 share a box, q1 and q2 the other; else q0 q1 | q2 q3.
    return alternate ? Boxes{first, second, second, first} : Boxes{first, first, second, second};
  };
  // A render box is a size followed by an offset from the item's own position. The three-tile
  // walls are 48 long, and their physical height of 9999 is cut down to 55.75 with no thickness at
  // all.
  const RenderBox flatAlongX{{48, 0, 55.75}, {}};
  // The towards wall's box starts at y = −16, so the offset of 16 puts its flat render box at y =
  // 0, on the side that faces the room.
  const RenderBox flatAlongXOutward{{48, 0, 55.75}, {0, 16, 0}};
  const RenderBox flatAlongY{{0, 48, 55.75}, {}};
  const RenderBox flatAlongYOutward{{0, 48, 55.75}, {16, 0, 0}};
  // Quib's render box is 15 wide on a physical width of 12: a margin of 0.5 at one end and 2.5 at
  // the other, since −0.5 + 15 = 14.5 = 12 + 2.5. On a reversed axis the two margins change ends,
  // and the offset becomes −2.5.
  Item quib = world::makePlayable(ItemType::quib, {0, 0, 0, 12, 12, 12});
  Item blocker = makeItem("b", ItemType::blocker, {0, 0, 0, 12, 12, 12});
  // An empty expectation covers two situations: a wall hidden at that quarter, and an item that
  // has no render box of its own and sorts by its physical one. renderBoxOf answers both alike;
  // isSortable tells them apart.
  struct Case {
    const char* what;
    Item item;
    Boxes expected;
  };
  // Some of the numbers worked out: at quarter (1, 0) the near post spans x 48 to 48 + 9 = 57,
  // where the lintel starts (56 + 1), and the lintel ends at 72, where the far post starts. Door
  // legs keep the top 6 of their 24 units (18 + 6) and the floor the top 10 of its 36 (26 + 10).
  // The hooter's margins along y are 1 and −2, which turns 16 into 15; with y reversed they change
  // ends and the offset goes from −1 to 2.
  const Case cases[] = {
      {"an away wall lies flat along x, hidden when it faces the viewer",
       wall("w", away, {0, 128, 0, 48, 16, 9999}, 3),
       {flatAlongX, std::nullopt, std::nullopt, flatAlongX}},
      {"a towards wall's box stands one block outward",
       wall("w", towards, {0, -16, 0, 48, 16, 9999}, 3),
       {std::nullopt, flatAlongXOutward, flatAlongXOutward, std::nullopt}},
      {"a left wall runs along y", wall("w", left, {128, 0, 0, 16, 48, 9999}, 3),
       pairs(flatAlongY, std::nullopt, false)},
      {"a right wall", wall("w", right, {-16, 0, 0, 16, 48, 9999}, 3),
       pairs(std::nullopt, flatAlongYOutward, false)},
      {"the lintel of a near door", doorFrame("top", towards, {56, -24, 24, 16, 24, 24}),
       same({{15, 8, 24}, {1, 16, 0}})},
      {"the near post of a near door is the wide one until x turns round",
       doorFrame("near", towards, {48, -24, 0, 8, 24, 48}),
       pairs(RenderBox{{9, 8, 48}, {0, 16, 0}}, RenderBox{{8, 8, 48}, {0, 16, 0}}, false)},
      {"the far post of a near door widens backwards once x turns round",
       doorFrame("far", towards, {72, -24, 0, 8, 24, 48}),
       pairs(RenderBox{{8, 8, 48}, {0, 16, 0}}, RenderBox{{9, 8, 48}, {-1, 16, 0}}, false)},
      {"the far post of a left door, whose posts run along y",
       doorFrame("far", left, {128, 72, 0, 24, 8, 48}),
       pairs(RenderBox{{8, 8, 48}, {}}, RenderBox{{8, 9, 48}, {0, -1, 0}}, true)},
      {"door legs on a floor edge, while their door is near", doorLegs(true),
       pairs(RenderBox{{32, 8, 6}, {0, 16, 18}}, std::nullopt, true)},
      {"door legs away from a floor edge sort by their box", doorLegs(false), Boxes{}},
      {"a floor's top ten units, widened under its far doorways",
       floorWithSides({towards, left, away}),
       Boxes{RenderBox{{128.32, 136.32, 10}, {0, 0, 26}},
             RenderBox{{128.32, 136.32, 10}, {0, -0.32, 26}},
             RenderBox{{128.32, 136.32, 10}, {-0.32, -0.32, 26}},
             RenderBox{{128.32, 136.32, 10}, {-0.32, 0, 26}}}},
      {"quib's margins, mirrored along a reversed axis", quib,
       Boxes{RenderBox{{15, 15, 13}, {-0.5, -0.5, 0}}, RenderBox{{15, 15, 13}, {-0.5, -2.5, 0}},
             RenderBox{{15, 15, 13}, {-2.5, -2.5, 0}}, RenderBox{{15, 15, 13}, {-2.5, -0.5, 0}}}},
      {"margins on both sides stay centred on the box",
       makeItem("s", ItemType::pushableBlock, {0, 0, 0, 16, 16, 12}),
       same({{18, 18, 12}, {-1, -1, 0}})},
      {"a monster by its kind, reaching below its box",
       monster(world::MonsterKind::cyberman, {0, 0, 0, 16, 16, 12}),
       same({{16, 16, 17}, {0, 0, -3}})},
      {"a pickup by what it gives, with a negative margin", pickup("hooter"),
       pairs(RenderBox{{20, 15, 13}, {-2, -1, 0}}, RenderBox{{20, 15, 13}, {-2, 2, 0}}, true)},
      {"a block by its style", styled(ItemType::block, "tower", {0, 0, 0, 16, 16, 12}),
       Boxes{RenderBox{{19, 19, 12}, {0, 0, 0}}, RenderBox{{19, 19, 12}, {0, -3, 0}},
             RenderBox{{19, 19, 12}, {-3, -3, 0}}, RenderBox{{19, 19, 12}, {-3, 0, 0}}}},
      {"an entry of none: an empty box at the near corner", blocker,
       Boxes{RenderBox{{}, {0, 0, 0}}, RenderBox{{}, {0, 12, 0}}, RenderBox{{}, {12, 12, 0}},
             RenderBox{{}, {12, 0, 0}}}},
      {"no entry: the physical box", styled(ItemType::portableBlock, "cube", {0, 0, 0, 16, 16, 12}),
       Boxes{}},
      {"no entry for the style", styled(ItemType::block, "organic", {0, 0, 0, 16, 16, 12}),
       Boxes{}},
  };
  for (const Case& c : cases) {
    // The index ties quarterAngles to the expectations, so both have to list the quarters in the
    // same order.
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(std::string(c.what) + ", quarter " + std::to_string(q));
      const auto box = renderBoxOf(c.item, quarterAngles[q], tessarelMeta());
      // ASSERT leaves the test on a mismatch, so the block below does not dereference an empty
      // expectation.
      ASSERT_EQ(box.has_value(), c.expected[q].has_value());
      if (box) {
        for (auto [got, want] : {std::pair{box->size, c.expected[q]->size},
                                 std::pair{box->offset, c.expected[q]->offset}}) {
          // Margins such as 0.32 have no exact binary form, so the sums are compared with a
          // tolerance.
          EXPECT_NEAR(got.x, want.x, 1e-9);
          EXPECT_NEAR(got.y, want.y, 1e-9);
          EXPECT_NEAR(got.z, want.z, 1e-9);
        }
      }
    }
  }
}

TEST(Sortable, FixedLayersAndNearWallsStayOutOfSorting) {
  Item fixed = block("fixed", 0, 0, 0);
  fixed.fixedZIndex = 1000;
  const Item farWall = wall("far", away, {0, 128, 0, 16, 16, 9999}, 1);
  const Item nearWall = wall("near", towards, {0, -16, 0, 16, 16, 9999}, 1);
  const Item plain = block("plain", 0, 0, 0);
  EXPECT_FALSE(isSortable(fixed, {1, 0}));
  EXPECT_TRUE(isSortable(farWall, {1, 0}));
  // The same wall is left out at one quarter and sorted at the opposite one, so sortability has to
  // be asked again after a turn.
  EXPECT_FALSE(isSortable(nearWall, {1, 0}));
  EXPECT_TRUE(isSortable(nearWall, {-1, 0}));
  EXPECT_TRUE(isSortable(plain, {0, -1}));

  // Nothing orders a pair with an item that is not sorted, even where the pictures overlap.
  DrawOrder order;
  EXPECT_EQ(order.compare(plain, fixed, {1, 0}), 0);
}

TEST(Projections, OfTheRenderBoxAlongTheThreeEdgeDirectionsOfTheOutline) {
  const Item a = blockAt("a", {16, 32, 12, 16, 16, 12});
  Item b = makeItem("b", ItemType::pushableBlock, {16, 32, 12, 16, 16, 12}); // margins of 1
  DrawOrder order;
  order.sort({&a, &b}, {1, 0});
  const AxesProjections& pa = order.broadPhase.getItemAxesProjections(a);
  // Screen x is y − x; the other two are −(y + z) and −(x + z).
  EXPECT_DOUBLE_EQ(pa.zAxisProjectionMin, 32 - 32);
  // The extremes pair opposite ends of the box: with x from 16 to 32 and y from 32 to 48, y − x
  // runs from 32 − 32 = 0 to 48 − 16 = 32.
  EXPECT_DOUBLE_EQ(pa.zAxisProjectionMax, 48 - 16);
  EXPECT_DOUBLE_EQ(pa.xAxisProjectionMin, -(48 + 24));
  EXPECT_DOUBLE_EQ(pa.xAxisProjectionMax, -(32 + 12));
  EXPECT_DOUBLE_EQ(pa.yAxisProjectionMin, -(32 + 24));
  EXPECT_DOUBLE_EQ(pa.yAxisProjectionMax, -(16 + 12));
  const AxesProjections& pb = order.broadPhase.getItemAxesProjections(b);
  // With its margin of 1 the box spans x 15 to 33 and y 31 to 49, so the interval grows by 2 at
  // each end: −2 to 34, against 0 to 32 for the plain block.
  EXPECT_DOUBLE_EQ(pb.zAxisProjectionMin, 31 - 33);
  EXPECT_DOUBLE_EQ(pb.zAxisProjectionMax, 49 - 15);

  // A quarter turn on: screen x is x + y.
  order.sort({&a, &b}, {0, 1});
  const AxesProjections& turned = order.broadPhase.getItemAxesProjections(a);
  EXPECT_DOUBLE_EQ(turned.zAxisProjectionMin, 16 + 32);
  EXPECT_DOUBLE_EQ(turned.zAxisProjectionMax, 32 + 48);
  // With y turned round this projection follows z − y, whose least value is 12 − 48 = −36. The one
  // below still follows −(x + z) and keeps its minimum of −56.
  EXPECT_DOUBLE_EQ(turned.xAxisProjectionMin, -48 + 12);
  EXPECT_DOUBLE_EQ(turned.yAxisProjectionMin, -32 - 24);

  // Items the update did not see are projected by their box.
  const Item other = blockAt("other", {0, 0, 0, 16, 16, 12});
  const AxesProjections& po = order.broadPhase.getItemAxesProjections(other);
  // Asked after the unseen item, to show that projecting that one on demand leaves the stored
  // result for a as it was: 16 + 32 = 48.
  const AxesProjections& pa2 = order.broadPhase.getItemAxesProjections(a);
  EXPECT_DOUBLE_EQ(po.zAxisProjectionMin, 0);
  EXPECT_DOUBLE_EQ(po.zAxisProjectionMax, 32);
  EXPECT_DOUBLE_EQ(pa2.zAxisProjectionMin, 48);
}

// Which of two items is in front under each quarter: 1 the first, −1 the second, 0 no order.
TEST(CompareDepth, PairsInFrontOfAndBehindEachOtherUnderEveryQuarter) {
  struct Case {
    const char* what;
    Item a;
    Item b;
    std::array<int, 4> expected; // by quarter (1,0), (0,1), (−1,0), (0,−1)
  };
  // Three rows need their numbers. The diagonal pair only touches at screen x = −16 at quarter (1,
  // 0), so it needs no order there, but shares the whole span 0 to 32 at (0, 1). The
  // interpenetrating pair overlaps by 1 along x and by more on the other axes, so x decides. The
  // cyberman's render box dips 3 into the block while overlapping it by 2 along x, so render boxes
  // alone would choose x; height wins because the physical boxes just meet at z = 12.
  const Case cases[] = {
      {"neighbours along x: smaller x is nearer until x turns round",
       block("a", 0, 0, 0),
       block("b", 16, 0, 0),
       {1, 1, -1, -1}},
      {"neighbours along y", block("a", 0, 0, 0), block("b", 0, 16, 0), {1, -1, -1, 1}},
      {"stacked: the upper one is in front",
       block("a", 0, 0, 0),
       block("b", 0, 0, 12),
       {-1, -1, -1, -1}},
      {"diagonal neighbours side by side on screen need no order at two quarters",
       block("a", 0, 0, 0),
       block("b", 16, -16, 0),
       {0, 1, 0, -1}},
      {"interpenetrating: the shallowest way out decides",
       blockAt("a", {0, 0, 0, 16, 16, 12}),
       blockAt("b", {15, 2, 2, 16, 12, 8}),
       {1, 1, -1, -1}},
      {"a monster standing over a block's edge is in front by height, though its margins dip into "
       "the block",
       block("a", 0, 0, 0),
       monster(world::MonsterKind::cyberman, {14, 2, 12, 12, 12, 12}),
       {-1, -1, -1, -1}},
      {"a raised neighbour whose outline only touches along an edge",
       block("a", 0, 0, 0),
       block("b", 16, 0, 12),
       {-1, -1, -1, -1}},
      {"apart on screen", block("a", 0, 0, 0), block("b", 64, -64, 0), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(std::string(c.what) + ", quarter " + std::to_string(q));
      // A new DrawOrder for each quarter keeps one quarter's state from helping the next; keeping
      // one through a turn is tested separately below.
      DrawOrder order;
      EXPECT_EQ(signOf(order.compare(c.a, c.b, quarterAngles[q])), c.expected[q]);
      // Swapping the arguments has to flip the sign exactly, or the direction of an edge would
      // depend on the order in which a pair was found.
      EXPECT_EQ(signOf(order.compare(c.b, c.a, quarterAngles[q])), -c.expected[q]);
    }
  }
}

TEST(DrawOrder, TwoNeighboursAreOrderedAgainAfterAClockwiseTurn) {
  const Item first = block("first", 0, 0, 0);
  const Item second = block("second", 16, 0, 0);
  world::GameState gameState;
  DrawOrder order;
  EXPECT_THAT(idsOf(order.sort({&first, &second}, world::geometryCameraAngle(gameState))),
              ElementsAre("second", "first"));
  world::startCameraTurn(gameState, world::TurnDirection::clockwise);
  // Sorts on every step of the turn with one DrawOrder, so the final order has to come out right
  // from state carried through the angles in between. The turn reverses x on the screen, which
  // swaps the two neighbours.
  while (world::advanceCameraTurn(gameState, 16)) {
    order.sort({&first, &second}, world::geometryCameraAngle(gameState));
  }
  EXPECT_THAT(idsOf(order.sort({&first, &second}, world::geometryCameraAngle(gameState))),
              ElementsAre("first", "second"));
}

TEST(DrawOrder, AMonsterOnABlockIsDrawnAfterItUnderEveryQuarter) {
  const Item base = block("block", 0, 0, 0);
  const Item rider = monster(world::MonsterKind::turtle, {4, 4, 12, 12, 12, 12});
  for (const CameraAngle& q : quarterAngles) {
    DrawOrder order;
    // The rider is passed in first, so simply keeping the input order would give the wrong answer.
    EXPECT_THAT(idsOf(order.sort({&rider, &base}, q)), ElementsAre("block", "m"));
  }
}

TEST(DrawOrder, AThreeItemCycleGivesEveryItemALayerAndBreaksOneEdge) {
  // a is in front of b along x, b of c along y, c of a by height.
  const Item a = blockAt("a", {0, 0, 0, 16, 16, 4});
  const Item b = blockAt("b", {16, -8, 0, 16, 16, 12});
  // The contacts behind the cycle at quarter (1, 0): a ends at x = 16 where b starts, b ends at y
  // = 8 where c starts, and a ends at z = 4 where c starts. The nearer item has the smaller x or
  // y, or the greater z.
  const Item c = blockAt("c", {0, 8, 4, 32, 16, 4});
  DrawOrder order;
  const auto sorted = order.sort({&a, &b, &c}, {1, 0});
  EXPECT_EQ(sorted.size(), 3u);
  int edges = 0;
  int broken = 0;
  for (const Item* from : {&a, &b, &c}) {
    order.graph.forEachEdgeFrom(from, [&](const Item* to, bool isBroken) {
      ++edges;
      // One edge of the cycle cannot be kept, so it is counted and its order is not checked; the
      // return leaves only this callback.
      if (isBroken) {
        ++broken;
        return;
      }
      const auto at = [&](const Item* item) {
        return std::find(sorted.begin(), sorted.end(), item);
      };
      EXPECT_LT(at(from), at(to)) << from->id << " before " << to->id;
    });
  }
  EXPECT_EQ(edges, 3);
  EXPECT_EQ(broken, 1);
  // Edges lead from the item behind to the one in front. hasEdge has to report all three, because
  // breaking an edge marks it without removing it.
  EXPECT_TRUE(order.graph.hasEdge(&b, &a));
  EXPECT_TRUE(order.graph.hasEdge(&c, &b));
  EXPECT_TRUE(order.graph.hasEdge(&a, &c));
}

TEST(DrawOrder, FixedLayersAndNearWallsAreDrawnApartFromTheSortedItems) {
  Item behind = makeItem("portal", ItemType::portal, {0, 0, 0, 16, 16, 12});
  behind.fixedZIndex = -2;
  Item text = makeItem("text", ItemType::floatingText, {0, 0, 0, 16, 16, 12});
  text.fixedZIndex = 1000;
  Item timer = makeItem("timer", ItemType::timer, {0, 0, 0, 0, 0, 0});
  timer.fixedZIndex = -2;
  const Item nearWall = wall("near", towards, {0, -16, 0, 16, 16, 9999}, 1);
  const Item farWall = wall("far", away, {0, 16, 0, 16, 16, 9999}, 1);
  const Item inRoom = block("block", 0, 0, 0);
  const std::vector<const Item*> items{&behind, &text, &timer, &nearWall, &farWall, &inRoom};
  DrawOrder order;
  // At quarter (1, 0) the near wall is hidden and three items have a fixed index, which leaves two
  // of the six for the graph.
  const auto sorted = order.sort(items, {1, 0});
  EXPECT_THAT(idsOf(sorted), ElementsAre("far", "block"));
  std::vector<DrawLayer> layers;
  drawLayers(sorted, items, layers);
  std::vector<std::pair<std::string, double>> got;
  for (const DrawLayer& l : layers) {
    got.emplace_back(l.item->id, l.layer);
  }
  // Sorted items take their position as layer, 0 and 1, and fixed ones take their own index. The
  // timer and the near wall get no layer. The matcher ignores the order in which layers are
  // listed.
  EXPECT_THAT(got, ::testing::UnorderedElementsAre(std::pair<std::string, double>{"far", 0},
                                                   std::pair<std::string, double>{"block", 1},
                                                   std::pair<std::string, double>{"portal", -2},
                                                   std::pair<std::string, double>{"text", 1000}));
}

TEST(DrawOrder, AFailureNamesTheRoom) {
  const Item a = block("a", 0, 0, 0);
  const Item b = block("b", 16, 0, 0);
  DrawOrder order;
  order.room.id = "cellar";
  // Runs the sweep by hand instead of through sort, because sort would pass the same items to the
  // graph and the failure could not arise.
  order.broadPhase.updateManyItems({&a, &b}, order.boxes, {1, 0});
  try {
    // The graph is given only one of the pair the sweep found.
    updateZEdges(order.graph, order.room, {&a}, order.broadPhase, order.boxes);
    FAIL() << "no failure";
  } catch (const core::Error& e) {
    // The chain lists the original error first and then the context that was wrapped around it.
    EXPECT_THAT(core::errorChain(e), ElementsAre("addEdge with a node not in the graph",
                                                 "error updating Z edges in room \"cellar\""));
  }
}

TEST(BroadPhase, PairsPicturesThatTouchWithinATenthOfAUnit) {
  struct Case {
    double gap; // between the two pictures along screen x
    bool paired;
  };
  for (const Case& c : {Case{0, true}, Case{0.05, true}, Case{0.2, false}}) {
    SCOPED_TRACE(c.gap);
    const Item a = block("a", 0, 0, 0);
    // The left end of a on screen is 0 − 16 = −16, and the right end of b is −gap − 16, so the
    // pictures stand exactly gap apart.
    const Item b = blockAt("b", {16, -16 - c.gap, 0, 16, 16, 12});
    DrawOrder order;
    order.sort({&a, &b}, {1, 0});
    EXPECT_EQ(order.broadPhase.candidatePairs().size(), c.paired ? 1u : 0u);
  }
}

using PairSet = std::set<std::pair<const Item*, const Item*>>;

// Puts each pair in address order, so that (a, b) and (b, a) count as one. A pair reported twice
// therefore makes the set smaller than the list, which the caller checks.
PairSet unordered(const std::vector<std::pair<const Item*, const Item*>>& pairs) {
  PairSet set;
  for (auto [a, b] : pairs) {
    set.insert(a < b ? std::pair{a, b} : std::pair{b, a});
  }
  return set;
}

// Every pair of sortable items whose three projections overlap, the ends allowing a tenth.
PairSet allOverlappingPairs(const DrawOrderBroadPhase& broadPhase,
                            const std::vector<const Item*>& items) {
  // Two intervals meet when each starts no later than the other ends; the 0.1 on both sides
  // matches the tolerance expected of the broad phase.
  const auto near = [](double aMin, double aMax, double bMin, double bMax) {
    return aMin <= bMax + 0.1 && bMin <= aMax + 0.1;
  };
  PairSet pairs;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (!isSortable(*items[i], broadPhase.quarterAngle()) ||
          !isSortable(*items[j], broadPhase.quarterAngle())) {
        continue;
      }
      // Both results are taken by value, so the second call cannot disturb the first.
      const AxesProjections a = broadPhase.getItemAxesProjections(*items[i]);
      const AxesProjections b = broadPhase.getItemAxesProjections(*items[j]);
      if (near(a.zAxisProjectionMin, a.zAxisProjectionMax, b.zAxisProjectionMin,
               b.zAxisProjectionMax) &&
          near(a.xAxisProjectionMin, a.xAxisProjectionMax, b.xAxisProjectionMin,
               b.xAxisProjectionMax) &&
          near(a.yAxisProjectionMin, a.yAxisProjectionMax, b.yAxisProjectionMin,
               b.yAxisProjectionMax)) {
        pairs.insert(items[i] < items[j] ? std::pair{items[i], items[j]}
                                         : std::pair{items[j], items[i]});
      }
    }
  }
  return pairs;
}

TEST(BroadPhase, FindsWhatAllPairsWouldWhileItemsMoveComeAndGo) {
  // A set seed with a generator whose sequence the standard defines makes a failing run
  // repeatable. The numbers are scaled by hand because the results of the standard distributions
  // may differ between libraries.
  std::mt19937 random(20240611);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(random() % 10000) / 10000.0;
  };
  std::vector<Item> pool;
  pool.reserve(130);
  for (int i = 0; i < 120; ++i) {
    Item item = blockAt("i" + std::to_string(i), {uniform(0, 160), uniform(0, 160), uniform(0, 48),
                                                  uniform(2, 32), uniform(2, 32), uniform(2, 24)});
    // Eight of the 120 blocks (0, 17, … 119) get a fixed index and must not turn up in a pair.
    if (i % 17 == 0) {
      item.fixedZIndex = -2;
    }
    pool.push_back(std::move(item));
  }
  pool.push_back(wall("near", towards, {0, -16, 0, 160, 16, 9999}, 10));
  pool.push_back(wall("far", away, {0, 160, 0, 160, 16, 9999}, 10));
  std::vector<const Item*> all;
  // Addresses are taken only after the last push_back, and from here on the pool changes in place,
  // so they stay valid as pointers and as keys of boxes.
  for (const Item& item : pool) {
    all.push_back(&item);
  }
  RenderBoxes boxes;
  // Every fifth item is sorted by a render box unlike its physical one; the rest have no entry and
  // fall back on their own box.
  for (std::size_t i = 0; i < all.size(); i += 5) {
    boxes[all[i]] = {{10, 20, 5}, {-1, 2, 0.5}};
  }
  // The middle angle lies between quarters, so the update receives an angle that differs from the
  // quarter angle set beforehand.
  for (const CameraAngle& angle :
       {CameraAngle{1, 0}, CameraAngle{std::cos(0.4), std::sin(0.4)}, CameraAngle{0, -1}}) {
    std::vector<const Item*> items = all;
    DrawOrderBroadPhase broadPhase;
    broadPhase.setQuarterAngle(world::cameraQuarter(angle));
    for (int frame = 0; frame < 12; ++frame) {
      SCOPED_TRACE(frame);
      for (int k = 0; k < 6; ++k) {
        // Only the first 120 entries move, so the two walls stay put. Positions drift on from one
        // angle to the next, because the pool is not reset.
        world::Box& box = pool[random() % 120].state.box;
        box.x += uniform(-3, 3);
        box.z += uniform(-1, 1);
      }
      if (frame == 4) {
        items.erase(items.begin() + 7); // one goes: a rebuild
      }
      if (frame == 8) {
        // The returning item now stands last instead of eighth, so the update has to cope with a
        // changed order as well as a changed count.
        items.push_back(&pool[7]); // and comes back at the end
      }
      broadPhase.updateManyItems(items, boxes, angle);
      const PairSet found = unordered(broadPhase.candidatePairs());
      EXPECT_EQ(found.size(), broadPhase.candidatePairs().size()) << "a pair twice";
      // Equality catches both a missed pair and one reported without an overlap.
      EXPECT_EQ(found, allOverlappingPairs(broadPhase, items));
    }
  }
}

} // namespace
} // namespace vrw::render
