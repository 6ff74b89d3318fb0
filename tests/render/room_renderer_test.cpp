/*
 * Checks how a RoomRenderer drives the pipelines of a room's items: when it makes and destroys
 * them, what a tick tells them, when z indices are handed out again and how failures are reported.
 * The fixture sets up three items and a log, and its builder supplies fake renderers that write to
 * that log. A test changes the room or the context, calls tick and then reads the log or the
 * layers. The renderer picks such changes up on the next tick, so the order of change, tick and
 * check matters.
 */
#include "room_test_support.hpp"

#include "core/error.hpp"
#include "render/palette.hpp"
#include "render/room_renderer.hpp"

#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using namespace vrw::render::testing;

namespace {

// The log is a fixture member because the fake renderers write to it from their destructors, and a
// renderer local to a test body is gone before the fixture is.
struct RendererFixture : ::testing::Test {
  TestRoom t;
  PipelineLog log;

  std::unique_ptr<RoomRenderer> make() {
    RoomRendererOptions options;
    options.pipelineBuilder = countingBuilder(log);
    return std::make_unique<RoomRenderer>(t.context, t.room, options);
  }
  void SetUp() override {
    // The floor's top is at -12 + 12 = 0, where quib and the block stand. The z index checks rely
    // on this order of adding: floor is 0 and quib is 1.
    t.floor({0, 0, -12, 64, 64, 12});
    t.quib({16, 16, 0});
    t.add(makeItem("block", world::ItemType::block, {32, 0, 0, 16, 16, 12}));
  }
  // Finds an item's graphics by label, which CountingRenderer sets to the item id. Null means
  // nothing with that id is in the layer; the pointer is borrowed from the container.
  const gfx::Container* graphicsOf(const RoomRenderer& r, const std::string& id) {
    for (const auto& c : r.itemsContainer()->children()) {
      if (c->label == id) {
        return c.get();
      }
    }
    return nullptr;
  }
};

} // namespace

TEST_F(RendererFixture, MakesEachPipelineOnceAndPutsItsGraphicsInTheItemsLayer) {
  // By room order the block would get 2, so 1000 can only come from the fixed value.
  t.room->items.at("block").fixedZIndex = 1000;
  auto r = make();
  r->tick({});
  r->tick({});
  for (const char* id : {"floor", "quib", "block"}) {
    EXPECT_EQ(log.created[id], 1) << id;
    EXPECT_EQ(log.ticks[id], 2) << id;
    EXPECT_NE(graphicsOf(*r, id), nullptr) << id;
  }
  EXPECT_EQ(graphicsOf(*r, "block")->zIndex(), 1000);
  // The placeholder order is the room's order.
  EXPECT_EQ(graphicsOf(*r, "floor")->zIndex(), 0);
  EXPECT_EQ(graphicsOf(*r, "quib")->zIndex(), 1);
}

// The steps share one renderer and build on each other, so their order matters. A quiet step after
// a change shows that the flag drops back to false.
TEST_F(RendererFixture, ReassignsLayersOnlyWhenSomethingMovedOrTheViewTurned) {
  auto r = make();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool reassigned;
  };
  const std::vector<Step> steps{
      {"first tick", [] {}, true},
      {"nothing changed", [] {}, false},
      {"progression", [&] { t.room->progression += 1; }, true},
      {"still", [] {}, false},
      {"angle",
       [&] {
         t.context.cameraAngle = {0.8, 0.6};
       },
       true},
      {"same angle", [] {}, false},
      {"item added",
       [&] {
         t.add(makeItem("added", world::ItemType::block, {0, 48, 0, 16, 16, 12}));
       },
       true},
      {"quiet again", [] {}, false},
  };
  for (const auto& step : steps) {
    // Saved so that the step adding an item can restore it. Otherwise a raised progression alone
    // could explain the reassignment.
    const double progression = t.room->progression;
    step.change();
    if (std::string(step.what) == "item added") {
      t.room->progression = progression; // only the set of items changed
    }
    r->tick({});
    EXPECT_EQ(r->reassignedZIndices(), step.reassigned) << step.what;
  }
  // The last step left the angle alone, so the flag from the earlier turn must not have stuck.
  EXPECT_TRUE(log.lastTick["quib"].cameraAngleChanged == false);
}

TEST_F(RendererFixture, TellsItemsTheProgressionOfTheLastRenderAndWhetherTheAngleChanged) {
  auto r = make();
  t.room->progression = 5;
  r->tick({});
  // Before the first render there is no earlier progression, which items see as -1. The second
  // tick, at 7, must report the 5 of the first.
  EXPECT_EQ(log.lastTick["quib"].renderedOnProgression, -1);
  t.room->progression = 7;
  t.context.cameraAngle = {0, 1};
  RoomTick tick;
  tick.deltaMS = 4.5;
  r->tick(tick);
  EXPECT_EQ(log.lastTick["quib"].renderedOnProgression, 5);
  EXPECT_TRUE(log.lastTick["quib"].cameraAngleChanged);
  EXPECT_EQ(log.lastTick["quib"].deltaMS, 4.5);
}

TEST_F(RendererFixture, DestroysPipelinesOfItemsThatLeftOrWereReplaced) {
  auto r = make();
  r->tick({});
  // This changes the room alone; the pipeline's end is checked after the next tick, when three
  // pipelines have become two.
  world::removeItemFromRoom(*t.room, "block");
  r->tick({});
  EXPECT_EQ(log.destroyed["block"], 1);
  EXPECT_EQ(graphicsOf(*r, "block"), nullptr);
  EXPECT_EQ(r->pipelineCount(), 2u);

  // Another object under the same id, wherever it ends up in memory, is another item.
  world::Item again = world::removeItemFromRoom(*t.room, "quib");
  // Quib leaves and returns between two ticks, so the renderer never ticks without that id.
  // Comparing ids alone would keep the old pipeline.
  t.add(std::move(again));
  r->tick({});
  EXPECT_EQ(log.destroyed["quib"], 1);
  EXPECT_EQ(log.created["quib"], 2);
  EXPECT_NE(graphicsOf(*r, "quib"), nullptr);
  EXPECT_EQ(log.destroyed["floor"], 0);

  // Destroying the renderer ends the pipelines it still holds: floor's first, and quib's second
  // after the one replaced earlier.
  r.reset();
  EXPECT_EQ(log.destroyed["floor"], 1);
  EXPECT_EQ(log.destroyed["quib"], 2);
}

TEST_F(RendererFixture, NamesTheItemAndRoomWhenAnItemFailsToTick) {
  log.onTick = [](const std::string& id) {
    if (id == "block") {
      throw core::Error("no such frame");
    }
  };
  auto r = make();
  try {
    r->tick({});
    FAIL() << "the failure was swallowed";
  } catch (const std::exception& e) {
    // The chain has to be formatted inside the handler, because std::current_exception is null
    // once the exception is no longer being handled.
    const std::string chain = core::formatErrorChain(std::current_exception());
    EXPECT_NE(chain.find("no such frame"), std::string::npos) << chain;
    EXPECT_NE(
        chain.find("RoomRenderer: error while ticking item \"block\" in room \"testRoom\": {"),
        std::string::npos)
        << chain;
  }
}

TEST_F(RendererFixture, RefusesItemSoundWhenTheRoomIsMuted) {
  t.context.soundSettings.mute = true;
  struct Silent : ItemSoundRenderer {
    void tick(const ItemTickContext&) override {}
  };
  RoomRendererOptions options;
  // The counting builder makes graphics only, so this test needs a builder that supplies sound.
  options.pipelineBuilder = [](const ItemRenderContext& c) {
    auto p = std::make_unique<ItemRenderPipeline>();
    p->item = c.item;
    p->sound = std::make_unique<Silent>();
    return p;
  };
  RoomRenderer r(t.context, t.room, options);
  try {
    // Construction stands outside the try block, so the refusal has to come from the tick.
    r.tick({});
    FAIL();
  } catch (const std::exception&) {
    const std::string chain = core::formatErrorChain(std::current_exception());
    EXPECT_NE(chain.find("item renderer has sound, but room renderer does not"), std::string::npos);
  }
}

TEST_F(RendererFixture, GivesItemsTheRoomsLayersAndLooksUpOtherPipelines) {
  t.context.spriteOption.uncolourised = true;
  const ItemRenderContext* seen = nullptr;
  // The context arrives by reference for the length of the call, so the test keeps a copy for the
  // checks after the tick. A null seen means that quib was never built.
  ItemRenderContext copy;
  ItemRenderPipeline* floorPipeline = nullptr;
  RoomRendererOptions options;
  auto counting = countingBuilder(log);
  options.pipelineBuilder = [&](const ItemRenderContext& c) {
    if (c.item->id == "quib") {
      copy = c;
      seen = &copy;
      // Asked while quib's own pipeline is still being built. The floor comes earlier in the room,
      // and the answer must be the pipeline that pipelineOf returns later.
      floorPipeline = c.getItemRenderPipeline(t.room->items.at("floor"));
    }
    return counting(c);
  };
  RoomRenderer r(t.context, t.room, options);
  r.tick({});
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->frontLayer, r.frontLayer().get());
  EXPECT_EQ(seen->colourClashLayer, r.colourClashLayer().get());
  EXPECT_NE(seen->zEdges, nullptr);
  EXPECT_EQ(seen->renderBoxes, &r.renderBoxes());
  EXPECT_NE(seen->filterCache, nullptr);
  EXPECT_EQ(floorPipeline, r.pipelineOf(t.room->items.at("floor")));
  // Two-tone rooms are tinted in their own colour; the layers stack items, clash, front.
  EXPECT_EQ(r.itemsContainer()->tint,
            toHex(twoTonePalette().at(twoToneColourName({"cyan", "basic"}))));
  ASSERT_EQ(r.output()->children().size(), 3u);
  EXPECT_EQ(r.output()->children()[1], r.colourClashLayer());
  EXPECT_EQ(r.output()->children()[2], r.frontLayer());
}

TEST_F(RendererFixture, RecordsItsSubPhasesInOrder) {
  double now = 0;
  // The clock moves on by 1 at each reading, so a phase with separate start and end readings has a
  // positive length without depending on real time.
  FrameTimingRecord timing([&] { return now += 1; });
  auto r = make();
  RoomTick tick;
  tick.timingRecord = &timing;
  r->tick(tick);
  std::vector<std::string> names;
  for (const auto& p : timing.currentFrame()) {
    names.push_back(p.name);
    EXPECT_GT(p.endMs, p.startMs) << p.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"reconcileRenderBoxes", "updateBroadPhase",
                                             "updateZEdges", "toposort", "tickItems"}));
}
