/*
 * Supplies the behaviour behind in-play items: action names, id sets, the empty records for each
 * item type, and access to the state of playable items. The two factories decide which variant
 * alternative a type starts with, and the accessors later look at the alternative held. Quib and
 * dorl can be separate items or two parts of one quibdorl item, and the accessors hide that
 * difference from callers. Pointers they return lead into the item itself, so they last only while
 * its own-state record stays in place.
 */
#include "world/item.hpp"

#include "core/error.hpp"

#include <array>
#include <ostream>
#include <string>
#include <utility>

namespace vrw::world {

namespace {
// In the order of the enum.
constexpr std::array<std::string_view, 5> playableActionNames{"idle", "moving", "jumping",
                                                              "falling", "death"};
} // namespace

// The value indexes the table directly with no range check, so it must be one of the five listed
// actions; a new action needs its name at the matching position.
std::string_view toName(PlayableAction action) {
  return playableActionNames[static_cast<std::size_t>(action)];
}

// The match is exact, including case, and the position found is the enum value: "jumping" at index
// 2 gives the action numbered 2. Unknown names give nullopt.
std::optional<PlayableAction> playableActionFromName(std::string_view name) {
  for (std::size_t i = 0; i < playableActionNames.size(); ++i) {
    if (playableActionNames[i] == name) {
      return static_cast<PlayableAction>(i);
    }
  }
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, PlayableAction action) { return out << toName(action); }

bool IdSet::insert(std::string_view id) {
  // Checked before the duplicate test, so a frozen set throws for whatever id is passed instead of
  // returning false.
  if (frozen_) {
    throw core::Error("cannot add " + std::string(id) + " to a set that never takes members");
  }
  if (contains(id)) {
    return false;
  }
  ids_.emplace_back(id);
  return true;
}

// Skips the search that insert makes, so the caller must already know that id is absent. A
// duplicate added here would survive one erase, which removes only the first match.
void IdSet::appendNew(std::string_view id) {
  if (frozen_) {
    throw core::Error("cannot add " + std::string(id) + " to a set that never takes members");
  }
  ids_.emplace_back(id);
}

bool IdSet::erase(std::string_view id) {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  if (it == ids_.end()) {
    return false;
  }
  ids_.erase(it);
  return true;
}

// Shared failure path of Item's "As" accessors and entryStateOf. The text in what completes the
// message: "state" ends it with "does not hold that state record".
void detail::throwWrongRecord(std::string_view id, ItemType type, std::string_view what) {
  throw core::Error("item " + std::string(id) + " (" + std::string(itemTypeName(type)) +
                    ") does not hold that " + std::string(what) + " record");
}

// The alternative chosen here is the one configAs must later be asked for; asking for another
// throws. Types with the same keys share a record, as hushPuppy and spikes do.
ItemConfig emptyConfigFor(ItemType type) {
  switch (type) {
  case ItemType::hushPuppy:
  case ItemType::spikes: return TimesConfig{};
  case ItemType::moveableDeadly:
  case ItemType::portableBlock:
  case ItemType::slidingBlock: return StyleConfig{};
  case ItemType::barrier: return BarrierConfig{};
  case ItemType::block: return BlockConfig{};
  case ItemType::bubbles: return BubblesConfig{};
  case ItemType::button: return ButtonConfig{};
  case ItemType::charles: return CharlesConfig{};
  case ItemType::conveyor: return ConveyorConfig{};
  case ItemType::deadlyBlock: return DeadlyBlockConfig{};
  case ItemType::door: return DoorConfig{};
  case ItemType::doorFrame: return DoorFrameConfig{};
  case ItemType::doorLegs: return DoorLegsConfig{};
  case ItemType::emitter: return EmitterConfig{};
  case ItemType::firedDoughnut: return FiredDoughnutConfig{};
  case ItemType::floatingText: return FloatingTextConfig{};
  case ItemType::floor: return FloorConfig{};
  case ItemType::joystick: return JoystickConfig{};
  case ItemType::lamp: return LampConfig{};
  case ItemType::lift: return LiftConfig{};
  case ItemType::mirror: return MirrorConfig{};
  case ItemType::monster: return MonsterConfig{};
  case ItemType::movingPlatform: return MovingPlatformConfig{};
  case ItemType::pickup: return PickupConfig{};
  case ItemType::player: return PlayerConfig{};
  case ItemType::teleporter:
  case ItemType::portableTeleporter: return TeleporterConfig{};
  case ItemType::sceneryCrown: return SceneryCrownConfig{};
  case ItemType::sceneryPlayer: return SceneryPlayerConfig{};
  case ItemType::slidingDeadly: return SlidingDeadlyConfig{};
  case ItemType::switch_: return SwitchConfig{};
  case ItemType::timer: return TimerConfig{};
  case ItemType::wall: return WallConfig{};
  case ItemType::portal: return PortalConfig{};
  case ItemType::lightBeam: return LightBeamConfig{};
  case ItemType::particle: return ParticleConfig{};
  case ItemType::soundEffect: return SoundEffectConfig{};
  // Quib, dorl and quibdorl end up here, as they have no case above. A new type without a case
  // also compiles and gets NoConfig, so one with keys of its own needs a case.
  default: return NoConfig{};
  }
}

// Chosen independently of the config: a block has a BlockConfig but NoTypedState, while a quib has
// NoConfig but a QuibState. The quib, dorl and quibdorl records are the three that playableState
// recognises.
TypedState emptyTypedStateFor(ItemType type) {
  switch (type) {
  case ItemType::quib: return QuibState{};
  case ItemType::dorl: return DorlState{};
  case ItemType::quibdorl: return QuibdorlState{};
  case ItemType::joystick: return JoystickState{};
  case ItemType::timer: return TimerState{};
  case ItemType::lift: return LiftState{};
  case ItemType::teleporter:
  case ItemType::portableTeleporter: return TeleporterState{};
  case ItemType::conveyor: return ConveyorState{};
  case ItemType::emitter: return EmitterState{};
  case ItemType::monster:
  case ItemType::movingPlatform: return MoverState{};
  case ItemType::switch_: return SwitchState{};
  case ItemType::button: return ButtonState{};
  case ItemType::lamp: return LampState{};
  case ItemType::mirror: return MirrorState{};
  case ItemType::charles: return CharlesState{};
  case ItemType::deadlyBlock: return DeadlyBlockState{};
  case ItemType::lightBeam: return LightBeamState{};
  case ItemType::soundEffect: return SoundEffectState{};
  default: return NoTypedState{};
  }
}

PlayableState* playableState(Item& item) {
  // as_const picks the const overload; without it this function would call itself forever. The
  // cast only takes back the const added here, since the item arrived mutable.
  return const_cast<PlayableState*>(playableState(std::as_const(item)));
}

// Goes by the record held, not by item.type. A variant holds one alternative at a time, so the
// order of the tests does not matter.
const PlayableState* playableState(const Item& item) {
  if (const auto* q = item.stateIf<QuibState>())
    return q;
  if (const auto* d = item.stateIf<DorlState>())
    return d;
  if (const auto* j = item.stateIf<QuibdorlState>())
    return j;
  return nullptr;
}

CharacterRecord* characterRecord(Item& item, ItemType character) {
  // The joined item is handled first because its type is neither quib nor dorl and would fail the
  // comparison below. Asking it for quibdorl itself gives null, as that is not a single character.
  if (auto* j = item.stateIf<QuibdorlState>()) {
    return character == ItemType::quib   ? static_cast<CharacterRecord*>(&j->quib)
           : character == ItemType::dorl ? static_cast<CharacterRecord*>(&j->dorl)
                                         : nullptr;
  }
  if (item.type != character) {
    return nullptr;
  }
  // Still null when the types match but the item is not playable, such as a wall asked for as a
  // wall.
  return playableState(item);
}

// Needs no character argument: a lone dorl matches neither test and gives null, while a quibdorl
// gives its quib part.
QuibAbilities* quibAbilities(Item& item) {
  if (auto* q = item.stateIf<QuibState>())
    return q;
  if (auto* j = item.stateIf<QuibdorlState>())
    return &j->quib;
  return nullptr;
}

DorlAbilities* dorlAbilities(Item& item) {
  if (auto* d = item.stateIf<DorlState>())
    return d;
  if (auto* j = item.stateIf<QuibdorlState>())
    return &j->dorl;
  return nullptr;
}

PlayableEntryState entryStateOf(const Item& playable) {
  const PlayableState* p = playableState(playable);
  // Has to precede the reads through p below, which is null for an item that is not playable.
  if (!p) {
    detail::throwWrongRecord(playable.id, playable.type, "playable state");
  }
  // The values are matched by position, so their order must follow PlayableEntryState. The box and
  // velocities come from the general item state, the rest from the playable record.
  return {playable.state.box, p->facing,      p->autoWalk,
          p->action,          p->teleporting, playable.state.vels,
          p->jumped,          p->jumpStartZ,  p->visualFacingVector};
}

} // namespace vrw::world
