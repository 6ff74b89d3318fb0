// An item's render pipeline: its own picture wrapped in the decorations and placement stages,
// each a renderer around the one inside it.
#include "render/item_pipeline.hpp"
#include "render/appearance_filters.hpp"
#include "render/appearance_renderer.hpp"
#include "render/character_appearance.hpp"
#include "render/projection.hpp"
#include "world/camera.hpp"
#include "world/item_sets.hpp"

#include <cmath>

namespace vrw::render {

using world::ItemType;

// The first match wins, so a playable or scenery type never reaches the switch, and the appearance
// table is asked only about types that have no renderer of their own above it.
std::unique_ptr<ItemRenderer> createItemLeafRenderer(const ItemRenderContext& context) {
  const ItemType type = context.item->type;
  if (world::isPlayableType(type)) {
    return createCharacterRenderer(context);
  }
  if (isSceneryType(type)) {
    return createSceneryRenderer(context);
  }
  switch (type) {
  case ItemType::conveyor: return createConveyorRenderer(context);
  case ItemType::spring: return createSpringRenderer(context);
  case ItemType::slidingDeadly: return createSpikyBallRenderer(context);
  case ItemType::lightBeam: return createLightBeamRenderer(context);
  case ItemType::mirror: return createMirrorRenderer(context);
  case ItemType::floatingText: return createFloatingTextRenderer(context);
  default: break;
  }
  if (hasTableDrawing(type)) {
    return createTableAppearanceRenderer(context);
  }
  return nullptr;
}

bool isFixedScenery(const world::Item& item) {
  switch (item.type) {
  case ItemType::wall:
  case ItemType::floor:
  case ItemType::doorFrame:
  case ItemType::doorLegs:
  case ItemType::deadlyBlock:
  case ItemType::pushableBlock:
  case ItemType::movingPlatform:
  case ItemType::barrier:
  case ItemType::teleporter:
  case ItemType::conveyor:
  case ItemType::spikes:
  case ItemType::hushPuppy:
  case ItemType::lamp:
  case ItemType::lightBeam: return true;
  // The three block kinds below count as fixed unless their config names one excepted style, so a
  // missing config means fixed. Pickups work the other way round: without a config they are not
  // fixed.
  case ItemType::block: {
    const auto* c = item.configIf<world::BlockConfig>();
    return !c || c->style != "tower";
  }
  case ItemType::portableBlock: {
    const auto* c = item.configIf<world::StyleConfig>();
    return !c || c->style != "drum";
  }
  case ItemType::slidingBlock: {
    const auto* c = item.configIf<world::StyleConfig>();
    return !c || c->style != "puck";
  }
  case ItemType::pickup: {
    const auto* c = item.configIf<world::PickupConfig>();
    return c && c->gives == "scroll";
  }
  default: return false;
  }
}

// One list for the whole program, created on first use. Each pipeline copies the entries while it
// is built, so later changes to the list do not reach existing pipelines.
std::vector<ItemDecoration>& roomItemDecorations() {
  static std::vector<ItemDecoration> decorations;
  return decorations;
}

bool switchModifies(const world::Room& room, const world::Item& item) {
  // Targets are compared with the id from the room's JSON where there is one, and with the item's
  // own id otherwise.
  const std::string& id = item.jsonItemId.value_or(item.id);
  for (const world::Item& control : room.items) {
    const auto* config = control.configIf<world::SwitchConfig>();
    if (!config || control.type != ItemType::switch_) {
      continue;
    }
    for (const auto& m : config->modifies) {
      // Once a target list exists, only ids count: an empty list matches nothing, and expectType
      // is not consulted.
      if (m.targets ? std::find(m.targets->begin(), m.targets->end(), id) != m.targets->end()
                    : m.expectType == item.type) {
        return true;
      }
    }
  }
  return false;
}

// Gives 0 unless the item stands on a conveyor that still exists in the room and is not disabled;
// a conveyor without state, or with the flag unset, counts as running.
double conveyorBobOffset(const world::Item& item, const world::Room& room, bool twoTone) {
  const auto& standingOn = item.state.standingOnItemId;
  if (!standingOn) {
    return 0;
  }
  const world::Item* under = room.items.find(*standingOn);
  if (!under || under->type != ItemType::conveyor) {
    return 0;
  }
  const auto* state = under->stateIf<world::ConveyorState>();
  if (state && state->disabled.value_or(false)) {
    return 0;
  }
  const auto* config = under->configIf<world::ConveyorConfig>();
  const double speed = config ? config->speed.value_or(1) : 1;
  // The absolute sine is stretched from 0..1 to -0.66..0.66, so the item moves to both sides of
  // its resting height. At speed 1 the divisor is 100: with hash 0, time 0 gives -0.66 and time
  // 157 about 0.66, and the cycle repeats roughly every 314. Speed 2 halves that. The hash shifts
  // the phase so that items with different hashes do not bob in step.
  double y =
      (std::abs(std::sin((room.roomTime + item.hash * 20000) / (2 * 50 / speed))) * 2 - 1) * 0.66;
  // Rounding leaves only -1, 0 or 1, so the two-tone picture moves by whole pixels.
  return twoTone ? std::round(y) : y;
}

world::Xyz nearCornerOffsetNow(const world::Item& item, const world::GameState* game,
                               const world::CameraAngle& angle) {
  const world::Box& b = item.state.box;
  const world::Xyz size{b.xd, b.yd, b.zd};
  const world::Xyz times = repeatCounts(item);
  // Blending needs both a running transition and an angle off the axes. At an exact axis angle, or
  // without a game state, the plain offset of the angle's quarter is used.
  if (game && game->cameraTransition && !world::isExactAxisUnitVector(angle)) {
    const auto& turn = *game->cameraTransition;
    const world::Xyz from = nearCornerOffset(size, times, world::cameraQuarter(turn.fromAngle));
    const world::Xyz to = nearCornerOffset(size, times, game->targetCameraAngle);
    const double t = world::easedProgress(turn);
    // Linear in the eased progress: from 0 to 16 at t = 0.25 gives 4.
    return from + (to - from) * t;
  }
  return nearCornerOffset(size, times, world::cameraQuarter(angle));
}

namespace {

// A stage whose output holds the output of the stage inside it.
class WrappingStage : public ItemRenderer {
public:
  WrappingStage(const ItemRenderContext& context, std::unique_ptr<ItemRenderer> inner)
      : context_(context), inner_(std::move(inner)), root_(std::make_shared<gfx::Container>()) {}

  // The root is made in the constructor and never replaced, so outer code may take it before the
  // first tick and keep it.
  std::shared_ptr<gfx::Container> output() const override { return root_; }

  // The inner stage ticks first because its output may be null until then, or may become a
  // different node. By the time update runs, the current picture is already attached.
  void tick(const ItemTickContext& tick) override {
    if (inner_) {
      inner_->tick(tick);
      attach(inner_->output(), innerOutput_);
    }
    update(tick);
  }

protected:
  // Hook for the stage's own effect. Each stage has its own root, so it can set position or
  // filters there without disturbing the stages around it.
  virtual void update(const ItemTickContext&) {}

  // Keeps `node` a child of the root, replacing what `shown` held.
  void attach(const std::shared_ptr<gfx::Container>& node, std::shared_ptr<gfx::Container>& shown,
              std::size_t index = 0) {
    if (node == shown) {
      return;
    }
    // `shown` is the only record of the attached node, so the old one must leave the root before
    // it is overwritten.
    if (shown) {
      root_->removeChild(shown.get());
    }
    shown = node;
    if (node) {
      // The index is clamped, so a request past the end appends.
      root_->addChildAt(node, std::min(index, root_->children().size()));
    }
  }

  ItemRenderContext context_;
  std::unique_ptr<ItemRenderer> inner_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Container> innerOutput_;
};

// Tints and outlines the picture for the first 75 units of room time after a switch changed the
// item. It wraps the leaf directly, so the shadow added further out is not tinted.
class FlashOnSwitched : public WrappingStage {
public:
  using WrappingStage::WrappingStage;

protected:
  void update(const ItemTickContext&) override {
    const world::Item& item = *context_.item;
    const double since = context_.room->roomTime - item.state.switchedAtRoomTime;
    // The lower bound keeps a switch time later than the current room time from flashing.
    const bool flashing = since >= 0 && since < 75;
    const bool left = item.state.switchedSetting.value_or("") == "left";
    // 0 is no flash, 1 left, 2 right; an unset setting counts as right. Filters are rebuilt only
    // when this value changes, which also covers a flip from left to right during a running flash.
    const int state = flashing ? (left ? 1 : 2) : 0;
    if (state == state_) {
      return;
    }
    state_ = state;
    root_->filters.clear();
    if (flashing) {
      const gfx::Colour fill =
          left ? effectColourFor(context_, EffectRole::left)
               : effectColourFor(context_, EffectRole::right, /*twoToneBlack=*/true);
      root_->filters.push_back(fillFilter(context_.filterCache, fill));
      root_->filters.push_back(outlineFilter(context_.filterCache,
                                             effectColourFor(context_, EffectRole::outline, true)));
    }
  }

private:
  int state_ = 0;
};

// Applies the bob afresh on every tick. It writes to its own root, so the offset adds to the
// item's position instead of replacing it.
class ConveyorBob : public WrappingStage {
public:
  using WrappingStage::WrappingStage;

protected:
  void update(const ItemTickContext&) override {
    root_->position.y =
        conveyorBobOffset(*context_.item, *context_.room, context_.general->twoTone());
  }
};

// Hands its root to the decoration on every tick, after the inner picture is in place. The
// decoration is held by value, so it outlives its entry in the list.
class Decorated : public WrappingStage {
public:
  Decorated(const ItemRenderContext& context, std::unique_ptr<ItemRenderer> inner,
            const ItemDecoration& decoration)
      : WrappingStage(context, std::move(inner)), decoration_(decoration) {}

protected:
  void update(const ItemTickContext& tick) override { decoration_(context_, *root_, tick); }

private:
  ItemDecoration decoration_;
};

// The item's picture with its shadow receiver beside it.
class ItemContainer : public WrappingStage {
public:
  ItemContainer(const ItemRenderContext& context, std::unique_ptr<ItemRenderer> inner,
                std::unique_ptr<ItemRenderer> shadow)
      : WrappingStage(context, std::move(inner)), shadow_(std::move(shadow)) {}

protected:
  void update(const ItemTickContext& tick) override {
    if (shadow_) {
      shadow_->tick(tick);
      // Appends the shadow after the picture. The base class inserts the picture at index 0, so
      // this order survives even when the inner stage later swaps its node.
      attach(shadow_->output(), shadowOutput_, root_->children().size());
    }
  }

private:
  std::unique_ptr<ItemRenderer> shadow_;
  std::shared_ptr<gfx::Container> shadowOutput_;
};

// Shifts the picture by the item's near-corner offset, projected to the screen at the frame's
// angle.
class NearCornerStage : public WrappingStage {
public:
  using WrappingStage::WrappingStage;

protected:
  void update(const ItemTickContext& tick) override {
    const world::CameraAngle angle = context_.general->cameraAngle;
    // placed_ is needed as well as the angle: the initial angle_ can equal the first real one, and
    // the offset would then never be applied.
    if (placed_ && !tick.cameraAngleChanged && angle == angle_) {
      return;
    }
    const world::Xyz offset =
        nearCornerOffsetNow(*context_.item, context_.general->gameState, angle);
    const Xy at = projectToScreen(offset, angle);
    root_->position = {at.x, at.y};
    angle_ = angle;
    placed_ = true;
  }

private:
  bool placed_ = false;
  world::CameraAngle angle_{1, 0};
};

// Portable items get an outline while Dorl would pick them up next; for every item this is
// the stage whose picture masks others where the draw order was broken.
class PickUpNextHighlight : public WrappingStage {
public:
  PickUpNextHighlight(const ItemRenderContext& context, std::unique_ptr<ItemRenderer> inner,
                      bool portable)
      : WrappingStage(context, std::move(inner)), portable_(portable) {}

protected:
  void update(const ItemTickContext&) override {
    const bool on = portable_ && context_.item->state.wouldPickUpNext;
    // The filter list is touched only when the highlight switches on or off; items that are not
    // portable stay off for good.
    if (on == on_) {
      return;
    }
    on_ = on;
    root_->filters.clear();
    if (on) {
      root_->filters.push_back(
          outlineFilter(context_.filterCache, effectColourFor(context_, EffectRole::carry)));
    }
  }

private:
  bool portable_;
  bool on_ = false;
};

// The outermost stage: puts the item at the projection of its box position. The projection is
// skipped while neither the item nor the camera has changed.
class PositionContainer : public WrappingStage {
public:
  using WrappingStage::WrappingStage;

protected:
  void update(const ItemTickContext& tick) override {
    const world::Item& item = *context_.item;
    const world::CameraAngle angle = context_.general->cameraAngle;
    // Strictly greater, so a move already covered by the previous render does not count again.
    const bool moved = item.state.movedOrResizedOnProgression > tick.renderedOnProgression;
    if (placed_ && !moved && !tick.cameraAngleChanged && angle == angle_) {
      return;
    }
    const world::Box& b = item.state.box;
    const Xy at = projectToScreen({b.x, b.y, b.z}, angle);
    const bool turning = !world::isExactAxisUnitVector(angle);
    // While the camera turns, fixed scenery keeps fractional positions and everything else still
    // snaps. When the turn ends on an axis, the changed angle forces one more placement, which
    // snaps the scenery too.
    if (turning && isFixedScenery(item)) {
      root_->position = {at.x, at.y};
    } else {
      // The snapping unit is 1 in two-tone mode and follows the upscale factor otherwise.
      const double unit = context_.general->twoTone() ? 1 : context_.general->upscale;
      root_->position = {snapToPixels(at.x, unit), snapToPixels(at.y, unit)};
    }
    angle_ = angle;
    placed_ = true;
  }

private:
  bool placed_ = false;
  world::CameraAngle angle_{1, 0};
};

} // namespace

// Every stage keeps a copy of the context but not of what it points to, so the room, item and
// filter cache must outlive the pipeline. Which optional stages exist is decided once, here.
std::unique_ptr<ItemRenderPipeline> createItemRenderPipeline(const ItemRenderContext& context) {
  auto pipeline = std::make_unique<ItemRenderPipeline>();
  pipeline->item = context.item;
  // Made before the leaf is checked, so an item that draws nothing can still be heard. A mirror
  // image gets no sound, as it would repeat the item's own.
  if (context.roomSound && !context.isReflection) {
    pipeline->sound = context.roomSound->createItemSoundRenderer(context);
  }
  std::unique_ptr<ItemRenderer> stage = createItemLeafRenderer(context);
  // graphics and maskSource stay null here, and the pipeline's tick then runs only the sound, if
  // there is one.
  if (!stage) {
    return pipeline;
  }
  const world::Item& item = *context.item;
  if (switchModifies(*context.room, item)) {
    stage = std::make_unique<FlashOnSwitched>(context, std::move(stage));
  }
  if (world::isFreeItem(item)) {
    const bool anyConveyor =
        std::any_of(context.room->items.begin(), context.room->items.end(),
                    [](const world::Item& i) { return i.type == ItemType::conveyor; });
    if (anyConveyor) {
      stage = std::make_unique<ConveyorBob>(context, std::move(stage));
    }
  }
  // Each entry wraps the ones before it, so the last in the list is the outermost decoration.
  for (const ItemDecoration& decoration : roomItemDecorations()) {
    stage = std::make_unique<Decorated>(context, std::move(stage), decoration);
  }
  stage = std::make_unique<ItemContainer>(context, std::move(stage), createShadowReceiver(context));
  if (hasNearCornerOffset(item.type)) {
    stage = std::make_unique<NearCornerStage>(context, std::move(stage));
  }
  stage = createCameraTurnSurface(context, std::move(stage));
  auto highlight =
      std::make_unique<PickUpNextHighlight>(context, std::move(stage), world::isPortable(item));
  // Must be read before the highlight is moved into the position container. The mask therefore
  // includes the highlight and everything inside it, but not the item's screen position, which is
  // set on the container around it.
  pipeline->maskSource = highlight->output();
  pipeline->graphics = std::make_unique<PositionContainer>(context, std::move(highlight));
  return pipeline;
}

} // namespace vrw::render
