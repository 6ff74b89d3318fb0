/*
 * Checks which part of a room a position belongs to, and how a campaign's rooms become a graph of
 * nodes, grid positions, sides and edges. The graph tests write a small campaign through
 * FixtureCampaign, build the graph from a named room and part, and look nodes up by "room/part"
 * keys, with "*" as the part of a room that is not split. Since campaign() reads the fixture's
 * JSON afresh on each call, a test can change the fixture and build again. Expected failures are
 * compared as text, with the cause first and its context after it.
 */
#include "map_fixture.hpp"

#include "core/error.hpp"
#include "map/map_graph.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using map::Boundary;
using map::EdgeKind;
using map::Side;
using map::testing::failureOf;
using map::testing::FixtureCampaign;
using map::testing::json;

namespace {

// Two parts side by side: right covers x 0…8 at grid (0, 0), left x 8…16 at grid (1, 0).
FixtureCampaign twoParts() {
  FixtureCampaign f;
  // The floor is 16 blocks wide because the two parts share one room and meet at x = 8.
  // nlohmann::json keeps object keys sorted, so "left" comes before "right" even though it is
  // added second here; the tests that speak of a first part depend on that.
  f.room("split", "jail", 16, 8);
  f.part("split", "right", FixtureCampaign::parts(0, 0, 0, 0, 8, 8));
  f.part("split", "left", FixtureCampaign::parts(1, 0, 8, 0, 16, 8));
  return f;
}

// The reference points into the campaign, so callers keep the campaign in a named variable for as
// long as they use the room. An unknown id throws instead of adding an empty room.
const world::RoomJson& roomOf(const world::Campaign& c, const std::string& id) {
  return c.rooms.at(id);
}

} // namespace

// Positions inside a part give that part, and positions outside all of them give the nearest. In
// fine units the border at block 8 lies at 8 × 16 = 128, which is why 130 is in left and 127 in
// right. At (8, -4) both parts are equally far in y, and x decides: 8 is inside left but one past
// right's last block, 7.
TEST(SubRoomOf, FindsTheContainingOrNearestPart) {
  FixtureCampaign f = twoParts();
  f.room("plain");
  f.room("star");
  // This "*" part has no physicalPosition, yet a position in the room must still be given to it. A
  // part with another name and no physicalPosition is a failure, as the "odd" room shows.
  f.part("star", "*", {{"below", {{"room", "plain"}}}});
  const world::Campaign c = f.campaign();
  struct Case {
    const char* room;
    map::Xyz position;
    map::PositionUnits units;
    const char* part;
  } cases[] = {
      {"plain", {40, -3, 0}, map::PositionUnits::block, "*"},
      {"star", {2, 2, 0}, map::PositionUnits::block, "*"},
      {"split", {7.9, 3, 0}, map::PositionUnits::block, "right"},
      {"split", {8, 3, 0}, map::PositionUnits::block, "left"}, // `to` is outside the part
      {"split", {130, 50, 0}, map::PositionUnits::fine, "left"},
      {"split", {127, 50, 0}, map::PositionUnits::fine, "right"},
      {"split", {-1, 3, 0}, map::PositionUnits::block, "right"}, // a right door's wall
      {"split", {17, 9, 0}, map::PositionUnits::block, "left"},
      {"split", {8, -4, 0}, map::PositionUnits::block, "left"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.room) + " " + std::to_string(k.position.x));
    EXPECT_EQ(map::subRoomOf(k.position, k.units, roomOf(c, k.room)), k.part);
  }
  // No units are passed, and the expected answers hold only if 9 is read in blocks: 9 fine units
  // would lie in the right part.
  EXPECT_TRUE(map::isInSubRoom({9, 1, 0}, "left", roomOf(c, "split")));
  EXPECT_FALSE(map::isInSubRoom({9, 1, 0}, "right", roomOf(c, "split")));
}

// The parts leave a gap between x = 6 and x = 10. The distance to a part's far side is taken to
// its last block, `to` - 1, here 5, so 7.5 - 5 equals 10 - 7.5. Measured to `to` itself, right
// would be only 1.5 away and would win.
TEST(SubRoomOf, EqualDistancesGoToTheEarlierPart) {
  FixtureCampaign f;
  f.room("gap", "jail", 16, 8);
  f.part("gap", "left", FixtureCampaign::parts(1, 0, 10, 0, 16, 8));
  f.part("gap", "right", FixtureCampaign::parts(0, 0, 0, 0, 6, 8));
  const world::Campaign c = f.campaign();
  // Block 7.5 lies 2.5 from left's start and 2.5 past right's last block.
  EXPECT_EQ(map::subRoomOf({7.5, 2, 0}, map::PositionUnits::block, roomOf(c, "gap")), "left");
}

TEST(SubRoomOf, FailsWhenNoPartCanBeChosen) {
  FixtureCampaign f;
  f.room("odd");
  // Only the grid position is given, so there is no physical extent from which a distance could be
  // measured.
  f.part("odd", "left", {{"gridPosition", {{"x", 0}, {"y", 0}}}});
  const world::Campaign c = f.campaign();
  const std::string message = failureOf([&] {
    map::subRoomOf({1, 2, 0}, map::PositionUnits::block, roomOf(c, "odd"));
  });
  // Only the start of the message and the presence of the part's name are fixed here; the layout
  // of the JSON between them may change freely.
  EXPECT_TRUE(message.starts_with("item not found in any subroom of odd {")) << message;
  EXPECT_NE(message.find("\"left\""), std::string::npos) << message;
}

// A left door adds 1 to x and an away door adds 1 to y, with right and towards as their opposites.
// From a at (0, 0, 0), b is therefore at (1, 0, 0) and c at (1, 1, 0). The door to "$$final" adds
// neither a node nor an edge, but its side still counts as a doorway.
TEST(MapGraph, DoorsPlaceRoomsAndMarkDoorways) {
  FixtureCampaign f;
  f.room("a");
  f.room("b");
  f.room("c");
  f.door("a", "toB", "left", "b", 8, 3);
  f.door("b", "toA", "right", "a", -1, 3);
  f.door("b", "toC", "away", "c", 3, 8);
  f.door("c", "toB", "towards", "b", 3, -1);
  f.door("c", "out", "left", "$$final", 8, 3);
  // The campaign is a temporary that is gone after this statement, so the graph checked below must
  // not depend on it.
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "a", "*");
  ASSERT_EQ(g.nodeCount(), 3u);
  EXPECT_EQ(g.find("a/*")->gridPosition, (map::Xyz{0, 0, 0}));
  EXPECT_EQ(g.find("b/*")->gridPosition, (map::Xyz{1, 0, 0}));
  EXPECT_EQ(g.find("c/*")->gridPosition, (map::Xyz{1, 1, 0}));
  const map::MapNode& b = *g.find("b/*");
  EXPECT_EQ(b.boundary(Side::right), Boundary::doorway);
  EXPECT_EQ(b.boundary(Side::away), Boundary::doorway);
  EXPECT_EQ(b.boundary(Side::left), Boundary::wall);
  EXPECT_EQ(b.boundary(Side::towards), Boundary::wall);
  // The way out of the game is a doorway but leads nowhere on the map.
  EXPECT_EQ(g.find("c/*")->boundary(Side::left), Boundary::doorway);
  const auto out = g.edgesFrom("a/*");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->kind, EdgeKind::door);
  EXPECT_EQ(out[0]->viaItemId, "toB");
  EXPECT_EQ(out[0]->step, (map::Xyz{1, 0, 0}));
  EXPECT_TRUE(g.hasEdge("c/*", "b/*"));
  EXPECT_EQ(g.edgesFrom("c/*").size(), 1u);
}

TEST(MapGraph, PartsOfOneRoomAreOpenTowardsEachOther) {
  FixtureCampaign f = twoParts();
  f.room("next");
  // At y = -1 the door lies outside both parts, but x = 10 is within left's 8 to 16, so it belongs
  // to left and marks a doorway on that part alone.
  f.door("split", "d", "towards", "next", 10, -1);
  f.door("next", "back", "away", "split", 3, 8, "left");
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "split", "right");
  ASSERT_EQ(g.nodeCount(), 3u);
  const map::MapNode& right = *g.find("split/right");
  const map::MapNode& left = *g.find("split/left");
  EXPECT_EQ(right.gridPosition, (map::Xyz{0, 0, 0}));
  EXPECT_EQ(left.gridPosition, (map::Xyz{1, 0, 0}));
  EXPECT_EQ(right.boundary(Side::left), Boundary::open);
  EXPECT_EQ(left.boundary(Side::right), Boundary::open);
  EXPECT_EQ(right.boundary(Side::right), Boundary::wall);
  EXPECT_EQ(left.boundary(Side::towards), Boundary::doorway);
  EXPECT_EQ(right.boundary(Side::towards), Boundary::wall);
  // The door stands in the left part, so the next room hangs below that one.
  EXPECT_EQ(g.find("next/*")->gridPosition, (map::Xyz{1, -1, 0}));
  EXPECT_TRUE(g.hasEdge("next/*", "split/left"));
  const auto sub = g.edgesFrom("split/right");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0]->kind, EdgeKind::subRoom);
  // The step between parts is the difference of their grid positions: left's (1, 0) less right's
  // (0, 0).
  EXPECT_EQ(sub[0]->step, (map::Xyz{1, 0, 0}));
  // Asking for a part the room lacks starts from its first part.
  EXPECT_EQ(map::buildMapGraph(f.campaign(), "split", "middle").nodes().front().key, "split/left");
}

// Grid positions count from the start node, not from the gridPosition a part declares. Left is
// declared at x = 1 but lands at x = 0 under top; right keeps its place one less in x, at -1, and
// bottom follows it one level further down.
TEST(MapGraph, FloorsAndCeilingsStackRooms) {
  FixtureCampaign f = twoParts();
  f.room("top");
  f.room("bottom");
  f.part("top", "*", {{"below", {{"room", "split"}, {"subRoom", "left"}}}});
  // Written through raw() because part() replaces the whole part and would drop the positions set
  // by twoParts().
  f.raw("split")["meta"]["subRooms"]["left"]["above"] = {{"room", "top"}};
  f.raw("split")["meta"]["subRooms"]["right"]["below"] = {{"room", "bottom"}};
  f.part("bottom", "*", {{"above", {{"room", "split"}, {"subRoom", "right"}}}});
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "top", "*");
  ASSERT_EQ(g.nodeCount(), 4u);
  EXPECT_EQ(g.find("split/left")->gridPosition, (map::Xyz{0, 0, -1}));
  EXPECT_EQ(g.find("split/right")->gridPosition, (map::Xyz{-1, 0, -1}));
  EXPECT_EQ(g.find("bottom/*")->gridPosition, (map::Xyz{-1, 0, -2}));
  const auto down = g.edgesFrom("top/*");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0]->kind, EdgeKind::vertical);
  EXPECT_EQ(down[0]->step, (map::Xyz{0, 0, -1}));
  EXPECT_TRUE(g.hasEdge("split/left", "top/*"));
  EXPECT_TRUE(g.hasEdge("bottom/*", "split/right"));
}

// The gridOffset is added to the position of the room that declares it, and the edge has its own
// kind, so the two rooms are placed relative to each other without a doorway.
TEST(MapGraph, NonContiguousRelationshipsPlaceUnjoinedRooms) {
  FixtureCampaign f;
  f.room("here");
  f.room("there");
  f.part("here", "*",
         {{"nonContiguousRelationship",
           {{"gridOffset", {{"x", 2}, {"y", -1}, {"z", 1}}}, {"with", {{"room", "there"}}}}}});
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "here", "*");
  ASSERT_NE(g.find("there/*"), nullptr);
  EXPECT_EQ(g.find("there/*")->gridPosition, (map::Xyz{2, -1, 1}));
  EXPECT_EQ(g.edgesFrom("here/*").front()->kind, EdgeKind::ncr);

  // This replaces the first relationship, so "there" is no longer referred to and the missing room
  // "gone" is the one problem left to report.
  f.part("here", "*",
         {{"nonContiguousRelationship",
           {{"gridOffset", {{"x", 2}, {"y", 0}, {"z", 0}}}, {"with", {{"room", "gone"}}}}}});
  EXPECT_EQ(failureOf([&] { map::buildMapGraph(f.campaign(), "here", "*"); }),
            "no room in the campaign with id=\"gone\" | Error in non-contiguous relationship "
            "here to gone/*");
}

// Doors put split, station and junction on the map. A teleporter edge then needs a destination
// room that is already there and a single part within it, found by position, by item, or through
// the room's one teleporter.
TEST(MapGraph, TeleportersJoinPartsButReachNoNewRooms) {
  FixtureCampaign f = twoParts();
  f.room("hub");
  f.room("far");      // reached only by teleporter: not on the map
  f.room("station");  // one teleporter
  f.room("junction"); // two teleporters
  f.door("hub", "toSplit", "left", "split", 8, 3, "right");
  f.door("split", "toHub", "right", "hub", -1, 3);
  f.door("hub", "toStation", "away", "station", 3, 8);
  f.door("station", "back", "towards", "hub", 3, -1);
  f.door("hub", "toJunction", "towards", "junction", 3, -1);
  f.door("junction", "back", "away", "hub", 3, 8);
  // x = 12 is in blocks, which puts the destination in left, from 8 to 16.
  f.item("hub", "byPosition", "teleporter", 1, 1, 0,
         {{"toRoom", "split"}, {"toPosition", {{"x", 12}, {"y", 2}, {"z", 0}}}});
  f.item("hub", "byItem", "teleporter", 5, 5, 0, {{"toRoom", "split"}, {"toItemId", "there"}});
  // Its x of 10 makes left the part reached by "byItem". It names no toRoom itself, and the last
  // check expects an edge from its part back to the same part.
  f.item("split", "there", "teleporter", 10, 4, 0);
  f.item("hub", "toOnly", "portableTeleporter", 6, 1, 0, {{"toRoom", "station"}});
  f.item("station", "only", "teleporter", 2, 2, 0);
  f.item("hub", "toMany", "teleporter", 1, 6, 0, {{"toRoom", "junction"}});
  f.item("junction", "one", "teleporter", 2, 2, 0);
  f.item("junction", "two", "teleporter", 5, 5, 0);
  // The far room has just one teleporter, so its missing edge comes from the room being off the
  // map and not from an ambiguous destination.
  f.item("hub", "toFar", "teleporter", 6, 6, 0, {{"toRoom", "far"}});
  f.item("far", "farBack", "teleporter", 2, 2, 0, {{"toRoom", "hub"}});
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "hub", "*");
  EXPECT_EQ(g.find("far/*"), nullptr);
  // The kind is compared as well as the item id, because door edges carry a viaItemId too. A null
  // result means that the teleporter gave no edge.
  const auto teleporterEdge = [&](const std::string& via) -> const map::MapEdge* {
    for (const map::MapEdge* e : g.edgesFrom("hub/*")) {
      if (e->kind == EdgeKind::teleporter && e->viaItemId == via) {
        return e;
      }
    }
    return nullptr;
  };
  ASSERT_NE(teleporterEdge("byPosition"), nullptr);
  // An edge's `to` is an index into nodes(), not a key.
  EXPECT_EQ(g.nodes()[teleporterEdge("byPosition")->to].key, "split/left");
  EXPECT_FALSE(teleporterEdge("byPosition")->step);
  ASSERT_NE(teleporterEdge("byItem"), nullptr);
  EXPECT_EQ(g.nodes()[teleporterEdge("byItem")->to].key, "split/left");
  EXPECT_EQ(teleporterEdge("byItem")->toItemId, "there");
  ASSERT_NE(teleporterEdge("toOnly"), nullptr);
  EXPECT_EQ(g.nodes()[teleporterEdge("toOnly")->to].key, "station/*");
  EXPECT_EQ(teleporterEdge("toOnly")->toItemId, "only");
  EXPECT_EQ(teleporterEdge("toMany"), nullptr);
  EXPECT_EQ(teleporterEdge("toFar"), nullptr);
  // The teleporter in the split room leads to its own room's part.
  EXPECT_TRUE(g.hasEdge("split/left", "split/left"));
}

TEST(MapGraph, AMissingDestinationNamesTheDoorUnlessSkipped) {
  FixtureCampaign f;
  f.room("a");
  f.door("a", "lost", "left", "nowhereToBeFound", 8, 3);
  f.door("a", "void", "away", "nowhere", 3, 8);
  EXPECT_EQ(failureOf([&] { map::buildMapGraph(f.campaign(), "a", "*"); }),
            "no room in the campaign with id=\"nowhereToBeFound\" | error while traversing door "
            "lost in room a to room nowhereToBeFound");
  map::MapGraphOptions skip;
  skip.skipMissingRooms = true;
  // With skipping on, neither door leaves a node or an edge behind, and the start room stands
  // alone.
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "a", "*", skip);
  EXPECT_EQ(g.nodeCount(), 1u);
  EXPECT_TRUE(g.edges().empty());
  // A missing start room is reported without any door context, as no door was followed to reach
  // it.
  EXPECT_EQ(failureOf([&] { map::buildMapGraph(f.campaign(), "b", "*"); }),
            "no room in the campaign with id=\"b\"");
}

// The start room's group gets number 0 even though a sorts before b. The other rooms follow in id
// order, and d shares c's number because a door joins them. Each group has its own origin: d is at
// (1, 0, 0), one step from c, whatever the groups before it hold.
TEST(MapGraph, TheWholeCampaignNumbersItsSeparateParts) {
  FixtureCampaign f;
  f.room("a");
  f.room("b");
  f.room("c");
  f.room("d");
  f.door("c", "toD", "left", "d", 8, 3);
  map::MapGraphOptions whole;
  whole.wholeCampaign = true;
  const map::MapGraph g = map::buildMapGraph(f.campaign(), "b", "*", whole);
  ASSERT_EQ(g.nodeCount(), 4u);
  EXPECT_EQ(g.find("b/*")->subgraph, 0);
  EXPECT_EQ(g.find("a/*")->subgraph, 1);
  EXPECT_EQ(g.find("c/*")->subgraph, 2);
  EXPECT_EQ(g.find("d/*")->subgraph, 2);
  EXPECT_EQ(g.find("d/*")->gridPosition, (map::Xyz{1, 0, 0}));
}
