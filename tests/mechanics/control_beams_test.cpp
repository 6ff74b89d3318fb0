/*
 * Checks the path a lamp's light takes through a room and the beam items that record it.
 * traceLampBeams works the path out as segments, each with a box, a direction and an end, and
 * updateLightBeams turns them into lightBeam items chained from the lamp. The first tests compare
 * segments with geometry worked out by hand; the later ones follow the chain as mirrors move or
 * vanish, in direct calls, in a stepped world and in a loaded room. The helpers find the lamp by
 * the id "la", so a world needs exactly that lamp before they are called.
 */
#include "control_test_support.hpp"
#include "hosted_test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vrw::mechanics {

// For readable failures.
void PrintTo(const BeamSegment& s, std::ostream* out) {
  *out << s.box << " " << s.direction << " " << s.end;
}
// Stands outside the unnamed namespace below, so that std::vector's comparison can find it by
// argument-dependent lookup.
bool operator==(const BeamSegment& a, const BeamSegment& b) {
  return a.box == b.box && a.direction == b.direction && a.end == b.end;
}

namespace {

using testing::ControlWorld;
using testing::cube;
using testing::makeItem;
using testing::placed;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

constexpr Xyz plusX{1, 0, 0};
constexpr Xyz minusX{-1, 0, 0};
constexpr Xyz plusY{0, 1, 0};
constexpr Xyz minusY{0, -1, 0};

Item lamp(const Box& box, const Xyz& direction) {
  return placed(makeItem("la", ItemType::lamp, box, world::LampConfig{direction, std::nullopt}));
}

// In these tests "awayLeft" swaps the beam's x and y directions, turning +x into +y and -x into
// -y. "awayRight" swaps and negates them, turning +x into -y and +y into -x.
Item mirror(std::string id, const Box& box, std::string orientation) {
  return placed(
      makeItem(std::move(id), ItemType::mirror, box, world::MirrorConfig{std::move(orientation)}));
}

std::vector<BeamSegment> trace(const ControlWorld& w) {
  std::vector<BeamSegment> out;
  traceLampBeams(w.room, w.room.items.at("la"), out);
  return out;
}

// The beam is 8 × 8 across, starts at the lamp's face and is centred on it. For a lamp at (16, 16,
// 0) measuring 16 × 16 × 12, that gives x = 16 + 16 = 32, y = 16 + (16 - 8) / 2 = 20 and z = (12 -
// 8) / 2 = 2. A box is given by its lowest corner, so a beam in a negative direction starts 2048
// below the lamp's face.
TEST(LightBeams, NothingInTheWayGivesOneBeamOfFullLengthEndingInNothing) {
  struct Case {
    Box lamp;
    Xyz direction;
    BeamSegment beam;
  };
  const Case cases[] = {
      {cube(16, 16, 0), plusX, {{32, 20, 2, 2048, 8, 8}, plusX, "none"}},
      {cube(64, 64, 0), minusY, {{68, 64 - 2048, 2, 8, 2048, 8}, minusY, "none"}},
      // Lamps are not always a block wide: the beam keeps to the middle.
      {{100, 30, 12, 24, 20, 12}, minusX, {{100 - 2048, 36, 14, 2048, 8, 8}, minusX, "none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lamp);
    ControlWorld w;
    w.add(lamp(c.lamp, c.direction));
    // Wholly behind the lamp: it does not stop the beam.
    w.add(testing::block("behind", {c.lamp.x - c.direction.x * 40, c.lamp.y - c.direction.y * 40,
                                    c.lamp.z, 16, 16, 12}));
    EXPECT_EQ(trace(w), std::vector{c.beam});
  }
}

// The first segment ends at the mirror's near face, 48 - 16 = 32 long. The second leaves from the
// middle of the face it turns towards, at x = 48 + 4 = 52. When the mirror touches the lamp the
// first segment would have no length, and it is left out of the path.
TEST(LightBeams, AMirrorCoveringTheBeamTurnsItThroughNinetyDegrees) {
  struct Case {
    const char* name;
    Box mirror;
    const char* orientation;
    std::vector<BeamSegment> path;
  };
  const Case cases[] = {
      {"awayLeft",
       cube(48, 0, 0),
       "awayLeft",
       {{{16, 4, 2, 32, 8, 8}, plusX, "reflect-left"}, {{52, 16, 2, 8, 2048, 8}, plusY, "none"}}},
      {"awayRight",
       cube(48, 0, 0),
       "awayRight",
       {{{16, 4, 2, 32, 8, 8}, plusX, "reflect-right"},
        {{52, -2048, 2, 8, 2048, 8}, minusY, "none"}}},
      {"against the lamp", cube(16, 0, 0), "awayLeft", {{{20, 16, 2, 8, 2048, 8}, plusY, "none"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlWorld w;
    w.add(lamp(cube(0, 0, 0), plusX));
    w.add(mirror("mr", c.mirror, c.orientation));
    EXPECT_EQ(trace(w), c.path);
  }
}

// The beam from this lamp fills y 4 to 12 and z 2 to 10. A mirror from y = 8 or from z = 4 covers
// only part of that and stops the beam as a block would. The quib at x = 70 leaves 70 - 16 = 54. A
// block starting at y = 12 merely touches the edge, which is not an overlap.
TEST(LightBeams, StopAtTheNearestSolidItemThatDoesNotMirrorTheWholeBeam) {
  struct Case {
    const char* name;
    Item blocker;
    BeamSegment beam;
  };
  Item beam =
      makeItem("lbx", ItemType::lightBeam, cube(30, 0, 0), world::LightBeamConfig{plusY, "other"});
  world::EmitterConfig emitter;
  emitter.times.z = 1;
  const Case cases[] = {
      {"mirror covering part of the width",
       mirror("mr", cube(48, 8, 0), "awayLeft"),
       {{16, 4, 2, 32, 8, 8}, plusX, "terminus"}},
      {"mirror covering part of the height",
       mirror("mr", cube(48, 0, 4), "awayLeft"),
       {{16, 4, 2, 32, 8, 8}, plusX, "terminus"}},
      {"block", testing::block("b", cube(40, 0, 0)), {{16, 4, 2, 24, 8, 8}, plusX, "terminus"}},
      {"a playable blocks a beam",
       world::makePlayable(ItemType::quib, {70, 6, 0, 12, 12, 12}),
       {{16, 4, 2, 54, 8, 8}, plusX, "terminus"}},
      {"grazing the beam's edge",
       testing::block("b", cube(40, 12, 0)),
       {{16, 4, 2, 2048, 8, 8}, plusX, "none"}},
      {"another lamp's beam", beam, {{16, 4, 2, 2048, 8, 8}, plusX, "none"}},
      {"an emitter",
       makeItem("e", ItemType::emitter, cube(40, 0, 0), emitter),
       {{16, 4, 2, 2048, 8, 8}, plusX, "none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlWorld w;
    w.add(lamp(cube(0, 0, 0), plusX));
    w.add(c.blocker);
    w.add(testing::block("far", cube(1000, 0, 0))); // past the blocker, nearer than 2048
    std::vector<BeamSegment> expected{c.beam};
    // Cases written with "none" are those whose item lets the light through. The beam then has to
    // reach the far block, 1000 - 16 = 984 away, which shows that it really went past the item.
    if (expected.front().end == "none") {
      expected.front() = {{16, 4, 2, 984, 8, 8}, plusX, "terminus"};
    }
    EXPECT_EQ(trace(w), expected);
  }
}

// A lamp, two mirrors and a block: +x, then +y, then -x into the block.
struct TwoMirrorWorld : ControlWorld {
  // The beam runs 64 - 16 = 48 to m1, then 96 - 16 = 80 up to m2, then back from x = 64 to the
  // block's face at x = 32.
  TwoMirrorWorld() {
    add(lamp(cube(0, 0, 0), plusX));
    add(mirror("m1", cube(64, 0, 0), "awayLeft"));
    add(mirror("m2", cube(64, 96, 0), "awayRight"));
    add(testing::block("end", cube(16, 96, 0)));
  }
  static std::vector<BeamSegment> path() {
    return {{{16, 4, 2, 48, 8, 8}, plusX, "reflect-left"},
            {{68, 16, 2, 8, 80, 8}, plusY, "reflect-left"},
            {{32, 100, 2, 32, 8, 8}, minusX, "terminus"}};
  }
};

TEST(LightBeams, ABeamReflectedByTwoMirrorsEndsAtTheBlockBehindThem) {
  TwoMirrorWorld w;
  EXPECT_EQ(trace(w), TwoMirrorWorld::path());
}

// The ring never lets the light out, so the trace has to end by a limit on reflections. The lamp's
// beam meets m1 at y 4 to 12, and the light coming round from m4 meets it at y 24 to 32, both
// inside m1's 32.
TEST(LightBeams, AClosedRingOfMirrorsIsFollowedOnlySoFar) {
  ControlWorld w;
  w.add(lamp(cube(0, 0, 0), plusX));
  w.add(mirror("m1", {64, 0, 0, 16, 32, 12}, "awayLeft")); // wide enough for both passes
  w.add(mirror("m2", cube(64, 96, 0), "awayRight"));
  w.add(mirror("m3", cube(0, 96, 0), "awayLeft"));
  w.add(mirror("m4", cube(0, 20, 0), "awayRight")); // beside the lamp, clear of its beam
  const std::vector<BeamSegment> path = trace(w);
  ASSERT_EQ(path.size(), 65u); // the lamp's beam and one per reflection allowed
  // Segment 0 comes from the lamp and is not part of the ring. Segments 1 to 4 make the first lap,
  // so the comparison with four segments earlier starts at 5.
  for (std::size_t i = 5; i < path.size(); ++i) {
    EXPECT_EQ(path[i], path[i - 4]) << i; // round and round
  }
  EXPECT_EQ(path[4].box, (Box{16, 24, 2, 48, 8, 8}));

  Item& la = w.item("la");
  // Ids run "lb", "lb1", "lb2" and so on, which makes "lb64" the 65th and last beam.
  updateLightBeams(w.room, la);
  EXPECT_TRUE(w.room.items.contains("lb64"));
  EXPECT_FALSE(w.room.items.contains("lb65"));
}

// Follows firstBeam and then each beam's next until an empty one. A link to an item that is gone
// throws from at(), so a broken chain fails the test instead of looking short.
std::vector<const Item*> chainOf(const ControlWorld& w) {
  std::vector<const Item*> chain;
  for (auto id = w.room.items.at("la").stateAs<world::LampState>().firstBeam; id;
       id = chain.back()->stateAs<world::LightBeamState>().next) {
    chain.push_back(&w.room.items.at(*id));
  }
  return chain;
}

TEST(UpdateLightBeams, KeepsOneBeamItemPerSegmentChainedFromTheLamp) {
  TwoMirrorWorld w;
  w.add(testing::block("lb1", cube(0, 140, 0))); // the id is taken: beams skip it
  // This reference is used until the end of the test while beams come and go, so adding and
  // removing other items must leave it valid.
  Item& la = w.item("la");
  updateLightBeams(w.room, la);

  // ASSERT_EQ leaves only this lambda, so the test goes on after a wrong length. The path must be
  // as long as ids, since it is indexed without a check of its own.
  const auto expectChain = [&](const std::vector<std::string>& ids,
                               const std::vector<BeamSegment>& path) {
    const std::vector<const Item*> chain = chainOf(w);
    ASSERT_EQ(chain.size(), ids.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
      SCOPED_TRACE(i);
      const Item& beam = *chain[i];
      EXPECT_EQ(beam.id, ids[i]);
      EXPECT_EQ(beam.type, ItemType::lightBeam);
      EXPECT_EQ(beam.state.box, path[i].box);
      EXPECT_EQ(beam.stateAs<world::LightBeamState>().end, path[i].end);
      EXPECT_EQ(beam.configAs<world::LightBeamConfig>().direction, path[i].direction);
      EXPECT_EQ(beam.configAs<world::LightBeamConfig>().sourceItemId, "la");
      EXPECT_TRUE(world::spatialIndexOf(w.room).containsItem(beam));
    }
  };
  expectChain({"lb", "lb2", "lb3"}, TwoMirrorWorld::path());

  // Unchanged paths touch no box.
  const double progression = w.room.progression;
  updateLightBeams(w.room, la);
  EXPECT_EQ(w.room.progression, progression);

  // The second mirror gone: the middle beam runs on, the last one goes.
  const double firstMoved = w.item("lb").state.movedOrResizedOnProgression;
  world::removeItemFromRoom(w.room, "m2");
  updateLightBeams(w.room, la);
  std::vector<BeamSegment> shorter = TwoMirrorWorld::path();
  shorter.pop_back();
  shorter.back() = {{68, 16, 2, 8, 2048, 8}, plusY, "none"};
  expectChain({"lb", "lb2"}, shorter);
  EXPECT_FALSE(w.room.items.contains("lb3"));
  EXPECT_EQ(w.item("lb").state.movedOrResizedOnProgression, firstMoved);

  // Switched off: no beams at all.
  la.stateAs<world::LampState>().activated = false;
  // The block "lb1" must survive this, so beams cannot be cleared by the look of their ids.
  updateLightBeams(w.room, la);
  EXPECT_FALSE(la.stateAs<world::LampState>().firstBeam);
  EXPECT_FALSE(w.room.items.contains("lb"));
  EXPECT_FALSE(w.room.items.contains("lb2"));
  EXPECT_TRUE(w.room.items.contains("lb1"));
}

TEST(UpdateLightBeams, FollowsAMovedMirrorInTheLampsStep) {
  TwoMirrorWorld w;
  w.addPlayable(ItemType::quib, {140, 140, 0});
  w.settle();
  w.step(8);
  EXPECT_EQ(chainOf(w).size(), 3u);
  // No update is called by hand: the next step has to notice the move. The second beam shrinks to
  // 60 - 16 = 44, and the third now runs at y 64 to 72, below the block at y = 96, so nothing
  // stops it.
  world::moveItemTo(w.room, w.item("m2"), {64, 60, 0});
  w.step(8);
  const std::vector<const Item*> chain = chainOf(w);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1]->state.box, (Box{68, 16, 2, 8, 44, 8}));
  EXPECT_EQ(chain[2]->stateAs<world::LightBeamState>().end, "none");
}

// The beam is expected without any step being asked for after loading. Right is the direction of
// falling x, so the beam's far end meets the lamp's x and its own x is 0, where the wall ends it.
TEST(UpdateLightBeams, ALoadedRoomStartsWithItsLampsLit) {
  testing::HostedGame game({testing::roomSource("start", R"(room start
planet roduvidodi
color yellow basic
asks Is the lamp lit?
key L lamp id=la direction=right
plan
######
#.Q..#
#L...#
######
)")});
  world::Room& room = *game.roomOf(ItemType::quib);
  const Item& la = room.items.at("la");
  ASSERT_EQ(la.stateAs<world::LampState>().firstBeam, "lb");
  const Item& beam = room.items.at("lb");
  EXPECT_EQ(beam.stateAs<world::LightBeamState>().end, "terminus");
  // From the lamp across the room to the right wall.
  EXPECT_EQ(beam.state.box.x + beam.state.box.xd, la.state.box.x);
  EXPECT_EQ(beam.state.box.x, 0);
}

} // namespace
} // namespace vrw::mechanics
