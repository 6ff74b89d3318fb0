/*
 * Draws the shadows that other items in a room cast onto one receiving item. Each tick gathers the
 * casters above the receiver, works out whether it lies wholly in shadow, then matches a cached
 * set of shadow nodes to the casters still drawn and clips them with a mask. Nodes and mask are
 * built for one camera quarter and dropped when it changes, while positions are worked out afresh
 * as things move. The factory at the end checks the pointers that the rest relies on.
 */
#include "render/shadows.hpp"

#include "core/error.hpp"
#include "gfx/filter.hpp"
#include "render/projection.hpp"
#include "render/scenery_bake.hpp"
#include "render/scenery_frames.hpp"
#include "world/camera.hpp"
#include "world/collision.hpp"

#include <algorithm>
#include <unordered_map>

namespace vrw::render {

using world::Box;
using world::Item;
using world::Xyz;

namespace {

gfx::Vec2 toVec(const world::Xy& p) { return {p.x, p.y}; }

// The three containers are nested so that each effect has its own level: root_ carries visibility,
// masked_ the mask, and shadows_ the alpha filter and the shadow nodes.
class ShadowReceiver final : public ShadowReceiverRenderer {
public:
  explicit ShadowReceiver(const ItemRenderContext& context)
      : context_(context), item_(*context.item), root_(std::make_shared<gfx::Container>()),
        masked_(std::make_shared<gfx::Container>()), shadows_(std::make_shared<gfx::Container>()) {
    root_->label = "shadows " + item_.id;
    root_->visible = false;
    root_->addChild(masked_);
    masked_->addChild(shadows_);
  }
  // A debug mask hangs in the context's front layer, outside this object's own containers, so it
  // has to be detached explicitly.
  ~ShadowReceiver() override { releaseMask(); }

  std::shared_ptr<gfx::Container> output() const override { return root_; }
  bool inWholeShadow() const override { return wholeShadow_; }
  // Counts casters that hold a node, including a node left without children because its texture
  // frame was missing.
  std::size_t drawnShadowCount() const override { return sprites_.size(); }

  void tick(const ItemTickContext& tick) override {
    const RenderContext& general = *context_.general;
    const world::CameraAngle quarter = world::cameraQuarter(general.cameraAngle);
    // ticked_ sends the first tick through here even if the camera quarter equals the initial {1,
    // 0}. Flips and the spacing of repeated tiles are fixed when a node is built, so a new quarter
    // needs new nodes and a new mask.
    if (!ticked_ || quarter != quarter_) {
      quarter_ = quarter;
      ticked_ = true;
      dropSprites();
      releaseMask();
    }
    findCasters();
    // Must follow findCasters and uses the full caster list, so an item whose shadow is not drawn
    // below can still count towards whole shadow.
    updateWholeShadow();

    drawn_.clear();
    for (const Item* caster : casters_) {
      if (shadowDrawnOnto(*caster, item_, quarter_)) {
        drawn_.push_back(caster);
      }
    }
    // Shadows of casters gone or no longer drawn.
    for (auto it = sprites_.begin(); it != sprites_.end();) {
      // The key is only compared as an address here, never dereferenced, so the entry of a caster
      // that has left the room can still be cleared.
      if (std::find(drawn_.begin(), drawn_.end(), it->first) == drawn_.end()) {
        it->second.node->removeFromParent();
        it = sprites_.erase(it);
      } else {
        ++it;
      }
    }
    // The loop above has already emptied sprites_ in this case, so only the mask is left to let
    // go.
    if (drawn_.empty()) {
      root_->visible = false;
      releaseMask();
      return;
    }
    root_->visible = true;
    // The filter is made once and reused. Two-tone mode clears it, so shadows are then drawn
    // without the added transparency.
    if (!general.twoTone()) {
      if (!alpha_) {
        alpha_ = std::make_shared<gfx::AlphaFilter>(shadowAlpha);
      }
      shadows_->filters = {alpha_};
    } else {
      shadows_->filters.clear();
    }
    for (const Item* caster : drawn_) {
      auto found = sprites_.find(caster);
      if (found == sprites_.end()) {
        found = sprites_.emplace(caster, makeShadow(*caster)).first;
        shadows_->addChild(found->second.node);
      }
      // Set on each tick, so a cached shadow follows a moving caster or receiver without being
      // rebuilt.
      found->second.node->position = shadowPosition(*caster);
      // Pausing freezes only the animation frames; positions and the mask are still updated.
      if (found->second.animated && !general.paused) {
        for (auto& a : found->second.animated->children()) {
          if (auto* s = dynamic_cast<AnimatedSprite*>(a.get())) {
            s->advance(tick.deltaMS);
          }
        }
      }
    }
    updateMask();
  }

private:
  struct Shadow {
    std::shared_ptr<gfx::Container> node;
    std::shared_ptr<gfx::Container> animated; // the node itself when it holds animations
  };

  // Zero for item types without a corner offset. Otherwise the offset comes from the item's state
  // box, unless the context has a render box for that item, whose size then wins.
  Xyz nearCorner(const Item& item) const {
    if (!hasNearCornerOffset(item.type)) {
      return {};
    }
    Xyz size{item.state.box.xd, item.state.box.yd, item.state.box.zd};
    if (context_.renderBoxes) {
      if (auto rb = context_.renderBoxes->find(&item); rb != context_.renderBoxes->end()) {
        size = rb->second.size;
      }
    }
    return nearCornerOffset(size, repeatCounts(item), quarter_);
  }

  void findCasters() {
    casters_.clear();
    const Box& b = item_.state.box;
    // Same footprint as the receiver, starting at its top face. With z 10 and height 12 the column
    // runs from 22 up to 10021, so items beside or below are left out.
    const Box column{b.x, b.y, b.z + b.zd, b.xd, b.yd, 9999};
    auto consider = [&](const Item& other) {
      if (world::boxesOverlap(column, other.state.box) && castsShadowOnto(other, item_, quarter_)) {
        casters_.push_back(&other);
      }
    };
    // The index narrows the search and the plain list is the fallback; both go through consider,
    // so the same test decides. Without a room, casters_ stays empty.
    if (context_.room && context_.room->index) {
      context_.room->index->forEachCandidate(column, &item_, [&](const Item& other) {
        consider(other);
        return false;
      });
    } else if (context_.room) {
      for (const Item& other : context_.room->items) {
        if (&other != &item_) {
          consider(other);
        }
      }
    }
  }

  // Two-tone mode never reports whole shadow. The tint is written only when the state flips, and
  // leaving whole shadow sets it back to white.
  void updateWholeShadow() {
    bool whole = false;
    if (!context_.general->twoTone()) {
      wholeBoxes_.clear();
      for (const Item* c : casters_) {
        if (c->castsWholeShadows) {
          wholeBoxes_.push_back(shadowCastBox(*c));
        }
      }
      whole = !wholeBoxes_.empty() && wholeShadowTest_.covers(item_.state.box, wholeBoxes_);
    }
    if (whole == wholeShadow_) {
      return;
    }
    wholeShadow_ = whole;
    const gfx::Colour tint = whole ? wholeShadowTint : 0xFFFFFF;
    // The tint goes to the item's own graphics when its pipeline has an output, and otherwise
    // falls back to this renderer's root.
    gfx::Container* target = root_.get();
    if (context_.getItemRenderPipeline) {
      if (ItemRenderPipeline* p = context_.getItemRenderPipeline(item_); p && p->graphics) {
        if (auto out = p->graphics->output()) {
          target = out.get();
        }
      }
    }
    target->tint = tint;
  }

  gfx::Vec2 shadowPosition(const Item& caster) const {
    const Box& c = caster.state.box;
    const Box& r = item_.state.box;
    const Xyz offset = caster.shadowOffset ? caster.shadowOffset->orZero() : Xyz{};
    // From the receiver's drawn corner to the caster's.
    Xyz p =
        Xyz{c.x, c.y, c.z} - Xyz{r.x, r.y, r.z} - nearCorner(item_) + offset + nearCorner(caster);
    // Replaces the height worked out above, so the shadow lies on the receiver's top however high
    // the caster is: a receiver 12 tall gives 12 for a caster at z 30 or z 80. Vertical parts of
    // the offsets are dropped too.
    p.z = r.zd;
    return toVec(snapToPixels(projectToScreen(p, context_.general->cameraAngle),
                              context_.general->twoTone() ? 1 : context_.general->upscale));
  }

  // Dereferences the caster's shadowCastTexture unchecked, so call it only for casters that have
  // one. The node gets one child per repeat, so times of 2 by 3 gives six.
  Shadow makeShadow(const Item& caster) const {
    const world::ShadowCastTexture& cast = *caster.shadowCastTexture;
    const SheetTextures& textures = *context_.general->roomTextures;
    // Works as an exclusive or: a texture flipped by default that also flips on this quarter ends
    // up unflipped.
    const bool flip =
        cast.flipX.value_or(false) !=
        (quarterFlipsSprites(quarter_) && cast.flipsOnOddQuarterCameraTurns.value_or(false));
    const Xyz times = repeatCounts(caster);
    Shadow shadow;
    shadow.node = std::make_shared<gfx::Container>();
    shadow.node->label = "shadow of " + caster.id;
    // An animation id the sheet doesn't know falls back to the still texture.
    const bool animated = cast.animationId && textures.sheet().hasAnimation(*cast.animationId);
    for (int x = 0; x < static_cast<int>(times.x); ++x) {
      for (int y = 0; y < static_cast<int>(times.y); ++y) {
        std::shared_ptr<gfx::Sprite> s;
        if (animated) {
          auto a = std::make_shared<AnimatedSprite>(textures,
                                                    textures.sheet().animation(*cast.animationId));
          a->setFlipX(flip);
          s = a;
        } else {
          const std::string id = cast.textureId.value_or("");
          // A missing frame is skipped quietly, unlike in makeMask, which throws.
          if (!textures.hasFrame(id)) {
            continue;
          }
          s = textures.sprite(id);
          // Toggles instead of assigning, so a flip the sprite already carries is kept in the sum.
          s->flipX = s->flipX != flip;
        }
        s->position = toVec(projectBlocksToScreen({double(x), double(y), 0}, quarter_));
        shadow.node->addChild(s);
      }
    }
    if (animated) {
      shadow.animated = shadow.node;
    }
    return shadow;
  }

  void dropSprites() {
    for (auto& [caster, shadow] : sprites_) {
      shadow.node->removeFromParent();
    }
    sprites_.clear();
  }

  // An animation takes precedence over a still texture. A single still copy is returned as it is,
  // while several are baked into one sprite.
  std::shared_ptr<gfx::Container> makeMask(const ShadowMaskSpec& spec) {
    const SheetTextures& textures = *context_.general->roomTextures;
    auto fail = [&](std::string_view got) {
      return core::Error("ItemShadowRenderer: this.#shadowMaskRenderer didn't create a sprite for "
                         "item \"" +
                         item_.id + "\" of type \"" + std::string(world::itemTypeName(item_.type)) +
                         "\". Have got " + std::string(got));
    };
    if (!spec.animationId.empty()) {
      if (!textures.sheet().hasAnimation(spec.animationId)) {
        throw fail("undefined");
      }
      // A one-frame animation stops on frame 0, longer ones on frame 1.
      auto a =
          std::make_shared<AnimatedSprite>(textures, textures.sheet().animation(spec.animationId));
      // The resting pose: the spring stands released.
      a->gotoAndStop(std::min(1, a->frameCount() - 1));
      a->setFlipX(spec.flipX);
      a->position.y = -spec.raise;
      return a;
    }
    if (!textures.hasFrame(spec.textureId)) {
      throw fail("undefined");
    }
    auto copies = std::make_shared<gfx::Container>();
    for (int x = 0; x < static_cast<int>(spec.times.x); ++x) {
      for (int y = 0; y < static_cast<int>(spec.times.y); ++y) {
        auto s = textures.sprite(spec.textureId);
        s->flipX = s->flipX != spec.flipX;
        s->position = toVec(projectBlocksToScreen({double(x), double(y), 0}, quarter_));
        s->position.y -= spec.raise;
        copies->addChild(s);
      }
    }
    if (copies->children().size() == 1) {
      auto only = copies->children().front();
      // Detached from the temporary parent so that it can be placed elsewhere; the local pointer
      // keeps it alive meanwhile.
      copies->removeChild(only.get());
      return only;
    }
    std::shared_ptr<gfx::RenderTexture> texture;
    auto baked = bakeToSprite(context_.general->renderer, copies, texture);
    // Kept as a member so the baked texture lasts as long as the mask; releaseMask drops both.
    maskTexture_ = texture;
    return baked;
  }

  void updateMask() {
    const auto spec = shadowMaskFor(
        item_, quarter_,
        [this](std::string_view id) { return context_.general->roomTextures->hasFrame(id); },
        context_.general->progressFlag);
    // Without a front layer the debug setting has no effect and the mask clips as usual.
    const bool debug = context_.general->displaySettings.showShadowMasks && context_.frontLayer;
    if (!spec || (spec->textureId.empty() && spec->animationId.empty())) {
      releaseMask();
      return;
    }
    if (!mask_ || *spec != maskSpec_ || debug != maskShownForDebug_) {
      // Has to run before maskShownForDebug_ changes, because that flag tells releaseMask where
      // the old mask is attached.
      releaseMask();
      maskSpec_ = *spec;
      mask_ = makeMask(*spec);
      maskShownForDebug_ = debug;
      if (debug) {
        context_.frontLayer->addChild(mask_);
      } else {
        masked_->setMask(mask_);
      }
    }
    const Xyz offset = item_.shadowOffset ? item_.shadowOffset->orZero() : Xyz{};
    gfx::Vec2 at = toVec(projectToScreen(offset, context_.general->cameraAngle));
    // The front layer doesn't share the receiver's origin, so the item's own screen position is
    // added for the debug mask.
    if (maskShownForDebug_) {
      const Box& b = item_.state.box;
      const gfx::Vec2 item = toVec(
          projectToScreen(Xyz{b.x, b.y, b.z} + nearCorner(item_), context_.general->cameraAngle));
      at = {at.x + item.x, at.y + item.y};
    }
    mask_->position = at;
  }

  // Does nothing when there is no mask, so callers needn't check first.
  void releaseMask() {
    if (!mask_) {
      return;
    }
    if (maskShownForDebug_) {
      mask_->removeFromParent();
    } else {
      masked_->setMask(nullptr);
    }
    mask_.reset();
    maskTexture_.reset();
  }

  ItemRenderContext context_;
  // A reference, so the item must outlive this renderer.
  const Item& item_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Container> masked_;
  std::shared_ptr<gfx::Container> shadows_;
  std::shared_ptr<gfx::AlphaFilter> alpha_;
  std::shared_ptr<gfx::Container> mask_;
  std::shared_ptr<gfx::RenderTexture> maskTexture_;
  ShadowMaskSpec maskSpec_;
  bool maskShownForDebug_ = false;
  // Keyed by item address; an entry lasts while its caster is drawn and the camera quarter stays
  // the same.
  std::unordered_map<const Item*, Shadow> sprites_;
  std::vector<const Item*> casters_;
  std::vector<const Item*> drawn_;
  std::vector<Box> wholeBoxes_;
  WholeShadowTest wholeShadowTest_;
  world::CameraAngle quarter_{1, 0};
  bool ticked_ = false;
  bool wholeShadow_ = false;
};

} // namespace

std::unique_ptr<ItemRenderer> createShadowReceiver(const ItemRenderContext& context) {
  // tick reads general and roomTextures without checking them, so both are required here.
  if (!context.item || !context.general || !context.general->roomTextures ||
      !receivesShadows(*context.item)) {
    return nullptr;
  }
  return std::make_unique<ShadowReceiver>(context);
}

} // namespace vrw::render
