/*
 * Recolours a room's picture while a character teleports to another room or dies. On each tick the
 * renderer ticks its inner layer, asks transitionSubject whom to follow, and then keeps, replaces
 * or drops the filter on its container. The filter takes its settings from colourClashParameters
 * and its look-up table once, as uniforms; from then on the renderer changes just progress and
 * centre. The centre is read from the inner layer's transform, so it is worked out after the inner
 * tick.
 */
#include "render/transition_effect.hpp"

#include "render/colour_rules.hpp"
#include "render/projection.hpp"
#include "world/game_state.hpp"

#include <algorithm>

namespace vrw::render {

namespace {

// Progress is first rounded down to a multiple of uTimeStep. Each block takes 4 × 4 samples, and
// those at or above the black point are averaged as squares into one ink; count starts at 0.001 so
// that a block with none does not divide by zero. Pixels inside the closing circle keep the
// picture, the others become ink or black by their own luminance.
constexpr const char* colourClashSource = R"(
uniform sampler2D uLut;
uniform float uProgress;
uniform vec2 uCentre;
uniform float uBlockSize;
uniform float uBlackPoint;
uniform float uZxSpeed;
uniform float uZxOffset;
uniform float uZxMinimumSize;
uniform float uBlackOffset;
uniform float uBlackMinimumSize;
uniform float uTimeStep;
uniform float uDarkening;
uniform float uFeathering;
uniform float uPower;

// smoothstep that also takes equal edges (a hard step).
float steps(float e0, float e1, float x) {
  if (e1 <= e0) {
    return x < e0 ? 0.0 : 1.0;
  }
  float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

float luminance(vec3 c) { return 0.3 * c.r + 0.6 * c.g + 0.1 * c.b; }

vec4 recolour(vec4 c) {
  if (c.a < 0.99) {
    return c;
  }
  ivec3 q = ivec3(floor(clamp(c.rgb, 0.0, 1.0) * 63.0 + 0.5));
  vec4 cell = texelFetch(uLut, ivec2((q.b % 8) * 64 + q.r, (q.b / 8) * 64 + q.g), 0);
  if (cell.a < 0.004) {
    return c;
  }
  return vec4(cell.rgb / cell.a, c.a);
}

float inside(float dist, float feather, float minSize, float level) {
  return steps(level - feather, level + feather, pow(max(1.0 - dist, 0.0), uPower) + minSize);
}

void main() {
  vec2 v = vTextureCoord;
  vec2 size = uInputSize.xy;
  vec4 clampRect = uInputClamp;
  float p = floor(uProgress / uTimeStep) * uTimeStep;
  float q = 1.0 + (0.5 - 1.0) * p;
  vec2 centre = clampRect.xy + (clampRect.zw - clampRect.xy) * uCentre;
  vec2 blockPx = floor(v * size / uBlockSize) * uBlockSize;
  vec2 b = blockPx / size;
  float dist = length((b - centre) / vec2(1.0, (size.x / size.y) * q));
  float blackCircle = inside(dist, uFeathering, uBlackMinimumSize, p + uBlackOffset);
  float zxCircle = inside(dist, 0.0, uZxMinimumSize, p * uZxSpeed + uZxOffset);
  float dim = max(blackCircle - p * p * p * p, 1.0 - uDarkening);

  vec3 sum = vec3(0.0);
  float count = 0.001;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      vec2 at = (blockPx + vec2(float(i + 1), float(j + 1)) * (uBlockSize / 4.0)) / size;
      vec4 s = texture(uSampler, at);
      s.rgb *= dim;
      s = recolour(s);
      bool within = at.x >= clampRect.x && at.y >= clampRect.y && at.x <= clampRect.z &&
                    at.y <= clampRect.w;
      if (luminance(s.rgb) >= uBlackPoint && within) {
        sum += s.rgb * s.rgb;
        count += 1.0;
      }
    }
  }
  vec3 average = sum / count;
  float total = max(average.r + average.g + average.b, 0.01);
  vec3 strength = average / total;
  float spread = max(max(strength.r, strength.g), strength.b) -
                 min(min(strength.r, strength.g), strength.b);
  vec4 ink;
  if (spread >= 0.15) {
    ink = total >= 0.045 ? vec4(step(vec3(0.3), strength * vec3(0.8, 1.0, 1.1)), 0.1)
                         : vec4(0.0, 0.0, 1.0, 1.0);
  } else {
    ink = total >= 0.45 ? vec4(1.0) : vec4(0.0, 0.0, 1.0, 1.0);
  }
  ink *= total >= 1.5 ? 1.0 : 0.6;

  vec4 picture = texture(uSampler, v);
  vec4 own = recolour(picture) * dim;
  vec4 clash = luminance(own.rgb) >= uBlackPoint ? ink : vec4(0.0, 0.0, 0.0, 1.0);
  float fade = 1.0 - steps(0.9, 1.0, p);
  fragColor = zxCircle * fade >= 0.2 ? picture : clash;
}
)";

// The shader addresses the table as 64 × 64 cells of red and green, eight blues to a row: red 5,
// green 7, blue 10 is read at x = 2 × 64 + 5 = 133, y = 64 + 7 = 71.
gfx::Texture lutTexture(const Lut& lut) {
  image::Image im(Lut::size, Lut::size);
  im.pixels = lut.rgba();
  return gfx::Texture::fromImage(im);
}

bool isCharacter(world::ItemType t) { return world::isCharacterName(t); }

} // namespace

// Starts from the struct's defaults and changes what differs by kind. Blocks grow with the
// upscale, so 3 gives 24 device pixels. The two-tone teleport step of 0.05 makes 20 visible steps
// of 36 ms over transitionMs.
ColourClashParameters colourClashParameters(TransitionKind kind, double upscale, double blackPoint,
                                            bool twoTone) {
  ColourClashParameters p;
  p.blockSize = 8 * upscale;
  p.blackPoint = blackPoint;
  if (kind == TransitionKind::teleport) {
    p.zxCircleSpeed = 1.7;
    if (twoTone) {
      p.timeStep = 0.05;
    }
  } else {
    // The higher power pulls the circle in tighter: at distance 0.5 the value compared is 0.5^6,
    // about 0.016, against 0.125 for a teleport. Darkening of 0.6 keeps the shader's dimming
    // factor from falling below 0.4.
    p.zxCircleMinimumSize = 0;
    p.blackCircleOffset = -0.5;
    p.blackCircleDarkening = 0.6;
    p.blackCircleFeathering = 0.8;
    p.distancePower = 6;
    if (twoTone) {
      p.timeStep = 0.005;
    }
  }
  return p;
}

// These uniforms are not touched again, so other parameters or another table need a new filter.
// Progress and centre get starting values here so that the program has them before the first
// setter call.
ColourClashFilter::ColourClashFilter(const ColourClashParameters& parameters, const Lut& lut)
    : gfx::Filter(colourClashSource), parameters_(parameters) {
  uniforms["uLut"] = lutTexture(lut);
  uniforms["uBlockSize"] = parameters.blockSize;
  uniforms["uBlackPoint"] = parameters.blackPoint;
  uniforms["uZxSpeed"] = parameters.zxCircleSpeed;
  uniforms["uZxOffset"] = parameters.zxCircleOffset;
  uniforms["uZxMinimumSize"] = parameters.zxCircleMinimumSize;
  uniforms["uBlackOffset"] = parameters.blackCircleOffset;
  uniforms["uBlackMinimumSize"] = parameters.blackCircleMinimumSize;
  uniforms["uTimeStep"] = parameters.timeStep;
  uniforms["uDarkening"] = parameters.blackCircleDarkening;
  uniforms["uFeathering"] = parameters.blackCircleFeathering;
  uniforms["uPower"] = parameters.distancePower;
  setProgress(0);
  setCentre({0.5, 0.5});
}

void ColourClashFilter::setProgress(double progress) { uniforms["uProgress"] = progress; }

void ColourClashFilter::setCentre(const world::Xy& fraction) {
  uniforms["uCentre"] = gfx::Vec2{fraction.x, fraction.y};
}

// A dying character wins over a teleport, but only while the death menu is open. Its start is
// counted back from its expiry: expiring at 5000 it starts at 4280, and room time 4640 gives
// progress 0.5.
std::optional<TransitionSubject> transitionSubject(const world::GameState& gameState,
                                                   const world::Room& room, bool deathMenuOpen) {
  if (deathMenuOpen) {
    for (const world::Item& item : room.items) {
      // The expiry test also guards the dereference that works out the start below.
      if (!isCharacter(item.type) || !item.state.expires) {
        continue;
      }
      const auto* playable = world::playableState(item);
      if (playable && playable->action == world::PlayableAction::death) {
        const double start = *item.state.expires - transitionMs;
        return TransitionSubject{TransitionKind::death, &item,
                                 std::clamp((room.roomTime - start) / transitionMs, 0.0, 1.0)};
      }
    }
  }
  const world::Item* current = world::currentPlayableItem(gameState);
  // The pointer comparison asks for this very item in this room, so a current character that is
  // elsewhere gives this room no subject.
  if (current == nullptr || room.items.find(current->id) != current) {
    return std::nullopt;
  }
  const auto* playable = world::playableState(*current);
  if (!playable || !playable->teleporting || !playable->teleporting->otherRoom ||
      *playable->teleporting->otherRoom == room.id) {
    return std::nullopt;
  }
  double progress =
      std::clamp((room.roomTime - playable->teleporting->startRoomTime) / transitionMs, 0.0, 1.0);
  // Arriving plays the effect backwards: 180 ms after the start, 0.25 becomes 0.75, and the circle
  // opens as progress falls to 0.
  if (playable->teleporting->phase == "in") {
    progress = 1 - progress;
  }
  return TransitionSubject{TransitionKind::teleport, current, progress};
}

ColourClashCircleEffectRenderer::ColourClashCircleEffectRenderer(
    const RenderContext& general, std::shared_ptr<const world::Room> room,
    std::unique_ptr<RoomLayer> inner, TransitionLuts luts)
    : general_(general), room_(std::move(room)), inner_(std::move(inner)), luts_(std::move(luts)),
      container_(std::make_shared<gfx::Container>()) {
  container_->label = "transition";
  if (inner_ && inner_->output()) {
    container_->addChild(inner_->output());
  }
  // Each kind's table is built once and kept in its own slot, so the reference handed out stays
  // good for the renderer's life. Capturing this is sound because the class can be neither copied
  // nor moved.
  if (!luts_) {
    luts_ = [this](TransitionKind kind) -> const Lut& {
      auto& slot = ownLuts_[kind == TransitionKind::death ? 1 : 0];
      if (!slot) {
        slot = kind == TransitionKind::death ? lutForDeath(general_.spriteOption)
                                             : lutForTeleport(general_.spriteOption);
      }
      return *slot;
    };
  }
}

ColourClashCircleEffectRenderer::~ColourClashCircleEffectRenderer() {
  inner_.reset();
  container_->removeFromParent();
  container_->removeChildren();
}

void ColourClashCircleEffectRenderer::tick(const RoomTick& tick) {
  inner_->tick(tick);
  const bool debugSheet = general_.spritesheetMeta && general_.spritesheetMeta->debug;
  std::optional<TransitionSubject> subject;
  if (general_.gameState && !debugSheet) {
    subject = transitionSubject(*general_.gameState, *room_, tick.deathMenuOpen);
  }
  if (!subject) {
    // Dropping the filter shows the plain picture again and makes effect() null; clearing the kind
    // lets the next transition start with a new filter.
    if (filter_) {
      container_->filters.clear();
      filter_.reset();
      kind_.reset();
    }
    return;
  }
  // Building a filter makes a new table texture, so it happens only when a transition starts or
  // its kind changes. Upscale, black point and two-tone mode are therefore fixed until then.
  if (!filter_ || kind_ != subject->kind) {
    const double blackPoint =
        general_.spritesheetMeta ? general_.spritesheetMeta->teleporterEffectBlackPoint : 0;
    filter_ = std::make_shared<ColourClashFilter>(
        colourClashParameters(subject->kind, general_.upscale, blackPoint, general_.twoTone()),
        luts_(subject->kind));
    kind_ = subject->kind;
    container_->filters = {filter_};
  }
  filter_->setProgress(subject->progress);

  // The centre as a fraction of the area the filter will be run over: the effect's bounds on
  // the target, clipped to the target; worked out there, a turned picture needs no special case.
  const world::Box& box = subject->item->state.box;
  const world::Xyz centre{box.x + box.xd / 2, box.y + box.yd / 2, box.z + box.zd / 2};
  const Xy projected = projectToScreen(centre, general_.cameraAngle);
  const gfx::Matrix toTarget = inner_->output()->worldTransform();
  const gfx::Vec2 at = toTarget.apply({projected.x, projected.y});
  std::optional<gfx::Rect> area = container_->subtreeBounds(container_->worldTransform());
  if (!area) {
    return;
  }
  gfx::Rect clipped = area->roundedOut();
  // A viewport size that is not positive means no clipping, and the whole bounds are used.
  if (tick.viewportPixels.x > 0 && tick.viewportPixels.y > 0) {
    clipped = clipped.intersected({0, 0, tick.viewportPixels.x, tick.viewportPixels.y});
  }
  // An empty area would divide by zero below; the filter keeps its previous centre instead.
  if (clipped.empty()) {
    return;
  }
  // With an area starting at x = 100 and 400 wide, a character at 200 gives 0.25.
  filter_->setCentre({(at.x - clipped.x) / clipped.width, (at.y - clipped.y) / clipped.height});
}

} // namespace vrw::render
