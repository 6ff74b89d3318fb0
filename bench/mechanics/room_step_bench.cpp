#include "counting_allocator.hpp"
#include "mechanics/move_item.hpp"
#include "mechanics/room_step.hpp"
#include "world/game_state.hpp"
#include "world/item_sets.hpp"
#include "world/item_tables.hpp"
#include "world/room.hpp"
#include "world/room_loading.hpp"

#include "support/items.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vrw;
using world::Box;
using world::Item;
using world::ItemType;
using world::Xyz;

using vrw::testing::cube;
using vrw::testing::makeItem;

// Walkers turn a quarter when they bump into something, so the room keeps moving: a stand-in
// for the monsters' own movement.
void turnOnBump(Item& item, mechanics::StepContext& ctx, mechanics::MechanicResults& out) {
  Xyz w = item.state.vels.walking;
  if (ctx.room.roomTime - item.state.collidedWith.roomTime < 10) {
    w = {-w.y, w.x, 0};
  }
  out.push_back(mechanics::MechanicResult::vel(mechanics::VelChannel::walking, w));
}

// A room of 160 × 160 with a fence of blocks, Quib and Dorl walking, ten walking monsters, a
// lift with a rider, a conveyor with a rider, pushable blocks, pickups and scattered blocks:
// 150 items. `crowded` makes most of the scattered blocks pickups lying about, for a room
// with several times the free items of a busy one.
struct BusyRoom {
  std::shared_ptr<world::Room> room = std::make_shared<world::Room>();
  world::GameState gameState;
  mechanics::Physics physics;

  // `quiet`: that many more blocks, stacked where nothing reaches them, for a big room whose
  // extra items never move.
  explicit BusyRoom(bool crowded = false, int quiet = 0) {
    room->id = "busy";
    world::buildSpatialIndex(*room);
    gameState.characterRooms.quib = room;
    gameState.characterRooms.dorl = room;
    gameState.currentCharacterName = ItemType::quib;
    physics.table().setForPlayables(mechanics::MechanicSlot::walking, turnOnBump);
    physics.table().set(ItemType::monster, mechanics::MechanicSlot::movement, turnOnBump);

    world::FloorConfig floor;
    floor.floorType = "standable";
    add(makeItem("floor", ItemType::floor, {-16, -16, -12, 192, 192, 12}, floor));
    world::BlockConfig blockConfig;
    blockConfig.style = "organic";
    int n = 0;
    for (int i = 0; i < 10; ++i) {
      for (const Xyz& p : {Xyz{16.0 * i, -16, 0}, Xyz{16.0 * i + 16, 160, 0},
                           Xyz{-16, 16.0 * i + 16, 0}, Xyz{160, 16.0 * i, 0}}) {
        add(makeItem("fence" + std::to_string(n++), ItemType::block, cube(p.x, p.y, p.z),
                     blockConfig));
      }
    }
    for (int i = 0; i < 30; ++i) {
      add(makeItem("b" + std::to_string(i), ItemType::block,
                   cube(16 + 32.0 * (i % 5), 8 + 24.0 * (i / 5), i % 2 ? 0 : 24), blockConfig));
    }
    // High scenery: a ceiling of blocks nothing reaches.
    for (int i = 0; !crowded && i < 39; ++i) {
      add(makeItem("c" + std::to_string(i), ItemType::block,
                   cube(16.0 * (i % 10), 16.0 * (i / 10), 200), blockConfig));
    }
    for (int i = 0; i < quiet; ++i) {
      add(makeItem("q" + std::to_string(i), ItemType::block,
                   cube(16.0 * (i % 40), 16.0 * (i / 40 % 40), 300 + 12.0 * (i / 1600)),
                   blockConfig));
    }
    Item quib = world::makePlayable(ItemType::quib, {2, 2, 12, 12, 12, 12});
    quib.state.vels.walking = {0.03, 0, 0};
    add(std::move(quib));
    Item dorl = world::makePlayable(ItemType::dorl, {140, 140, 0, 12, 12, 12});
    dorl.state.vels.walking = {0, -0.05, 0};
    add(std::move(dorl));
    for (int i = 0; i < 10; ++i) {
      world::MonsterConfig monster;
      monster.which = i % 2 ? world::MonsterKind::dalek : world::MonsterKind::homingBot;
      monster.activated = "off";
      Item m = makeItem("m" + std::to_string(i), ItemType::monster,
                        {4 + 15.0 * i, 2 + 14.0 * (i % 4), 0, 12, 12, 12}, monster);
      m.state.vels.walking = i % 2 ? Xyz{0, 0.03, 0} : Xyz{-0.03, 0, 0};
      add(std::move(m));
    }
    for (int i = 0; i < (crowded ? 20 : 6); ++i) {
      add(makeItem("pu" + std::to_string(i), ItemType::pushableBlock,
                   cube(8 + 16.0 * (i % 9), 120 + 12.0 * (i / 9), 0), world::NoConfig{}));
    }
    add(makeItem("lift", ItemType::lift, cube(130, 60, 0), world::LiftConfig{0, 3}));
    add(makeItem("liftRider", ItemType::portableBlock, cube(130, 60, 12),
                 world::StyleConfig{"cube"}));
    world::ConveyorConfig belt;
    belt.direction = {0, 1, 0};
    add(makeItem("belt", ItemType::conveyor, {100, 20, -12, 16, 64, 12}, belt));
    world::PickupConfig pickup;
    pickup.gives = "doughnuts";
    for (int i = 0; room->items.size() < 150 + static_cast<std::size_t>(quiet); ++i) {
      add(makeItem("pi" + std::to_string(i), ItemType::pickup,
                   {10 + 13.0 * (i % 11), 90 + 7.0 * (i / 11), 40, 6, 6, 6}, pickup));
    }
    for (Item& item : room->items) {
      if (world::isFreeItem(item)) {
        if (Item* support = world::findSupport(*room, item)) {
          world::standOn(item, *support);
        }
      }
    }
    // Past the first falls and landings.
    for (int i = 0; i < 200; ++i) {
      mechanics::roomStep(physics, gameState, mechanics::maxStepMs);
    }
  }

  void add(Item item) { world::addItemToRoom(*room, std::move(item)); }
};

void roomStepOfABusyRoom(benchmark::State& state) {
  BusyRoom busy(state.range(0) != 0);
  const long before = allocationCount();
  for (auto _ : state) {
    mechanics::roomStep(busy.physics, busy.gameState, mechanics::maxStepMs);
  }
  state.counters["allocs/step"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
  state.counters["items"] = static_cast<double>(busy.room->items.size());
  int free = 0;
  for (const Item& item : busy.room->items) {
    free += world::isFreeItem(item) ? 1 : 0;
  }
  state.counters["freeItems"] = free;
}
// A fixed count keeps every run on the same trajectory of the room. Argument 1: crowded.
BENCHMARK(roomStepOfABusyRoom)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The busy room with as many again, or many more, items that never move: their share of a
// step is (this − the busy room's) ÷ the extra items. 1,871 more make a room of 2,021 items.
void roomStepOfABigQuietRoom(benchmark::State& state) {
  BusyRoom busy(false, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    mechanics::roomStep(busy.physics, busy.gameState, mechanics::maxStepMs);
  }
  state.counters["items"] = static_cast<double>(busy.room->items.size());
}
BENCHMARK(roomStepOfABigQuietRoom)
    ->Arg(150)
    ->Arg(1871)
    ->Iterations(20000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A walker pressed into a pushable block: one push per move.
void moveItemPushingABlock(benchmark::State& state) {
  BusyRoom busy;
  Item& quib = busy.room->items.at("quib");
  world::moveItemTo(*busy.room, quib, {40, 100, 0});
  Item& block = busy.room->items.at("pu0");
  const long before = allocationCount();
  for (auto _ : state) {
    world::moveItemTo(*busy.room, block, {52, 100, 0});
    world::moveItemTo(*busy.room, quib, {40, 100, 0});
    mechanics::moveItem({.subjectItem = quib,
                         .posDelta = {0.25, 0, 0},
                         .gameState = busy.gameState,
                         .room = *busy.room,
                         .deltaMS = mechanics::maxStepMs,
                         .scratch = &busy.physics.moveScratch()});
  }
  state.counters["allocs/move"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(moveItemPushingABlock);

} // namespace
