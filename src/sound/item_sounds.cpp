/*
 * Turns an item's state into sound, frame by frame. itemSoundRules picks a set of rules for the
 * item's type and config: channels that follow a value and triggers that fire for one frame, both
 * written as small predicates over the item now and a remembered copy of a few of its fields.
 * ItemSounds builds the audio nodes for those rules, and its tick feeds them the item, the room
 * and its own memory. Every comparison with the previous frame relies on that memory, so it is
 * replaced only after all the rules of a frame have been read.
 */
#include "sound/item_sounds.hpp"

#include "core/error.hpp"
#include "sound/catalogue.hpp"
#include "world/directions.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace vrw::sound {

namespace {

using world::Item;
using world::ItemType;
using world::MonsterKind;
using In = const ItemSoundInput&;

// With no gain given the option stays empty instead of becoming 1, so a sound without its own gain
// can be told from one set to full.
SoundOptions s(std::string_view id, std::optional<double> gain = {}, double rate = 1) {
  SoundOptions o;
  o.soundId = id;
  o.gain = gain;
  o.playbackRate = rate;
  return o;
}
// This and the next three helpers take the options by value and return them, so they nest around
// s() in any order and a shared value such as the ball's rolling sound is not altered.
SoundOptions looped(SoundOptions o) {
  o.loop = true;
  return o;
}
SoundOptions varied(SoundOptions o) {
  o.varyPlaybackRate = true;
  return o;
}
SoundOptions randomStart(SoundOptions o) {
  o.randomiseStartPoint = true;
  return o;
}
SoundOptions delayed(SoundOptions o, double ms) {
  o.randomDelayMaxMs = ms;
  return o;
}

double horizontalSpeed(const world::Xyz& v) { return std::hypot(v.x, v.y); }

// All three conditions are needed: lower than last frame, gravity pulling down, and nothing
// underfoot. An item riding down on a sinking platform loses height but still stands on something,
// so it is not falling.
bool falling(In in) {
  const auto& st = in.item.state;
  return st.box.z < in.before.position.z && st.vels.gravity.z < 0 && !st.standingOnItemId;
}

// A collision is recognised by its time differing from the remembered one. The first frame is left
// out, so a collision from before these sounds were built is not heard.
bool collidedAgain(In in) {
  return !in.firstFrame && in.item.state.collidedWith.roomTime != in.before.collidedAt;
}

// A fresh collision: walking on into a wall collides every step, but bumps once.
bool collidedNow(In in) {
  return collidedAgain(in) && in.item.state.collidedWith.by != in.before.pressingAgainst;
}

// The thing now stood on must be among the things just collided with. A landing is also a fresh
// collision, so an item with both sounds set plays both in that frame.
bool landed(In in) {
  const auto& st = in.item.state;
  return collidedNow(in) && st.standingOnItemId &&
         st.collidedWith.by.contains(*st.standingOnItemId);
}

bool moved(In in) {
  const auto& b = in.item.state.box;
  return b.x != in.before.position.x || b.y != in.before.position.y;
}

// True while something moves the item along the floor in this very step: the recorded push must
// carry the room's current time, act in x or y, and find the item standing on something.
bool pushedNow(In in) {
  const auto& st = in.item.state;
  if (st.actedOnAt.roomTime != in.room.roomTime || !st.actedOnAt.actedInXY ||
      !st.standingOnItemId) {
    return false;
  }
  // A push that comes only from the item underneath is being carried, not scraped along. Standing
  // on "a" with pushers {"a"} gives false, with {"a", "b"} true if the item also moved. An empty
  // list makes all_of true, so it counts as no push.
  const auto& by = st.actedOnAt.by;
  const bool onlyWhatItStandsOn = std::all_of(
      by.begin(), by.end(), [&](const std::string& id) { return id == *st.standingOnItemId; });
  // The item must really have changed x or y, so pushing a block that is stuck against a wall
  // stays silent.
  return !onlyWhatItStandsOn && moved(in);
}

// The defaults give an item fall, landing and scrape sounds but no collision sound. Callers name
// only the fields that differ, and switch a sound off by setting it to nullopt.
struct FreeSounds {
  std::optional<SoundOptions> fall = looped(s("fall", 0.3));
  std::optional<SoundOptions> landing = s("softBump");
  std::optional<SoundOptions> collision = std::nullopt;
  std::optional<SoundOptions> pushed = randomStart(looped(s("scrape", 0.8, 0.8)));
  std::function<bool(In)> suppressPushed = nullptr;
};

// Appends to the rules, so it can be combined with other channels and triggers in whatever order
// the caller likes.
void addFreeSounds(ItemSoundRules& r, FreeSounds f) {
  if (f.fall) {
    r.channels.push_back(
        {"fall", {.loop = f.fall}, [](In in) -> SoundValue { return falling(in); }});
  }
  if (f.landing) {
    r.triggers.push_back({"landing", *f.landing, landed});
  }
  if (f.collision) {
    r.triggers.push_back({"collision", *f.collision, collidedNow});
  }
  if (f.pushed) {
    // Copied into the lambda because the rule outlives f. A null function suppresses nothing.
    auto suppress = f.suppressPushed;
    r.channels.push_back({"pushed", {.loop = f.pushed}, [suppress](In in) -> SoundValue {
                            return pushedNow(in) && !(suppress && suppress(in));
                          }});
  }
}

// Looks for the flag in each state type that has one. Nothing is returned for an item with none of
// them, which both users of this function read as not activated.
std::optional<bool> activatedFlag(const Item& item) {
  if (const auto* m = item.stateIf<world::MoverState>()) {
    return m->activated;
  }
  if (const auto* l = item.stateIf<world::LampState>()) {
    return l->activated;
  }
  if (const auto* c = item.stateIf<world::CharlesState>()) {
    return c->activated;
  }
  return std::nullopt;
}

// One channel covers both directions: switching on plays the start sound and switching off the
// stop sound, each with a random delay of at most 100 ms.
void addActivation(ItemSoundRules& r) {
  r.channels.push_back(
      {"activation",
       {.start = delayed(varied(s("activate")), 100), .stop = delayed(s("deactivate"), 100)},
       [](In in) -> SoundValue { return activatedFlag(in.item).value_or(false); }});
}

// Compares item ids, not types, because stoodOnBy holds ids.
bool isPlayableId(const std::string& id) {
  return id == "quib" || id == "dorl" || id == "quibdorl";
}

// ---- characters

bool rising(In in) {
  // The jumped flag alone is not enough: the character must be above its take-off height and still
  // gaining height with upward velocity. The jump sound therefore ends at the top of the arc, and
  // falling takes over on the way down.
  const auto* p = world::playableState(in.item);
  const auto& st = in.item.state;
  return p != nullptr && p->jumped && st.box.z > p->jumpStartZ && st.box.z > in.before.position.z &&
         st.vels.gravity.z > 0;
}

bool walkingOnGround(In in) {
  // Being on the ground is inferred from neither rising nor falling. The small threshold keeps a
  // tiny leftover walking speed from sounding as footsteps.
  const auto* p = world::playableState(in.item);
  return p != nullptr && !rising(in) && !falling(in) && p->action != world::PlayableAction::death &&
         horizontalSpeed(in.item.state.vels.walking) > 0.0001;
}

// True for the first 750 ms of game time after the player switches to this character. Switched to
// at 9400, it holds at 10000 (600) and has ended at 10150 (750). Without a game state nothing is
// highlighted.
bool highlighted(In in) {
  if (in.gameState == nullptr) {
    return false;
  }
  const ItemType type = in.item.type;
  // The joined character has no lookup of its own here: it uses quib's record for the switch time
  // and always counts as current.
  const ItemType part = type == ItemType::quibdorl ? ItemType::quib : type;
  // The cast is there only to call a lookup that takes a mutable item; the record is just read.
  const auto* record = world::characterRecord(const_cast<Item&>(in.item), part);
  const bool current = type == ItemType::quibdorl || in.gameState->currentCharacterName == type;
  return record != nullptr && current && in.gameState->gameTime - record->switchedToAt < 750;
}

void addCharacterSounds(ItemSoundRules& r, const Item& item, const SoundSettings& settings) {
  const ItemType type = item.type;
  // The joined character mixes the two: it walks with dorl's sound and jumps with quib's. That is
  // why the two conditions test different types.
  const std::string walker = type == ItemType::quib ? "quib" : "dorl";
  const std::string jumper = type == ItemType::dorl ? "dorl" : "quib";
  if (!settings.noFootsteps) {
    r.channels.push_back(
        {"footsteps",
         {.loop = looped(s(walker + "Walk")), .loopAlwaysFadesIn = true, .gain = 0.1},
         [](In in) -> SoundValue { return walkingOnGround(in); }});
  }
  const std::string accent = type == ItemType::quib   ? "quibAccent"
                             : type == ItemType::dorl ? "dorlAccent"
                                                      : "quibdorlAccent";
  // Starting on the first frame is allowed here, so a character whose sounds are built within the
  // 750 ms window still gets its accent.
  r.channels.push_back({"accent",
                        {.start = s(accent, 0.3), .noStartOnFirstFrame = false},
                        [](In in) -> SoundValue { return highlighted(in); }});
  r.channels.push_back({"jump",
                        {.start = s(jumper + "JumpStart"),
                         .loop = looped(s(jumper + "Jumping")),
                         .loopAlwaysFadesIn = true,
                         .startAndLoopTogether = true,
                         .gain = 0.3},
                        [](In in) -> SoundValue { return rising(in); }});
  // Fires on the change into death only. The memory keeps the action by name, so the literal must
  // match what world::toName gives for PlayableAction::death. A character already dying when its
  // sounds are built starts with that name remembered and stays silent.
  r.triggers.push_back({"uhOh", s("uhOh"), [](In in) {
                          const auto* p = world::playableState(in.item);
                          return p != nullptr && p->action == world::PlayableAction::death &&
                                 in.before.action != "death";
                        }});
  // Picking up and putting down share one sample, told apart by pitch: 0.95 for the start and 1.05
  // for the stop.
  if (type != ItemType::quib) {
    r.channels.push_back(
        {"carry",
         {.start = s("carry", {}, 0.95), .stop = s("carry", {}, 1.05), .gain = 1.2},
         [](In in) -> SoundValue {
           const auto* d = world::dorlAbilities(const_cast<Item&>(in.item));
           return d != nullptr && static_cast<bool>(d->carrying);
         }});
  }
  // One trigger for each phase, fired in the frame the phase is entered. Not teleporting reads as
  // an empty phase, so going from nothing to "in" fires once and staying in "in" does not fire
  // again.
  for (const auto& [phase, id] : {std::pair{"in", "teleportIn"}, std::pair{"out", "teleportOut"}}) {
    r.triggers.push_back({id, s(id), [phase = std::string(phase)](In in) {
                            const auto* p = world::playableState(in.item);
                            const std::string now =
                                p != nullptr && p->teleporting ? p->teleporting->phase : "";
                            return now == phase && in.before.teleportPhase != phase;
                          }});
  }
  FreeSounds free;
  if (type != ItemType::dorl) {
    free.fall = looped(s("glide", 0.3));
  }
  free.collision = s("softBump", 0.5);
  // A character moving under its own power also changes x and y, so the scrape is held back while
  // it walks or falls and is left for when something else shoves it.
  free.suppressPushed = [](In in) { return walkingOnGround(in) || falling(in); };
  addFreeSounds(r, free);
}

// ---- monsters

const world::MoverState* mover(const Item& item) { return item.stateIf<world::MoverState>(); }

// Without a monster config there are no sounds at all, not even the common fall and landing.
// Otherwise the kind selects the collision, turn and movement sounds, a kind missing from a switch
// simply goes without that sound, and activation and the free sounds are added for every kind.
void addMonsterSounds(ItemSoundRules& r, const Item& item) {
  const auto* config = item.configIf<world::MonsterConfig>();
  if (config == nullptr) {
    return;
  }
  const MonsterKind which = config->which;
  FreeSounds free;
  switch (which) {
  case MonsterKind::skiHead:
  case MonsterKind::turtle: free.collision = s("softBump"); break;
  case MonsterKind::dalek: free.collision = s("metalClang", 0.1); break;
  case MonsterKind::homingBot:
  case MonsterKind::computerBot: free.collision = s("metalClang", 0.2); break;
  default: break;
  }
  std::optional<SoundOptions> turn;
  switch (which) {
  case MonsterKind::cyberman: turn = s("jetpackTurnaround", 1.2); break;
  case MonsterKind::dalek: turn = s("mojoTurn", 0.3); break;
  case MonsterKind::monkey: turn = s("monkeyTurn"); break;
  case MonsterKind::elephant: turn = s("elephantHoot"); break;
  default: break;
  }
  if (turn) {
    // The value here is a direction index, not on or off, and the spec has only a change sound, so
    // what matters is the facing moving from one of the eight directions to another. With no mover
    // state or no index the value is empty.
    r.channels.push_back({"turn", {.change = turn}, [](In in) -> SoundValue {
                            const auto* m = mover(in.item);
                            const auto index = m ? world::eightWayIndex(m->facing) : std::nullopt;
                            return index ? SoundValue(static_cast<double>(*index)) : SoundValue();
                          }});
  }
  std::optional<SoundOptions> movement;
  switch (which) {
  case MonsterKind::cyberman: movement = looped(s("jetpackLoop", 0.7)); break;
  case MonsterKind::emperorsGuardian: movement = looped(s("jetpackLoop")); break;
  case MonsterKind::dalek: movement = looped(s("mojoLoop", 1)); break;
  case MonsterKind::bubbleRobot: movement = looped(s("bubbleRobotLoop")); break;
  case MonsterKind::helicopterBug: movement = looped(s("helicopter")); break;
  case MonsterKind::homingBot: movement = randomStart(looped(s("lowHum"))); break;
  default: break;
  }
  if (movement) {
    // The loop needs the monster to be activated and not busy with doughnuts, so it falls silent
    // in either case even though the monster is still in the room.
    r.channels.push_back({"movement", {.loop = movement, .gain = 0.66}, [](In in) -> SoundValue {
                            const auto* m = mover(in.item);
                            return m != nullptr && m->activated && !m->busyLickingDoughnutsOffFace;
                          }});
  }
  auto walking = [](In in) -> SoundValue {
    return horizontalSpeed(in.item.state.vels.walking) != 0;
  };
  if (which == MonsterKind::homingBot) {
    r.channels.push_back({"walking",
                          {.start = s("detect"),
                           .loop = looped(s("robotWhirLoop", 4)),
                           .startAndLoopTogether = true},
                          walking});
  } else if (which == MonsterKind::computerBot) {
    r.channels.push_back(
        {"walking", {.loop = varied(randomStart(looped(s("glitchRobot"))))}, walking});
  }
  addActivation(r);
  // As with the characters, a monster's own walking must not be taken for being pushed.
  free.suppressPushed = [](In in) { return horizontalSpeed(in.item.state.vels.walking) != 0; };
  addFreeSounds(r, free);
}

// ---- the rest

std::optional<SoundOptions> bubblesSound(const Item& item, double& outputGain) {
  // The sound depends on what the bubbles replaced. outputGain is written only for a hush puppy
  // and otherwise keeps the caller's value. No result means no trigger, as for a pickup whose gift
  // is in neither set and is not the crown.
  const auto* config = item.configIf<world::BubblesConfig>();
  if (config == nullptr || !config->was) {
    return std::nullopt;
  }
  const auto& was = *config->was;
  static const std::set<std::string, std::less<>> items{"reincarnation", "bag", "hooter",
                                                        "doughnuts"};
  static const std::set<std::string, std::less<>> rabbits{"extra-life", "fast", "jumps", "shield"};
  if (was.type == "pickup") {
    const std::string gives = was.gives.value_or("");
    if (items.contains(gives)) {
      return s("collectedItem");
    }
    if (rabbits.contains(gives)) {
      return s("collectedRabbit");
    }
    if (gives == "crown") {
      return s("fanfare");
    }
    return std::nullopt;
  }
  if (was.type == "disappearing") {
    return s("destroy");
  }
  if (was.type == "firedDoughnut") {
    return s("doughnutSplat");
  }
  if (was.type == "hushPuppy") {
    outputGain = 0.5;
    return s("hushPuppyVanish");
  }
  return std::nullopt;
}

// For items whose appearance is itself the event, such as bubbles, a fired doughnut or a sparkle.
// Since a trigger is dropped when its sound is not loaded, such a sound gets one chance and is not
// caught up later.
bool once(In in) { return in.firstFrame; }

// Three cases: no configured sound gives the standard one, a string is taken as the sound id, and
// any other JSON value gives no sound, so the emitter gets no trigger.
std::optional<SoundOptions> emitterSound(const Item& item) {
  const auto* config = item.configIf<world::EmitterConfig>();
  if (config == nullptr || !config->sound) {
    return s("emit");
  }
  const auto& json = config->sound->get();
  if (json.is_string()) {
    return s(json.get<std::string>());
  }
  return std::nullopt;
}

// An item without a style yields an empty string, which matches none of the styles compared below
// and so leads to the plain sounds.
std::string styleOf(const Item& item) {
  if (const auto* c = item.configIf<world::StyleConfig>()) {
    return c->style;
  }
  if (const auto* c = item.configIf<world::DeadlyBlockConfig>()) {
    return c->style;
  }
  return "";
}

bool characterStandsOn(In in) {
  const auto& by = in.item.state.stoodOnBy;
  return std::any_of(by.begin(), by.end(), isPlayableId);
}

// A teleporter with no store path is always active. One with a path needs its progress flag to be
// set, and counts as inactive when the caller supplied no way to read flags.
bool teleporterActive(In in) {
  const auto* t = in.item.stateIf<world::TeleporterState>();
  if (t == nullptr || !t->activatedOnStoreValue) {
    return true;
  }
  return in.progressFlag && in.progressFlag(*t->activatedOnStoreValue);
}

void addTeleporter(ItemSoundRules& r, double rate) {
  r.channels.push_back(
      {"siren", {.loop = looped(s("teleportWarningSiren", {}, rate))}, [](In in) -> SoundValue {
         return teleporterActive(in) && characterStandsOn(in);
       }});
}

} // namespace

std::string
switchSetting(const world::Item& item,
              const std::function<std::optional<bool>(std::string_view)>& userSettingFlag) {
  const auto* config = item.configIf<world::SwitchConfig>();
  if (config != nullptr && config->type == "in-store") {
    // A missing path is looked up as an empty one. Having no reader and getting no value from it
    // both end in the same error, so from the second frame on an in-store switch needs
    // userSettingFlag.
    const std::string path = config->path.value_or("");
    const std::optional<bool> value = userSettingFlag ? userSettingFlag(path) : std::nullopt;
    if (!value) {
      throw core::Error("Error getting switch setting from store for switch with path \"" + path +
                        "\"");
    }
    return *value ? "right" : "left";
  }
  const auto* state = item.stateIf<world::SwitchState>();
  return state != nullptr ? state->setting : "";
}

ItemSoundMemory
rememberItem(const world::Item& item,
             const std::function<std::optional<bool>(std::string_view)>& userSettingFlag) {
  // pressingAgainst is left empty here and filled in by tick when there was a collision, so a
  // frame without contact clears it and the next touch of the same wall bumps again.
  ItemSoundMemory m;
  const auto& st = item.state;
  m.position = {st.box.x, st.box.y, st.box.z};
  m.gravityZ = st.vels.gravity.z;
  m.collidedAt = st.collidedWith.roomTime;
  m.stoodOnUntil = st.stoodOnUntilRoomTime;
  m.stoodOnBy = st.stoodOnBy.size();
  if (const auto* e = item.stateIf<world::EmitterState>()) {
    m.lastEmittedAt = e->lastEmittedAtRoomTime;
  }
  if (const auto* p = world::playableState(item)) {
    m.action = std::string(world::toName(p->action));
    m.teleportPhase = p->teleporting ? p->teleporting->phase : "";
  }
  const auto* sw = item.configIf<world::SwitchConfig>();
  // An in-store switch cannot be read without the callback, and switchSetting would throw. The
  // constructor calls this without one, so action then stays empty, which is harmless because the
  // click is not tested on the first frame.
  if (item.type == ItemType::switch_ && (userSettingFlag || !sw || sw->type != "in-store")) {
    m.action = switchSetting(item, userSettingFlag);
  }
  return m;
}

ItemSoundRules itemSoundRules(const world::Item& item, const SoundSettings& settings) {
  ItemSoundRules r;
  switch (item.type) {
  case ItemType::ball: {
    const SoundOptions rolling = looped(s("rollingBallLoop", 4, 0.5));
    // A ball rolls while it slides on something; in the air it does not. The same test suppresses
    // the pushed channel, which uses the same loop, so the two are not heard on top of each other.
    auto isRolling = [](In in) {
      return horizontalSpeed(in.item.state.vels.sliding) != 0 && in.item.state.standingOnItemId;
    };
    r.channels.push_back(
        {"rolling", {.loop = rolling}, [isRolling](In in) -> SoundValue { return isRolling(in); }});
    addFreeSounds(r, {.landing = s("ballHit"),
                      .collision = varied(s("ballHit", 0.7)),
                      .pushed = rolling,
                      .suppressPushed = isRolling});
    break;
  }
  case ItemType::bubbles: {
    if (auto sound = bubblesSound(item, r.outputGain)) {
      r.triggers.push_back({"vanished", *sound, once});
    }
    break;
  }
  case ItemType::button:
    r.channels.push_back(
        {"pressed", {.start = s("buttonOn"), .stop = s("buttonOff")}, [](In in) -> SoundValue {
           const auto* b = in.item.stateIf<world::ButtonState>();
           return b != nullptr && b->pressed;
         }});
    break;
  case ItemType::charles: {
    // The joystick must have steered it in this very step; the servo stops in the first step
    // without input.
    auto servo = [](In in) {
      return in.item.state.controlledWithJoystickAtRoomTime == in.room.roomTime;
    };
    r.channels.push_back({"servo",
                          {.start = s("servoStart"),
                           .loop = looped(s("servoLoop")),
                           .stop = s("servoStop"),
                           .gain = 0.5},
                          [servo](In in) -> SoundValue { return servo(in); }});
    addActivation(r);
    addFreeSounds(r, {.collision = s("metalClang", 0.3),
                      .pushed = randomStart(looped(s("heavyScrape", 0.4))),
                      .suppressPushed = servo});
    break;
  }
  case ItemType::conveyor:
    r.channels.push_back({"belt",
                          {.start = s("conveyorStart", {}, 2),
                           .loop = looped(s("conveyorLoop", {}, 2)),
                           .stop = s("conveyorEnd", {}, 2)},
                          [](In in) -> SoundValue {
                            // The belt is heard only while something stands on it. A conveyor
                            // without state, or with the flag unset, counts as enabled.
                            const auto* c = in.item.stateIf<world::ConveyorState>();
                            const bool disabled = c != nullptr && c->disabled.value_or(false);
                            return !disabled && !in.item.state.stoodOnBy.empty();
                          }});
    break;
  case ItemType::emitter:
    r.outputGain = 2.5;
    if (auto sound = emitterSound(item)) {
      // Compares times, so several emissions between two frames make one sound.
      r.triggers.push_back({"emitted", *sound, [](In in) {
                              const auto* e = in.item.stateIf<world::EmitterState>();
                              return e != nullptr && !in.firstFrame &&
                                     e->lastEmittedAtRoomTime > in.before.lastEmittedAt;
                            }});
    }
    break;
  case ItemType::firedDoughnut: r.triggers.push_back({"fired", s("hooter"), once}); break;
  case ItemType::quib:
  case ItemType::dorl:
  case ItemType::quibdorl: addCharacterSounds(r, item, settings); break;
  case ItemType::lamp: addActivation(r); break;
  case ItemType::lift:
    // This gain holds only until the first tick, which starts setting the output gain from the
    // rotor calculation.
    r.outputGain = 0.7;
    r.liftRotor = true;
    break;
  case ItemType::monster: addMonsterSounds(r, item); break;
  case ItemType::portableBlock:
    if (styleOf(item) == "drum") {
      addFreeSounds(r, {.landing = s("drum")});
      // Counts who stands on it: going from one to two drums again, while one item replacing
      // another within a frame leaves the count at one and is silent. The landing sound above
      // covers the drum itself coming down.
      r.triggers.push_back({"drummed", s("drum"), [](In in) {
                              return !in.firstFrame &&
                                     in.item.state.stoodOnBy.size() > in.before.stoodOnBy;
                            }});
      break;
    }
    addFreeSounds(r, {});
    break;
  case ItemType::moveableDeadly:
  case ItemType::pickup:
  case ItemType::sceneryCrown:
  case ItemType::sceneryPlayer: addFreeSounds(r, {}); break;
  case ItemType::movingPlatform:
    addFreeSounds(r, {.pushed = std::nullopt});
    addActivation(r);
    r.channels.push_back(
        {"motor",
         {.loop = randomStart(looped(s("lowerSmallMotorLoop", 0.5))), .gain = 0.8},
         [](In in) -> SoundValue { return activatedFlag(in.item).value_or(false); }});
    break;
  case ItemType::particle: {
    const auto* p = item.configIf<world::ParticleConfig>();
    if (p != nullptr && p->forCharacter == "crown") {
      r.outputGain = 1.2;
      r.triggers.push_back({"sparkle", varied(s("crownSparkle")), once});
    }
    break;
  }
  case ItemType::pushableBlock:
    addFreeSounds(
        r, {.landing = s("metalClang"), .pushed = randomStart(looped(s("heavyScrape", 0.4)))});
    break;
  case ItemType::slidingBlock:
    if (styleOf(item) == "puck") {
      addFreeSounds(r, {.collision = varied(s("glassClink", 0.8)),
                        .pushed = varied(randomStart(looped(s("iceSlide"))))});
    } else {
      addFreeSounds(r, {});
    }
    break;
  case ItemType::slidingDeadly:
    addFreeSounds(r, {.collision = varied(s("glassClink", 0.8, 1.5)),
                      .pushed = varied(looped(s("glassClink", {}, 1.5)))});
    break;
  case ItemType::soundEffect:
    if (const auto* c = item.configIf<world::SoundEffectConfig>()) {
      // Only the id, gain and rate are taken from the config. The sound is kept apart from the
      // triggers because tickEffect can wait for it to load.
      r.effect = s(c->soundOptions.soundId, c->soundOptions.gain, c->soundOptions.playbackRate);
    }
    break;
  case ItemType::spring:
    addFreeSounds(r, {});
    // Sounds as the last one leaves: the time it was stood on until has changed and nobody is left
    // on it. With two on the spring, the first to go makes no sound.
    r.triggers.push_back({"boing", s("springBoing"), [](In in) {
                            return !in.firstFrame &&
                                   in.item.state.stoodOnUntilRoomTime != in.before.stoodOnUntil &&
                                   in.item.state.stoodOnBy.empty();
                          }});
    break;
  case ItemType::switch_:
    // Two triggers with the same sound, one for each setting, so that right clicks slightly lower
    // and left slightly higher. Each fires only when the setting has changed to its own side since
    // the last frame.
    for (const auto& [setting, rate] : {std::pair{"right", 0.95}, std::pair{"left", 1.05}}) {
      r.triggers.push_back(
          {"click", s("switchClick", {}, rate), [setting = std::string(setting)](In in) {
             return !in.firstFrame && switchSetting(in.item, in.userSettingFlag) == setting &&
                    in.before.action != setting;
           }});
    }
    break;
  case ItemType::teleporter: addTeleporter(r, 1); break;
  case ItemType::portableTeleporter:
    addTeleporter(r, 1.25);
    addFreeSounds(r, {});
    break;
  case ItemType::deadlyBlock:
    if (styleOf(item) == "toaster") {
      r.outputGain = 2;
      r.channels.push_back({"toaster",
                            {.start = s("toasterPushDown"), .stop = s("toasterPopUp")},
                            [](In in) -> SoundValue {
                              const auto* d = in.item.stateIf<world::DeadlyBlockState>();
                              return d != nullptr && !d->disabled;
                            }});
    }
    break;
  default: break;
  }
  return r;
}

// The floor on deltaMS avoids dividing by zero. Rate follows speed and never drops below 0.5: v =
// 0.1 gives 1.3, while v = -0.2 would give 0.4 and is raised to 0.5. Gain follows the size of the
// acceleration from 0.5 up to at most 1: a change of 0.000013 per ms gives 0.75.
LiftRotor liftRotor(double velocityZ, double previousVelocityZ, double deltaMS) {
  const double a = (velocityZ - previousVelocityZ) / std::max(deltaMS, 0.0001);
  return {std::max(0.5, 1 + 3 * velocityZ), std::min(1.0, 0.5 + 0.5 * std::abs(a) / 0.000026)};
}

audio::Position soundPosition(double screenX, double roomHalfWidth, double z, double depth,
                              std::string_view itemId) {
  // Maps lo..hi linearly to -1..1 without clamping, so values outside the range go beyond it. For
  // height, -12 gives -1, 54 gives 0 and 120 gives 1.
  auto map = [](double v, double lo, double hi) { return (v - lo) / (hi - lo) * 2 - 1; };
  // The minimum of 16 keeps the range from collapsing to zero width in a very narrow room.
  const double r = std::max(16.0, roomHalfWidth);
  const double y = map(z, -12, 120);
  if (!std::isfinite(y)) {
    throw core::Error("y position for sound rendering is not finite; item \"" +
                      std::string(itemId) + "\" is at height " + std::to_string(z));
  }
  // Sideways and depth are scaled to 0.3 of the height's range: a sound at the right edge of the
  // room has x = 0.3, and depth 128 gives 0.
  return {map(screenX, -r, r) * 0.3, y, map(depth, 0, 256) * 0.3};
}

ItemSounds::ItemSounds(SoundPlayer& player, const world::Item& item, audio::NodeId roomGain,
                       const SoundSettings& settings)
    : player_(player), rules_(itemSoundRules(item, settings)), memory_(rememberItem(item)) {
  // Sound runs from the behaviours into the output gain, then through the panner to the room's
  // gain. An item with noSoundPan skips the panner, and panner_ staying noNode is what tick and
  // the destructor test for.
  audio::Graph& graph = player_.graph();
  if (item.noSoundPan.value_or(false)) {
    output_ = player_.createGain(rules_.outputGain, roomGain);
  } else {
    panner_ = graph.createPanner();
    graph.connect(panner_, roomGain);
    output_ = player_.createGain(rules_.outputGain, panner_);
  }
  // Behaviours are made in the order of the channels; tick pairs the two lists by index, so
  // neither may be reordered or filtered alone.
  for (const auto& channel : rules_.channels) {
    behaviours_.push_back(std::make_unique<SoundBehaviour>(player_, channel.spec, output_));
  }
}

ItemSounds::~ItemSounds() {
  // The sounds are ended first and the nodes they play through released later, after the fade time
  // plus 0.05 s. Releasing the output at once would cut the fades off. The player is held by
  // reference and must outlive this object.
  behaviours_.clear();
  player_.stopWithFade(rotor_);
  player_.stopWithFade(effect_);
  const double linger = fadeSeconds + 0.05;
  player_.releaseAfter(output_, linger);
  if (panner_ != audio::noNode) {
    player_.releaseAfter(panner_, linger);
  }
}

void ItemSounds::tick(const ItemSoundInput& given, const audio::Position& position) {
  // The caller's before and firstFrame are replaced by this object's own. before refers to memory_
  // itself, not to a copy, so memory_ must not change until every rule has been read.
  const ItemSoundInput in{given.item,
                          memory_,
                          given.room,
                          given.gameState,
                          first_,
                          given.deltaMS,
                          given.progressFlag,
                          given.userSettingFlag,
                          given.effectPlayed};
  if (panner_ != audio::noNode) {
    player_.graph().setPosition(panner_, position);
  }
  for (std::size_t i = 0; i < behaviours_.size(); ++i) {
    behaviours_[i]->update(rules_.channels[i].value(in));
  }
  // A trigger whose sound is not loaded in this frame is skipped, not postponed.
  for (const auto& trigger : rules_.triggers) {
    if (trigger.fires(in) && player_.store().isLoaded(trigger.sound.soundId)) {
      SoundOptions o = trigger.sound;
      o.connectTo = output_;
      player_.playSound(o);
    }
  }
  if (rules_.liftRotor) {
    // The rotor loop is started once and then only adjusted, through the source kept in rotor_.
    if (first_) {
      SoundOptions o = looped(s("helicopter"));
      o.connectTo = output_;
      rotor_ = player_.playSound(o);
    }
    // The lift's own vertical speed, from how far it rose or sank since the last frame.
    const double v = first_ || given.deltaMS <= 0
                         ? 0
                         : (given.item.state.box.z - memory_.position.z) / given.deltaMS;
    // The previous speed must be passed before it is overwritten, since the gain depends on the
    // difference. A lift rising 1.6 units in 16 ms has v = 0.1. The first frame has speed 0 before
    // and after, giving rate 1 and gain 0.5.
    const LiftRotor rotor = liftRotor(v, liftVelocity_, given.deltaMS);
    liftVelocity_ = v;
    player_.graph().setPlaybackRate(rotor_.source, rotor.playbackRate);
    player_.graph().setValueAtTime(output_, rotor.outputGain, player_.now());
  }
  if (rules_.effect) {
    tickEffect(in);
  }
  // Must be worked out before the memory is replaced, because afterwards the collision times would
  // be equal. The new memory then records what was touched, which is how collidedNow tells leaning
  // on a wall from hitting it.
  const bool collided = collidedAgain(in);
  memory_ = rememberItem(given.item, given.userSettingFlag);
  if (collided) {
    memory_.pressingAgainst = given.item.state.collidedWith.by;
  }
  first_ = false;
}

// Plays once, when neither the item nor the caller says it has; a sound still loading is
// waited for (asked for on demand, played on the first frame it is there).
void ItemSounds::tickEffect(const ItemSoundInput& in) {
  // Set once the sound has played, is known to have played or cannot be played; later frames then
  // do nothing.
  if (effectDone_) {
    return;
  }
  const auto* state = in.item.stateIf<world::SoundEffectState>();
  if ((state != nullptr && state->played) || (in.effectPlayed != nullptr && *in.effectPlayed)) {
    effectDone_ = true;
    return;
  }
  const std::string& id = rules_.effect->soundId;
  if (!player_.store().isLoaded(id)) {
    // An id missing from the catalogue can never load. Marking it done before throwing means the
    // error is raised once and not on every frame.
    if (!isSoundId(id)) {
      effectDone_ = true;
      throw core::Error("sound \"" + id + "\" is not loaded");
    }
    // Nothing is marked done here, so each following frame checks again, and asks again, until the
    // sound is loaded.
    player_.store().loadSoundOnDemand(id);
    return;
  }
  SoundOptions o = *rules_.effect;
  o.connectTo = output_;
  effect_ = player_.playSound(o);
  effectDone_ = true;
  if (in.effectPlayed != nullptr) {
    *in.effectPlayed = true;
  }
}

} // namespace vrw::sound
