/*
 * Runs renderers and pipelines tick by tick without a graphics device and looks at the container
 * tree they produce. Tests change the item, room time or camera between ticks, then check frame
 * rates, positions and filters, or whether a child was replaced. Since a renderer reads the scene
 * through its context, such a change takes effect at the next tick.
 */
#include "appearance_fixture.hpp"

#include "core/error.hpp"
#include "render/item_pipeline.hpp"
#include "render/sheet_textures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vrw;
using namespace vrw::render;
using appeartest::Scene;
using world::ItemType;

namespace {

// Visits a node before its children, from first to last, so the result has the order of the tree
// and the conveyor test can index it by tile. The pointers don't own anything and hold while the
// renderer keeps its nodes.
void collect(const gfx::Container& node, std::vector<const AnimatedSprite*>& out) {
  if (const auto* a = dynamic_cast<const AnimatedSprite*>(&node)) {
    out.push_back(a);
  }
  for (const auto& c : node.children()) {
    collect(*c, out);
  }
}

std::vector<const AnimatedSprite*> animatedIn(const ItemRenderer& r) {
  std::vector<const AnimatedSprite*> out;
  collect(*r.output(), out);
  return out;
}

ItemTickContext frame(double ms = 10) {
  ItemTickContext t;
  t.deltaMS = ms;
  return t;
}

} // namespace

// A conveyor runs at full speed the moment something stands on it and eases to rest over
// 250 ms of room time once it is left.
TEST(ConveyorRenderer, StartsAtFullSpeedAndEasesToRest) {
  Scene scene;
  world::ConveyorConfig config{{1, 0, 0}, {3, 1, 1}, {}, {}};
  auto& belt = scene.add(ItemType::conveyor, config);
  auto renderer = createItemLeafRenderer(scene.context(belt));
  renderer->tick(frame());
  // Taken once and used for the rest of the test, which relies on the belt keeping its tiles from
  // tick to tick.
  auto tiles = animatedIn(*renderer);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0]->rate(), 0); // nothing on it yet
  EXPECT_EQ(tiles[0]->currentFrame(), 0);
  EXPECT_EQ(tiles[1]->currentFrame(), 3); // staggered
  const double full = 0.5;                // conveyor animations play at speed 0.5
  belt.state.stoodOnBy.insert("quib");
  renderer->tick(frame());
  EXPECT_DOUBLE_EQ(tiles[0]->rate(), full);
  belt.state.stoodOnBy.erase("quib");
  scene.room.roomTime = 1000;
  renderer->tick(frame());
  // The easing counts from the first tick that finds the belt empty, here at 1000, not from the
  // last one with something on it. That is why this tick still has the full rate, 1125 has 1 -
  // (125 / 250)^2 = 0.75 of it and 1250 has none.
  EXPECT_DOUBLE_EQ(tiles[0]->rate(), full);
  scene.room.roomTime = 1125;
  renderer->tick(frame());
  EXPECT_DOUBLE_EQ(tiles[2]->rate(), 0.75 * full);
  scene.room.roomTime = 1250;
  renderer->tick(frame());
  EXPECT_DOUBLE_EQ(tiles[0]->rate(), 0);
}

// The plain appearances keep their rendering until an input that matters changes.
TEST(TableRenderer, KeepsItsRenderingUntilSomethingThatMattersChanges) {
  struct RepeatCase {
    world::PartialXyz times;
    bool rebuiltByQuarterTurn;
  };
  for (const auto& c : {RepeatCase{{2, 1, 1}, true}, RepeatCase{{1, 1, 3}, false}}) {
    Scene scene;
    auto& block = scene.add(ItemType::block, world::BlockConfig{"organic", c.times, {}});
    auto renderer = createItemLeafRenderer(scene.context(block));
    renderer->tick(frame());
    // Held, so that a new rendering cannot take the old one's address.
    const std::shared_ptr<gfx::Container> first = renderer->output()->children().at(0);
    renderer->tick(frame());
    EXPECT_EQ(renderer->output()->children().at(0), first);
    scene.general.cameraAngle = {0, 1};
    renderer->tick(frame());
    // A repeat along x must be built anew for the other quarter, while a stack along z keeps its
    // container.
    EXPECT_EQ(renderer->output()->children().at(0) != first, c.rebuiltByQuarterTurn);
    // A crumbling block has another texture, so now both cases must replace the rendering.
    block.state.disappearing = world::Disappearing{"stand", {}};
    renderer->tick(frame());
    EXPECT_NE(renderer->output()->children().at(0), first);
  }
}

TEST(LeafRenderer, TypesThatDrawNothingHaveNone) {
  Scene scene;
  auto& timer = scene.add(ItemType::blocker, world::NoConfig{});
  // No renderer is given back as a null pointer, not as an error, so callers have to check for it.
  EXPECT_EQ(createItemLeafRenderer(scene.context(timer)), nullptr);
}

TEST(MirrorRenderer, NeedsTheFullContext) {
  Scene scene;
  world::MirrorConfig config{"awayLeft"};
  auto& mirror = scene.add(ItemType::mirror, config);
  // The context from Scene has no zEdges, and creation already fails for want of it, before the
  // first tick.
  EXPECT_THAT([&] { createItemLeafRenderer(scene.context(mirror)); },
              ::testing::ThrowsMessage<core::Error>(
                  "appearance needs the full item render context but was given a standalone "
                  "appearance context"));
}

// Face on, a mirror shows what stands in front of it and not what is behind it.
TEST(MirrorRenderer, ReflectsWhatIsInFrontOfTheGlass) {
  Scene scene;
  scene.general.cameraAngle = {0, 1}; // "awayLeft" is face on from here
  world::MirrorConfig config{"awayLeft"};
  auto& mirror = scene.add(ItemType::mirror, config, {32, 32, 0});
  // At this quarter y grows towards the viewer.
  scene.add(ItemType::ball, world::NoConfig{}, {32, 56, 0}, "front");
  scene.add(ItemType::ball, world::NoConfig{}, {32, 16, 0}, "behind");
  DirectedGraph graph;
  auto c = scene.context(mirror);
  // The graph stays empty, but the mirror needs to be given one. It must outlive the renderer.
  c.zEdges = &graph;
  auto renderer = createItemLeafRenderer(c);
  renderer->tick(frame());
  std::vector<std::string> labels;
  // The reflection may sit at any depth, so the whole tree is searched for the item ids used as
  // labels. A std::function lets the lambda call itself.
  std::function<void(const gfx::Container&)> walk = [&](const gfx::Container& n) {
    if (n.label == "front" || n.label == "behind") {
      labels.push_back(n.label);
    }
    for (const auto& ch : n.children()) {
      walk(*ch);
    }
  };
  walk(*renderer->output());
  EXPECT_THAT(labels, ::testing::ElementsAre("front"));
}

TEST(ItemPipeline, PlacesTheItemOnWholePixelsAndFlashesWhenSwitched) {
  Scene scene;
  scene.general.upscale = 2;
  auto& block = scene.add(ItemType::block, world::BlockConfig{"organic", {}, {}}, {0, 0, 0}, "b");
  world::SwitchConfig sw{"in-room", "left", {}, {}};
  world::Modification m;
  m.expectType = ItemType::block;
  sw.modifies.push_back(m);
  scene.add(ItemType::switch_, sw, {64, 0, 0});
  // Moves the box off the pixel grid after the item was created, to give the rounding something to
  // do.
  world::setItemBox(scene.room, block, {0.3, 0.1, 0, 16, 16, 12});
  auto pipeline = createItemRenderPipeline(scene.context(block));
  ASSERT_TRUE(pipeline->graphics);
  ASSERT_TRUE(pipeline->maskSource);
  ItemTickContext t = frame();
  t.renderedOnProgression = -1;
  pipeline->tick(t);
  const auto out = pipeline->graphics->output();
  // Projected: x = 0.1 − 0.3 = −0.2, y = −0.2: on half pixels at upscale 2.
  EXPECT_DOUBLE_EQ(out->position.x, -0.0);
  EXPECT_DOUBLE_EQ(out->position.y, -0.0);
  EXPECT_TRUE(pipeline->maskSource->filters.empty());
  // Stamping the present room time makes the switch count as just thrown, so the next tick shows
  // the flash.
  block.state.switchedAtRoomTime = scene.room.roomTime;
  block.state.switchedSetting = "left";
  pipeline->tick(t);
  std::size_t filters = 0;
  // Filters are counted over the whole output tree, so the test doesn't depend on which node
  // carries them.
  std::function<void(const gfx::Container&)> count = [&](const gfx::Container& n) {
    filters += n.filters.size();
    for (const auto& ch : n.children()) {
      count(*ch);
    }
  };
  count(*out);
  EXPECT_EQ(filters, 2u); // a fill and an outline
  // Both filters were also stored in the scene's cache, which the context passes to the pipeline.
  EXPECT_EQ(scene.filters.size(), 2u);
  // After 80 ms of room time the flash is over, and the tick has to take both filters off again.
  scene.room.roomTime += 80;
  pipeline->tick(t);
  filters = 0;
  count(*out);
  EXPECT_EQ(filters, 0u);
}
