/*
 * Keeps a room's picture in step with its items, one render pipeline per item. Each tick first
 * brings render boxes, broad phase and depth edges up to date and sorts the items, then ticks the
 * pipelines, drops those of items that have left, ticks the decorations and finally hands out
 * z-indices if something may have changed the order. Pipelines and boxes are keyed by item
 * address, so an id and an insertion count are stored beside them to tell an item from a later one
 * at the same address.
 */
#include "render/room_renderer.hpp"

#include "core/error.hpp"
#include "render/palette.hpp"
#include "world/camera.hpp"
#include "world/item_json.hpp"

#include <nlohmann/json.hpp>

namespace vrw::render {

namespace {

// Times the enclosing scope and ends the phase even when an exception leaves it; a null record
// turns it off. Copying is deleted because a copy would end the phase twice. The name is not
// copied, so pass a literal.
struct TimedPhase {
  FrameTimingRecord* record;
  const char* name;
  TimedPhase(FrameTimingRecord* r, const char* n) : record(r), name(n) {
    if (record) {
      record->start(name);
    }
  }
  ~TimedPhase() {
    if (record) {
      record->end(name);
    }
  }
  TimedPhase(const TimedPhase&) = delete;
  TimedPhase& operator=(const TimedPhase&) = delete;
};

std::shared_ptr<gfx::Container> labelled(const char* label) {
  auto c = std::make_shared<gfx::Container>();
  c->label = label;
  return c;
}

} // namespace

RoomRenderer::RoomRenderer(const RenderContext& general, std::shared_ptr<const world::Room> room,
                           RoomRendererOptions options)
    : general_(general), room_(std::move(room)), options_(std::move(options)),
      graphics_(labelled("room")), items_(labelled("items")), front_(labelled("front")) {
  if (!options_.pipelineBuilder) {
    options_.pipelineBuilder = createItemRenderPipeline;
  }
  // With no factory, or when muted or paused, roomSound_ stays null, and visit then refuses any
  // pipeline that has sound.
  if (options_.roomSound && !general_.soundSettings.mute && !general_.paused) {
    roomSound_ = options_.roomSound(general_, room_);
  }
  // Children are added from back to front: items, then the colour clash layer, then the front
  // layer.
  graphics_->addChild(items_);
  if (general_.twoTone()) {
    const RoomColour colour{room_->color.hue, room_->color.shade};
    // The tint colours the whole items layer at once. The colour clash and front layers are its
    // siblings and stay untinted.
    items_->tint = toHex(twoTonePalette().at(twoToneColourName(colour)));
    colourClash_ = labelled("colourClash");
    graphics_->addChild(colourClash_);
  }
  graphics_->addChild(front_);
}

RoomRenderer::~RoomRenderer() {
  for (auto& [item, entry] : pipelines_) {
    detach(entry);
  }
  // Pipelines were built with a context pointing at filterCache_, so they are destroyed before the
  // cache is emptied.
  pipelines_.clear();
  decorations_.clear();
  filterCache_.clear();
  graphics_->removeFromParent();
  graphics_->removeChildren();
}

// Only looks up and never builds, so it gives null for an item that has not been visited yet or
// whose pipeline is still being built.
ItemRenderPipeline* RoomRenderer::pipelineOf(const world::Item& item) const {
  const auto found = pipelines_.find(&item);
  return found == pipelines_.end() ? nullptr : found->second.pipeline.get();
}

// The same object still in the room: an item taken out and another put in its place, even at
// the same address, was inserted later than we first met it.
bool RoomRenderer::stillThere(const world::Item& item, const std::string& id,
                              std::uint64_t before) const {
  return room_->items.findInsertedBefore(id, before) == &item;
}

// Drops the boxes of items that have gone, then adds boxes for newcomers, and returns whether the
// set of items changed. A box is computed when an item is first met and kept until the item goes
// or the quarter changes.
bool RoomRenderer::reconcileRenderBoxes(const std::vector<const world::Item*>& drawn) {
  bool changed = false;
  for (auto it = known_.begin(); it != known_.end();) {
    // The id comes from the stored record, since the item itself may no longer exist.
    if (!stillThere(*it->first, it->second.id, it->second.insertedBefore)) {
      renderBoxes_.erase(it->first);
      it = known_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  const auto& quarter = broadPhase_.quarterAngle();
  const std::uint64_t insertions = room_->items.insertions();
  for (const world::Item* item : drawn) {
    if (known_.contains(item)) {
      continue;
    }
    // Recorded even when the item has no box, so that the lookup is not repeated every tick.
    known_.emplace(item, Known{item->id, insertions});
    if (auto box = renderBoxOf(*item, quarter, *general_.spritesheetMeta)) {
      renderBoxes_[item] = *box;
    }
    changed = true;
  }
  return changed;
}

// The pointers and the callback lead back into this renderer, so a pipeline must not outlive it or
// use them after it is moved. The colour clash layer is null outside two-tone.
ItemRenderContext RoomRenderer::itemContext(const world::Item& item) {
  ItemRenderContext c;
  c.general = &general_;
  c.room = room_.get();
  c.item = &item;
  c.frontLayer = front_.get();
  c.colourClashLayer = colourClash_.get();
  c.zEdges = &zEdges_;
  c.renderBoxes = &renderBoxes_;
  c.filterCache = &filterCache_;
  c.getItemRenderPipeline = [this](const world::Item& other) { return pipelineOf(other); };
  c.roomSound = roomSound_.get();
  return c;
}

void RoomRenderer::detach(Entry& entry) {
  if (entry.attached) {
    entry.attached->removeFromParent();
    entry.attached.reset();
  }
}

void RoomRenderer::visit(const world::Item& item, const ItemTickContext& context) {
  auto found = pipelines_.find(&item);
  // Visited items return at once, so each pipeline ticks once per tick even when several broken
  // edges lead to it.
  if (found != pipelines_.end() && found->second.visitedTick == tickCount_) {
    return;
  }
  if (found != pipelines_.end() &&
      !stillThere(item, found->second.id, found->second.insertedBefore)) {
    detach(found->second);
    // Another item now has this address, so the old pipeline must go rather than be reused for it.
    pipelines_.erase(found);
    found = pipelines_.end();
  }
  if (found == pipelines_.end()) {
    Entry entry;
    entry.id = item.id;
    entry.insertedBefore = room_->items.insertions();
    found = pipelines_.emplace(&item, std::move(entry)).first;
  }
  // Marked before following the edges; otherwise a ring of broken edges would recurse without end.
  found->second.visitedTick = tickCount_;
  // Items whose order against this one had to be broken are masked with its picture, so
  // theirs must be current first.
  if (item.type != world::ItemType::timer) {
    zEdges_.forEachBrokenEdgeFrom(&item,
                                  [&](const world::Item* target) { visit(*target, context); });
  }
  // Looked up afresh because the nested visits may have added entries to the map. They also ran
  // outside the try below, so an error in a target is reported for that target alone and not
  // wrapped again here.
  Entry& entry = pipelines_.at(&item);
  try {
    if (!entry.pipeline) {
      entry.pipeline = options_.pipelineBuilder(itemContext(item));
      if (!entry.pipeline) {
        // When the builder returns null, an empty pipeline takes its place. The builder is then
        // not called again each tick, and assignZIndices still finds a pipeline.
        entry.pipeline = std::make_unique<ItemRenderPipeline>();
        entry.pipeline->item = &item;
      }
      if (entry.pipeline->sound && !roomSound_) {
        throw core::Error("item renderer has sound, but room renderer does not - this probably "
                          "means that they disagree on if the user has sound muted");
      }
    }
    entry.pipeline->tick(context);
  } catch (...) {
    core::rethrowWithContext("RoomRenderer: error while ticking item \"" + item.id +
                             "\" in room \"" + room_->id +
                             "\": " + world::inPlayItemToJson(item).dump());
  }
  // Graphics may only exist after the first tick.
  std::shared_ptr<gfx::Container> out =
      entry.pipeline->graphics ? entry.pipeline->graphics->output() : nullptr;
  // The container is swapped only when the pipeline offers a different one, which includes null
  // when it stops drawing.
  if (out != entry.attached) {
    detach(entry);
    if (out) {
      items_->addChild(out);
      // Set here because assignZIndices skips items with a fixed index.
      if (item.fixedZIndex) {
        out->setZIndex(*item.fixedZIndex);
      }
      entry.attached = std::move(out);
    }
  }
}

void RoomRenderer::tickItems(const RoomTick& tick, bool angleChanged) {
  TimedPhase phase(tick.timingRecord, "tickItems");
  ItemTickContext context;
  context.deltaMS = tick.deltaMS;
  // Still the progression of the previous tick, since tick updates it only at its end; pipelines
  // can compare it with the room's to see whether anything moved on.
  context.renderedOnProgression = renderedOnProgression_;
  context.cameraAngleChanged = angleChanged;
  context.timing = tick.timingRecord;
  for (const world::Item& item : room_->items) {
    visit(item, context);
  }
}

// Relies on tickItems having run with the current tickCount_; called before it, this would remove
// every pipeline.
void RoomRenderer::destroyGonePipelines() {
  for (auto it = pipelines_.begin(); it != pipelines_.end();) {
    // Every item of the room was visited this tick; the rest have left it.
    if (it->second.visitedTick != tickCount_) {
      detach(it->second);
      it = pipelines_.erase(it);
    } else {
      ++it;
    }
  }
}

void RoomRenderer::assignZIndices(const std::vector<const world::Item*>& sorted) {
  const auto& quarter = broadPhase_.quarterAngle();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const world::Item& item = *sorted[i];
    // Skipped items leave gaps in the numbering, which do no harm because only the relative order
    // counts.
    if (!isSortable(item, quarter)) {
      continue;
    }
    const auto found = pipelines_.find(&item);
    if (found == pipelines_.end() || !found->second.pipeline) {
      throw core::Error("Item id=" + item.id +
                        " does not have a renderer - cannot assign a z-index");
    }
    // A pipeline may have nothing to show, and then there is no container to order.
    if (found->second.attached) {
      found->second.attached->setZIndex(static_cast<double>(i));
    }
  }
}

void RoomRenderer::tick(const RoomTick& tick) {
  ++tickCount_;
  const bool firstTick = tickCount_ == 1;
  const world::CameraAngle angle = general_.cameraAngle;
  const world::CameraAngle quarter = world::cameraQuarter(angle);
  // Render boxes depend on the quarter, so a new one empties both maps and reconcileRenderBoxes
  // computes them all again. Turning the camera within one quarter keeps them.
  if (!hasQuarter_ || !(quarter == broadPhase_.quarterAngle())) {
    renderBoxes_.clear();
    known_.clear();
    broadPhase_.setQuarterAngle(quarter);
    hasQuarter_ = true;
  }

  drawn_.clear();
  for (const world::Item& item : room_->items) {
    // Timers take no part in boxes, edges or sorting, but tickItems still visits them.
    if (item.type != world::ItemType::timer) {
      drawn_.push_back(&item);
    }
  }
  bool boxesChanged = false;
  {
    TimedPhase phase(tick.timingRecord, "reconcileRenderBoxes");
    boxesChanged = reconcileRenderBoxes(drawn_);
  }
  {
    TimedPhase phase(tick.timingRecord, "updateBroadPhase");
    broadPhase_.updateManyItems(drawn_, renderBoxes_, angle);
  }
  {
    TimedPhase phase(tick.timingRecord, "updateZEdges");
    updateZEdges(zEdges_, *room_, drawn_, broadPhase_, renderBoxes_);
  }
  const std::vector<const world::Item*>* sorted = nullptr;
  {
    TimedPhase phase(tick.timingRecord, "toposort");
    // Refers to a list reached through zEdges_, which must stay unchanged until assignZIndices has
    // read it.
    sorted = &zEdges_.topologicalSortInPlace();
  }

  if (firstTick) {
    for (const auto& make : options_.roomDecorations) {
      // A factory may return null to say that this room does not need its decoration.
      if (auto decoration = make(general_, *room_)) {
        decorations_.push_back(std::move(decoration));
      }
    }
  }

  const bool angleChanged = !firstTick && !(angle == lastAngle_);
  tickItems(tick, angleChanged);
  destroyGonePipelines();
  // Over every item, following them as they move.
  for (const auto& decoration : decorations_) {
    decoration->tick({tick.deltaMS, renderedOnProgression_, angleChanged, tick.timingRecord});
    // Attached once, on the first tick that gives an output; after that it already has a parent.
    if (auto out = decoration->output(); out && !out->parent()) {
      front_->addChild(out);
    }
  }

  // The sort runs every tick, but indices are rewritten only on the first tick, when the room has
  // progressed, when items came or went, or when the camera turned.
  reassigned_ =
      firstTick || room_->progression != renderedOnProgression_ || boxesChanged || angleChanged;
  if (reassigned_) {
    assignZIndices(*sorted);
  }
  renderedOnProgression_ = room_->progression;
  lastAngle_ = angle;
}

} // namespace vrw::render
