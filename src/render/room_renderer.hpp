#pragma once

// The room renderer: owns every item's render pipeline in one room, keeps the draw order, and
// gives each item its layer. The scroll renderer and the transition effect wrap it (see
// room_scroll.hpp and transition_effect.hpp).
#include "render/draw_order.hpp"
#include "render/frame_timing.hpp"
#include "render/item_renderer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vrw::render {

// What one frame hands the room's renderers.
struct RoomTick {
  double deltaMS = 0;
  FrameTimingRecord* timingRecord = nullptr;
  // The game screen in game pixels (before any 90° turn of the picture).
  world::Xy screenSize{800, 600};
  // Look input: the keyboard look vector and the touch look drag of this frame (consumed).
  world::Xy keyboardLook;
  world::Xy touchLook;
  bool deathMenuOpen = false;
  // The render target in device pixels; effects clip their areas to it (0: unclipped).
  world::Xy viewportPixels;
};

// A stage of the room's drawing: the room renderer or one of its wrappers.
class RoomLayer {
public:
  virtual ~RoomLayer() = default;
  virtual void tick(const RoomTick& tick) = 0;
  virtual const std::shared_ptr<gfx::Container>& output() const = 0;
};

using PipelineBuilder =
    std::function<std::unique_ptr<ItemRenderPipeline>(const ItemRenderContext& context)>;
// Something drawn for the whole room (debug tools); its output joins the items on first tick.
using RoomDecoration = std::function<std::unique_ptr<ItemRenderer>(const RenderContext& general,
                                                                   const world::Room& room)>;

struct RoomRendererOptions {
  // Makes an item's pipeline; createItemRenderPipeline when empty.
  PipelineBuilder pipelineBuilder;
  std::vector<RoomDecoration> roomDecorations;
  // The room's sound, made with the renderer unless sound is muted or the game paused.
  RoomSoundBuilder roomSound;
};

class RoomRenderer : public RoomLayer {
public:
  // The context and room must outlive the renderer; the context is read anew every tick.
  RoomRenderer(const RenderContext& general, std::shared_ptr<const world::Room> room,
               RoomRendererOptions options = {});
  // Destroys the pipelines and takes the graphics off the scene.
  ~RoomRenderer() override;
  RoomRenderer(const RoomRenderer&) = delete;
  RoomRenderer& operator=(const RoomRenderer&) = delete;

  void tick(const RoomTick& tick) override;
  // items container, then the colour-clash layer (two-tone only), then the front layer.
  const std::shared_ptr<gfx::Container>& output() const override { return graphics_; }
  const RenderBoxes& renderBoxes() const { return renderBoxes_; }
  const world::Room& room() const { return *room_; }
  const std::shared_ptr<const world::Room>& roomPointer() const { return room_; }
  // Null when the item has no pipeline yet.
  ItemRenderPipeline* pipelineOf(const world::Item& item) const;
  std::size_t pipelineCount() const { return pipelines_.size(); }
  const std::shared_ptr<gfx::Container>& itemsContainer() const { return items_; }
  const std::shared_ptr<gfx::Container>& frontLayer() const { return front_; }
  const std::shared_ptr<gfx::Container>& colourClashLayer() const { return colourClash_; }
  // Whether the last tick gave the items their layers anew.
  bool reassignedZIndices() const { return reassigned_; }
  // Null without sound (muted, paused, or no sound builder).
  RoomSoundRenderer* roomSound() const { return roomSound_.get(); }

private:
  struct Entry {
    std::unique_ptr<ItemRenderPipeline> pipeline;
    std::string id;
    // The room's insertion count when the pipeline was made: the item was inserted before it.
    std::uint64_t insertedBefore = 0;
    std::uint64_t visitedTick = 0;
    std::shared_ptr<gfx::Container> attached;
  };
  struct Known {
    std::string id;
    std::uint64_t insertedBefore = 0;
  };

  bool stillThere(const world::Item& item, const std::string& id, std::uint64_t before) const;
  bool reconcileRenderBoxes(const std::vector<const world::Item*>& drawn);
  void visit(const world::Item& item, const ItemTickContext& context);
  void tickItems(const RoomTick& tick, bool angleChanged);
  void destroyGonePipelines();
  void detach(Entry& entry);
  void assignZIndices(const std::vector<const world::Item*>& sorted);
  ItemRenderContext itemContext(const world::Item& item);

  const RenderContext& general_;
  std::shared_ptr<const world::Room> room_;
  RoomRendererOptions options_;
  // Outlives the pipelines: their sounds feed it.
  std::unique_ptr<RoomSoundRenderer> roomSound_;
  std::shared_ptr<gfx::Container> graphics_;
  std::shared_ptr<gfx::Container> items_;
  std::shared_ptr<gfx::Container> colourClash_;
  std::shared_ptr<gfx::Container> front_;
  std::unordered_map<const world::Item*, Entry> pipelines_;
  std::unordered_map<const world::Item*, Known> known_;
  RenderBoxes renderBoxes_;
  DrawOrderBroadPhase broadPhase_;
  DirectedGraph zEdges_;
  FilterCache filterCache_;
  std::vector<std::unique_ptr<ItemRenderer>> decorations_;
  std::vector<const world::Item*> drawn_;
  std::uint64_t tickCount_ = 0;
  double renderedOnProgression_ = -1;
  world::CameraAngle lastAngle_{0, 0};
  bool hasQuarter_ = false;
  bool reassigned_ = false;
};

} // namespace vrw::render
