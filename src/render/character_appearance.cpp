/*
 * Turns a character's state into a pose, the pose into a sprite description, and the description
 * into nodes that are rebuilt only when something changed. The renderer holds one part for a
 * single character and two for the joined one, and each tick compares the new pose, description
 * and filter code with those stored in the part. Shine, highlight and flash are worked out once
 * per tick from the character records and applied to all parts alike. Statues skip the pose and
 * use the idle sprite directly.
 */
#include "render/character_appearance.hpp"

#include "render/appearance_filters.hpp"
#include "render/appearance_renderer.hpp"
#include "render/projection.hpp"

namespace vrw::render {

using world::ItemType;

bool playableActionIs(const world::PlayableState& state, std::string_view action) {
  return world::toName(state.action) == action;
}

namespace {

constexpr double stoodOnGraceMs = 300;
constexpr double highlightMs = 750;
constexpr double flashingMs = 1500;
constexpr double shieldMs = 60000;

// The cast is needed because the lookup takes a mutable item; the result is handed on as const.
const world::CharacterRecord* recordOf(const world::Item& item, ItemType character) {
  return world::characterRecord(const_cast<world::Item&>(item), character);
}

// The record that speaks for the whole item: its own, or the quib part of the joined one.
const world::CharacterRecord* leadRecord(const world::Item& item) {
  return recordOf(item, item.type == ItemType::quibdorl ? ItemType::quib : item.type);
}

// A missing record counts as no shield. One collected at 10000 runs while the game time is below
// 70000.
bool shieldRunning(const world::CharacterRecord* r) {
  return r && r->shieldCollectedAt + shieldMs > r->gameTime;
}

// Fills d with the idle animation if the sheet has one for this direction, and otherwise with
// frame 2 of the walk as a still.
std::string idleSprite(const Spritesheet& sheet, const std::string& name, int k,
                       SpriteDescription& d) {
  const std::string idle = name + ".idle.d" + std::to_string(k);
  if (sheet.hasAnimation(idle)) {
    d = animation(idle);
    return idle;
  }
  d = texture(name + ".walking.d" + std::to_string(k) + ".2");
  return *d.textureId;
}

} // namespace

// An item without playable state gets a pose with an empty action, which later ends in the idle
// sprite.
CharacterPose characterPose(const ItemRenderContext& context, std::string_view name) {
  const world::Item& item = *context.item;
  const world::PlayableState* state = world::playableState(item);
  CharacterPose pose;
  const world::CameraAngle quarter = quarterOf(context);
  pose.flip = quarterFlipsSprites(quarter);
  if (!state) {
    return pose;
  }
  for (std::string_view a : {"moving", "jumping", "falling", "death"}) {
    if (playableActionIs(*state, a)) {
      pose.action = std::string(a);
    }
  }
  // An action outside the four names above is drawn as idle.
  if (pose.action.empty()) {
    pose.action = "idle";
  }
  const world::Xyz facing = state->visualFacingVector;
  pose.k = eightWayArtIndex(facing, context.general->cameraAngle, context.isReflection);
  if (state->teleporting) {
    pose.teleportPhase = state->teleporting->phase;
  }
  pose.rising = item.state.vels.gravity.z > 0.02;
  // The pose stays stood on for 300 ms after the recorded time: with 1000 recorded, it holds up to
  // a room time just below 1300. For dorl the flag stays false, so it never causes a new sprite
  // there.
  if (name != "dorl") {
    pose.stoodOn = !item.state.stoodOnBy.empty() ||
                   context.room->roomTime - item.state.stoodOnUntilRoomTime < stoodOnGraceMs;
  }
  return pose;
}

// The first matching branch wins, so dying and teleporting override movement. Actions whose
// condition fails, such as falling without a frame for it, drop to the branches below and at last
// to idle.
SpriteDescription chooseCharacterSprite(const ItemRenderContext& context, std::string_view name,
                                        bool quibOfQuibdorl, const CharacterPose& pose) {
  const Spritesheet& sheet = context.general->roomSheet();
  const std::string n(name);
  const std::string k = std::to_string(pose.k);
  SpriteDescription d;
  // Both teleport phases use the same animation as death, played once.
  if (pose.action == "death" || pose.teleportPhase == "in" || pose.teleportPhase == "out") {
    d = animation(n + ".fadeOut");
    d.playOnce = PlayOnce::andStop;
  } else if (pose.action == "moving" && !quibOfQuibdorl) {
    d = animation(n + ".walking.d" + k);
  } else if (pose.action == "jumping") {
    const SpritesheetMetaData& meta = context.general->spritesheetMeta
                                          ? *context.general->spritesheetMeta
                                          : metaForOption(context.general->spriteOption);
    // The ascent picks its frame from the sheet's metadata, and the rest of the jump holds frame
    // 2.
    const int j = pose.rising ? jumpAscentFrame(meta, n, pose.k) : 2;
    d = texture(n + ".walking.d" + k + "." + std::to_string(j));
  } else if (pose.action == "falling" && sheet.hasFrame(n + ".falling.d" + k)) {
    d = texture(n + ".falling.d" + k);
  } else if (name == "quib" && pose.stoodOn && sheet.hasFrame("quib.blinking.d" + k)) {
    d = texture("quib.blinking.d" + k);
  } else {
    idleSprite(sheet, n, pose.k, d);
  }
  const std::string_view variant = context.isReflection ? "mirrorReflection" : "";
  // Each branch above sets either a texture or an animation, so without a texture the animation id
  // can be read. Only animations carry the paused flag, so pausing leaves the description of a
  // still unchanged.
  if (d.textureId) {
    d.textureId = withVariant(sheet, *d.textureId, variant);
  } else {
    d.animationId = withVariant(sheet, *d.animationId, variant, true);
    d.paused = context.general->paused;
  }
  d.flipX = pose.flip;
  return d;
}

bool characterHighlighted(const ItemRenderContext& context) {
  const world::Item& item = *context.item;
  const world::CharacterRecord* r = leadRecord(item);
  if (!r) {
    return false;
  }
  // A single character must also be the one currently played; the joined one needs only the time
  // check.
  if (item.type != ItemType::quibdorl) {
    const world::GameState* game = context.general->gameState;
    if (!game || game->currentCharacterName != item.type) {
      return false;
    }
  }
  return r->gameTime - r->switchedToAt < highlightMs;
}

bool characterFlashing(const ItemRenderContext& context) {
  const world::CharacterRecord* r = leadRecord(*context.item);
  if (!r) {
    return false;
  }
  // Gives short flashes of 50 ms every 200 ms, starting with a gap: elapsed 0 gives a remainder of
  // 50 and is off, 150 to just under 200 is on. The last one starts at 1350.
  const double elapsed = r->gameTime - r->lastDiedAt;
  return elapsed < flashingMs && std::fmod(elapsed + 50, 200) < 50;
}

bool characterShining(const ItemRenderContext& context) {
  const world::Item& item = *context.item;
  // One running shield on either half makes the whole joined character shine.
  if (item.type == ItemType::quibdorl) {
    return shieldRunning(recordOf(item, ItemType::quib)) ||
           shieldRunning(recordOf(item, ItemType::dorl));
  }
  return shieldRunning(recordOf(item, item.type));
}

Drawing sceneryPlayerDrawing(const ItemRenderContext& context) {
  const world::Item& item = *context.item;
  const auto& config = item.configAs<world::SceneryPlayerConfig>();
  const Spritesheet& sheet = context.general->roomSheet();
  const world::CameraAngle quarter = quarterOf(context);
  // A statue without a start direction faces (0, -1, 0).
  const int k = eightWayArtIndex(config.startDirection.value_or(world::Xyz{0, -1, 0}),
                                 context.general->cameraAngle, context.isReflection);
  auto statue = [&](const std::string& name) {
    SpriteDescription d;
    idleSprite(sheet, name, k, d);
    const std::string_view variant = chooseVariant(context.isReflection, false, false, true);
    if (d.textureId) {
      d.textureId = withVariant(sheet, *d.textureId, variant);
    } else {
      d.animationId = withVariant(sheet, *d.animationId, variant, true);
      // Taking the phase from the item's hash gives a statue the same starting phase each time its
      // drawing is made.
      d.startFramePhase = item.hash;
      d.paused = context.general->paused;
    }
    d.flipX = quarterFlipsSprites(quarter);
    return d;
  };
  // Dorl comes first and quib is raised by 12 pixels, the same stacking as in the moving
  // character.
  if (config.which == "quibdorl") {
    SpriteDescription top = statue("quib");
    top.y = -12;
    return Drawing{{statue("dorl"), top}};
  }
  return Drawing{{statue(config.which)}};
}

namespace {

class CharacterRenderer : public AppearanceRenderer {
public:
  // Parts are added bottom first, because the order in parts_ decides both the child order and
  // which one is raised by 12.
  explicit CharacterRenderer(const ItemRenderContext& context) : AppearanceRenderer(context) {
    const bool joined = context.item->type == ItemType::quibdorl;
    if (joined) {
      addPart("dorl", false, true);
      addPart("quib", true, true);
    } else {
      addPart(std::string(world::itemTypeName(context.item->type)), false, false);
    }
    auto holder = std::make_shared<gfx::Container>();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      parts_[i].node = std::make_shared<gfx::Container>();
      parts_[i].node->position.y = i == 0 ? 0 : -12;
      holder->addChild(parts_[i].node);
    }
    root_->addChild(holder);
  }

  void tick(const ItemTickContext& tick) override {
    const bool paused = context_.general->paused;
    const bool shining = characterShining(context_);
    const bool highlighted = characterHighlighted(context_);
    const bool flashing = characterFlashing(context_);
    for (Part& part : parts_) {
      const CharacterPose pose = characterPose(context_, part.name);
      // The pose is compared first because it is cheap; the description then decides. A pose
      // change that leads to the same sprite, such as being stood on while walking, keeps the node
      // and its running animation.
      if (!part.pose || *part.pose != pose || part.paused != paused) {
        part.pose = pose;
        SpriteDescription d = chooseCharacterSprite(context_, part.name, part.quibOfQuibdorl, pose);
        if (!part.description || *part.description != d) {
          part.description = d;
          if (part.sprite.node) {
            part.node->removeChild(part.sprite.node.get());
          }
          part.sprite = buildSprite(*context_.general, d);
          part.node->addChild(part.sprite.node);
        }
      }
      // The shine is built even without a shield and merely hidden, so it is ready when one
      // starts. It goes in at index 0 to lie behind the sprite.
      if (!part.shine.node || part.paused != paused) {
        if (part.shine.node) {
          part.node->removeChild(part.shine.node.get());
        }
        SpriteDescription shine =
            animation("shine." + part.name + (part.inSymbiosis ? "InSymbio" : ""));
        shine.flipX = part.name == "dorl";
        shine.paused = paused;
        part.shine = buildSprite(*context_.general, shine);
        part.node->addChildAt(part.shine.node, 0);
      }
      // Stored only after both checks above, since each of them compares against the previous
      // value.
      part.paused = paused;
      part.shine.node->visible = shining;
      part.sprite.animations.advance(tick.deltaMS, context_.general->speedCoefficient);
      // A hidden shine is not advanced and goes on from the same frame when it shows again.
      if (shining) {
        part.shine.animations.advance(tick.deltaMS, context_.general->speedCoefficient);
      }
      // Packs the effects into one number so that the filters are rebuilt only when it changes. A
      // highlight hides the shield outline, while a flash adds to either: highlighted and flashing
      // is 5, shining and flashing is 6.
      const int filters = (highlighted ? 1 : shining ? 2 : 0) + (flashing ? 4 : 0);
      if (filters != part.filters) {
        part.filters = filters;
        part.node->filters.clear();
        const EffectRole own = part.name == "quib" ? EffectRole::quib : EffectRole::dorl;
        // The fill goes in before the outline, so the outline comes later in the filter list.
        if (flashing) {
          part.node->filters.push_back(
              fillFilter(context_.filterCache, effectColourFor(context_, own)));
        }
        if (highlighted) {
          part.node->filters.push_back(
              outlineFilter(context_.filterCache, effectColourFor(context_, own)));
        } else if (shining) {
          part.node->filters.push_back(outlineFilter(
              context_.filterCache, effectColourFor(context_, EffectRole::invulnerable)));
        }
      }
    }
  }

private:
  void addPart(std::string name, bool quibOfQuibdorl, bool inSymbiosis) {
    Part p;
    p.name = std::move(name);
    p.quibOfQuibdorl = quibOfQuibdorl;
    p.inSymbiosis = inSymbiosis;
    parts_.push_back(std::move(p));
  }

  struct Part {
    std::string name;
    bool quibOfQuibdorl = false;
    bool inSymbiosis = false;
    std::shared_ptr<gfx::Container> node;
    BuiltSprite sprite;
    BuiltSprite shine;
    // Empty until the first tick, which therefore always builds the sprite.
    std::optional<CharacterPose> pose;
    std::optional<SpriteDescription> description;
    bool paused = false;
    // Starts at 0, which matches the empty filter list of a new node.
    int filters = 0;
  };
  std::vector<Part> parts_;
};

} // namespace

std::unique_ptr<ItemRenderer> createCharacterRenderer(const ItemRenderContext& context) {
  return std::make_unique<CharacterRenderer>(context);
}

} // namespace vrw::render
