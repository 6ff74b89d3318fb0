// The appearance renderers: the table's plain appearances, and the types that change from frame
// to frame in ways of their own (conveyors, springs, spiky balls, light beams, mirrors, text).
#include "core/error.hpp"
#include "render/appearance_renderer.hpp"
#include "render/colour_rules.hpp"
#include "render/projection.hpp"
#include "world/item_sets.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::render {

using world::ItemType;

// Child i of the node is part i of the drawing. Flipping and bobbing find their sprite by that
// index, so nothing else may be added between the parts.
BuiltSprite buildDrawing(const RenderContext& context, const Drawing& drawing) {
  BuiltSprite out;
  out.node = std::make_shared<gfx::Container>();
  for (const SpriteDescription& d : drawing.parts) {
    BuiltSprite part = buildSprite(context, d);
    out.node->addChild(part.node);
    out.animations.append(part.animations);
  }
  return out;
}

AppearanceRenderer::AppearanceRenderer(const ItemRenderContext& context)
    : context_(context), root_(std::make_shared<gfx::Container>()) {
  root_->label = context.item ? context.item->id : "";
}

// The old node is taken out of root_ before current_ is overwritten, since current_ holds the
// pointer needed to find it. root_ itself stays the same, so whoever holds output() need not fetch
// it again. A rendering without a node just empties root_.
void AppearanceRenderer::show(BuiltSprite built) {
  if (current_.node) {
    root_->removeChild(current_.node.get());
  }
  current_ = std::move(built);
  if (current_.node) {
    root_->addChild(current_.node);
  }
}

void AppearanceRenderer::advance(const ItemTickContext& tick) {
  current_.animations.advance(tick.deltaMS, context_.general->speedCoefficient);
}

namespace {

// ---- the table

class TableAppearanceRenderer : public AppearanceRenderer {
public:
  using AppearanceRenderer::AppearanceRenderer;

  // Chooses the drawing afresh each frame and compares it with the one on screen: a real change
  // rebuilds the sprites, a change of flip alone is applied in place, and no drawing at all leaves
  // the last one standing. Bobbing comes last so that it also reaches sprites built in this same
  // tick.
  void tick(const ItemTickContext& tick) override {
    std::optional<Drawing> drawing = chooseTableDrawing(context_);
    if (drawing && (!last_ || needsRebuild(*last_, *drawing))) {
      // A rendering built in this tick is not advanced until the next one, so its animations show
      // their starting frame first.
      show(buildDrawing(*context_.general, *drawing));
      last_ = std::move(drawing);
    } else {
      if (drawing && *drawing != *last_) {
        // flipParts compares with last_, so last_ may be replaced only afterwards.
        flipParts(*drawing);
        last_ = std::move(drawing);
      }
      advance(tick);
    }
    if (const auto bob = monsterBob(context_)) {
      const auto& parts = current_.node->children();
      if (bob->part < parts.size()) {
        // Set from baseY rather than added to the current position, so offsets do not pile up from
        // frame to frame.
        parts[bob->part]->position.y = bob->baseY + bob->offset;
      }
    }
  }

private:
  // Mirrors the parts whose flip alone changed, in place.
  void flipParts(const Drawing& next) {
    const auto& nodes = current_.node->children();
    for (std::size_t i = 0; i < next.parts.size() && i < nodes.size(); ++i) {
      if (next.parts[i].flipX == last_->parts[i].flipX) {
        continue;
      }
      // An animated sprite is told the flip it should have; a plain node is toggled instead,
      // relative to however it was built.
      if (auto* animated = dynamic_cast<AnimatedSprite*>(nodes[i].get())) {
        animated->setFlipX(next.parts[i].flipX);
      } else {
        nodes[i]->flipX = !nodes[i]->flipX;
      }
    }
  }

  // The drawing now on screen; empty until the first one is built.
  std::optional<Drawing> last_;
};

// ---- conveyor

class ConveyorRenderer : public AppearanceRenderer {
public:
  using AppearanceRenderer::AppearanceRenderer;

  // Rebuilds the tiles when their look, the camera quarter or the disabled or paused state
  // changes, then sets their speed for this frame: full while something stands on the belt, easing
  // to nothing after the last rider leaves, and zero when disabled or paused.
  void tick(const ItemTickContext& tick) override {
    const world::Item& item = *context_.item;
    const auto* state = item.stateIf<world::ConveyorState>();
    const bool disabled = state && state->disabled.value_or(false);
    const ConveyorChoice choice = chooseConveyor(context_);
    const world::CameraAngle quarter = quarterOf(context_);
    const bool paused = context_.general->paused;
    if (!built_ || choice != choice_ || quarter != quarter_ || disabled != disabled_ ||
        paused != paused_) {
      build(choice, quarter);
      choice_ = choice;
      quarter_ = quarter;
      disabled_ = disabled;
      paused_ = paused;
      built_ = true;
    }
    const double roomTime = context_.room->roomTime;
    const bool moving = !disabled && !item.state.stoodOnBy.empty();
    if (moving) {
      // Forgetting the stop time while moving lets the next stop start a new slow-down. If the
      // last rider leaves at room time 1000, stoppedAt_ becomes 1000 and the belt stands still
      // from 1250.
      stoppedAt_.reset();
      everMoved_ = true;
    } else if (!stoppedAt_) {
      stoppedAt_ = roomTime;
    }
    double share = 1;
    if (!moving) {
      // stoppedAt_ is also set on the first tick of a belt nobody stands on; without everMoved_
      // such a belt would run for a moment as if it had just been left.
      share = everMoved_ ? conveyorSlowDown(roomTime - *stoppedAt_) : 0;
    }
    if (disabled || paused) {
      share = 0;
    }
    // The share changes during the slow-down, so the rate is set again each tick from the unscaled
    // baseRate_ and not from the sprite's current rate, which would compound it.
    for (const auto& s : current_.animations.sprites()) {
      s->setRate(baseRate_ * share);
    }
    if (share > 0) {
      advance(tick);
    }
  }

private:
  // Lays out one animated sprite per repeated tile, staggered so that neighbouring tiles start on
  // the frames conveyorTileFrame gives them.
  void build(const ConveyorChoice& choice, const world::CameraAngle& quarter) {
    const Spritesheet& sheet = context_.general->roomSheet();
    const Animation& a = sheet.animation(choice.animationId);
    const int n = static_cast<int>(a.frames.size());
    // Full speed as it stands at build time. It is 0 while paused, which is why tick rebuilds when
    // the pause begins or ends.
    baseRate_ = animationRate(a.animationSpeed, context_.general->speedCoefficient,
                              context_.general->paused);
    Drawing drawing;
    const auto copies = repeatCopies(repeatCounts(*context_.item), quarter);
    for (std::size_t r = 0; r < copies.size(); ++r) {
      SpriteDescription d = animation(choice.animationId);
      d.reverse = choice.reverse;
      d.flipX = quarterFlipsSprites(quarter);
      const int f = conveyorTileFrame(static_cast<int>(r), n, choice.reverse);
      // The phase is turned back into a frame by floor(phase × n), so it aims at the middle of the
      // frame: frame 3 of 8 gives 3.5 / 8 = 0.4375, which floors to 3 even after a rounding error.
      // An exact 3 / 8 would sit on the boundary.
      d.startFramePhase = n > 0 ? (f + 0.5) / n : 0;
      d.x = copies[r].offset.x;
      d.y = copies[r].offset.y;
      drawing.parts.push_back(d);
    }
    show(buildDrawing(*context_.general, drawing));
  }

  bool built_ = false;
  ConveyorChoice choice_;
  world::CameraAngle quarter_{1, 0};
  bool disabled_ = false;
  bool paused_ = false;
  bool everMoved_ = false;
  std::optional<double> stoppedAt_;
  double baseRate_ = 0;
};

// ---- spring

class SpringRenderer : public AppearanceRenderer {
public:
  using AppearanceRenderer::AppearanceRenderer;

  // The spring rests on the last frame of its bounce, shows the frame before that while stood on,
  // and plays the bounce once from frame 0 when it is released.
  void tick(const ItemTickContext& tick) override {
    const world::Item& item = *context_.item;
    const bool flip = quarterFlipsSprites(quarterOf(context_));
    if (!sprite_ || flip != flip_) {
      SpriteDescription d =
          animation(withVariant(context_.general->roomSheet(), "spring.bounce",
                                chooseVariant(context_.isReflection, false, false, false), true));
      d.playOnce = PlayOnce::andStop;
      d.flipX = flip;
      BuiltSprite built = buildSprite(*context_.general, d);
      // The list and sprite_ share this sprite, so advance() steps the same one that the jumps
      // below act on. It must be taken before built is moved away.
      sprite_ = built.animations.sprites().front();
      sprite_->gotoAndStop(sprite_->frameCount() - 1);
      show(std::move(built));
      flip_ = flip;
      // Taken over at build time, so an earlier step onto the spring does not set off a bounce
      // just because the sprite is new.
      lastStoodOnUntil_ = item.state.stoodOnUntilRoomTime;
    }
    const bool compressed = !item.state.stoodOnBy.empty();
    const int n = sprite_->frameCount();
    // A changed stood-on time with nobody standing there any more means the spring was just
    // released. If the game is paused at that moment, the branch below puts it straight on its
    // resting frame.
    if (item.state.stoodOnUntilRoomTime != lastStoodOnUntil_ && !compressed &&
        !context_.general->paused) {
      sprite_->gotoAndPlay(0);
    } else if (compressed != compressed_) {
      // With 8 frames, 6 is compressed and 7 is at rest; the max keeps a one-frame animation at 0.
      sprite_->gotoAndStop(compressed ? std::max(0, n - 2) : n - 1);
    }
    compressed_ = compressed;
    lastStoodOnUntil_ = item.state.stoodOnUntilRoomTime;
    advance(tick);
  }

private:
  std::shared_ptr<AnimatedSprite> sprite_;
  bool flip_ = false;
  bool compressed_ = false;
  double lastStoodOnUntil_ = world::neverTime;
};

// ---- spiky ball

class SpikyBallRenderer : public AppearanceRenderer {
public:
  using AppearanceRenderer::AppearanceRenderer;

  void tick(const ItemTickContext& tick) override {
    const world::Item& item = *context_.item;
    if (!context_.general->paused) {
      // Speed times elapsed time, whatever the direction, so rolling back turns the ball onwards
      // and does not unwind it. At 0.05 per ms, a 20 ms tick adds 1. Nothing is added while
      // paused, but the frame is still chosen, as the camera may turn.
      distance_ += world::length(item.state.vels.sliding) * tick.deltaMS;
    }
    const auto* config = item.configIf<world::SlidingDeadlyConfig>();
    const world::CameraAngle quarter = quarterOf(context_);
    const std::string frame = spikyBallFrame(distance_, quarterIndex(quarter),
                                             config ? config->startingPhase.value_or(0) : 0);
    SpriteDescription d =
        texture(withVariant(context_.general->roomSheet(), frame,
                            chooseVariant(context_.isReflection, false, false, false)));
    d.flipX = quarterFlipsSprites(quarter);
    // The distance changes constantly while the ball rolls, its frame less often; sprites are
    // rebuilt only when the description differs.
    if (!last_ || *last_ != d) {
      show(buildSprite(*context_.general, d));
      last_ = d;
    }
  }

private:
  double distance_ = 0;
  std::optional<SpriteDescription> last_;
};

// ---- light beam

class LightBeamRenderer : public AppearanceRenderer {
public:
  explicit LightBeamRenderer(const ItemRenderContext& context) : AppearanceRenderer(context) {
    // tick dereferences current_.node and adds tiles to it, so an empty container has to be there
    // from the start.
    show(BuiltSprite{std::make_shared<gfx::Container>(), {}});
  }

  // Frames come from the room time and not from advance(), so tiles added later are in step with
  // the older ones and the beam can change length without restarting.
  void tick(const ItemTickContext&) override {
    const world::Item& item = *context_.item;
    const world::CameraAngle quarter = quarterOf(context_);
    const std::vector<BeamTile> tiles = lightBeamTiles(item, quarter);
    const Spritesheet& sheet = context_.general->roomSheet();
    const Animation& a = sheet.animation("lightBeam.d0");
    gfx::Container& node = *current_.node;
    // Tiles are kept between frames; surplus ones go.
    while (tiles_.size() > tiles.size()) {
      node.removeChild(tiles_.back().get());
      tiles_.pop_back();
    }
    // tiles_ grows and shrinks at its end together with the node's children, so entry i can be
    // reused for whatever tile i is in this frame.
    while (tiles_.size() < tiles.size()) {
      tiles_.push_back(std::make_shared<AnimatedSprite>(*context_.general->roomTextures, a));
      node.addChild(tiles_.back());
    }
    const int n = static_cast<int>(a.frames.size());
    const int frame = lightBeamFrame(context_.room->roomTime, a.animationSpeed, n);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const Xy at = projectToScreen(tiles[i].at, context_.general->cameraAngle);
      tiles_[i]->position = {at.x, at.y};
      tiles_[i]->setFlipX(tiles[i].flipX);
      // Reversed tiles count from the other end: on frame 1 of 6 they show frame 4.
      tiles_[i]->gotoAndStop(tiles[i].reverse ? n - 1 - frame : frame);
    }
    const auto* state = item.stateIf<world::LightBeamState>();
    const bool terminus = state && state->end == "terminus";
    if (terminus && !terminus_) {
      terminus_ = std::make_shared<AnimatedSprite>(*context_.general->roomTextures,
                                                   sheet.animation("lightBeam.terminus"));
      node.addChild(terminus_);
    } else if (!terminus && terminus_) {
      node.removeChild(terminus_.get());
      terminus_.reset();
    }
    if (terminus_) {
      const auto& config = item.configAs<world::LightBeamConfig>();
      const world::Axis u = world::majorAxis(config.direction);
      // The end point is measured from the item's own origin: a beam 48 long along x ends at x =
      // 48 when it points to positive x, and at x = 0 when it points the other way.
      const bool positive = u == world::Axis::x ? config.direction.x > 0 : config.direction.y > 0;
      const double length = u == world::Axis::x ? item.state.box.xd : item.state.box.yd;
      const double along = positive ? length : 0;
      const world::Xyz at = u == world::Axis::x ? world::Xyz{along, 4, 4} : world::Xyz{4, along, 4};
      const Xy p = projectToScreen(at, context_.general->cameraAngle);
      const int tn = terminus_->frameCount();
      terminus_->gotoAndStop(lightBeamFrame(context_.room->roomTime, 0.5, tn));
      // Centred on its point.
      terminus_->position = {p.x, p.y + terminus_->texture.height() / 2};
    }
  }

private:
  std::vector<std::shared_ptr<AnimatedSprite>> tiles_;
  std::shared_ptr<AnimatedSprite> terminus_;
};

// ---- mirror

bool reflectable(ItemType t) {
  // Types not listed are reflected, so a new type needs an entry here unless
  // createItemLeafRenderer gives a renderer for it; reflect() fails when there is none. Mirrors
  // are left out because two near each other could go on building renderers of one another.
  switch (t) {
  case ItemType::floor:
  case ItemType::wall:
  case ItemType::doorFrame:
  case ItemType::doorLegs:
  case ItemType::portal:
  case ItemType::stopAutowalk:
  case ItemType::blocker:
  case ItemType::particle:
  case ItemType::soundEffect:
  case ItemType::outOfBounds:
  case ItemType::emitter:
  case ItemType::timer:
  case ItemType::floatingText:
  case ItemType::bubbles:
  case ItemType::mirror:
  case ItemType::lightBeam: return false;
  default: return true;
  }
}

class MirrorRenderer : public AppearanceRenderer {
public:
  explicit MirrorRenderer(const ItemRenderContext& context) : AppearanceRenderer(context) {
    if (!context.zEdges) {
      throw core::Error("appearance needs the full item render context but was given a "
                        "standalone appearance context");
    }
  }

  // build() must come before reflect(): at view 3 it makes the glass that the reflections are put
  // into. In the other views there is no glass and no reflection is kept.
  void tick(const ItemTickContext& tick) override {
    const world::Item& item = *context_.item;
    const auto& state = item.stateAs<world::MirrorState>();
    const world::CameraAngle quarter = quarterOf(context_);
    const int view =
        mirrorViewNumber(context_.general->cameraAngle, state.orientation, context_.room->roomTime,
                         state.flippedAtRoomTime, state.flipDirection);
    const bool flip = quarterFlipsSprites(quarter);
    if (!built_ || view != view_ || flip != flip_) {
      build(view, quarter);
      view_ = view;
      flip_ = flip;
      built_ = true;
    }
    if (view == 3) {
      reflect(tick, quarter);
    } else {
      reflections_.clear();
    }
  }

private:
  // Stacks the mirror bottom first. At view 3 the glass goes between the back and the front of the
  // frame, so reflections cover the first and are covered by the second.
  void build(int view, const world::CameraAngle& quarter) {
    const world::Xyz times = repeatCounts(*context_.item);
    const bool flip = quarterFlipsSprites(quarter);
    auto rep = [&](std::string id) {
      SpriteDescription d = texture(std::move(id));
      d.times = times;
      if (times.x > 1 || times.y > 1) {
        d.cameraQuarterAngle = quarter;
      }
      return d;
    };
    BuiltSprite out;
    out.node = std::make_shared<gfx::Container>();
    // Only the node is kept: the mirror's parts are still textures, with no animation to advance.
    auto add = [&](const SpriteDescription& d) {
      BuiltSprite b = buildSprite(*context_.general, d);
      out.node->addChild(b.node);
    };
    SpriteDescription bottom = texture("mirror.bottom");
    bottom.flipX = flip;
    add(bottom);
    glass_.reset();
    if (view == 3) {
      add(rep("mirror.d3"));
      glass_ = std::make_shared<gfx::Container>();
      auto mask = std::make_shared<gfx::Graphics>();
      for (int z = 0; z < static_cast<int>(times.z); ++z) {
        // One window per storey, 12 pixels apart: the first spans y -18 to -7, the second -30 to
        // -19. Reflections show only inside these.
        mask->fillRect({-13, -18.0 - 12 * z, 26, 11}, 0xFFFFFF);
      }
      glass_->setMask(mask);
      out.node->addChild(glass_);
      add(rep("mirror.d3.front"));
    } else {
      add(rep("mirror.d" + std::to_string(view)));
    }
    SpriteDescription top = texture("mirror.top");
    top.flipX = flip;
    // The top sits on the highest storey: three storeys lift it by 24 pixels.
    top.y = -12 * (times.z - 1);
    add(top);
    // The kept reflections hang in the glass of the previous build, so they are dropped with it;
    // at view 3 reflect() makes new ones in the same tick.
    reflections_.clear();
    show(std::move(out));
  }

  // Finds the items near the mirror, drops those out of its view, and draws the rest with
  // renderers of their own inside the glass. Renderers are carried over from frame to frame in
  // reflections_, so their animations run on.
  void reflect(const ItemTickContext& tick, const world::CameraAngle& quarter) {
    const world::Item& mirror = *context_.item;
    const world::Room& room = *context_.room;
    const world::Box& b = mirror.state.box;
    const double n = repeatCounts(mirror).z;
    // Widens the box by 32 per storey on each side, but not in height. With two storeys, a box
    // from x 100 to 116 searches from 36 to 180.
    world::Box search = b;
    search.x -= 32 * n;
    search.y -= 32 * n;
    search.xd += 64 * n;
    search.yd += 64 * n;
    const world::Xyz f = world::rotateByCameraAngle(
        nearCornerOffset({b.xd, b.yd, b.zd}, repeatCounts(mirror), quarter), quarter);
    const world::Xyz mirrorOffset =
        nearCornerOffset({b.xd, b.yd, b.zd}, repeatCounts(mirror), quarter);
    const Xy p = projectToScreen(mirrorOffset, context_.general->cameraAngle);
    const ScreenSpan mirrorSpan = footprintScreenSpan(b, context_.general->cameraAngle);
    std::map<std::string, Reflection> seen;
    for (world::Item* other : world::spatialIndexOf(room).getCuboidNeighbourhood(search, &mirror)) {
      if (!reflectable(other->type)) {
        continue;
      }
      const world::Box& ob = other->state.box;
      const world::Xyz i =
          world::rotateByCameraAngle(world::Xyz{ob.x - b.x, ob.y - b.y, ob.z - b.z}, quarter);
      // Both offsets are measured from the mirror and turned into the camera's frame, so comparing
      // x + y works for any quarter. An item with a larger sum than the mirror's near corner is
      // left out; an equal one stays.
      if ((f.x + f.y) - (i.x + i.y) < 0) {
        continue;
      }
      const ScreenSpan span = footprintScreenSpan(ob, context_.general->cameraAngle);
      // Spans that merely touch do not overlap: with a mirror from -16 to 16, an item from 16 to
      // 32 is skipped.
      if (span.max <= mirrorSpan.min || span.min >= mirrorSpan.max) {
        continue;
      }
      Reflection r;
      // The id alone is not enough: if another item object now has this id, the old renderer still
      // draws the previous one. It then stays in reflections_ and is cleared away after the loop.
      if (auto kept = reflections_.find(other->id);
          kept != reflections_.end() && kept->second.item == other) {
        r = std::move(kept->second);
        reflections_.erase(kept);
      } else {
        ItemRenderContext c = context_;
        c.item = other;
        // Makes the renderers choose their reflection variants where the sheet has them.
        c.isReflection = true;
        r.item = other;
        r.renderer = createItemLeafRenderer(c);
        if (!r.renderer) {
          throw core::Error("no renderer for reflected item \"" + other->id + "\"");
        }
      }
      try {
        r.renderer->tick(tick);
      } catch (...) {
        core::rethrowWithContext("failed to render reflected item");
      }
      if (auto out = r.renderer->output()) {
        // A carried-over node is already in the glass; it is added only when its renderer is new.
        if (out->parent() != glass_.get()) {
          glass_->addChild(out);
        }
        const Xy v =
            projectToScreen(nearCornerOffset({ob.xd, ob.yd, ob.zd}, repeatCounts(*other), quarter),
                            context_.general->cameraAngle);
        // Sideways place comes from the difference of the turned offsets: {10, 4} gives -6.
        // Distance from the mirror does not enter the height, but an item 8 higher appears 8
        // pixels further up. v and p allow for the near corners of the item and the mirror.
        out->position = {i.y - i.x + v.x - p.x, -0.25 * n - (ob.z - b.z) + v.y - p.y};
      }
      seen.emplace(other->id, std::move(r));
    }
    // What was not seen this frame goes.
    for (auto& [id, r] : reflections_) {
      // The glass shares ownership of the node, so destroying the renderer alone would leave its
      // picture in the mirror.
      if (auto out = r.renderer->output()) {
        out->removeFromParent();
      }
    }
    reflections_ = std::move(seen);
  }

  struct Reflection {
    // Not owned; compared for identity only.
    const world::Item* item = nullptr;
    std::unique_ptr<ItemRenderer> renderer;
  };
  bool built_ = false;
  int view_ = -1;
  bool flip_ = false;
  std::shared_ptr<gfx::Container> glass_;
  std::map<std::string, Reflection> reflections_;
};

// ---- floating text

// A line of text in one colour. Until the bitmap font is drawn here, a line is a bar of the
// text's length, one 8-pixel cell per character.
std::shared_ptr<gfx::Container> textLineNode(const std::string& text) {
  auto g = std::make_shared<gfx::Graphics>();
  const double w = 8.0 * static_cast<double>(text.size());
  // For five characters the white bar runs from -20 to 20, with a black border one pixel wider on
  // each side. The bar is white so that the tint set in tick decides its colour.
  g->fillRect({-w / 2 - 1, -9, w + 2, 10}, 0x000000);
  g->fillRect({-w / 2, -8, w, 8}, 0xFFFFFF);
  g->label = text;
  return g;
}

class FloatingTextRenderer : public AppearanceRenderer {
public:
  explicit FloatingTextRenderer(const ItemRenderContext& context)
      : AppearanceRenderer(context), text_(std::make_shared<gfx::Container>()) {
    const auto& config = context.item->configAs<world::FloatingTextConfig>();
    for (const auto& line : config.textLines) {
      lines_.push_back(textLineNode(line));
      text_->addChild(lines_.back());
    }
    // In the front layer the text is no child of root_, so it has to find its own place on screen
    // and be removed by the destructor.
    if (context.frontLayer) {
      context.frontLayer->addChild(text_);
    } else {
      root_->addChild(text_);
    }
    const Spritesheet& sheet = context.general->roomSheet();
    const Palette& palette = sheet.spritesheetMeta ? sheet.spritesheetMeta->palette : Palette{};
    std::vector<gfx::Colour> gradient;
    if (sheet.spritesheetMeta) {
      for (const auto& name : sheet.spritesheetMeta->floatingTextGradient) {
        // Names the palette lacks are skipped, which may leave the gradient empty; the white
        // fallback below keeps back() and the later lookup in fade_ valid.
        if (palette.find(name)) {
          gradient.push_back(toHex(effectiveColour(palette, name, sheet.ambient)));
        }
      }
    }
    if (gradient.empty()) {
      gradient.push_back(0xFFFFFF);
    }
    // The colours fade in, hold and fade out: a gradient a, b, c becomes a, b, c, then c twenty
    // times, then c, b, a, 26 entries in all.
    fade_ = gradient;
    fade_.insert(fade_.end(), 20, gradient.back());
    fade_.insert(fade_.end(), gradient.rbegin(), gradient.rend());
  }

  // Dropping root_ does not reach a node in the front layer, so the text would stay on screen
  // after its item.
  ~FloatingTextRenderer() override { text_->removeFromParent(); }

  void tick(const ItemTickContext&) override {
    const world::Item& item = *context_.item;
    const auto& config = item.configAs<world::FloatingTextConfig>();
    const double rise =
        floatingTextRise(context_.room->roomTime, config.appearanceRoomTime.value_or(0));
    bool any = false;
    for (std::size_t j = 0; j < lines_.size(); ++j) {
      const double n = floatingTextLineProgress(rise, static_cast<int>(j));
      const bool visible = floatingTextLineVisible(n);
      lines_[j]->visible = visible;
      if (!visible) {
        continue;
      }
      any = true;
      lines_[j]->position = {config.sway.value_or(false) ? std::sin(0.3 * n) * 4 : 0,
                             12.0 * static_cast<double>(j)};
      lines_[j]->tint = fade_[floatingTextFadeIndex(n, fade_.size())];
    }
    text_->visible = any;
    const world::Box& b = item.state.box;
    // Under root_ the text starts at the item's own origin; in the front layer the item's position
    // must be projected here.
    Xy at{0, 0};
    if (context_.frontLayer) {
      at = projectToScreen({b.x, b.y, b.z}, context_.general->cameraAngle);
    }
    text_->position = {at.x, at.y - rise};
  }

private:
  std::shared_ptr<gfx::Container> text_;
  std::vector<std::shared_ptr<gfx::Container>> lines_;
  std::vector<gfx::Colour> fade_;
};

} // namespace

std::unique_ptr<ItemRenderer> createTableAppearanceRenderer(const ItemRenderContext& context) {
  return std::make_unique<TableAppearanceRenderer>(context);
}
std::unique_ptr<ItemRenderer> createConveyorRenderer(const ItemRenderContext& context) {
  return std::make_unique<ConveyorRenderer>(context);
}
std::unique_ptr<ItemRenderer> createSpringRenderer(const ItemRenderContext& context) {
  return std::make_unique<SpringRenderer>(context);
}
std::unique_ptr<ItemRenderer> createSpikyBallRenderer(const ItemRenderContext& context) {
  return std::make_unique<SpikyBallRenderer>(context);
}
std::unique_ptr<ItemRenderer> createLightBeamRenderer(const ItemRenderContext& context) {
  return std::make_unique<LightBeamRenderer>(context);
}
// Fails at once, before any tick, for a context without zEdges.
std::unique_ptr<ItemRenderer> createMirrorRenderer(const ItemRenderContext& context) {
  return std::make_unique<MirrorRenderer>(context);
}
std::unique_ptr<ItemRenderer> createFloatingTextRenderer(const ItemRenderContext& context) {
  return std::make_unique<FloatingTextRenderer>(context);
}

} // namespace vrw::render
