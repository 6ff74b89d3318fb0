/*
 * Builds small rooms, ticks a scenery renderer and reads back the node tree it produced, checking
 * walls, floors, doors, shadows and the camera turn. The sheets start from blank pixels, so a
 * frame counts as drawn when its label is in the tree, and position, visibility, tint and alpha
 * are read from the nodes. The camera angle lives in the scene's shared RenderContext, so a helper
 * that sets it leaves it changed for whatever is drawn next from the same scene.
 */
#include "scenery_test_support.hpp"

#include "render/camera_turn_surface.hpp"
#include "render/projection.hpp"
#include "render/scenery_frames.hpp"
#include "render/shadows.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace vrw::render {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Opposite quarters: a wall facing the viewer at q0 is on the far side at q2.
constexpr world::CameraAngle q0{1, 0}, q2{-1, 0};

// Creates a fresh renderer per call, ticks it once and gathers labels from the children of its
// output, so a label on the output container itself is not in the result. The id may name one part
// of a loaded item, as in "d/legs". An empty result means no labelled node was drawn.
std::vector<std::string> drawnLabels(SceneryScene& scene, std::string_view id,
                                     world::CameraAngle angle = q0) {
  // Written on every call, so a call without an angle goes back to q0 even after one that used q2.
  scene.general.cameraAngle = angle;
  auto renderer = createSceneryRenderer(scene.contextFor(scene.item(id)));
  renderer->tick({});
  std::vector<std::string> labels;
  for (const auto& child : renderer->output()->children()) {
    collectLabels(*child, labels);
  }
  return labels;
}

// A 4 by 4 block floor with a wall on each side, four tiles long to match. The away wall runs
// along y = 4 and the left wall along x = 4, while the towards and right walls start at the
// origin.
std::map<std::string, world::JsonItem> walledRoom() {
  return {{"f", floorAt(0, 0, 4, 4)},
          {"wa", wallAt("away", 0, 4, {"bars", "bars", "bars", "bars"})},
          {"wl", wallAt("left", 4, 0, {"bars", "bars", "bars", "bars"})},
          {"wt", wallAt("towards", 0, 0, {"bars", "bars", "bars", "bars"})},
          {"wr", wallAt("right", 0, 0, {"bars", "bars", "bars", "bars"})}};
}

TEST(WallScenery, AWallFacingTheViewerIsNotDrawnButStillBoundsTheFloor) {
  SceneryScene scene(roomJson("jail", walledRoom()), blankSheet("Debug"));
  // The substring match rejects a wall frame of any tile or direction, not just the bars.
  EXPECT_THAT(drawnLabels(scene, "wt"), Not(Contains(HasSubstr("jail.wall"))));
  EXPECT_THAT(drawnLabels(scene, "wa"), Contains("jail.wall.bars.d2"));
  // Half a turn later the same wall is at the back, and it is drawn with the d2 frame that the
  // away wall had at q0.
  EXPECT_THAT(drawnLabels(scene, "wt", q2), Contains("jail.wall.bars.d2"));

  // The hidden towards and right walls count by their plane on the floor's edge, not by their
  // boxes a block outside it.
  const world::Item& floor = scene.item("f");
  const world::Box& box = floor.state.box;
  // A wall counted by its box would push min or max a block past the footprint, so comparing both
  // ends at every quarter catches a hidden wall on any side.
  for (const auto& quarter : world::quarterAngles) {
    const ScreenSpan span = floorClipSpan(floor, scene.room, quarter, nullptr);
    // The box starts at 0, 0, 0 instead of the floor's position, so the expected span is relative
    // to the floor's own corner.
    const ScreenSpan footprint = footprintScreenSpan({0, 0, 0, box.xd, box.yd, box.zd}, quarter);
    EXPECT_DOUBLE_EQ(span.min, footprint.min) << quarter.x << "," << quarter.y;
    EXPECT_DOUBLE_EQ(span.max, footprint.max) << quarter.x << "," << quarter.y;
  }
}

TEST(FloorScenery, NoneFloorsDrawNothingAndOthersTileByType) {
  // Two empty blocks lie between neighbouring floors (0 to 2, 4 to 6, 8 to 10), so no floor
  // touches another.
  SceneryScene scene(roomJson("jail", {{"a", floorAt(0, 0, 2, 2)},
                                       {"b", floorAt(4, 0, 2, 2, "deadly")},
                                       {"c", floorAt(8, 0, 2, 2, "none")}}),
                     blankSheet("Debug"));
  EXPECT_THAT(drawnLabels(scene, "a"), Contains("jail.floor"));
  // floorAt gives this floor the jail scenery too, so the generic label shows that the deadly type
  // wins over the scenery.
  EXPECT_THAT(drawnLabels(scene, "b"), Contains("generic.floor.deadly"));
  // Empty means the edge pieces are left out as well as the tiles.
  EXPECT_THAT(drawnLabels(scene, "c"), ::testing::IsEmpty());
  EXPECT_THAT(drawnLabels(scene, "a"), Contains("floorEdge.d6"));
}

// The screen x range each floor edge piece covers, by frame.
std::map<std::string, std::vector<std::pair<double, double>>>
edgeSpans(SceneryScene& scene, std::string_view id, world::CameraAngle angle) {
  scene.general.cameraAngle = angle;
  auto renderer = createSceneryRenderer(scene.contextFor(scene.item(id)));
  renderer->tick({});
  std::map<std::string, std::vector<std::pair<double, double>>> spans;
  // A std::function instead of auto, because the lambda has to name itself to recurse.
  std::function<void(const gfx::Container&)> walk = [&](const gfx::Container& node) {
    const auto* sprite = dynamic_cast<const gfx::Sprite*>(&node);
    // The cast gives null for plain containers, which record nothing but still have their children
    // walked. Half-width pieces also match this prefix and would land under a key of their own.
    if (sprite && node.label.starts_with("floorEdge.")) {
      // The anchor is a fraction of the texture width: a 16 wide sprite at x = 10 with anchor 0.5
      // covers 2 to 18. Offsets of parent containers are not added, so the result fits the
      // projected floor only while those parents sit at x = 0.
      const double left = sprite->position.x - sprite->anchor.x * sprite->texture.width();
      spans[node.label].push_back({left, left + sprite->texture.width()});
    }
    for (const auto& child : node.children()) {
      walk(*child);
    }
  };
  walk(*renderer->output());
  return spans;
}

TEST(FloorScenery, EdgesAreOneUnbrokenStripOnBothFrontSidesAtEveryQuarter) {
  // 3 by 2 blocks, so the two front sides differ in length at every quarter.
  SceneryScene scene(roomJson("jail", {{"f", floorAt(0, 0, 3, 2)}}), blankSheet("Tessarel"));
  const world::Box& box = scene.item("f").state.box;
  for (const auto& quarter : world::quarterAngles) {
    const std::string at = std::to_string(quarterIndex(quarter));
    // The bottom corner of the top face splits the lower-left side from the lower-right one.
    double bottomX = 0, bottomY = -1e9;
    // Which corner is lowest changes with the quarter, so all four are projected and the one with
    // the largest y kept, as screen y grows downwards. For a box of 48 by 32 at angle {1, 0} that
    // is the origin corner at x = 0, which splits the whole span of -48 to 32 into -48 to 0 and 0
    // to 32.
    for (double a : {0.0, 1.0}) {
      for (double b : {0.0, 1.0}) {
        const auto p = projectToScreen({a * box.xd, b * box.yd, box.zd}, quarter);
        if (p.y > bottomY) {
          bottomY = p.y;
          bottomX = p.x;
        }
      }
    }
    const ScreenSpan whole = footprintScreenSpan({0, 0, 0, box.xd, box.yd, box.zd}, quarter);
    auto spans = edgeSpans(scene, "f", quarter);
    // Exactly the two full edge frames may appear. A half piece, or an edge on a back side, would
    // add a third key.
    ASSERT_EQ(spans.size(), 2u) << "quarter " << at;
    struct Side {
      const char* frame;
      double from, to;
    };
    for (const Side& side :
         {Side{"floorEdge.d6", whole.min, bottomX}, Side{"floorEdge.d4", bottomX, whole.max}}) {
      auto pieces = spans[side.frame];
      // Pairs sort by left end first, which puts the pieces in screen order whatever their order
      // in the tree.
      std::sort(pieces.begin(), pieces.end());
      ASSERT_FALSE(pieces.empty()) << side.frame << " quarter " << at;
      // The outer ends may be a pixel off the projected corners, but the joins between pieces are
      // compared without that slack.
      EXPECT_NEAR(pieces.front().first, side.from, 1.0) << side.frame << " quarter " << at;
      EXPECT_NEAR(pieces.back().second, side.to, 1.0) << side.frame << " quarter " << at;
      for (std::size_t i = 1; i < pieces.size(); ++i) {
        // Equality catches an overlap as well as a gap.
        EXPECT_DOUBLE_EQ(pieces[i].first, pieces[i - 1].second)
            << side.frame << " gap before piece " << i << " quarter " << at;
      }
    }
  }
}

TEST(WallScenery, AMoonbaseWallEndingInTheOpenShowsTheDoorTransition) {
  const std::string transition = "moonbase.wallDoorTransition.d2";
  struct Case {
    const char* what;
    std::map<std::string, world::JsonItem> items;
    bool shown;
  };
  // The wall under test has two tiles and so ends at x = 2, y = 4. In the last case the left wall
  // starts at x = 2, y = 0 and its four tiles reach y = 4, meeting that end.
  const Case cases[] = {
      {"nothing beyond the end", {{"w", wallAt("away", 0, 4, {"window1", "window2"})}}, true},
      {"ends in a coil", {{"w", wallAt("away", 0, 4, {"window1", "coil"})}}, false},
      {"a left wall continues it",
       {{"w", wallAt("away", 0, 4, {"window1", "window2"})},
        {"l", wallAt("left", 2, 0, {"coil", "coil", "coil", "coil"})}},
       false},
  };
  for (const auto& c : cases) {
    SceneryScene scene(roomJson("moonbase", c.items), blankSheet("Tessarel"));
    const auto labels = drawnLabels(scene, "w");
    // Counting instead of searching also fails if the transition is drawn twice.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), transition), c.shown ? 1 : 0) << c.what;
    // The first tile is the same in every case, so a case that expects no transition cannot pass
    // just because nothing was drawn.
    EXPECT_THAT(labels, Contains(HasSubstr("moonbase.wall.screen.window1"))) << c.what;
  }
}

TEST(DoorScenery, FramesTakeTheHueOfTheRoomTheyLeadTo) {
  const Spritesheet base = blankSheet("Tessarel");
  // The room sheet is baked in the room's own white, so a cyan label can only come from the room
  // beyond the door.
  Spritesheet baked = bakeRoomSheet(base, {"Tessarel", false}, "jail", {"white", "basic"});
  SceneryScene scene(roomJson("jail", {{"f", floorAt(0, 0, 4, 4)}, {"d", doorAt("away", 1, 4)}}),
                     std::move(baked));
  world::Campaign campaign;
  // "next" is the default toRoom of doorAt, and indexing the map creates the room entry.
  campaign.rooms["next"].color = {"cyan", "basic"};
  // The context keeps a plain pointer to this local, so the campaign has to outlive the draws that
  // use it.
  scene.general.campaign = &campaign;
  for (const char* part : {"d/frameNear", "d/frameFar", "d/frameTop"}) {
    EXPECT_THAT(drawnLabels(scene, part), Contains(HasSubstr(".hue=cyan"))) << part;
  }
  // A door to a room the campaign does not hold takes the room's own hue.
  scene.general.campaign = nullptr;
  EXPECT_THAT(drawnLabels(scene, "d/frameNear"), Contains(HasSubstr(".hue=white")));
}

TEST(DoorScenery, LegsStandOnBaseAndPillarsOrFloatAsAThreshold) {
  // Both doors are two blocks up and differ only in side: "d" is on the away edge and "n" on the
  // towards edge.
  SceneryScene scene(roomJson("jail", {{"f", floorAt(0, 0, 4, 4)},
                                       {"d", doorAt("away", 1, 4, 2)},
                                       {"n", doorAt("towards", 1, 0, 2)}}),
                     blankSheet("Debug"));
  const auto standing = drawnLabels(scene, "d/legs");
  // At height 2 exactly one pillar frame is expected, next to the base and the threshold.
  EXPECT_EQ(std::count(standing.begin(), standing.end(), "generic.door.legs.pillar.d0"), 1);
  EXPECT_THAT(standing, Contains("generic.door.legs.base.d0"));
  EXPECT_THAT(standing, Contains("generic.door.legs.threshold.d0"));
  const auto floating = drawnLabels(scene, "n/legs");
  EXPECT_EQ(std::count(floating.begin(), floating.end(), "generic.door.floatingThreshold.d0"), 2);
  EXPECT_THAT(floating, Not(Contains("generic.door.legs.base.d0")));
}

// Reaches the shadow counters, which are on the derived interface. The pointer must not be null,
// and a renderer of another type throws std::bad_cast instead of giving a null result.
ShadowReceiverRenderer& asReceiver(const std::unique_ptr<ItemRenderer>& r) {
  return dynamic_cast<ShadowReceiverRenderer&>(*r);
}

TEST(Shadows, ABlockStandingOnTheFloorCastsNoneAndOneAUnitAboveDoes) {
  SceneryScene scene(
      roomJson("jail", {{"f", floorAt(0, 0, 4, 4)},
                        {"b", world::JsonItem{"block", {1, 1, 0}, {{"style", "organic"}}}}}),
      blankSheet("Debug"));
  // One receiver serves both halves of the test, so the second tick also shows that it notices a
  // caster that moved after it was created.
  auto receiver = createShadowReceiver(scene.contextFor(scene.item("f")));
  ASSERT_NE(receiver, nullptr);
  receiver->tick({});
  EXPECT_EQ(asReceiver(receiver).drawnShadowCount(), 0u);
  // With nothing to draw, the whole output is hidden, not just left empty.
  EXPECT_FALSE(receiver->output()->visible);

  world::Item& block = scene.room.items.at("b");
  // Block (1, 1) is (16, 16) in world units, so the block stays over the same spot and only rises
  // by one unit.
  world::moveItemTo(scene.room, block, {16, 16, 1});
  receiver->tick({});
  EXPECT_EQ(asReceiver(receiver).drawnShadowCount(), 1u);
  EXPECT_TRUE(receiver->output()->visible);
  EXPECT_THAT(labelsOf(*receiver->output()), Contains("shadow of b"));
}

TEST(Shadows, OnlyACasterLargerOnTwoSidesTintsTheReceiver) {
  struct Case {
    const char* what;
    nlohmann::json casterConfig;
    world::Xyz casterAt;
    bool tinted;
  };
  // The receiver fills one block from (1, 1). The first caster covers the same square; the second
  // is 2 by 2 from the same corner, so it runs flush on two sides and overhangs by a block on the
  // other two.
  const Case cases[] = {
      {"exactly its footprint", {{"style", "organic"}}, {1, 1, 2}, false},
      {"larger on two sides",
       {{"style", "organic"}, {"times", {{"x", 2}, {"y", 2}}}},
       {1, 1, 2},
       true},
  };
  for (const auto& c : cases) {
    SceneryScene scene(
        roomJson("jail", {{"f", floorAt(0, 0, 4, 4)},
                          {"r", world::JsonItem{"block", {1, 1, 0}, {{"style", "organic"}}}},
                          {"s", world::JsonItem{"block", c.casterAt, c.casterConfig}}}),
        blankSheet("Debug"));
    auto receiver = createShadowReceiver(scene.contextFor(scene.item("r")));
    receiver->tick({});
    EXPECT_EQ(asReceiver(receiver).inWholeShadow(), c.tinted) << c.what;
    // 0xFFFFFF is the plain white tint, which leaves the colours as they are.
    EXPECT_EQ(receiver->output()->tint, c.tinted ? wholeShadowTint : 0xFFFFFFu) << c.what;
  }
}

TEST(CameraTurnSurface, AWallAlongXVanishesAtExactlyFortyFiveDegrees) {
  SceneryScene scene(roomJson("jail", walledRoom()), blankSheet("Debug"));
  const world::Item& wall = scene.item("wt");
  // The surface takes over the wall's own renderer and is reused for every step, so its alpha has
  // to come back to 1 after reaching 0.
  auto surface = createCameraTurnSurface(scene.contextFor(wall),
                                         createSceneryRenderer(scene.contextFor(wall)));
  // Both the cosine and the sine of 45 degrees, about 0.7071.
  const double h = std::sqrt(0.5);
  struct Step {
    world::CameraAngle angle;
    double alpha;
  };
  // The 0.3 radian step takes its expected value from cameraTurnWallAlpha itself, so it only shows
  // that the surface applies that function. The strict bounds after the loop check that the value
  // is really between 0 and 1.
  const Step steps[] = {{{1, 0}, 1},
                        {{std::cos(0.3), std::sin(0.3)},
                         cameraTurnWallAlpha({std::cos(0.3), std::sin(0.3)}, world::Axis::x)},
                        {{h, h}, 0},
                        {{0, 1}, 1}};
  for (const auto& s : steps) {
    scene.general.cameraAngle = s.angle;
    surface->tick({});
    EXPECT_NEAR(surface->output()->alpha, s.alpha, 1e-12) << s.angle.x << "," << s.angle.y;
  }
  EXPECT_GT(cameraTurnWallAlpha({std::cos(0.3), std::sin(0.3)}, world::Axis::x), 0);
  EXPECT_LT(cameraTurnWallAlpha({std::cos(0.3), std::sin(0.3)}, world::Axis::x), 1);
  // At the angle where the wall along x is gone, a wall along y is fully opaque.
  EXPECT_DOUBLE_EQ(cameraTurnWallAlpha({h, h}, world::Axis::y), 1);
}

} // namespace
} // namespace vrw::render
