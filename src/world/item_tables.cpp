/*
 * Derives an item's box size, shadow and starting state from its type and config, mostly by
 * switching on the type and reading the config where the type alone does not decide. initialState
 * begins with the type's default state and lets a visitor over the config overwrite what that
 * config settles. makePlayable runs the steps in order for one character: state, then lives and
 * doughnuts, then shadow fields. The std::get calls need a config that matches the type and throw
 * std::bad_variant_access on any other.
 */
#include "world/item_tables.hpp"

#include "core/error.hpp"
#include "world/item_sets.hpp"

#include <cmath>
#include <string>

namespace vrw::world {

namespace {

constexpr Xyz small{12, 12, 12};
constexpr Xyz medium{14, 14, 12};
constexpr Xyz full{16, 16, 12};
constexpr Xyz tall{12, 12, 24};

// Kinds without a case, such as dalek or turtle, are small, so a new kind gets that size silently
// until it is listed here.
Xyz monsterSize(MonsterKind k) {
  switch (k) {
  case MonsterKind::skiHead: return {12, 12, 21};
  case MonsterKind::cyberman:
  case MonsterKind::elephant:
  case MonsterKind::bubbleRobot:
  case MonsterKind::emperorsGuardian:
  case MonsterKind::monkey:
  case MonsterKind::computerBot: return tall;
  default: return small;
  }
}

// There is no fallback size: a new block style has to be added here, or singleBlockSize throws for
// every block that uses it.
Xyz blockSizeOfStyle(const std::string& style) {
  if (style == "tower")
    return {11, 11, 12};
  if (style == "artificial" || style == "organic" || style == "book")
    return full;
  throw core::Error("unknown block style");
}

bool givesScroll(const ItemConfig& config) {
  const auto* p = std::get_if<PickupConfig>(&config);
  return p && p->gives == "scroll";
}

// Gives an empty string for a config that is not a StyleConfig, so callers can compare without
// checking first. The reference points into the config or at the static string, so it must not
// outlive the config.
const std::string& styleOf(const ItemConfig& config) {
  static const std::string none;
  const auto* s = std::get_if<StyleConfig>(&config);
  return s ? s->style : none;
}

// The direction is read as pointing across the wall: {0, 1, 0} gives true and {1, 0, 0} gives
// false.
bool runsAlongX(const Xyz& wallDirection) { return wallDirection.y != 0; }

// Mirrored textures that also flip on odd camera quarter turns (walls, barriers, door parts).
ShadowCastTexture turningShadow(std::string_view textureId, bool flipX) {
  ShadowCastTexture t = shadowTexture(textureId);
  t.flipX = flipX;
  t.flipsOnOddQuarterCameraTurns = true;
  return t;
}

// No value means that the item casts no shadow texture. Types without a case, such as emitter and
// timer, end up there too.
std::optional<ShadowCastTexture> shadowFor(const Item& item) {
  const ItemConfig& c = item.config;
  switch (item.type) {
  case ItemType::lift: {
    // A lift's shadow is animated, so only the animation id is set and the texture id keeps its
    // default.
    ShadowCastTexture t;
    t.animationId = "shadow.lift";
    return t;
  }
  case ItemType::switch_: return shadowTexture("shadow.smallBlock");
  case ItemType::portableBlock:
    return shadowTexture(styleOf(c) == "drum" ? "shadow.smallRound" : "shadow.smallBlock");
  case ItemType::pushableBlock:
  case ItemType::movingPlatform:
  case ItemType::hushPuppy:
  case ItemType::deadlyBlock:
  case ItemType::teleporter:
  case ItemType::spikes:
  case ItemType::lamp:
  case ItemType::mirror:
  case ItemType::floor: return shadowTexture("shadow.fullBlock");
  case ItemType::block: {
    const auto& b = std::get<BlockConfig>(c);
    return shadowTexture(b.style == "tower" ? "shadow.smallRound" : "shadow.fullBlock");
  }
  case ItemType::slidingBlock:
    if (styleOf(c) == "book")
      return shadowTexture("shadow.fullBlock");
    if (styleOf(c) == "puck")
      return shadowTexture("shadow.smallRound");
    // Any style other than book and puck casts nothing.
    return std::nullopt;
  case ItemType::conveyor: {
    ShadowCastTexture t = shadowTexture("shadow.fullBlock");
    // Flipped for belts running along x. Unlike turningShadow, this leaves
    // flipsOnOddQuarterCameraTurns at its default.
    t.flipX = std::get<ConveyorConfig>(c).direction.x != 0;
    return t;
  }
  case ItemType::spring:
  case ItemType::firedDoughnut:
  case ItemType::slidingDeadly:
  case ItemType::ball:
  case ItemType::charles:
  case ItemType::monster: return shadowTexture("shadow.smallRound");
  case ItemType::pickup:
    return shadowTexture(givesScroll(c) ? "shadow.scroll" : "shadow.smallRound");
  case ItemType::barrier:
    return turningShadow("shadow.barrier.d2", std::get<BarrierConfig>(c).axis == Axis::x);
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl: return shadowTexture("shadow.playable");
  case ItemType::wall:
    return turningShadow("shadow.wall.d2", runsAlongX(std::get<WallConfig>(c).direction));
  case ItemType::doorFrame: {
    const auto& d = std::get<DoorFrameConfig>(c);
    // A door frame is several items, told apart by part, and only the top one casts a shadow.
    if (d.part != "top")
      return std::nullopt;
    return turningShadow("shadow.doorFrame.top.d2", runsAlongX(d.direction));
  }
  case ItemType::doorLegs:
    return turningShadow("shadow.door.floatingThreshold.double.d2",
                         runsAlongX(std::get<DoorLegsConfig>(c).direction));
  default: return std::nullopt;
  }
}

bool castsShadowWhileStoodOnFor(const Item& item) {
  switch (item.type) {
  case ItemType::monster:
    // Both outcomes of this inner switch return, so a monster never falls through into the cases
    // below.
    switch (std::get<MonsterConfig>(item.config).which) {
    case MonsterKind::emperor:
    case MonsterKind::emperorsGuardian:
    case MonsterKind::cyberman:
    case MonsterKind::turtle:
    case MonsterKind::helicopterBug: return true;
    default: return false;
    }
  case ItemType::pickup:
  case ItemType::ball:
  case ItemType::lift:
  case ItemType::pushableBlock:
  case ItemType::sceneryPlayer:
  case ItemType::slidingDeadly:
  case ItemType::spring:
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl: return true;
  case ItemType::doorFrame: return std::get<DoorFrameConfig>(item.config).part == "top";
  default: return false;
  }
}

// (delay, or period when there is no delay) - period: the first firing comes after the delay.
double firstFiringBase(double period, const std::optional<double>& delay) {
  // With period 8000 and delay 2000 this is -6000, and one period later is 2000. Without a delay
  // it is 0, so the first firing comes one full period in.
  return delay.value_or(period) - period;
}

// Abilities that belong to one character leave the other out: quib cannot take a bag, dorl cannot
// take doughnuts. The combined quibdorl is in every list. A result is always present; it is
// optional only to match the field of Disappearing, which fired doughnuts leave empty.
std::optional<std::vector<ItemType>> pickupTakers(const std::string& gives) {
  if (gives == "bag" || gives == "jumps") {
    return std::vector{ItemType::dorl, ItemType::quibdorl};
  }
  if (gives == "doughnuts" || gives == "hooter" || gives == "fast") {
    return std::vector{ItemType::quib, ItemType::quibdorl};
  }
  return std::vector{ItemType::quib, ItemType::dorl, ItemType::quibdorl};
}

// For kinds that give false, a startDirection in the config is ignored and the monster starts
// facing towards.
bool facesStartDirection(MonsterKind k) {
  switch (k) {
  case MonsterKind::skiHead:
  case MonsterKind::turtle:
  case MonsterKind::elephantHead:
  case MonsterKind::computerBot:
  case MonsterKind::monkey:
  case MonsterKind::cyberman: return true;
  default: return false;
  }
}

constexpr Xyz towardsVector = directionVector(Direction::towards);

// Fills the type's own state and the common fields that depend on the type.
struct InitialOwnState {
  // The visitor writes straight into the caller's state. A config type without its own overload
  // goes to the template at the end, so a new one compiles without complaint and keeps the
  // defaults until an overload is added.
  ItemState& s;

  void operator()(const JoystickConfig& c) { s.own = JoystickState{c, std::nullopt}; }
  void operator()(const TimerConfig& c) {
    s.own = TimerState{c, firstFiringBase(c.period, c.delay), c.initialSetting, true};
  }
  void operator()(const LiftConfig& c) { s.own = LiftState{c, "up"}; }
  void operator()(const TeleporterConfig& c) { s.own = TeleporterState{c}; }
  void operator()(const ConveyorConfig& c) {
    s.own = ConveyorState{c.direction, c.times, std::nullopt};
    s.disappearing = c.disappearing;
  }
  void operator()(const EmitterConfig& c) {
    s.own = EmitterState{c, firstFiringBase(c.period, c.delay), 0, std::nullopt};
  }
  void operator()(const MonsterConfig& c) {
    MoverState m;
    // Only the text "on" starts a monster active. everActivated starts out equal to activated, so
    // a monster that begins switched off counts as never activated.
    m.activated = m.everActivated = c.activated == "on";
    m.facing =
        facesStartDirection(c.which) ? c.startDirection.value_or(towardsVector) : towardsVector;
    s.own = m;
  }
  void operator()(const MovingPlatformConfig& c) {
    MoverState m;
    m.activated = m.everActivated = c.activated == "on";
    // Platforms honour startDirection whenever it is given, with no check by kind as monsters
    // have.
    m.facing = c.startDirection.value_or(towardsVector);
    s.own = m;
  }
  void operator()(const PickupConfig& c) {
    // Sets only how the pickup vanishes; its own state stays as emptyTypedStateFor made it.
    s.disappearing = Disappearing{"touch", pickupTakers(c.gives)};
  }
  void operator()(const SwitchConfig& c) { s.own = SwitchState{c.initialSetting, neverTime}; }
  void operator()(const BlockConfig& c) { s.disappearing = c.disappearing; }
  void operator()(const BarrierConfig& c) { s.disappearing = c.disappearing; }
  // A lamp whose config does not mention activated starts lit.
  void operator()(const LampConfig& c) { s.own = LampState{c.activated.value_or(true), {}}; }
  void operator()(const MirrorConfig& c) {
    MirrorState m;
    m.orientation = c.orientation;
    s.own = std::move(m);
  }
  void operator()(const CharlesConfig& c) {
    s.own = CharlesState{towardsVector, c.activated.value_or(true)};
  }
  void operator()(const DeadlyBlockConfig& c) {
    s.own = DeadlyBlockState{c.disabled.value_or(false)};
  }
  void operator()(const FiredDoughnutConfig& c) {
    s.disappearing = Disappearing{"touch", std::nullopt};
    // The direction scales the speed of 0.05 units per ms, so {1, 0, 0} moves 50 units along x in
    // a second. Without a direction the doughnut stays still.
    s.vels.fired = c.direction ? *c.direction * firedDoughnutSpeed : zeroXyz;
  }
  // Every other type has only the state of its record's defaults.
  template <class Other> void operator()(const Other&) {}
};

} // namespace

// Types without a case are medium, including player; loadPlayer depends on that width when it
// places a character.
Xyz singleBlockSize(ItemType type, const ItemConfig& config) {
  switch (type) {
  case ItemType::spring:
  case ItemType::portableBlock:
  case ItemType::slidingDeadly:
  case ItemType::firedDoughnut:
  case ItemType::lift:
  case ItemType::switch_:
  case ItemType::ball:
  case ItemType::bubbles:
  case ItemType::quib:
  case ItemType::dorl: return small;
  case ItemType::moveableDeadly: return styleOf(config) == "deadFish" ? small : medium;
  case ItemType::pickup: return givesScroll(config) ? Xyz{16, 4, 13} : small;
  case ItemType::slidingBlock: return styleOf(config) == "book" ? full : small;
  case ItemType::monster: return monsterSize(std::get<MonsterConfig>(config).which);
  case ItemType::sceneryPlayer: {
    const std::string& which = std::get<SceneryPlayerConfig>(config).which;
    if (which == "quib" || which == "dorl")
      return small;
    if (which == "quibdorl")
      return tall;
    throw core::Error("unknown sceneryPlayer character");
  }
  case ItemType::pushableBlock:
  case ItemType::movingPlatform:
  case ItemType::spikes:
  case ItemType::conveyor:
  case ItemType::hushPuppy:
  case ItemType::lamp:
  case ItemType::mirror:
  case ItemType::teleporter:
  case ItemType::deadlyBlock: return full;
  case ItemType::block: return blockSizeOfStyle(std::get<BlockConfig>(config).style);
  case ItemType::emitter: {
    const PartialXyz& t = std::get<EmitterConfig>(config).times;
    // An emitter with no times is a mere point. One component is enough to give it a full block,
    // which stretchedSize then scales.
    return t.x || t.y || t.z ? full : zeroXyz;
  }
  case ItemType::charles:
  case ItemType::quibdorl: return tall;
  case ItemType::button: return {15, 15, 2};
  case ItemType::barrier:
    return std::get<BarrierConfig>(config).axis == Axis::y ? Xyz{4, 15, 12} : Xyz{15, 4, 12};
  case ItemType::floatingText:
  case ItemType::timer: return zeroXyz;
  default: return medium;
  }
}

PartialXyz timesOf(const ItemConfig& config) {
  return std::visit(
      [](const auto& c) -> PartialXyz {
        // Tested at compile time for each config type, so a new config with a times member is
        // picked up here without a change.
        if constexpr (requires { c.times; }) {
          return c.times;
        } else {
          return {};
        }
      },
      config);
}

Xyz stretchedSize(const Xyz& singleBlock, const PartialXyz& times) {
  // Adding blocks to the single size, rather than multiplying it, keeps the margin around a narrow
  // item the same at any length: with times.x = 3, a 12-wide item becomes 12 plus two block
  // widths. A component below 1 shrinks the box: 0.1 takes off nine tenths of a block.
  return singleBlock + elementWiseProduct(times.orOne() - oneXyz, blockSize);
}

ShadowCastTexture shadowTexture(std::string_view textureId) {
  ShadowCastTexture t;
  t.textureId = std::string(textureId);
  return t;
}

void setShadowCastTexture(Item& item, std::optional<ShadowCastTexture> texture) {
  // Must be worked out before the next line moves the texture away. Having no texture gives false.
  item.castsWholeShadows = texture && texture->textureId == "shadow.fullBlock";
  item.shadowCastTexture = std::move(texture);
}

void applyShadowFields(Item& item) {
  setShadowCastTexture(item, shadowFor(item));
  item.castsShadowWhileStoodOn = castsShadowWhileStoodOnFor(item);
}

ItemState initialState(ItemType type, std::string_view id, const ItemConfig& config,
                       const Box& box) {
  ItemState s;
  s.box = box;
  // The default has to come before the visit below, because many configs set only common fields or
  // nothing at all.
  s.own = emptyTypedStateFor(type);
  if (hasFrozenStoodOnBy(type, id)) {
    s.stoodOnBy = IdSet::frozenEmpty();
  }
  std::visit(InitialOwnState{s}, config);
  return s;
}

Item makePlayable(ItemType character, const Box& box, const Cheats& cheats) {
  if (!isPlayableType(character)) {
    throw core::Error("not a playable character: " + std::string(itemTypeName(character)));
  }
  Item item;
  // Set before initialState, which takes the id. loadPlayer later replaces it with the id from the
  // room.
  item.id = std::string(itemTypeName(character));
  item.type = character;
  item.config = NoConfig{};
  item.state = initialState(character, item.id, item.config, box);
  const double lives = cheats.infiniteLives ? infiniteCount : 8;
  // A single character keeps its lives in its playable state, while quibdorl holds a separate
  // count for each half, set below to the same number.
  if (auto* p = playableState(item)) {
    p->lives = lives;
  }
  if (auto* j = item.stateIf<QuibdorlState>()) {
    j->quib.lives = j->dorl.lives = lives;
  }
  if (auto* q = quibAbilities(item)) {
    q->doughnuts = cheats.infiniteDoughnuts ? infiniteCount : 0;
  }
  item.hash = 0;
  // Comes after type and config are set, since the shadow fields are derived from both.
  applyShadowFields(item);
  return item;
}

} // namespace vrw::world
