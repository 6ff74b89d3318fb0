/*
 * Checks when an emitter makes items, where they appear, and what stops it: its limits, a switch,
 * the player being outside, or something solid in the way. Each test adds an emitter with the id
 * "em" to a ControlWorld, runs the room in 8 ms steps and then inspects the items marked as
 * created by it. Expected times are multiples of 8, because an emitter can act only in a step.
 */
#include "control_test_support.hpp"
#include "world/hashes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vrw::mechanics {
namespace {

using testing::ControlWorld;
using testing::cube;
using testing::makeItem;
using testing::placed;
using world::Item;
using world::ItemType;
using world::Xyz;

// The text serves where overlaps should not matter; the organic block is solid and can be refused
// a place.
const nlohmann::json hello{{"type", "floatingText"}, {"config", {{"textLines", {"hello"}}}}};
const nlohmann::json organicBlock{{"type", "block"}, {"config", {{"style", "organic"}}}};

world::EmitterConfig emitterConfig(const nlohmann::json& emits, double period) {
  world::EmitterConfig c;
  c.emits = {emits["type"], emits["config"]};
  c.period = period;
  c.offset.z = 0.5;
  return c;
}

Item& addEmitter(ControlWorld& w, const world::EmitterConfig& config,
                 const world::Box& box = {40, 40, 0, 16, 16, 12}) {
  return w.add(placed(makeItem("em", ItemType::emitter, box, config)));
}

// Finds items that are still in the room. Texts vanish after 3 s, so a count of everything made is
// valid only in shorter runs.
std::vector<const Item*> emitted(const ControlWorld& w) {
  std::vector<const Item*> out;
  for (const Item& item : w.room.items) {
    if (item.state.createdByEmitter == "em") {
      out.push_back(&item);
    }
  }
  return out;
}

double quantity(const Item& emitter) {
  return emitter.stateAs<world::EmitterState>().quantityEmitted;
}

// The quib stands well away from the emitters by default. Room time still counts from 0 after
// settling, and the times worked out below rely on that.
ControlWorld& withQuib(ControlWorld& w, const Xyz& at = {120, 120, 0}) {
  w.addPlayable(ItemType::quib, at);
  w.settle();
  return w;
}

// With a period of 100 the first step late enough is the 13th, at 104, and each later one follows
// 104 after the last. In 1000 ms that makes 9 items, the last at 936, while 6 are done by 624.
TEST(Emitter, MakesItsItemCentredOnItselfEveryPeriodUnderItsLimits) {
  struct Case {
    std::optional<double> maximum;
    std::optional<double> maximumAtOnce;
    double runMs;
    std::size_t alive;
    double made;
  };
  const Case cases[] = {
      {6, std::nullopt, 2000, 6, 6},            // first at 104, then every 104 ms (8 ms steps)
      {std::nullopt, 2, 1000, 2, 2},            // texts live 3 s, so two stay the limit
      {std::nullopt, std::nullopt, 1000, 9, 9}, // 104, 208, ..., 936
  };
  for (const Case& c : cases) {
    // Folds the limits and the run time into one number that differs for each case: 1960, 1190 and
    // 890.
    SCOPED_TRACE(c.runMs + c.maximum.value_or(-1) * 10 + c.maximumAtOnce.value_or(-1) * 100);
    ControlWorld w;
    withQuib(w);
    world::EmitterConfig config = emitterConfig(hello, 100);
    config.maximum = c.maximum;
    config.maximumAtOnce = c.maximumAtOnce;
    Item& emitter = addEmitter(w, config);
    w.run(c.runMs, 8);
    EXPECT_EQ(emitted(w).size(), c.alive);
    EXPECT_EQ(quantity(emitter), c.made);

    // The id joins the emitter's id, the number of items made before this one and the room time.
    const Item& first = w.item("em-0-104");
    // The centre is at z = 6, and half a block of 12 adds another 6.
    const world::Box box{48, 48, 12, 0, 0, 0}; // the emitter's centre, half a block up
    EXPECT_EQ(first.state.box, box);
    EXPECT_EQ(first.type, ItemType::floatingText);
    EXPECT_EQ(first.configAs<world::FloatingTextConfig>().appearanceRoomTime, 104);
    EXPECT_EQ(first.state.expires, 3104);
    EXPECT_DOUBLE_EQ(first.hash, world::positionHash(box, {104}));
  }
}

// Three items exist when the maximum becomes 0, so the emitter must stop when its count is above
// the maximum and not only when it equals it.
TEST(Emitter, StopsAtOnceWhenASwitchSetsItsMaximumToZero) {
  ControlWorld w;
  Item& quib = withQuib(w).item("quib");
  Item& emitter = addEmitter(w, emitterConfig(hello, 100));
  world::Modification m = testing::modification(ItemType::emitter);
  m.rightState = nlohmann::json{{"maximum", 0}};
  Item& sw = w.add(testing::switchItem("sw", {m}, "left"));
  w.run(320, 8);
  ASSERT_EQ(quantity(emitter), 3);
  toggleSwitch(w.touch(quib, sw));
  w.run(1000, 8);
  EXPECT_EQ(quantity(emitter), 3);
  EXPECT_EQ(emitted(w).size(), 3u);
}

struct InsideWorld : ControlWorld {
  Item& quib;
  Item& emitter;

  // The members are set in the order they are declared, so the quib is in place and settled before
  // the emitter is added. The emitter is 32 wide, leaving room for the quib to stand wholly inside
  // it.
  explicit InsideWorld(std::optional<double> maximum = std::nullopt)
      : quib(withQuib(*this).item("quib")),
        emitter(addEmitter(*this, config(maximum), {40, 40, 0, 32, 32, 12})) {}

  static world::EmitterConfig config(std::optional<double> maximum) {
    world::EmitterConfig c = emitterConfig(hello, 500);
    c.delay = 200;
    c.whenPlayerInside = true;
    c.maximum = maximum;
    return c;
  }
  void enter() { world::moveItemTo(room, quib, {50, 50, 0}); }
  void leave() { world::moveItemTo(room, quib, {120, 120, 0}); }
  // The room times at which items appeared, in order.
  std::vector<double> times() const {
    std::vector<double> out;
    for (const Item* item : emitted(*this)) {
      out.push_back(*item->configAs<world::FloatingTextConfig>().appearanceRoomTime);
    }
    return out;
  }
};

TEST(Emitter, WithThePlayerInsideCountsItsDelayFromEachEntry) {
  InsideWorld w;
  w.run(1000, 8);
  EXPECT_TRUE(w.times().empty());

  w.enter(); // noticed in the step to 1008
  w.run(400, 8);
  // The entry is seen at 1008 and the delay is 200, but 1208 is not late enough: the delay has to
  // be exceeded, which first happens at 1216. The second entry, at 1504, gives 1712 in the same
  // way, whereas the old period would have given 1720.
  EXPECT_EQ(w.times(), (std::vector<double>{1216}));
  EXPECT_EQ(w.emitter.stateAs<world::EmitterState>().playerInsideAtRoomTime, 1008);

  w.leave();
  w.run(96, 8); // out at 1408 … 1496
  EXPECT_FALSE(w.emitter.stateAs<world::EmitterState>().playerInsideAtRoomTime);
  w.enter(); // in again at 1504: a fresh delay, not the rest of the period from 1216
  w.run(400, 8);
  EXPECT_EQ(w.times(), (std::vector<double>{1216, 1712}));
  EXPECT_EQ(quantity(w.emitter), 1); // counted afresh from the entry
}

// An entry normally starts the count afresh, which would allow one more item here. A finished
// emitter must not be reset, and 2000 ms leaves ample time for its delay of 200 to show if it
// were.
TEST(Emitter, ThatReachedItsMaximumStaysFinishedWhenThePlayerComesBack) {
  InsideWorld w(1);
  w.enter();
  w.run(400, 8);
  ASSERT_EQ(w.times().size(), 1u);
  w.leave();
  w.run(100, 8);
  w.enter();
  w.run(2000, 8);
  EXPECT_EQ(w.times().size(), 1u);
  EXPECT_EQ(quantity(w.emitter), 1);
}

TEST(Emitter, DropsASolidItemThatWouldAppearInsideSomethingSolidAndWaitsAFullPeriod) {
  ControlWorld w;
  withQuib(w);
  // The emitter has no size, so the block's centre is at (40, 40, 6) and it would fill 32 to 48 in
  // x and y, around the obstacle at 36.
  Item& emitter = addEmitter(w, emitterConfig(organicBlock, 100), {40, 40, 0, 0, 0, 0});
  w.add(testing::block("inTheWay", cube(36, 36, 4, 8, 4)));
  w.run(248, 8); // tries at 104 and 208
  EXPECT_TRUE(emitted(w).empty());
  EXPECT_EQ(quantity(emitter), 0);
  // A refused try still restarts the period, but does not raise the count.
  EXPECT_EQ(emitter.stateAs<world::EmitterState>().lastEmittedAtRoomTime, 208);

  world::removeItemFromRoom(w.room, "inTheWay");
  w.run(64, 8); // to 312: not before a full period since the last try
  ASSERT_EQ(emitted(w).size(), 1u);
  const Item& block = *emitted(w).front();
  // The number is still 0 after two refused tries, because it counts items made.
  EXPECT_EQ(block.id, "em-0-312");
  EXPECT_EQ(block.state.box, (world::Box{32, 32, 0, 16, 16, 12}));
  EXPECT_TRUE(world::spatialIndexOf(w.room).containsItem(block));

  // The one try in this time falls at 416, where the first block still stands.
  w.run(200, 8); // the next one would appear inside the first
  EXPECT_EQ(emitted(w).size(), 1u);
  EXPECT_EQ(quantity(emitter), 1);
}

} // namespace
} // namespace vrw::mechanics
