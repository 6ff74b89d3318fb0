#include "map_fixture.hpp"

#include "core/error.hpp"
#include "map/map_data.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace vrw;
using map::testing::failureOf;
using map::testing::FixtureCampaign;
using map::testing::json;

namespace {

// Slots form a 3 by 3 grid numbered row by row, so n % 3 is the column and n / 3 the row. Diagonal
// neighbours touch, as 0 and 4 do, and a slot touches itself; 3 and 5 do not, with a column
// between them.
bool touching(int a, int b) { return std::abs(a % 3 - b % 3) <= 1 && std::abs(a / 3 - b / 3) <= 1; }

} // namespace

TEST(MapSlots, ItemsTakeTheNearestSlotsThatDoNotTouch) {
  struct Case {
    std::vector<map::UnitPoint> places;
    // Slots come back in the order of the places given, as the swapped pair shows with 0, 8 and 8,
    // 0. Places outside the part go to the nearest edge, and an infinite one still gets a slot.
    std::vector<int> slots;
  } cases[] = {
      {{{0.5, 0.5}}, {4}},
      {{{0.05, 0.1}, {0.9, 0.95}}, {0, 8}},
      {{{0.9, 0.95}, {0.05, 0.1}}, {8, 0}},
      // Two items side by side in the middle cannot both sit there.
      {{{0.45, 0.5}, {0.55, 0.5}}, {3, 5}},
      {{{0.5, 3}, {0.5, -2}}, {7, 1}}, // beyond the part: the nearest edge
      {{{0.5, std::numeric_limits<double>::infinity()}}, {0}},
  };
  for (const Case& k : cases) {
    // The names matter for the error text when there are too many items, so dummies of the right
    // number will do here.
    std::vector<std::string> ids(k.places.size(), "i");
    EXPECT_EQ(map::chooseSlots(k.places, ids), k.slots);
  }
  // At x = 0.5 all three items want the middle slot, which is the hardest case to spread out.
  for (double x : {0.0, 0.3, 0.5, 0.8}) {
    const std::vector<int> s = map::chooseSlots({{x, 0.5}, {0.5, 0.5}, {0.5, x}}, {"a", "b", "c"});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_FALSE(touching(s[0], s[1]) || touching(s[0], s[2]) || touching(s[1], s[2]));
  }
  // Four is refused by count, even though these four places lie at corners that do not touch one
  // another.
  EXPECT_EQ(failureOf([] {
              map::chooseSlots({{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {"a", "b", "c", "d"});
            }),
            "roomItemPositions supports up to 3 items, but got 4: a, b, c, d");
}

TEST(MapPlaces, PositionsScaleIntoThePartsFloor) {
  FixtureCampaign f;
  f.room("room");
  f.room("split", "jail", 16, 8);
  f.part("split", "left", FixtureCampaign::parts(1, 0, 8, 0, 16, 8));
  f.part("split", "right", FixtureCampaign::parts(0, 0, 0, 0, 8, 8));
  f.room("bare");
  // Emptying the items also removes the floor. Raw edits like this have to be made before
  // campaign() is called.
  f.raw("bare")["items"] = json::object();
  const world::Campaign c = f.campaign();
  // The floor is 8 by 8, so the place is 2.5 / 8 = 0.3125 and 5.5 / 8 = 0.6875.
  EXPECT_EQ(map::placeInPart({2.5, 5.5, 0}, c.rooms.at("room"), "*"),
            (map::UnitPoint{0.3125, 0.6875}));
  // The left part runs from x 8 to 16, so its start is taken off first: (12 - 8) / 8 = 0.5, and 2
  // / 8 = 0.25.
  EXPECT_EQ(map::placeInPart({12, 2, 0}, c.rooms.at("split"), "left"), (map::UnitPoint{0.5, 0.25}));
  EXPECT_EQ(failureOf([&] {
              map::placeInPart({1, 1, 0}, c.rooms.at("bare"), "*");
            }),
            "no floors in room bare when trying to get item position");
  EXPECT_EQ(failureOf([&] {
              map::placeInPart({1, 1, 0}, c.rooms.at("room"), "left");
            }),
            "no subrooms in room when trying to get start and end for subroom left");
}

TEST(MapCells, NotableItemsOnePerKindAndUpToThree) {
  FixtureCampaign f;
  f.room("shop");
  f.item("shop", "hp1", "hushPuppy", 1, 1, 0);
  f.item("shop", "hp2", "hushPuppy", 6, 6, 0);
  // Three crowns of the same planet form one kind, so at most one may take a place before the
  // other kinds have had theirs.
  for (const char* id : {"crownA", "crownB", "crownC"}) {
    f.item("shop", id, "pickup", 2, 6, 0, {{"gives", "crown"}, {"planet", "zazudev"}});
  }
  f.item("shop", "scroll", "pickup", 4, 4, 0, {{"gives", "scroll"}});
  f.item("shop", "tp", "teleporter", 3, 3, 0, {{"times", {{"x", 2}, {"y", 2}}}});
  f.item("shop", "z-lift", "lift", 6, 1, 0);
  f.room("tele");
  f.item("tele", "tp", "teleporter", 3, 3, 0, {{"times", {{"x", 2}, {"y", 2}}}});
  f.door("shop", "d", "left", "tele", 8, 3);
  const world::Campaign c = f.campaign();
  map::MapInputs in;
  in.campaign = &c;
  in.startRoomId = "shop";
  world::GameState state;
  // A collected pickup is no longer shown, which makes crownB the first crown left.
  state.pickupsCollected["shop"]["crownA"] = true;
  in.gameState = &state;
  const map::MapData data = map::buildMapData(in);
  const map::MapCell& shop = *data.cellOf("shop/*");
  // Four kinds compete for three places, so z-lift, the last, goes without, and hp2 would have to
  // wait for a second round. The scroll belongs to none of these kinds.
  ASSERT_EQ(shop.icons.size(), 3u);
  std::set<std::string> ids;
  for (const map::MapIcon& i : shop.icons) {
    ids.insert(i.itemId);
  }
  // Groups in order of first appearance (crownB, hp1, tp, z-lift), one each in turn.
  EXPECT_EQ(ids, (std::set<std::string>{"crownB", "hp1", "tp"}));
  for (const map::MapIcon& i : shop.icons) {
    if (i.itemId == "crownB") {
      EXPECT_EQ(i.frame, "crown.zazudev");
    }
  }
  // Drawn farthest slot first.
  for (std::size_t k = 1; k < shop.icons.size(); ++k) {
    const auto& a = map::slotPoints[static_cast<std::size_t>(shop.icons[k - 1].slot)];
    const auto& b = map::slotPoints[static_cast<std::size_t>(shop.icons[k].slot)];
    EXPECT_GE(a.x + a.y, b.x + b.y);
  }
  const map::MapCell& tele = *data.cellOf("tele/*");
  ASSERT_EQ(tele.icons.size(), 1u);
  // The teleporter starts at 3, 3 and is repeated twice each way, so it covers 3 to 5. Its middle
  // is 4 of 8, which gives 0.5 and the centre slot.
  EXPECT_EQ(tele.icons[0].place, (map::UnitPoint{0.5, 0.5}));
  EXPECT_EQ(tele.icons[0].slot, 4);
}

TEST(MapLayout, CellsAreProjectedOrderedAndCentred) {
  FixtureCampaign f;
  for (const char* id : {"a", "b", "c", "up"}) {
    f.room(id);
  }
  f.door("a", "ab", "left", "b", 8, 3);
  f.door("a", "ac", "away", "c", 3, 8);
  f.part("a", "*", {{"above", {{"room", "up"}}}});
  const world::Campaign c = f.campaign();
  map::MapInputs in;
  in.campaign = &c;
  in.startRoomId = "a";
  in.availableWidth = 400;
  const map::MapData data = map::buildMapData(in);
  std::vector<std::string> order;
  for (const map::MapCell& cell : data.cells) {
    order.push_back(cell.node.roomId);
  }
  // Cells farther back come first so that nearer ones paint over them: b and c lie behind a, and
  // the room above is painted last.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "up"}));
  // One step to the left moves a cell by -48, -24 on the screen, and one level up by 0, -36.
  EXPECT_EQ(data.cellOf("b/*")->at, (map::ScreenPoint{-48, -24}));
  EXPECT_EQ(data.cellOf("up/*")->at, (map::ScreenPoint{0, -36}));
  // Traced: x gives -48, -24, y gives 48, -24, and half a level gives 0, -18, which adds up to 0,
  // -66.
  EXPECT_EQ(map::projectCell({1, 1, 0.5}), (map::ScreenPoint{0, -66}));
  EXPECT_EQ(map::projectCell({1.0 / 3, 0, 0}), (map::ScreenPoint{-16, -8}));
  // The highest cell sets the top: the room above sits at -36 and reaches 84 further up, to -120.
  // The sides come from b and c, at -48 and 48, each reaching 48 outwards.
  EXPECT_DOUBLE_EQ(data.bounds.top, -36 - 84);
  EXPECT_DOUBLE_EQ(data.bounds.bottom, 0);
  EXPECT_DOUBLE_EQ(data.bounds.left, -96);
  EXPECT_DOUBLE_EQ(data.bounds.right, 96);
  // The bounds are 192 wide and get a margin of 8 on each side; the height gets 128 above and 128
  // below.
  EXPECT_DOUBLE_EQ(data.width, 208);
  EXPECT_DOUBLE_EQ(data.height, 120 + 256);
  // Half of the spare width, (400 - 208) / 2 = 96, is added on the left, so room a lands at x =
  // 200, the middle of the 400 available.
  EXPECT_EQ(data.shift, (map::ScreenPoint{96 + 8 + (400 - 208) / 2.0, 120 + 128}));
  EXPECT_TRUE(data.cellOf("a/*")->current);
  EXPECT_TRUE(data.cellOf("a/*")->exitUp);
  EXPECT_FALSE(data.cellOf("b/*")->current);
  EXPECT_EQ(data.title, "Roduvidodi"); // a jail room of another campaign
  EXPECT_TRUE(data.bands.empty());
}

TEST(MapCells, ExploredHazardsShaftsMarkingsAndLabels) {
  FixtureCampaign f;
  f.room("a");
  f.room("pit");
  f.raw("pit")["items"]["floor"]["config"]["floorType"] = "none";
  f.room("lava");
  f.item("lava", "hot", "floor", 0, 0, 0, {{"floorType", "deadly"}});
  f.raw("a")["meta"]["roomDecoration"] = "crossover";
  f.raw("a")["meta"]["label"] = {{"direction", "away"}, {"text", "To the market"}};
  f.door("a", "toPit", "left", "pit", 8, 3);
  f.door("a", "toLava", "right", "lava", -1, 3);
  const world::Campaign c = f.campaign();
  // The pit is listed with false, so the stored value has to be read; finding the room in the map
  // is not enough.
  const std::map<std::string, bool> explored{{"a", true}, {"pit", false}};
  map::MapInputs in;
  in.campaign = &c;
  in.startRoomId = "a";
  in.roomsExplored = &explored;
  const map::MapData data = map::buildMapData(in);
  const map::MapCell& a = *data.cellOf("a/*");
  EXPECT_TRUE(a.explored);
  EXPECT_EQ(a.decoration, "crossover");
  ASSERT_TRUE(a.label);
  EXPECT_EQ(a.label->text, "To the market");
  EXPECT_FALSE(data.cellOf("pit/*")->explored);
  // A floor of type "none" makes the cell an open shaft, while the deadly floor in lava makes it a
  // hazard and no shaft.
  EXPECT_TRUE(data.cellOf("pit/*")->openShaft);
  EXPECT_FALSE(data.cellOf("lava/*")->openShaft);
  EXPECT_TRUE(data.cellOf("lava/*")->hazard);
  EXPECT_FALSE(a.hazard);
}

TEST(MapRegions, TheHomeWorldBandsNameAMissingRoom) {
  FixtureCampaign f;
  f.room("finalroom");
  f.room("roduvidodi83tofreedom");
  f.door("finalroom", "d", "towards", "roduvidodi83tofreedom", 3, -1);
  // This campaign name brings in the bands of the home world, which look for fixed rooms. The
  // fixture leaves one out, and the expected text gives the cause first and the context added
  // around it second.
  const world::Campaign c = f.campaign("@@original");
  map::MapInputs in;
  in.campaign = &c;
  in.startRoomId = "finalroom";
  EXPECT_EQ(failureOf([&] { map::buildMapData(in); }),
            "the home world's map has no room roduvidodi87crown | error getting map data");
}

// Both characters in one cell stand at slots of their own; one alone is drawn big.
TEST(MapCells, CharactersStandWhereTheirBoxesAre) {
  FixtureCampaign f;
  f.room("cell");
  f.room("other");
  f.door("cell", "d", "left", "other", 8, 3);
  f.item("cell", "quib", "player", 1, 6, 0, {{"which", "quib"}});
  f.item("cell", "dorl", "player", 6, 1, 0, {{"which", "dorl"}});
  const world::Campaign together = f.campaign();
  const world::GameState both = world::createGameState(together, nullptr);
  map::MapInputs in;
  // No start room is set, so the current room has to come from the game state.
  in.campaign = &together;
  in.gameState = &both;
  const map::MapData data = map::buildMapData(in);
  EXPECT_EQ(data.currentRoomId, "cell");
  const map::MapCell& cell = *data.cellOf("cell/*");
  ASSERT_EQ(cell.characters.size(), 2u);
  // Players are listed as characters and do not turn up among the item icons as well.
  EXPECT_TRUE(cell.icons.empty());
  EXPECT_EQ(cell.characters[0].name, world::ItemType::quib);
  EXPECT_TRUE(cell.characters[0].current);
  EXPECT_FALSE(cell.characters[1].current);
  EXPECT_FALSE(cell.characters[0].alone);
  EXPECT_EQ(cell.characters[0].slot, 6); // near x 0, y 1
  EXPECT_EQ(cell.characters[1].slot, 2); // near x 1, y 0

  f.raw("cell")["items"].erase("dorl");
  f.item("other", "dorl", "player", 6, 1, 0, {{"which", "dorl"}});
  const world::Campaign apart = f.campaign();
  const world::GameState split = world::createGameState(apart, nullptr);
  // Campaign and state are switched together, because the old state still has both characters in
  // one room.
  in.campaign = &apart;
  in.gameState = &split;
  const map::MapData second = map::buildMapData(in);
  ASSERT_EQ(second.cellOf("cell/*")->characters.size(), 1u);
  // Being alone is judged per cell: dorl still exists, but now stands in the other room.
  EXPECT_TRUE(second.cellOf("cell/*")->characters[0].alone);
  ASSERT_EQ(second.cellOf("other/*")->characters.size(), 1u);
  EXPECT_EQ(second.cellOf("other/*")->characters[0].name, world::ItemType::dorl);
}
