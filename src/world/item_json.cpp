/*
 * Turns items, their configs and states, and a player's entry state into JSON and back. Each
 * record has a fields() overload naming its keys, and the visitor handed to it decides the
 * direction: Writer fills a json value, TextWriter appends text, Reader fills the record. Configs
 * and typed states are variants whose alternative is not stored, so the item type has to be known
 * before either can be read. Common state, velocities and typed state share one flat object. The
 * json and text writers are parallel code and must change together.
 */
#include "world/item_json.hpp"

#include "core/error.hpp"
#include "world/item_sets.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace vrw::world {

namespace {

using nlohmann::json;

// Marks a field whose emptiness is written as null rather than left out.
struct NullWhenEmpty {};
// Passed as a third argument to pick the writers' overload for optionals that must appear even
// when empty. Reading needs no such distinction and ignores it.
constexpr NullWhenEmpty nullWhenEmpty;

// ---- one field list per record, shared by reading and writing

template <class F> void fields(F&, NoConfig&) {}
// An empty list is still needed: it makes the type satisfy Described, so it is written as {} and
// read from an object whose keys are ignored.
template <class F> void fields(F&, NoTypedState&) {}

template <class F> void fields(F& f, Disappearing& d) {
  f("on", d.on);
  f("byType", d.byType);
}

template <class F> void fields(F& f, Modification& m) {
  f("expectType", m.expectType);
  f("targets", m.targets);
  f("flip", m.flip);
  f("makesStable", m.makesStable);
  f("activates", m.activates);
  f("switchedDirection", m.switchedDirection);
  f("reverses", m.reverses);
  f("disables", m.disables);
  f("leftState", m.leftState);
  f("rightState", m.rightState);
}

template <class F> void fields(F& f, EmittedItem& e) {
  f("type", e.type);
  f("config", e.config);
}

template <class F> void fields(F& f, TimesConfig& c) { f("times", c.times); }
template <class F> void fields(F& f, StyleConfig& c) { f("style", c.style); }

template <class F> void fields(F& f, BarrierConfig& c) {
  f("axis", c.axis);
  f("times", c.times);
  f("disappearing", c.disappearing);
}

template <class F> void fields(F& f, BlockConfig& c) {
  f("style", c.style);
  f("times", c.times);
  f("disappearing", c.disappearing);
}

template <class F> void fields(F& f, BubblesWas& w) {
  f("type", w.type);
  f("gives", w.gives);
}

template <class F> void fields(F& f, BubblesConfig& c) {
  f("style", c.style);
  f("was", c.was);
}

template <class F> void fields(F& f, ButtonConfig& c) {
  f("type", c.type);
  f("modifies", c.modifies);
  f("action", c.action);
}

template <class F> void fields(F& f, CharlesConfig& c) { f("activated", c.activated); }

template <class F> void fields(F& f, ConveyorConfig& c) {
  f("direction", c.direction);
  f("times", c.times);
  f("disappearing", c.disappearing);
}

template <class F> void fields(F& f, DeadlyBlockConfig& c) {
  f("style", c.style);
  f("times", c.times);
  f("disabled", c.disabled);
}

template <class F> void fields(F& f, DoorMeta& m) { f("toSubRoom", m.toSubRoom); }

template <class F> void fields(F& f, DoorConfig& c) {
  f("direction", c.direction);
  f("toRoom", c.toRoom);
  f("toDoor", c.toDoor);
  f("meta", c.meta);
}

template <class F> void fields(F& f, DoorFrameConfig& c) {
  // The cast selects the base's list, whose keys then land in the same JSON object as the ones
  // below. Passing c without it would pick this overload again and recurse without end.
  fields(f, static_cast<DoorConfig&>(c));
  f("onFloorEdge", c.onFloorEdge);
  f("part", c.part);
}

template <class F> void fields(F& f, DoorLegsConfig& c) {
  fields(f, static_cast<DoorConfig&>(c));
  f("onFloorEdge", c.onFloorEdge);
  f("style", c.style);
  f("side", c.side);
  f("height", c.height);
}

template <class F> void fields(F& f, EmissionSchedule& c) {
  f("emits", c.emits);
  f("period", c.period);
  f("delay", c.delay);
  // An empty maximum is written as null, so the key is present in each saved schedule. On reading,
  // null clears the optional, while a missing key keeps the value the record was constructed with.
  f("maximum", c.maximum, nullWhenEmpty);
  f("maximumAtOnce", c.maximumAtOnce);
}

template <class F> void fields(F& f, EmitterConfig& c) {
  fields(f, static_cast<EmissionSchedule&>(c));
  f("whenPlayerInside", c.whenPlayerInside);
  f("offset", c.offset);
  f("times", c.times);
  f("sound", c.sound);
}

template <class F> void fields(F& f, FiredDoughnutConfig& c) { f("direction", c.direction); }

template <class F> void fields(F& f, FloatingTextConfig& c) {
  f("textLines", c.textLines);
  f("sway", c.sway);
  f("appearanceRoomTime", c.appearanceRoomTime);
}

template <class F> void fields(F& f, NaturalFootprint& n) {
  f("position", n.position);
  f("aabb", n.aabb);
}

template <class F> void fields(F& f, FloorConfig& c) {
  f("floorType", c.floorType);
  f("scenery", c.scenery);
  f("times", c.times);
  f("naturalFootprint", c.naturalFootprint);
  f("doorExpandedSides", c.doorExpandedSides);
}

template <class F> void fields(F& f, JoystickConfig& c) { f("controls", c.controls); }

template <class F> void fields(F& f, LampConfig& c) {
  f("direction", c.direction);
  f("activated", c.activated);
}

template <class F> void fields(F& f, LiftConfig& c) {
  f("bottom", c.bottom);
  f("top", c.top);
}

template <class F> void fields(F& f, MirrorConfig& c) { f("orientation", c.orientation); }

template <class F> void fields(F& f, MonsterConfig& c) {
  f("which", c.which);
  f("movement", c.movement);
  f("activated", c.activated);
  f("startDirection", c.startDirection);
  f("style", c.style);
}

template <class F> void fields(F& f, MovingPlatformConfig& c) {
  f("movement", c.movement);
  f("activated", c.activated);
  f("startDirection", c.startDirection);
}

template <class F> void fields(F& f, PickupConfig& c) {
  f("gives", c.gives);
  f("source", c.source);
  f("page", c.page);
  f("markdown", c.markdown);
  f("planet", c.planet);
}

template <class F> void fields(F& f, PlayerConfig& c) { f("which", c.which); }

template <class F> void fields(F& f, TeleporterConfig& c) {
  f("times", c.times);
  f("toRoom", c.toRoom);
  f("toItemId", c.toItemId);
  f("toPosition", c.toPosition);
  f("activatedOnStoreValue", c.activatedOnStoreValue);
}

template <class F> void fields(F& f, SceneryCrownConfig& c) { f("planet", c.planet); }

template <class F> void fields(F& f, SceneryPlayerConfig& c) {
  f("which", c.which);
  f("startDirection", c.startDirection);
}

template <class F> void fields(F& f, SlidingDeadlyConfig& c) {
  f("style", c.style);
  f("startingPhase", c.startingPhase);
}

template <class F> void fields(F& f, SwitchConfig& c) {
  f("type", c.type);
  f("initialSetting", c.initialSetting);
  f("modifies", c.modifies);
  f("path", c.path);
}

template <class F> void fields(F& f, TimerConfig& c) {
  f("period", c.period);
  f("delay", c.delay);
  f("initialSetting", c.initialSetting);
  f("modifies", c.modifies);
}

template <class F> void fields(F& f, WallConfig& c) {
  f("direction", c.direction);
  f("tiles", c.tiles);
}

template <class F> void fields(F& f, PortalConfig& c) {
  f("toRoom", c.toRoom);
  f("toDoor", c.toDoor);
  f("relativePoint", c.relativePoint);
  f("direction", c.direction);
}

template <class F> void fields(F& f, LightBeamConfig& c) {
  f("direction", c.direction);
  f("sourceItemId", c.sourceItemId);
}

template <class F> void fields(F& f, ParticleConfig& c) { f("forCharacter", c.forCharacter); }

template <class F> void fields(F& f, SoundOptions& o) {
  f("soundId", o.soundId);
  f("gain", o.gain);
  f("playbackRate", o.playbackRate);
}

template <class F> void fields(F& f, SoundEffectConfig& c) { f("soundOptions", c.soundOptions); }

template <class F> void fields(F& f, ShadowCastTexture& t) {
  f("textureId", t.textureId);
  f("animationId", t.animationId);
  f("flipX", t.flipX);
  f("flipsOnOddQuarterCameraTurns", t.flipsOnOddQuarterCameraTurns);
}

template <class F> void fields(F& f, ActedOnAt& a) {
  f("roomTime", a.roomTime);
  f("by", a.by);
  f("actedInXY", a.actedInXY);
  f("actedInZ", a.actedInZ);
}

template <class F> void fields(F& f, CollidedWith& c) {
  f("roomTime", c.roomTime);
  f("by", c.by);
}

template <class F> void fields(F& f, LatentMovement& l) {
  f("startAtRoomTime", l.startAtRoomTime);
  f("endAtRoomTime", l.endAtRoomTime);
  f("velocity", l.velocity);
  f("fromStandingOn", l.fromStandingOn, nullWhenEmpty);
}

template <class F> void fields(F& f, Teleporting& t) {
  f("phase", t.phase);
  f("otherRoom", t.otherRoom);
  f("startRoomTime", t.startRoomTime);
}

template <class F> void fields(F& f, CharacterRecord& c) {
  f("lives", c.lives);
  f("gameTime", c.gameTime);
  f("shieldCollectedAt", c.shieldCollectedAt);
  f("lastDiedAt", c.lastDiedAt);
  f("switchedToAt", c.switchedToAt);
}

template <class F> void fields(F& f, QuibAbilities& q) {
  f("hasHooter", q.hasHooter);
  f("doughnuts", q.doughnuts);
  f("gameWalkDistance", q.gameWalkDistance);
  f("fastStepsStartedAtDistance", q.fastStepsStartedAtDistance);
}

template <class F> void fields(F& f, DorlAbilities& d) {
  f("hasBag", d.hasBag);
  f("bigJumps", d.bigJumps);
  f("carrying", d.carrying);
}

template <class F> void fields(F& f, PlayableState& p) {
  fields(f, static_cast<CharacterRecord&>(p));
  f("action", p.action);
  f("jumped", p.jumped);
  f("teleporting", p.teleporting, nullWhenEmpty);
  f("autoWalk", p.autoWalk);
  f("facing", p.facing);
  f("visualFacingVector", p.visualFacingVector);
  f("walkStartFacing", p.walkStartFacing);
  f("walkDistance", p.walkDistance);
  f("jumpStartZ", p.jumpStartZ);
  f("stoppedWalkingAtGameTime", p.stoppedWalkingAtGameTime);
  f("stoppedWalkingSpeed", p.stoppedWalkingSpeed);
}

template <class F> void fields(F& f, QuibState& s) {
  fields(f, static_cast<PlayableState&>(s));
  // Two bases contribute to one flat object here, so a key name may not occur in both lists. The
  // same holds for DorlState below.
  fields(f, static_cast<QuibAbilities&>(s));
}

template <class F> void fields(F& f, DorlState& s) {
  fields(f, static_cast<PlayableState&>(s));
  fields(f, static_cast<DorlAbilities&>(s));
  f("isBigJump", s.isBigJump);
}

// A part has the character record and the abilities but none of the facing, walking or jumping
// fields that PlayableState adds.
template <class F> void fields(F& f, QuibPart& s) {
  fields(f, static_cast<CharacterRecord&>(s));
  fields(f, static_cast<QuibAbilities&>(s));
}

template <class F> void fields(F& f, DorlPart& s) {
  fields(f, static_cast<CharacterRecord&>(s));
  fields(f, static_cast<DorlAbilities&>(s));
}

template <class F> void fields(F& f, QuibdorlState& s) {
  fields(f, static_cast<PlayableState&>(s));
  // These get keys of their own instead of being flattened, because this object already holds the
  // lives, gameTime and other record keys of PlayableState, and a second set would collide with
  // them.
  f("quib", s.quib);
  f("dorl", s.dorl);
}

template <class F> void fields(F& f, JoystickState& s) {
  fields(f, static_cast<JoystickConfig&>(s));
  f("lastPushDirection", s.lastPushDirection);
}

template <class F> void fields(F& f, TimerState& s) {
  fields(f, static_cast<TimerConfig&>(s));
  f("lastFiredAtRoomTime", s.lastFiredAtRoomTime);
  f("setting", s.setting);
  f("activated", s.activated);
}

template <class F> void fields(F& f, LiftState& s) {
  fields(f, static_cast<LiftConfig&>(s));
  f("direction", s.direction);
}

template <class F> void fields(F& f, TeleporterState& s) {
  // The state repeats the config's list and adds nothing, so a teleporter's keys appear under both
  // config and state in a saved item.
  fields(f, static_cast<TeleporterConfig&>(s));
}

template <class F> void fields(F& f, ConveyorState& s) {
  // Direction and times are listed by hand. Taking in the ConveyorConfig list would bring a second
  // disappearing key into the state object, beside the one from commonStateFields.
  f("direction", s.direction);
  f("times", s.times);
  f("disabled", s.disabled);
}

template <class F> void fields(F& f, EmitterState& s) {
  // The schedule is saved with the state as well as with the config, and each copy is read back
  // from its own place.
  fields(f, static_cast<EmissionSchedule&>(s));
  f("lastEmittedAtRoomTime", s.lastEmittedAtRoomTime);
  f("quantityEmitted", s.quantityEmitted);
  f("playerInsideAtRoomTime", s.playerInsideAtRoomTime);
}

template <class F> void fields(F& f, MoverState& s) {
  f("activated", s.activated);
  f("everActivated", s.everActivated);
  f("facing", s.facing);
  f("timeOfLastDirectionChange", s.timeOfLastDirectionChange);
  f("durationOfTouch", s.durationOfTouch);
  f("busyLickingDoughnutsOffFace", s.busyLickingDoughnutsOffFace);
}

template <class F> void fields(F& f, SwitchState& s) {
  f("setting", s.setting);
  f("lastToggledAtRoomTime", s.lastToggledAtRoomTime);
}

template <class F> void fields(F& f, ButtonState& s) { f("pressed", s.pressed); }

template <class F> void fields(F& f, LampState& s) {
  f("activated", s.activated);
  f("firstBeam", s.firstBeam);
}

template <class F> void fields(F& f, MirrorState& s) {
  f("orientation", s.orientation);
  f("lastFlippedAtRoomTime", s.lastFlippedAtRoomTime);
  f("flipDirection", s.flipDirection);
  f("flippedAtRoomTime", s.flippedAtRoomTime);
}

template <class F> void fields(F& f, CharlesState& s) {
  f("facing", s.facing);
  f("activated", s.activated);
}

template <class F> void fields(F& f, DeadlyBlockState& s) { f("disabled", s.disabled); }

template <class F> void fields(F& f, LightBeamState& s) {
  f("end", s.end);
  f("next", s.next);
}

template <class F> void fields(F& f, SoundEffectState& s) { f("played", s.played); }

// The fields of the state every item has; free items and the carry highlight add theirs.
template <class F> void commonStateFields(F& f, ItemState& s, ItemType type) {
  // Typed state fields are later added to this same object, so a name used here must not be reused
  // in a typed state's list.
  f("box", s.box);
  f("movedOrResizedOnProgression", s.movedOrResizedOnProgression);
  f("expires", s.expires, nullWhenEmpty);
  f("stoodOnBy", s.stoodOnBy);
  f("disappearing", s.disappearing, nullWhenEmpty);
  f("switchedAtRoomTime", s.switchedAtRoomTime);
  f("switchedSetting", s.switchedSetting);
  f("stoodOnUntilRoomTime", s.stoodOnUntilRoomTime);
  f("actedOnAt", s.actedOnAt);
  f("createdByEmitter", s.createdByEmitter);
  // For other types these keys are neither written nor looked up, so stray ones in the input are
  // ignored. The type passed in must therefore already be the item's real one.
  if (isFreeItemType(type)) {
    f("latentMovement", s.latentMovement);
    f("collidedWith", s.collidedWith);
    f("controlledWithJoystickAtRoomTime", s.controlledWithJoystickAtRoomTime);
    f("standingOnItemId", s.standingOnItemId, nullWhenEmpty);
    f("standingOnUntilRoomTime", s.standingOnUntilRoomTime);
    f("previousStandingOnItemId", s.previousStandingOnItemId, nullWhenEmpty);
  }
  if (hasWouldPickUpNext(type)) {
    f("wouldPickUpNext", s.wouldPickUpNext);
  }
}

// The item's own top-level fields besides type, config and state.
template <class F> void topLevelFields(F& f, Item& item) {
  // Type, config and state stay out of this list because they must be read in that order, each
  // depending on the type, whereas these fields do not depend on each other.
  f("id", item.id);
  f("jsonItemId", item.jsonItemId);
  f("hash", item.hash);
  f("fixedZIndex", item.fixedZIndex);
  f("shadowCastTexture", item.shadowCastTexture);
  f("castsWholeShadows", item.castsWholeShadows);
  f("castsShadowWhileStoodOn", item.castsShadowWhileStoodOn);
  f("noShadowCastOn", item.noShadowCastOn);
  f("shadowOffset", item.shadowOffset);
  f("hintShadowDirections", item.hintShadowDirections);
  f("noSoundPan", item.noSoundPan);
}

// The velocities are not listed, as which channels get written depends on an item type.
// entryStateToJson and entryStateFromJson handle them separately.
template <class F> void fields(F& f, PlayableEntryState& e) {
  f("box", e.box);
  f("facing", e.facing);
  f("autoWalk", e.autoWalk);
  f("action", e.action);
  f("teleporting", e.teleporting, nullWhenEmpty);
  f("jumped", e.jumped);
  f("jumpStartZ", e.jumpStartZ);
  f("visualFacingVector", e.visualFacingVector);
}

// ---- velocity channels

struct Channel {
  const char* name;
  // A pointer to member lets one loop read or write the same channel on whichever Vels it is
  // given.
  Xyz Vels::*member;
};
// The text writer emits channels in this order. The json value sorts its keys by name, so there
// the order has no effect.
constexpr std::array<Channel, 6> channels{{{"gravity", &Vels::gravity},
                                           {"movingFloor", &Vels::movingFloor},
                                           {"walking", &Vels::walking},
                                           {"sliding", &Vels::sliding},
                                           {"lift", &Vels::lift},
                                           {"fired", &Vels::fired}}};

// The channels an item of the type starts with; others are saved only when non-zero.
bool hasChannel(ItemType type, std::string_view name) {
  // Lift and firedDoughnut are settled before the free-item test, so each has exactly one starting
  // channel whatever isFreeItemType says of it.
  if (type == ItemType::lift)
    return name == "lift";
  if (type == ItemType::firedDoughnut)
    return name == "fired";
  // An item that is not free starts with no channel, so its vels are left out altogether while
  // they are zero.
  if (!isFreeItemType(type))
    return false;
  if (name == "gravity" || name == "movingFloor")
    return true;
  // Walking is for types that move themselves: a free item outside these three groups gets it
  // saved only while it is non-zero.
  if (name == "walking") {
    return isPlayableType(type) || type == ItemType::monster || type == ItemType::movingPlatform;
  }
  return name == "sliding" && isSlidingType(type);
}

// ---- error paths

struct Path {
  // Paths form a chain of nodes on the stack, each pointing at its parent without owning it, so a
  // parent must outlive its children. Descending costs no string building; the text is made only
  // when str() is called.
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool isIndex = false;

  Path child(std::string_view k) const { return {this, k, 0, false}; }
  Path at(std::size_t i) const { return {this, {}, i, true}; }
  // Parents are rendered first, then this step is appended. The chain state, stoodOnBy, index 1
  // gives "state.stoodOnBy[1]".
  std::string str() const {
    std::string s = parent ? parent->str() : std::string();
    if (isIndex) {
      return s + "[" + std::to_string(index) + "]";
    }
    // A node with no key, such as the root of an item, adds nothing, which also keeps its children
    // from starting with a dot.
    if (key.empty()) {
      return s;
    }
    return s.empty() ? std::string(key) : s + "." + std::string(key);
  }
};

[[noreturn]] void fail(const Path& p, std::string_view expected, const json& got) {
  std::string text = got.dump();
  // Keeps a message short when the offending value is a large object: the first 57 bytes and three
  // dots make 60 again.
  if (text.size() > 60) {
    text = text.substr(0, 57) + "...";
  }
  throw core::Error(p.str() + ": expected " + std::string(expected) + ", got " + text);
}

// ---- writing

template <class T> struct IsOptional : std::false_type {};
// Lets the writers detect an optional field at compile time, so that dereferencing it is compiled
// just for those types.
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// A visitor that does nothing, used by Described to ask whether a fields() call would compile for
// a type.
struct Probe {
  template <class T> void operator()(const char*, T&) {}
  template <class T> void operator()(const char*, T&, NullWhenEmpty) {}
};
// Derived-to-base conversion counts here, so a record derived from a listed one satisfies this
// without its own overload. Its added members would then be skipped silently, which is why each
// derived record needs a list too.
template <class T>
concept Described = requires(Probe& p, T& t) {
  fields(p, t);
};

json writeNumber(double v) {
  // Has to come before the isfinite test, which turns the remaining non-finite values into null.
  if (v == infiniteCount) {
    return "infinite";
  }
  if (!std::isfinite(v)) {
    return nullptr; // -infinity (never happened) and NaN
  }
  // Whole values are stored as integers so that 3.0 prints as 3, while 2.5 stays a double. The
  // limit is 2^53 - 1, up to which doubles hold each integer exactly; it also keeps the cast
  // within int64 range, where 1e300 would be undefined. Negative zero becomes plain 0.
  if (std::trunc(v) == v && std::abs(v) <= 9007199254740991.0) {
    return static_cast<std::int64_t>(v);
  }
  return v;
}

json toJson(double v) { return writeNumber(v); }
json toJson(bool v) { return v; }
json toJson(const std::string& v) { return v; }
json toJson(const Xyz& v) { return {{"x", toJson(v.x)}, {"y", toJson(v.y)}, {"z", toJson(v.z)}}; }
json toJson(const PartialXyz& v) {
  // Starting from an explicit object makes a value with no components {} rather than null.
  // Components that are not set are left out, so the reader can tell them from zero.
  json j = json::object();
  if (v.x)
    j["x"] = toJson(*v.x);
  if (v.y)
    j["y"] = toJson(*v.y);
  if (v.z)
    j["z"] = toJson(*v.z);
  return j;
}
json toJson(const Box& b) {
  return {{"x", toJson(b.x)},   {"y", toJson(b.y)},   {"z", toJson(b.z)},
          {"xd", toJson(b.xd)}, {"yd", toJson(b.yd)}, {"zd", toJson(b.zd)}};
}
json toJson(Axis a) { return std::string(axisName(a)); }
json toJson(ItemType t) { return std::string(itemTypeName(t)); }
json toJson(MonsterKind k) { return std::string(monsterKindName(k)); }
json toJson(PlayableAction a) { return std::string(toName(a)); }
json toJson(const JsonValue& v) { return v.get(); }
// Writes the nested item in full by calling back into the item writer, so items inside items
// recurse to whatever depth they are held.
json toJson(const ValuePtr<Item>& p) { return p ? inPlayItemToJson(*p) : json(nullptr); }
// A set becomes an object with each id as a key, for example {"a":true,"b":true}. The reader takes
// this form and also a plain list.
json toJson(const IdSet& s) {
  json j = json::object();
  for (const auto& id : s) {
    j[id] = true;
  }
  return j;
}
// These must be declared before Writer. Its template calls would otherwise not find the overload
// for something like a vector of std::string, whose argument-dependent lookup searches just the
// standard namespace.
template <class T> json toJson(const std::vector<T>& v);
template <Described T> json toJson(const T& v);

struct Writer {
  json& out;

  template <class T> void operator()(const char* key, const T& v) {
    // An empty optional leaves its key out, and so does a PartialXyz without components. Other
    // values are written even when they are zero, false or an empty list.
    if constexpr (IsOptional<T>::value) {
      if (v) {
        out[key] = toJson(*v);
      }
    } else if constexpr (std::is_same_v<T, PartialXyz>) {
      if (v.x || v.y || v.z) {
        out[key] = toJson(v);
      }
    } else {
      out[key] = toJson(v);
    }
  }
  // More specialised than the operator above and chosen by the tag: the key is written in both
  // cases, with null standing for empty.
  template <class T> void operator()(const char* key, const std::optional<T>& v, NullWhenEmpty) {
    out[key] = v ? toJson(*v) : json(nullptr);
  }
};

template <class T> json toJson(const std::vector<T>& v) {
  json j = json::array();
  for (const auto& e : v) {
    j.push_back(toJson(e));
  }
  return j;
}

template <Described T> json toJson(const T& v) {
  json j = json::object();
  Writer w{j};
  // The lists take a mutable reference so that Reader can use them too, hence the cast for a const
  // record.
  fields(w, const_cast<T&>(v)); // the writer only reads
  return j;
}

json velsToJson(const Vels& vels, ItemType type) {
  json j = json::object();
  for (const auto& c : channels) {
    const Xyz& v = vels.*c.member;
    // A lift at rest still gets its lift channel with three zeros, but gravity appears on it only
    // while that is non-zero.
    if (hasChannel(type, c.name) || v != zeroXyz) {
      j[c.name] = toJson(v);
    }
  }
  return j;
}

// ---- reading

void readInto(const json& j, double& v, const Path& p) {
  // Null leaves v untouched. A time saved as null because it was -infinity therefore comes back
  // right only if the record initialises that member to -infinity.
  if (j.is_number()) {
    v = j.get<double>();
  } else if (j.is_string() && j.get_ref<const std::string&>() == "infinite") {
    v = infiniteCount;
  } else if (!j.is_null()) { // null: a time kept as -infinity, or an older save's gap
    fail(p, "a number", j);
  }
}

void readInto(const json& j, bool& v, const Path& p) {
  if (!j.is_boolean()) {
    fail(p, "true or false", j);
  }
  v = j.get<bool>();
}

void readInto(const json& j, std::string& v, const Path& p) {
  if (!j.is_string()) {
    fail(p, "a text", j);
  }
  v = j.get_ref<const std::string&>();
}

void readInto(const json& j, Xyz& v, const Path& p);
void readInto(const json& j, PartialXyz& v, const Path& p);

void readInto(const json& j, Box& b, const Path& p) {
  if (!j.is_object()) {
    fail(p, "a box", j);
  }
  const std::pair<const char*, double*> parts[] = {{"x", &b.x},   {"y", &b.y},   {"z", &b.z},
                                                   {"xd", &b.xd}, {"yd", &b.yd}, {"zd", &b.zd}};
  // A missing part keeps the value already in the box, and keys outside these six are ignored.
  for (auto [key, target] : parts) {
    if (auto it = j.find(key); it != j.end()) {
      readInto(*it, *target, p.child(key));
    }
  }
}

void readInto(const json& j, Xyz& v, const Path& p) {
  // Besides an object, a direction name is accepted and replaced by its vector. Writing never
  // produces the name again, so a value read this way is saved as x, y and z.
  if (j.is_string()) {
    const auto d = directionFromName(j.get_ref<const std::string&>());
    if (!d) {
      fail(p, "a direction", j);
    }
    v = directionVector(*d);
    return;
  }
  if (!j.is_object()) {
    fail(p, "a vector", j);
  }
  const std::pair<const char*, double*> parts[] = {{"x", &v.x}, {"y", &v.y}, {"z", &v.z}};
  for (auto [key, target] : parts) {
    if (auto it = j.find(key); it != j.end()) {
      readInto(*it, *target, p.child(key));
    }
  }
}

void readInto(const json& j, PartialXyz& v, const Path& p) {
  if (!j.is_object()) {
    fail(p, "a vector", j);
  }
  const std::pair<const char*, std::optional<double>*> parts[] = {
      {"x", &v.x}, {"y", &v.y}, {"z", &v.z}};
  // An absent or null component is cleared here, unlike in Xyz, where it keeps its old value. The
  // text "infinite" is refused too, since this does not go through the reader for double.
  for (auto [key, target] : parts) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
      target->reset();
      continue;
    }
    if (!it->is_number()) {
      fail(p.child(key), "a number", *it);
    }
    *target = it->get<double>();
  }
}

void readInto(const json& j, Axis& a, const Path& p) {
  // A value that is not a string and a string that names no axis both end up as nullopt, so one
  // check below reports them. Item types and playable actions are read the same way.
  const auto parsed = j.is_string() ? axisFromName(j.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) {
    fail(p, "an axis", j);
  }
  a = *parsed;
}

void readInto(const json& j, ItemType& t, const Path& p) {
  const auto parsed =
      j.is_string() ? itemTypeFromName(j.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) {
    fail(p, "an item type", j);
  }
  t = *parsed;
}

void readInto(const json& j, MonsterKind& k, const Path& p) {
  if (!j.is_string()) {
    fail(p, "a monster kind", j);
  }
  const auto parsed = monsterKindFromName(j.get_ref<const std::string&>());
  if (!parsed) {
    throw core::Error("unknown monster type");
  }
  k = *parsed;
}

void readInto(const json& j, PlayableAction& a, const Path& p) {
  const auto parsed =
      j.is_string() ? playableActionFromName(j.get_ref<const std::string&>()) : std::nullopt;
  if (!parsed) {
    fail(p, "idle, moving, jumping, falling or death", j);
  }
  a = *parsed;
}

// Any JSON is taken as it is, null included, so this overload cannot fail on the kind of value.
void readInto(const json& j, JsonValue& v, const Path&) { v = JsonValue(j); }

void readInto(const json& j, ValuePtr<Item>& v, const Path& p) {
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  // The nested read starts a path of its own, so its errors are relative to the inner item. The
  // context added here says where in the outer item that one sits.
  try {
    v = ValuePtr<Item>(inPlayItemFromJson(j));
  } catch (const std::exception&) {
    core::rethrowWithContext(p.str() + ": could not read the item");
  }
}

void readInto(const json& j, IdSet& s, const Path& p) {
  // The set is replaced, not merged, and null therefore means empty.
  s.clear();
  if (j.is_object()) {
    for (const auto& [id, member] : j.items()) {
      // An explicit false leaves the id out, and a value that is not a boolean counts as
      // membership: {"a":true,"b":false,"c":1} gives a and c.
      if (!member.is_boolean() || member.get<bool>()) {
        s.insert(id);
      }
    }
  } else if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i) {
      std::string id;
      readInto(j[i], id, p.at(i));
      s.insert(id);
    }
  } else if (!j.is_null()) {
    fail(p, "a set of ids", j);
  }
}

template <class T> void readInto(const json& j, std::vector<T>& v, const Path& p);
template <class T> void readInto(const json& j, std::optional<T>& v, const Path& p);
template <Described T> void readInto(const json& j, T& v, const Path& p);

struct Reader {
  const json& in;
  const Path& path;

  // A string_view key measures the name once rather than at every map comparison.
  template <class T> void operator()(std::string_view key, T& v, NullWhenEmpty = {}) {
    // A missing key leaves the member alone, so defaults come from how the record was constructed.
    // Keys in the input that no list names are never looked at.
    if (auto it = in.find(key); it != in.end()) {
      readInto(*it, v, path.child(key));
    }
  }
};

template <class T> void readInto(const json& j, std::vector<T>& v, const Path& p) {
  v.clear();
  if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) { // a text given as one line
      v.push_back(j.get<std::string>());
      return;
    }
  }
  if (!j.is_array()) {
    fail(p, "a list", j);
  }
  // After the clear above, this builds fresh elements, so a field missing from an entry gets the
  // element's default and not a leftover from the old list.
  v.resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    readInto(j[i], v[i], p.at(i));
  }
}

template <class T> void readInto(const json& j, std::optional<T>& v, const Path& p) {
  if constexpr (std::is_same_v<T, JsonValue>) {
    v = JsonValue(j); // present, even as null, differs from absent
  } else {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // The value is read into a fresh T and moved in at the end. Fields missing from the JSON take
    // T's defaults, not those of the previous content, and a failed read leaves v as it was.
    T value{};
    readInto(j, value, p);
    v = std::move(value);
  }
}

template <Described T> void readInto(const json& j, T& v, const Path& p) {
  if (!j.is_object()) {
    fail(p, "an object", j);
  }
  Reader r{j, p};
  fields(r, v);
}

void readVels(const json& j, Vels& vels, const Path& p) {
  if (!j.is_object()) {
    fail(p, "velocities", j);
  }
  // Channels are read whatever the item type, so a non-zero one saved outside the type's usual set
  // returns. Those missing from the object keep their present value.
  for (const auto& c : channels) {
    if (auto it = j.find(c.name); it != j.end()) {
      readInto(*it, vels.*c.member, p.child(c.name));
    }
  }
}

ItemState stateFromJson(ItemType type, std::string_view id, const json& j, const Path& p) {
  if (!j.is_object()) {
    fail(p, "an object", j);
  }
  // The box is the one state key that must be present; the others fall back to the values of a new
  // ItemState.
  if (!j.contains("box")) {
    throw core::Error(p.str() + ".box is missing");
  }
  ItemState s;
  // Selects the variant alternative for the type before the visit below, which fills in whichever
  // alternative is active.
  s.own = emptyTypedStateFor(type);
  Reader r{j, p};
  commonStateFields(r, s, type);
  if (auto it = j.find("vels"); it != j.end()) {
    readVels(*it, s.vels, p.child("vels"));
  }
  // The typed fields are read from the same object as the common ones, not from a nested key.
  std::visit([&](auto& own) { fields(r, own); }, s.own);
  // In JSON an empty set looks the same whether or not it was the frozen one, so the frozen set is
  // put back here for the types and ids that use it. A set with members is kept as read.
  if (hasFrozenStoodOnBy(type, id) && s.stoodOnBy.empty()) {
    s.stoodOnBy = IdSet::frozenEmpty();
  }
  return s;
}

json stateObject(const Item& item) {
  json j = json::object();
  Writer w{j};
  auto& s = const_cast<ItemState&>(item.state); // the writer only reads
  commonStateFields(w, s, item.type);
  json vels = velsToJson(s.vels, item.type);
  // With no channel to write the key is left out, and stateFromJson then keeps the default
  // velocities.
  if (!vels.empty()) {
    j["vels"] = std::move(vels);
  }
  std::visit([&](auto& own) { fields(w, own); }, s.own);
  return j;
}

// ---- writing text straight out: the same JSON, without building the value first (a save
// writes hundreds of items, and the value costs several times the text)

void appendText(std::string& out, double v) { appendJsonNumber(out, v); }
void appendText(std::string& out, bool v) { out += v ? "true" : "false"; }
void appendText(std::string& out, const std::string& v) { appendJsonString(out, v); }
void appendText(std::string& out, Axis a) { appendJsonString(out, axisName(a)); }
void appendText(std::string& out, ItemType t) { appendJsonString(out, itemTypeName(t)); }
void appendText(std::string& out, MonsterKind k) { appendJsonString(out, monsterKindName(k)); }
void appendText(std::string& out, PlayableAction a) { appendJsonString(out, toName(a)); }
void appendText(std::string& out, const JsonValue& v) { out += v.get().dump(); }
void appendText(std::string& out, const ValuePtr<Item>& p) {
  if (p) {
    // Recurses into the text writer for items, just as the json version does for a held item.
    appendInPlayItemJson(out, *p);
  } else {
    out += "null";
  }
}
void appendText(std::string& out, const IdSet& s) {
  out += '{';
  for (const auto& id : s) {
    // The last character shows whether this is the first member. A written member ends in true, so
    // a brace at the end can only be the one opened above.
    if (out.back() != '{') {
      out += ',';
    }
    appendJsonString(out, id);
    out += ":true";
  }
  out += '}';
}
template <std::size_t N>
void appendComponents(std::string& out, const std::pair<const char*, double> (&parts)[N]) {
  out += '{';
  // N is deduced from the braced list at the call, 3 for Xyz and 6 for Box. The keys go out
  // without escaping, so they must be plain names.
  for (std::size_t k = 0; k < N; ++k) {
    out += k == 0 ? "\"" : ",\"";
    out += parts[k].first;
    out += "\":";
    appendJsonNumber(out, parts[k].second);
  }
  out += '}';
}
void appendText(std::string& out, const Xyz& v) {
  appendComponents(out, {{"x", v.x}, {"y", v.y}, {"z", v.z}});
}
void appendText(std::string& out, const Box& b) {
  appendComponents(out,
                   {{"x", b.x}, {"y", b.y}, {"z", b.z}, {"xd", b.xd}, {"yd", b.yd}, {"zd", b.zd}});
}
void appendText(std::string& out, const PartialXyz& v) {
  out += '{';
  for (auto [key, part] : {std::pair{"x", &v.x}, std::pair{"y", &v.y}, std::pair{"z", &v.z}}) {
    // The pair holds a pointer to the optional, so one star tests for presence and two reach the
    // number.
    if (*part) {
      out += out.back() == '{' ? "\"" : ",\"";
      out += key;
      out += "\":";
      appendJsonNumber(out, **part);
    }
  }
  out += '}';
}
// Declared before TextWriter for the same lookup reason as the toJson pair ahead of Writer.
template <class T> void appendText(std::string& out, const std::vector<T>& v);
template <Described T> void appendText(std::string& out, const T& v);

// Members of one object; the caller writes the braces.
struct TextWriter {
  std::string& out;
  // Tracks whether a comma is due, so each JSON object needs its own TextWriter, and everything
  // added to that object must go through the same one.
  bool first = true;

  // Field names are plain identifiers, given as literals.
  template <std::size_t N> void key(const char (&k)[N]) {
    if (!first) {
      out += ',';
    }
    first = false;
    out += '"';
    // N counts the literal's terminating null, which must not reach the output: for "id" N is 3
    // and two characters are copied.
    out.append(k, N - 1);
    out.append("\":", 2);
  }
  template <std::size_t N, class T> void operator()(const char (&k)[N], const T& v) {
    // Follows the same omission rules as Writer. The test comes before key(), because a key once
    // written could not be taken back if no value followed.
    if constexpr (IsOptional<T>::value) {
      if (v) {
        key(k);
        appendText(out, *v);
      }
    } else if constexpr (std::is_same_v<T, PartialXyz>) {
      if (v.x || v.y || v.z) {
        key(k);
        appendText(out, v);
      }
    } else {
      key(k);
      appendText(out, v);
    }
  }
  template <std::size_t N, class T>
  void operator()(const char (&k)[N], const std::optional<T>& v, NullWhenEmpty) {
    // The key comes first in either case, since an empty value still shows up as null.
    key(k);
    if (v) {
      appendText(out, *v);
    } else {
      out += "null";
    }
  }
};

template <class T> void appendText(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) {
      out += ',';
    }
    appendText(out, v[k]);
  }
  out += ']';
}

template <Described T> void appendText(std::string& out, const T& v) {
  out += '{';
  TextWriter w{out};
  fields(w, const_cast<T&>(v)); // the writer only reads
  out += '}';
}

void appendVelsText(TextWriter& w, const Vels& vels, ItemType type) {
  std::string& out = w.out;
  bool any = false;
  for (const auto& c : channels) {
    const Xyz& v = vels.*c.member;
    if (hasChannel(type, c.name) || v != zeroXyz) {
      // The vels object is opened at the first channel worth writing, so nothing appears if there
      // is none. A lift at rest gives "vels":{"lift":{"x":0,"y":0,"z":0}}.
      if (!any) {
        w.key("vels");
        out += '{';
      }
      // The separator is handled here rather than by the writer, whose comma flag belongs to the
      // enclosing state object and whose key() takes literals, not the pointer in c.name.
      out += any ? ",\"" : "\"";
      any = true;
      out.append(c.name);
      out.append("\":", 2);
      appendText(out, v);
    }
  }
  if (any) {
    out += '}';
  }
}

} // namespace

void appendJsonNumber(std::string& out, double v) {
  // Matches writeNumber branch for branch, so that both forms of output give the same value.
  if (v == infiniteCount) {
    out += "\"infinite\"";
    return;
  }
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Large enough for both conversions: an int64 takes at most 20 characters and the shortest form
  // of a double at most 24. That is why the error code of to_chars is not looked at.
  char buffer[32];
  // Whole numbers take the integer route and print as 3; others get the shortest text that reads
  // back to the same double, such as 2.5. to_chars adds no terminating null, so the end pointer
  // marks the length.
  const auto end = std::trunc(v) == v && std::abs(v) <= 9007199254740991.0
                       ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v))
                       : std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end.ptr);
}

namespace {

// Bytes each character takes in a JSON string literal: 1 plain, 2 for \" \\ \n and the like,
// 6 for \u00XX.
constexpr std::array<std::uint8_t, 256> escapedLengths = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (std::size_t c = 0; c < lengths.size(); ++c) {
    // Bytes from 0x80 up count as plain, so UTF-8 sequences are copied through unchanged.
    lengths[c] = c < 0x20 ? 6 : 1;
  }
  // Runs after the loop because five of these are control characters first given 6; a newline, for
  // example, drops from 6 to 2.
  for (const unsigned char c : {'"', '\\', '\n', '\r', '\t', '\b', '\f'}) {
    lengths[c] = 2;
  }
  return lengths;
}();

} // namespace

// Two passes, sizing the result first: whole saves are quoted this way, and appending them
// piece by piece costs several times as much.
void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // Starts at 2 for the surrounding quotes. The text a"b counts 2 + 1 + 2 + 1 = 6, which is the
  // size of "a\"b".
  std::size_t length = 2;
  for (const char ch : text) {
    length += escapedLengths[static_cast<unsigned char>(ch)];
  }
  const std::size_t start = out.size();
  // The second pass writes through a raw pointer into this space, with no bounds checks. It must
  // produce exactly the number of bytes counted above, so both passes go by the same table.
  out.resize(start + length);
  char* p = out.data() + start;
  *p++ = '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Switching on the table's length keeps the two passes in step: each case writes as many bytes
    // as its label, and the default writes six.
    switch (escapedLengths[c]) {
    case 1: *p++ = ch; break;
    // Quote and backslash fall through to the end of the chain and stand for themselves after the
    // backslash; the other five have a letter.
    case 2:
      *p++ = '\\';
      *p++ = c == '\n'   ? 'n'
             : c == '\r' ? 'r'
             : c == '\t' ? 't'
             : c == '\b' ? 'b'
             : c == '\f' ? 'f'
                         : ch;
      break;
    default:
      for (const char e : {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]}) {
        *p++ = e;
      }
    }
  }
  *p = '"';
}

void appendInPlayItemJson(std::string& out, const Item& item) {
  out += '{';
  TextWriter w{out};
  topLevelFields(w, const_cast<Item&>(item)); // the writer only reads
  // Goes through the writer so the comma after the top-level fields is placed correctly. For
  // config and state only the key does, as their values are built differently.
  w("type", item.type);
  w.key("config");
  std::visit([&](const auto& c) { appendText(out, c); }, item.config);
  w.key("state");
  out += '{';
  // The state's braces are written by hand because three sources fill that one object: common
  // fields, velocities and typed fields. Sharing this writer among them keeps the commas right
  // between the parts, even if one adds nothing.
  TextWriter s{out};
  auto& state = const_cast<ItemState&>(item.state);
  commonStateFields(s, state, item.type);
  appendVelsText(s, state.vels, item.type);
  std::visit([&](auto& own) { fields(s, own); }, state.own);
  // Closes the state first and then the item.
  out += "}}";
}

nlohmann::json configToJson(const ItemConfig& config) {
  // The active alternative is not recorded in the result, so configFromJson has to be told the
  // type again.
  return std::visit([](const auto& c) { return toJson(c); }, config);
}

ItemConfig configFromJson(ItemType type, const nlohmann::json& config) {
  // Sets both the variant alternative and the default values; the visit below only overwrites the
  // keys it finds.
  ItemConfig c = emptyConfigFor(type);
  const Path p{nullptr, "config"};
  // Null stands for no config at all and yields the type's defaults. inPlayItemFromJson passes it
  // when the key is missing.
  if (config.is_null()) {
    return c;
  }
  std::visit([&](auto& typed) { readInto(config, typed, p); }, c);
  return c;
}

nlohmann::json stateToJson(const Item& item) { return stateObject(item); }

nlohmann::json inPlayItemToJson(const Item& item) {
  json j = json::object();
  Writer w{j};
  topLevelFields(w, const_cast<Item&>(item));
  j["type"] = toJson(item.type);
  j["config"] = configToJson(item.config);
  j["state"] = stateObject(item);
  return j;
}

Item inPlayItemFromJson(const nlohmann::json& j) {
  const Path root;
  if (!j.is_object()) {
    fail(root.child("item"), "an object", j);
  }
  // The id is taken before the try block because the error context below quotes it. An item
  // without a text id is refused outright.
  const auto idIt = j.find("id");
  if (idIt == j.end() || !idIt->is_string()) {
    throw core::Error("item without an id");
  }
  Item item;
  item.id = idIt->get<std::string>();
  try {
    const auto typeIt = j.find("type");
    if (typeIt == j.end()) {
      throw core::Error("type is missing");
    }
    // Must come before the config and state, as both choose their variant alternative and fields
    // by this type.
    readInto(*typeIt, item.type, root.child("type"));
    Reader r{j, root};
    topLevelFields(r, item);
    const auto configIt = j.find("config");
    // A missing config is allowed and becomes a null json, whereas a missing state is an error.
    item.config = configFromJson(item.type, configIt == j.end() ? json() : *configIt);
    const auto stateIt = j.find("state");
    if (stateIt == j.end()) {
      throw core::Error("state is missing");
    }
    item.state = stateFromJson(item.type, item.id, *stateIt, root.child("state"));
  } catch (const std::exception&) {
    core::rethrowWithContext("could not read item " + item.id);
  }
  return item;
}

void mergeIntoState(Item& item, const nlohmann::json& partialState) {
  if (!partialState.is_object()) {
    fail(Path{nullptr, "partial state"}, "an object", partialState);
  }
  // Merging goes through JSON: the present state is written out, keys are replaced, and the whole
  // is read back under the same checks as a loaded state.
  json merged = stateObject(item);
  for (const auto& [key, value] : partialState.items()) {
    // Replaces whole top-level values without merging inside them. A partial {"box":{"x":5}}
    // discards the old y, z and sizes, which then take the defaults of a new box.
    merged[key] = value;
  }
  // The assignment happens after a successful read, so a bad partial state throws and leaves the
  // item unchanged.
  item.state = stateFromJson(item.type, item.id, merged, Path{nullptr, "state"});
}

nlohmann::json entryStateToJson(const PlayableEntryState& entry) {
  json j = toJson(entry);
  // The type given here only decides which channels are written while zero. Non-zero channels are
  // kept for any character.
  j["vels"] = velsToJson(entry.vels, ItemType::quib);
  return j;
}

PlayableEntryState entryStateFromJson(const nlohmann::json& j) {
  PlayableEntryState e;
  const Path p{nullptr, "entryState"};
  // Also rejects input that is not an object, so the lookup of vels below can rely on having one.
  readInto(j, e, p);
  // Missing velocities are accepted and leave the defaults of a new entry state.
  if (auto it = j.find("vels"); it != j.end()) {
    readVels(*it, e.vels, p.child("vels"));
  }
  return e;
}

} // namespace vrw::world
