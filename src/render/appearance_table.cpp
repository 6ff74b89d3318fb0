// What the plainer item types show: one function per type of the appearance table, each
// returning the sprite descriptions its state calls for.
#include "core/error.hpp"
#include "render/appearance_choice.hpp"
#include "render/character_appearance.hpp"
#include "render/projection.hpp"
#include "world/item_json.hpp"
#include "world/item_sets.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace vrw::render {

using world::ItemType;
using world::MonsterKind;

// Two drawings that differ only in flipX count as the same, because flipX is copied across before
// each comparison; the caller has to apply that change itself. The size test also keeps the index
// into next.parts in range.
bool needsRebuild(const Drawing& last, const Drawing& next) {
  if (last.parts.size() != next.parts.size()) {
    return true;
  }
  for (std::size_t i = 0; i < last.parts.size(); ++i) {
    SpriteDescription a = last.parts[i];
    a.flipX = next.parts[i].flipX;
    if (a != next.parts[i]) {
      return true;
    }
  }
  return false;
}

world::CameraAngle quarterOf(const ItemRenderContext& context) {
  return world::cameraQuarter(context.general->cameraAngle);
}

// The order of the tests is the priority: a doughnutted item seen in a mirror is a reflection
// first. An empty result means the plain sprite.
std::string_view chooseVariant(bool reflection, bool doughnutted, bool deactivated,
                               bool sceneryPlayer) {
  if (reflection) {
    return "mirrorReflection";
  }
  if (doughnutted) {
    return "doughnutted";
  }
  if (deactivated) {
    return "deactivated";
  }
  return sceneryPlayer ? "sceneryPlayer" : "";
}

// Falls back to the bare id when the sheet lacks the variant. Frames and animations are looked up
// separately, so isAnimation must match how the id will be used.
std::string withVariant(const Spritesheet& sheet, std::string id, std::string_view variant,
                        bool isAnimation) {
  if (variant.empty()) {
    return id;
  }
  std::string v = id + "." + std::string(variant);
  return (isAnimation ? sheet.hasAnimation(v) : sheet.hasFrame(v)) ? v : id;
}

namespace {

// The facts every table entry reads, worked out once per choice.
struct Facts {
  // References into the context, so a Facts must not outlive it.
  const ItemRenderContext& c;
  const world::Item& item;
  const world::Room& room;
  const Spritesheet& sheet;
  world::CameraAngle quarter;
  bool flip;
  std::string_view variant;

  // Neither context.item nor context.room may be null, as both are dereferenced here. Members are
  // initialised in order of declaration, so quarter has to stay declared before flip.
  Facts(const ItemRenderContext& context, bool doughnutted, bool deactivated)
      : c(context), item(*context.item), room(*context.room), sheet(context.general->roomSheet()),
        quarter(quarterOf(context)), flip(quarterFlipsSprites(quarter)),
        variant(chooseVariant(context.isReflection, doughnutted, deactivated, false)) {}

  bool paused() const { return c.general->paused; }
  bool dimmed() const { return room.color.shade == "dimmed"; }

  // A texture with the variant rule; `flips` = flip at odd quarters; `rep` = the item's times.
  SpriteDescription tex(std::string id, bool flips = true, bool rep = false) const {
    SpriteDescription d = texture(withVariant(sheet, std::move(id), variant));
    finish(d, flips, rep);
    return d;
  }
  // With phase set, the starting frame depends on the item's hash, so items with different hashes
  // need not animate in step.
  SpriteDescription anim(std::string id, bool flips = true, bool rep = false,
                         bool phase = false) const {
    SpriteDescription d = animation(withVariant(sheet, std::move(id), variant, true));
    d.paused = paused();
    if (phase) {
      d.startFramePhase = item.hash;
    }
    finish(d, flips, rep);
    return d;
  }
  void finish(SpriteDescription& d, bool flips, bool rep) const {
    d.flipX = flips && flip;
    if (rep) {
      d.times = repeatCounts(item);
      // Copies along z alone land in the same places at every quarter.
      if (d.times.x > 1 || d.times.y > 1) {
        d.cameraQuarterAngle = quarter;
      }
    }
  }
};

Drawing one(SpriteDescription d) { return Drawing{{std::move(d)}}; }

// Bottom then top, the top one block higher.
Drawing stack(SpriteDescription bottom, SpriteDescription top) {
  top.y += -12;
  return Drawing{{std::move(bottom), std::move(top)}};
}

// An item without a MoverState counts as active, and as free of doughnuts below.
bool monsterDeactivated(const world::Item& item) {
  const auto* s = item.stateIf<world::MoverState>();
  return s && !s->activated;
}

bool monsterDoughnutted(const world::Item& item) {
  const auto* s = item.stateIf<world::MoverState>();
  return s && s->busyLickingDoughnutsOffFace;
}

bool standsOnByCharacter(const world::Item& item) {
  for (const auto& id : item.state.stoodOnBy) {
    if (id == "quib" || id == "dorl" || id == "quibdorl") {
      return true;
    }
  }
  return false;
}

std::string styleOf(const world::Item& item) {
  if (const auto* s = item.configIf<world::StyleConfig>()) {
    return s->style;
  }
  return {};
}

// Towers and books return early, so the disappearing and dimmed looks apply only to the other
// styles.
Drawing blockDrawing(const Facts& f) {
  const auto& config = f.item.configAs<world::BlockConfig>();
  if (config.style == "tower") {
    const std::string planetTower = "tower." + f.room.planet;
    return one(f.tex(f.sheet.hasFrame(planetTower) ? planetTower : "tower", true, true));
  }
  if (config.style == "book") {
    return one(f.tex("book.d0", true, true));
  }
  // The suffix goes after .dark, so a disappearing block in a dimmed room needs a frame ending in
  // .dark.disappearing; without it the undimmed frame is used.
  const std::string s = f.item.state.disappearing ? ".disappearing" : "";
  const std::string dark = "block." + config.style + ".dark" + s;
  return one(
      f.tex(f.dimmed() && f.sheet.hasFrame(dark) ? dark : "block." + config.style + s, true, true));
}

Drawing switchDrawing(const Facts& f) {
  const auto& config = f.item.configAs<world::SwitchConfig>();
  std::string setting;
  // An in-store switch shows a user setting instead of its own state. A missing callback and a
  // callback without a value both end in the exception.
  if (config.type == "in-store") {
    const std::string path = config.path.value_or("");
    std::optional<bool> value;
    if (f.c.general->userSettingFlag) {
      value = f.c.general->userSettingFlag(path);
    }
    if (!value) {
      throw core::Error("Error getting switch setting from store for switch with path \"" + path +
                        "\"");
    }
    setting = *value ? "right" : "left";
  } else {
    setting = f.item.stateAs<world::SwitchState>().setting;
  }
  return one(f.tex("switch." + setting, false));
}

Drawing teleporterDrawing(const Facts& f) {
  const std::string type(world::itemTypeName(f.item.type));
  // The state can be read as a config and wins over the item's own, so its store value is the one
  // tested.
  const world::TeleporterConfig* config = f.item.stateIf<world::TeleporterState>();
  if (!config) {
    config = f.item.configIf<world::TeleporterConfig>();
  }
  // With no store value named, the teleporter is active. Otherwise the callback must exist and
  // return true for that value.
  bool active = true;
  if (config && config->activatedOnStoreValue) {
    active = f.c.general->progressFlag && f.c.general->progressFlag(*config->activatedOnStoreValue);
  }
  if (active && standsOnByCharacter(f.item)) {
    return one(f.anim(type + ".flashing", true, true));
  }
  return one(f.tex(active ? type : "block.artificial", true, true));
}

Drawing pickupDrawing(const Facts& f) {
  const auto& config = f.item.configAs<world::PickupConfig>();
  const std::string& gives = config.gives;
  if (gives == "crown") {
    return one(f.tex("crown." + config.planet.value_or(f.room.planet)));
  }
  if (gives == "shield" || gives == "jumps" || gives == "fast" || gives == "extra-life") {
    return one(f.tex("whiteRabbit." + gives));
  }
  if (gives == "reincarnation") {
    return one(f.anim("fish"));
  }
  return one(f.tex(gives));
}

// Only an action stamped with exactly the current room time counts. Ids that the room does not
// hold are skipped.
bool movedByJoystickNow(const world::Item& item, const world::Room& room) {
  if (item.state.actedOnAt.roomTime != room.roomTime) {
    return false;
  }
  for (const auto& id : item.state.actedOnAt.by) {
    const world::Item* by = room.items.find(id);
    if (by && by->type == ItemType::joystick) {
      return true;
    }
  }
  return false;
}

// Builds its own Facts because the variant depends on the activated state. Only the upper part
// turns with facing; the base changes while a joystick moves it.
Drawing charlesDrawing(const ItemRenderContext& c) {
  const auto& state = c.item->stateAs<world::CharlesState>();
  const Facts f(c, false, !state.activated);
  const int k = fourWayArtIndex(state.facing, c.general->cameraAngle, c.isReflection);
  return stack(f.tex(movedByJoystickNow(f.item, f.room) ? "headlessBase.all" : "headlessBase"),
               f.tex("charles.d" + std::to_string(k)));
}

Drawing joystickDrawing(const Facts& f) {
  const auto& state = f.item.stateAs<world::JoystickState>();
  const bool active = f.item.state.actedOnAt.roomTime == f.room.roomTime;
  SpriteDescription ball = f.tex(active ? "joystick.ball.active" : "joystick.ball");
  if (active && state.lastPushDirection) {
    const world::Xyz d =
        world::rotateByCameraAngle(*state.lastPushDirection, f.c.general->cameraAngle);
    // Halving the index picks the row: 4 gives row 2, offset (1, 1). A direction without an index
    // falls back to 6, so row 3 and (-1, 1).
    const auto k = world::fourWayIndex(d).value_or(6);
    static constexpr double offsets[4][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}};
    ball.x = offsets[k / 2][0];
    ball.y = offsets[k / 2][1];
  }
  return Drawing{{f.tex("joystick.stick"), ball}};
}

[[noreturn]] void unexpectedMonster(const world::Item& item) {
  throw core::Error("unexpected monster " + world::configToJson(item.config).dump());
}

// The active and doughnutted flags are worked out first, as they decide both the variant and
// whether a kind is animated or still. Changing a kind's parts here also affects monsterBob(),
// which addresses them by index.
Drawing monsterDrawing(const ItemRenderContext& c) {
  const world::Item& item = *c.item;
  const auto& config = item.configAs<world::MonsterConfig>();
  const bool a = !monsterDeactivated(item);
  const bool d = monsterDoughnutted(item);
  const Facts f(c, d, !a);
  const auto* mover = item.stateIf<world::MoverState>();
  const world::Xyz facing = mover ? mover->facing : world::Xyz{0, -1, 0};
  const std::string k =
      "d" + std::to_string(fourWayArtIndex(facing, c.general->cameraAngle, c.isReflection));
  const bool moving = a && !d;
  switch (config.which) {
  case MonsterKind::skiHead: {
    const std::string styled = "skiHead." + config.style.value_or("greenAndPink") + "." + k;
    // The style is looked up in the base textures when the context has them, otherwise in the room
    // sheet. An unknown style becomes greenAndPink with the same facing.
    const bool inBase = c.general->baseTextures ? c.general->baseTextures->hasFrame(styled)
                                                : f.sheet.hasFrame(styled);
    return one(f.tex(inBase ? styled : "skiHead.greenAndPink." + k));
  }
  case MonsterKind::elephantHead: return one(f.tex("elephant." + k));
  case MonsterKind::turtle:
    return one(moving ? f.anim("turtle." + k, true, false, true) : f.tex("turtle." + k + ".1"));
  case MonsterKind::cyberman:
    // Only a deactivated cyberman without doughnuts is a single part. An active one needs both, as
    // monsterBob() moves part 1.
    if (a || d) {
      return stack(f.anim("bubbles.jetpack"), f.tex("cyberman." + k));
    }
    return one(f.tex("cyberman." + k));
  case MonsterKind::computerBot:
  case MonsterKind::elephant:
  case MonsterKind::monkey: {
    SpriteDescription base = f.anim("headlessBase.flash");
    base.playOnce = PlayOnce::andStop;
    return stack(base, f.tex(std::string(world::monsterKindName(config.which)) + "." + k));
  }
  case MonsterKind::homingBot: {
    if (!moving) {
      return one(f.tex("headlessBase"));
    }
    const bool walking = item.state.vels.walking != world::Xyz{};
    return one(f.anim(walking ? "headlessBase.flash" : "headlessBase.scan"));
  }
  case MonsterKind::helicopterBug:
    return one(moving ? f.anim("helicopterBug", false, false, true)
                      : f.tex("helicopterBug.1", false));
  case MonsterKind::dalek: {
    if (!moving) {
      return one(f.tex("dalek.1"));
    }
    // A dimmed room is not enough: the sheet must also hold the dark animation and a dark floor
    // frame for the room's planet.
    const bool dark = f.dimmed() && f.sheet.hasAnimation("dalek.dark") &&
                      f.sheet.hasFrame(f.room.planet + ".dark.floor");
    return one(f.anim(dark ? "dalek.dark" : "dalek", true, false, true));
  }
  case MonsterKind::bubbleRobot:
    return stack(f.tex("headlessBase"), moving ? f.anim("bubbles.blueGreen", true, false, true)
                                               : f.tex("bubbles.blueGreen.1"));
  case MonsterKind::emperorsGuardian: {
    // Never stunned-looking: only the reflection and deactivated variants apply.
    const Facts g(c, false, !a);
    // moving was worked out with doughnuts included, so a doughnutted guardian is drawn still
    // although g leaves out that variant.
    return stack(moving ? g.anim("bubbles.cold") : g.tex("bubbles.cold.1"),
                 moving ? g.anim("emperorsGuardian") : g.tex("emperorsGuardian.1"));
  }
  case MonsterKind::emperor: return one(moving ? f.anim("bubbles.cold") : f.tex("bubbles.cold.1"));
  }
  unexpectedMonster(item);
}

// The first switch hands the whole context to functions that work out their own flags. The
// remaining types share one Facts with neither flag set, so the mirror reflection is the only
// variant they can get.
Drawing tableDrawing(const ItemRenderContext& c) {
  const world::Item& item = *c.item;
  switch (item.type) {
  case ItemType::monster: return monsterDrawing(c);
  case ItemType::charles: return charlesDrawing(c);
  case ItemType::sceneryPlayer: return sceneryPlayerDrawing(c);
  default: break;
  }
  const Facts f(c, false, false);
  switch (item.type) {
  case ItemType::block: return blockDrawing(f);
  case ItemType::barrier: {
    const auto& config = item.configAs<world::BarrierConfig>();
    return one(f.tex(std::string(config.axis == world::Axis::y ? "barrier.d2" : "barrier.d0") +
                         (config.disappearing ? ".disappearing" : ""),
                     true, true));
  }
  case ItemType::deadlyBlock: {
    const auto& style = item.configAs<world::DeadlyBlockConfig>().style;
    const auto* state = item.stateIf<world::DeadlyBlockState>();
    if (state && state->disabled) {
      return one(f.tex(style + ".disabled", true, true));
    }
    return one(f.anim(style, true, true, true));
  }
  case ItemType::spikes: return one(f.tex("spikes", true, true));
  case ItemType::slidingBlock: {
    const std::string style = styleOf(item);
    return one(f.tex(style == "book" ? "book.d2" : style));
  }
  case ItemType::moveableDeadly: return one(f.tex("fish.dead", true, true));
  case ItemType::movingPlatform: return one(f.tex("sandwich", true, true));
  case ItemType::pushableBlock: return one(f.tex("stepStool", true, true));
  case ItemType::portableBlock: return one(f.tex(styleOf(item)));
  case ItemType::hushPuppy: return one(f.tex("hushPuppy", true, true));
  case ItemType::ball: return one(f.tex("ball", true, true));
  case ItemType::switch_: return switchDrawing(f);
  case ItemType::button: {
    const auto* state = item.stateIf<world::ButtonState>();
    return one(f.tex(state && state->pressed ? "buttonInGame.pressed" : "buttonInGame", false));
  }
  case ItemType::lift: {
    SpriteDescription moving = f.anim("lift");
    SpriteDescription still = f.tex("lift.static");
    moving.pivot = still.pivot = gfx::Vec2{12, 24};
    return Drawing{{moving, still}};
  }
  case ItemType::teleporter:
  case ItemType::portableTeleporter: return teleporterDrawing(f);
  case ItemType::lamp: {
    const auto* state = item.stateIf<world::LampState>();
    const auto& config = item.configAs<world::LampConfig>();
    const int k = fourWayArtIndex(config.direction, c.general->cameraAngle, c.isReflection);
    // The state decides if there is one, then the config; a lamp with neither setting is on.
    const bool on = state ? state->activated : config.activated.value_or(true);
    return one(f.tex(std::string(on ? "lamp.on.d" : "lamp.off.d") + std::to_string(k), true, true));
  }
  case ItemType::sceneryCrown:
    return one(f.tex("crown." + item.configAs<world::SceneryCrownConfig>().planet));
  case ItemType::pickup: return pickupDrawing(f);
  case ItemType::joystick: return joystickDrawing(f);
  case ItemType::bubbles: {
    const auto& config = item.configAs<world::BubblesConfig>();
    return one(f.anim("bubbles.bounce." + config.style, false, false, true));
  }
  case ItemType::firedDoughnut: return one(f.anim("bubbles.doughnut", false));
  case ItemType::particle: {
    const auto* config = item.configIf<world::ParticleConfig>();
    const bool quib = config && config->forCharacter == "quib";
    // Built without anim(), so no variant is looked up, even in a reflection, and paused has to be
    // set by hand. Without a config the dorl animation is used.
    SpriteDescription d = animation(quib ? "particle.quib.fade" : "particle.dorl.fade");
    d.anchor = gfx::Vec2{0.5, 0.5};
    d.paused = c.general->paused;
    return one(d);
  }
  default: break;
  }
  throw core::Error("no appearance for an item of type " + std::string(itemTypeName(item.type)));
}

} // namespace

// Must match the cases in tableDrawing(): a type listed only here makes chooseTableDrawing()
// throw, and a case that exists only there is not reached.
bool hasTableDrawing(ItemType type) {
  switch (type) {
  case ItemType::monster:
  case ItemType::charles:
  case ItemType::sceneryPlayer:
  case ItemType::block:
  case ItemType::barrier:
  case ItemType::deadlyBlock:
  case ItemType::spikes:
  case ItemType::slidingBlock:
  case ItemType::moveableDeadly:
  case ItemType::movingPlatform:
  case ItemType::pushableBlock:
  case ItemType::portableBlock:
  case ItemType::hushPuppy:
  case ItemType::ball:
  case ItemType::switch_:
  case ItemType::button:
  case ItemType::lift:
  case ItemType::teleporter:
  case ItemType::portableTeleporter:
  case ItemType::lamp:
  case ItemType::sceneryCrown:
  case ItemType::pickup:
  case ItemType::joystick:
  case ItemType::bubbles:
  case ItemType::firedDoughnut:
  case ItemType::particle: return true;
  default: return false;
  }
}

// An empty result means the type does not belong to this table; a listed type that cannot be drawn
// throws instead.
std::optional<Drawing> chooseTableDrawing(const ItemRenderContext& context) {
  if (!hasTableDrawing(context.item->type)) {
    return std::nullopt;
  }
  return tableDrawing(context);
}

std::optional<Bob> monsterBob(const ItemRenderContext& context) {
  const world::Item& item = *context.item;
  const auto* config = item.configIf<world::MonsterConfig>();
  if (!config || monsterDeactivated(item)) {
    return std::nullopt;
  }
  Bob bob;
  double period = 200;
  double amplitude = 1;
  switch (config->which) {
  case MonsterKind::cyberman:
    // Part 1 is the top sprite from stack(), and -12 repeats the height given there. The two must
    // change together, or the bob would shift the sprite away from its place.
    bob.part = 1;
    bob.baseY = -12;
    break;
  case MonsterKind::bubbleRobot:
  case MonsterKind::emperorsGuardian:
    bob.part = 1;
    bob.baseY = -12;
    break;
  case MonsterKind::computerBot:
    bob.part = 1;
    bob.baseY = -12;
    period = 50;
    amplitude = 0.25;
    break;
  case MonsterKind::helicopterBug:
    period = 50;
    amplitude = 0.25;
    break;
  default: return std::nullopt;
  }
  // period is a divisor, not the length of a cycle: with 200 a full wave takes 2 pi times 200,
  // about 1257 units of room time. The hash shifts the wave per item.
  double s = std::sin((context.room->roomTime + item.hash * 20000) / period) * amplitude;
  if (context.general->twoTone()) {
    // An amplitude of 1 becomes steps of -1, 0 and 1, while 0.25 rounds to 0, so those kinds do
    // not bob in two-tone.
    s = std::round(s);
  }
  bob.offset = s;
  return bob;
}

// ---- the appearances with a renderer of their own

ConveyorChoice chooseConveyor(const ItemRenderContext& context) {
  const world::Item& item = *context.item;
  const auto* state = item.stateIf<world::ConveyorState>();
  const world::Xyz direction =
      state ? state->direction : item.configAs<world::ConveyorConfig>().direction;
  const bool alongX = world::majorAxis(direction) == world::Axis::x;
  const world::Xyz seen = world::rotateByCameraAngle(direction, quarterOf(context));
  ConveyorChoice choice;
  const bool disabled = state && state->disabled.value_or(false);
  const std::string base = alongX ? "conveyor.d0" : "conveyor.d2";
  choice.animationId =
      withVariant(context.general->roomSheet(), base,
                  chooseVariant(context.isReflection, false, disabled, false), true);
  // For a direction along one axis the sum has that part's sign: (0, -1) as seen gives -1 and
  // plays backwards. The id above comes from the unrotated axis instead.
  choice.reverse = seen.x + seen.y < 0;
  return choice;
}

// Neighbouring tiles are three frames apart: with n = 8, r = 3 gives 9 % 8 = 1, or 8 - 1 - 1 = 6
// when reversed. r must not be negative, as % would keep its sign.
int conveyorTileFrame(int r, int n, bool reversed) {
  if (n <= 0) {
    return 0;
  }
  const int f = (3 * r) % n;
  return reversed ? n - 1 - f : f;
}

// Falls from 1 to 0 within 250 ms, gently at first: 125 ms gives t = 0.5 and a result of 0.75.
// Clamping holds the end values outside that span.
double conveyorSlowDown(double msSinceStopped) {
  const double g = std::clamp(msSinceStopped, 0.0, 250.0);
  const double t = 1 - g / 250;
  return 1 - (1 - t) * (1 - t);
}

// The frame changes every 8 units of distance, and each quarter adds one step: distance 20 at
// quarter 1 with phase 0 gives floor(28 / 8) = 3, hence spikyBall.2.
std::string spikyBallFrame(double distance, int quarterIndex, double startingPhase) {
  const auto f =
      static_cast<long long>(std::floor((distance + 8.0 * quarterIndex) / 8.0) + startingPhase);
  // Adding 2 before the second % turns a remainder of -1 into 1, so negative distances work too.
  return "spikyBall." + std::to_string(((f % 2) + 2) % 2 + 1);
}

// Angles are counted in steps of 45 degrees and the result wraps at 4, so views repeat after half
// a turn. An awayLeft mirror halfway through a clockwise flip has c = 1 - 2 * 0.5 = 0; with the
// camera at 45 degrees that gives view 1.
int mirrorViewNumber(const world::CameraAngle& camera, std::string_view orientation,
                     double roomTime, std::optional<double> flippedAtRoomTime,
                     std::optional<std::string> flipDirection) {
  const double a = std::atan2(camera.y, camera.x) / (std::numbers::pi / 4);
  const double o = orientation == "awayLeft" ? 1 : 3;
  const double s = flippedAtRoomTime ? std::min((roomTime - *flippedAtRoomTime) / 200, 1.0) : 1.0;
  double c = o;
  if (s < 1) {
    const double sign = flipDirection == "clockwise" ? 1 : -1;
    // orientation is the end position: c starts two steps away and reaches o when s is 1. A
    // missing direction turns the same way as any other that is not clockwise.
    c = o - sign * 2 * (1 - s);
  }
  const long long n = std::llround(c + a);
  return static_cast<int>(((n % 4) + 4) % 4);
}

double floatingTextRise(double roomTime, double appearanceRoomTime) {
  return (roomTime - appearanceRoomTime) * 0.03;
}

double floatingTextLineProgress(double rise, int line) { return rise - 12.0 * line; }

bool floatingTextLineVisible(double lineProgress) { return lineProgress > 0 && lineProgress < 36; }

// Spreads the 36 units of visible travel evenly over the fade: progress 18 with 6 steps gives
// index 3. fadeLength must be at least 1, or the clamp's upper limit falls below its lower one.
std::size_t floatingTextFadeIndex(double lineProgress, std::size_t fadeLength) {
  const double at = std::floor(lineProgress / 36 * static_cast<double>(fadeLength));
  return static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(fadeLength) - 1));
}

// Cuts the beam into 8-unit tiles along its main axis, listed from the end where it starts. The
// positions leave out the place of the beam's box.
std::vector<BeamTile> lightBeamTiles(const world::Item& beam, const world::CameraAngle& quarter) {
  const auto& config = beam.configAs<world::LightBeamConfig>();
  const world::Axis u = world::majorAxis(config.direction);
  const bool positive = u == world::Axis::x ? config.direction.x > 0 : config.direction.y > 0;
  const world::Box& box = beam.state.box;
  const double length = u == world::Axis::x ? box.xd : box.yd;
  const bool uReversed = u == world::Axis::x ? xAxisReversed(quarter) : yAxisReversed(quarter);
  const bool otherReversed = u == world::Axis::x ? yAxisReversed(quarter) : xAxisReversed(quarter);
  // Even a very short beam gets one tile; a length of 20 rounds 2.5 up to 3.
  const int n = std::max(1, static_cast<int>(std::lround(length / 8)));
  // At odd quarters x and y trade places on screen.
  const bool seenAsY = (u == world::Axis::y) != quarterFlipsSprites(quarter);
  std::vector<BeamTile> tiles;
  tiles.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A beam in the negative direction is walked from the high end: length 24 gives 16, 8, 0,
    // which keeps tile 0 at its start.
    const double t = positive ? i * 8.0 : length - (i + 1) * 8.0;
    // On an axis reversed by the camera the tile is placed by its opposite edge, one tile width
    // further; across follows the same rule.
    const double along = t + (uReversed ? 8 : 0);
    const double across = otherReversed ? 8 : 0;
    BeamTile tile;
    tile.at = u == world::Axis::x ? world::Xyz{along, across, 0} : world::Xyz{across, along, 0};
    tile.flipX = seenAsY;
    // True when exactly one of the two holds, a negative direction or a reversed axis; together
    // they cancel out.
    tile.reverse = !positive != uReversed;
    tiles.push_back(tile);
  }
  return tiles;
}

// One frame lasts 40 / animationSpeed: at speed 0.5 that is 80, so room time 200 gives floor(2.5)
// = 2 before wrapping at frameCount. The early return prevents division by zero.
int lightBeamFrame(double roomTime, double animationSpeed, int frameCount) {
  if (frameCount <= 0 || animationSpeed <= 0) {
    return 0;
  }
  const auto d = static_cast<long long>(std::floor(roomTime / (40 / animationSpeed)));
  return static_cast<int>(((d % frameCount) + frameCount) % frameCount);
}

} // namespace vrw::render
