#include "lives_fixture.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vrw::mechanics::testing {
namespace {

using world::Item;
using world::ItemType;
using world::Xyz;

// A hall with a door on each of its four walls, each to a small room with one door back.
std::vector<campaign::SourceFile> crossroads() {
  const std::string head = "planet roduvidodi\ncolor yellow basic\nasks Which way?\n";
  return {roomSource("hub", "room hub\n" + head +
                                "door A -> north\ndoor B -> south\ndoor C -> east\n"
                                "door D -> west\nplan\n"
                                "###AA###\n#......#\nC......D\nC..Q...D\n#......#\n###BB###\n"),
          roomSource("north", "room north\n" + head +
                                  "door A -> hub\nplan\n######\n#....#\n#....#\n##AA##\n"),
          roomSource("south", "room south\n" + head +
                                  "door B -> hub\nplan\n##BB##\n#....#\n#....#\n######\n"),
          roomSource("east",
                     "room east\n" + head + "door C -> hub\nplan\n#####\n#...C\n#...C\n#####\n"),
          roomSource("west",
                     "room west\n" + head + "door D -> hub\nplan\n#####\nD...#\nD...#\n#####\n")};
}

// The floor area of a room as drawn, without the strips under its doorways.
world::Box floorArea(const world::Room& room) {
  world::Box area{1e9, 1e9, 0, 0, 0, 0};
  double maxX = -1e9, maxY = -1e9;
  for (const Item& item : room.items) {
    if (const auto* floor = item.configIf<world::FloorConfig>(); floor && floor->naturalFootprint) {
      const auto& f = *floor->naturalFootprint;
      area.x = std::min(area.x, f.position.x);
      area.y = std::min(area.y, f.position.y);
      maxX = std::max(maxX, f.position.x + f.aabb.x);
      maxY = std::max(maxY, f.position.y + f.aabb.y);
    }
  }
  area.xd = maxX - area.x;
  area.yd = maxY - area.y;
  return area;
}

// Quib walks out of each side room back into the hall: whichever wall the door is in, the
// walk-in ends with him wholly inside the hall, not standing in the doorway.
TEST(LivesWalkIn, EndsWithTheCharacterWhollyInsideFromEveryDoor) {
  for (const std::string side : {"north", "south", "east", "west"}) {
    SCOPED_TRACE(side);
    HostedGame game(crossroads());
    changeCharacterRoom(game.gameState, side, RoomChangeType::levelSelect, nullptr);
    const Xyz out = portalTo(*game.roomOf(quib), "hub").configAs<world::PortalConfig>().direction;
    for (int frame = 0; frame < 240 && game.roomOf(quib)->id != "hub"; ++frame) {
      game.frame(out);
    }
    ASSERT_EQ(game.roomOf(quib)->id, "hub");
    ASSERT_TRUE(world::playableState(*game.playable(quib))->autoWalk);
    for (int frame = 0; frame < 60 && world::playableState(*game.playable(quib))->autoWalk;
         ++frame) {
      game.frame();
    }
    EXPECT_FALSE(world::playableState(*game.playable(quib))->autoWalk);
    game.playFor(500); // coming to a stop
    const world::Box area = floorArea(*game.roomOf(quib));
    const world::Box& b = game.playable(quib)->state.box;
    EXPECT_GE(b.x, area.x);
    EXPECT_GE(b.y, area.y);
    EXPECT_LE(b.x + b.xd, area.x + area.xd);
    EXPECT_LE(b.y + b.yd, area.y + area.yd);
    // ...and not far in either: about a block from the wall it came through.
    const double fromWall = out.x > 0   ? b.x - area.x
                            : out.x < 0 ? area.x + area.xd - (b.x + b.xd)
                            : out.y > 0 ? b.y - area.y
                                        : area.y + area.yd - (b.y + b.yd);
    EXPECT_LT(fromWall, 24);
  }
}

} // namespace
} // namespace vrw::mechanics::testing
