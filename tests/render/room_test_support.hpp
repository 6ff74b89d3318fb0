/*
 * TestRoom holds a room, a game state and a context that points at that state, and its helpers put
 * items in through addItemToRoom. The builder from countingBuilder makes pipelines whose renderers
 * write to a PipelineLog by reference, so the log must outlive both builder and pipelines. Counts
 * are kept by item id, so a replacement under the same id adds to the same entry.
 */
#pragma once

// Rooms built in code for the room-drawing tests, and a pipeline builder whose renderers only
// count what happens to them.
#include "render/item_renderer.hpp"
#include "render/sheet_meta.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/item_tables.hpp"
#include "world/room.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vrw::render::testing {

// The config is set before initialState reads it, and the id is moved into the item only
// afterwards because initialState needs it too.
inline world::Item makeItem(std::string id, world::ItemType type, const world::Box& box) {
  world::Item item;
  item.type = type;
  item.config = world::emptyConfigFor(type);
  item.state = world::initialState(type, id, item.config, box);
  item.id = std::move(id);
  return item;
}

// The context holds a pointer to this object's own gameState, so a copied TestRoom would still
// point at the original's state.
struct TestRoom {
  std::shared_ptr<world::Room> room = std::make_shared<world::Room>();
  world::GameState gameState;
  RenderContext context;

  TestRoom() {
    room->id = "testRoom";
    room->color = {"cyan", "basic"};
    world::buildSpatialIndex(*room);
    gameState.characterRooms.quib = room;
    gameState.currentCharacterName = world::ItemType::quib;
    context.gameState = &gameState;
    context.spritesheetMeta = &metaForOption({"Tessarel", false});
  }
  world::Item& add(world::Item item) { return world::addItemToRoom(*room, std::move(item)); }
  // The id is fixed, so this is meant for one floor per room. Type and scenery are filled in
  // before the item enters the room.
  world::Item& floor(const world::Box& box) {
    world::Item floor = makeItem("floor", world::ItemType::floor, box);
    floor.configAs<world::FloorConfig>().floorType = "standable";
    floor.configAs<world::FloorConfig>().scenery = "jail";
    return add(std::move(floor));
  }
  world::Item& quib(const world::Xyz& at) {
    return add(makeItem("quib", world::ItemType::quib, {at.x, at.y, at.z, 12, 12, 20}));
  }
};

// What happened to the fake renderers, by item id.
struct PipelineLog {
  std::map<std::string, int> created;
  std::map<std::string, int> destroyed;
  std::map<std::string, int> ticks;
  std::map<std::string, ItemTickContext> lastTick;
  // Optional hook, run after the tick has been recorded, so a tick that throws here is still
  // counted.
  std::function<void(const std::string& id)> onTick;
};

class CountingRenderer : public ItemRenderer {
public:
  CountingRenderer(PipelineLog& log, std::string id)
      : log_(log), id_(std::move(id)), out_(std::make_shared<gfx::Container>()) {
    ++log_.created[id_];
    out_->label = id_;
  }
  ~CountingRenderer() override { ++log_.destroyed[id_]; }
  void tick(const ItemTickContext& tick) override {
    ++log_.ticks[id_];
    log_.lastTick[id_] = tick;
    if (log_.onTick) {
      log_.onTick(id_);
    }
  }
  std::shared_ptr<gfx::Container> output() const override { return out_; }

private:
  PipelineLog& log_;
  std::string id_;
  std::shared_ptr<gfx::Container> out_;
};

inline std::function<std::unique_ptr<ItemRenderPipeline>(const ItemRenderContext&)>
countingBuilder(PipelineLog& log) {
  return [&log](const ItemRenderContext& context) {
    auto pipeline = std::make_unique<ItemRenderPipeline>();
    pipeline->item = context.item;
    // The pipeline's sound is left unset, so these pipelines also work in a muted room.
    pipeline->graphics = std::make_unique<CountingRenderer>(log, context.item->id);
    return pipeline;
  };
}

} // namespace vrw::render::testing
