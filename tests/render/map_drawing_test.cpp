/*
 * Checks the map at two stages: the graph, grid positions and bands that buildMapData makes from a
 * campaign, and the lines and ellipses that buildMapDrawing makes from laid-out data. The first
 * test runs the built-in campaign from several starting rooms. The second builds a single cell by
 * hand, so that each line can be traced back to one side of it.
 */
#include "golden_support.hpp"

#include "map/map_data.hpp"
#include "render/map_drawing.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace vrw;

namespace {

map::MapData homeWorldFrom(const std::string& room) {
  map::MapInputs in;
  in.campaign = &render::testing::builtInCampaign();
  in.startRoomId = room;
  in.availableWidth = 320;
  return map::buildMapData(in);
}

} // namespace

// The home world reads right: each room sits where the door, floor or hint that led to it says,
// and no two rooms share a cell.
TEST(BuiltInMap, RoomsLieWhereTheirDoorsSay) {
  for (const char* start : {"roduvidodi1quib", "moonbase4"}) {
    SCOPED_TRACE(start);
    const map::MapData data = homeWorldFrom(start);
    EXPECT_GT(data.cells.size(), 100u);
    std::set<std::tuple<double, double, double>> cells;
    for (const map::MapNode& n : data.graph.nodes()) {
      EXPECT_TRUE(cells.insert({n.gridPosition.x, n.gridPosition.y, n.gridPosition.z}).second)
          << n.key << " shares its cell";
    }
    for (const map::MapEdge& e : data.graph.edges()) {
      // An edge without a step promises no displacement between its two rooms, so there is nothing
      // to compare.
      if (!e.step) {
        continue;
      }
      const map::MapNode& from = data.graph.nodes()[e.from];
      const map::MapNode& to = data.graph.nodes()[e.to];
      EXPECT_EQ(to.gridPosition - from.gridPosition, *e.step)
          << from.key << " -> " << to.key << " by " << map::edgeKindName(e.kind);
    }
    ASSERT_EQ(data.bands.size(), 5u);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < data.bands.size(); ++i) {
      titles.push_back(data.bands[i].title);
      EXPECT_LT(data.bands[i].top, data.bands[i].bottom);
      if (i > 0) {
        // Each band must begin exactly where the one before it ends, with no gap or overlap.
        EXPECT_EQ(data.bands[i].top, data.bands[i - 1].bottom);
      }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Freedom", "Castle Roduvidodi", "Moonbase",
                                                "Roduvidodi escape", "Jail"}));
    EXPECT_GE(data.marketOutline.size(), 4u);
    EXPECT_TRUE(data.title.empty());
  }
  EXPECT_EQ(homeWorldFrom("viduradez1").title, "Viduradez");
  EXPECT_TRUE(homeWorldFrom("viduradez1").bands.empty());
}

// A doorway shows as the two ends of its side, 10.6 long each; walls as the whole side.
TEST(MapDrawing, DoorwaysWallsAndExploredCells) {
  map::MapData data;
  map::MapNode n;
  n.key = "a/*";
  n.roomId = "a";
  n.subRoomId = "*";
  n.boundaries = {map::Boundary::doorway, map::Boundary::wall, map::Boundary::open,
                  map::Boundary::wall};
  data.graph.addNode(n);
  // The cells come from layOut, so the node has to be added before this call and the explored flag
  // set after it.
  map::layOut(data, 200);
  data.cells[0].explored = true;
  const render::MapDrawing d = render::buildMapDrawing(data);
  std::vector<double> lengths;
  int ellipses = 0;
  for (const render::MapPrimitive& p : d.items) {
    if (const auto* l = std::get_if<render::MapLine>(&p)) {
      lengths.push_back(std::hypot(l->to.x - l->from.x, l->to.y - l->from.y));
    }
    ellipses += std::holds_alternative<render::MapEllipse>(p) ? 1 : 0;
  }
  const double side = std::hypot(48, 24);
  ASSERT_EQ(lengths.size(), 4u); // two walls, a doorway's two ends, nothing on the open side
  EXPECT_NEAR(lengths[0], 10.6, 1e-9);
  // The side is √(48² + 24²) ≈ 53.67 long. The second end starts 43.1 along it and is about 10.57
  // long, which leaves an opening of 32.5 between the two ends.
  EXPECT_NEAR(lengths[1], side - 43.1, 1e-9);
  EXPECT_NEAR(lengths[2], side, 1e-9);
  EXPECT_NEAR(lengths[3], side, 1e-9);
  EXPECT_EQ(ellipses, 1);
  // The shift takes the cell into drawing coordinates; 24 is half the height of a diamond whose
  // sides go 48 across and 24 down.
  const map::ScreenPoint centre{data.cells[0].at.x + data.shift.x,
                                data.cells[0].at.y + data.shift.y - 24};
  EXPECT_EQ(render::mapRoomAt(d, centre), "a");
  EXPECT_FALSE(render::mapRoomAt(d, {0, 0}));
}
