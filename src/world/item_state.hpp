#pragma once

#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/item_config.hpp"
#include "world/value_ptr.hpp"

#include <algorithm>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Everything about an item that changes in play.
namespace vrw::world {

struct Item;

// A set of item ids that iterates in insertion order (saved as a map from id to true). A
// frozen set never takes members: nothing may stand on walls, door frames and the like.
class IdSet {
public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;

  IdSet() = default;
  static IdSet frozenEmpty() {
    IdSet s;
    s.frozen_ = true;
    return s;
  }

  bool frozen() const { return frozen_; }
  bool empty() const { return ids_.empty(); }
  std::size_t size() const { return ids_.size(); }
  bool contains(std::string_view id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
  }
  // Throws when the set is frozen; false if the id was there already.
  bool insert(std::string_view id);
  bool erase(std::string_view id);
  // For an id the caller knows is not there yet: no search. Throws when the set is frozen.
  void appendNew(std::string_view id);
  void clear() { ids_.clear(); }
  const_iterator begin() const { return ids_.begin(); }
  const_iterator end() const { return ids_.end(); }

  bool operator==(const IdSet& other) const { return ids_ == other.ids_; }

private:
  std::vector<std::string> ids_;
  bool frozen_ = false;
};

// Counts that can be unlimited (lives, doughnuts) hold +infinity for `infinite`: adding to it
// and comparing with it then behave as they should.
inline constexpr double infiniteCount = std::numeric_limits<double>::infinity();

struct ActedOnAt {
  double roomTime = neverTime;
  IdSet by;
  bool actedInXY = false;
  bool actedInZ = false;
  bool operator==(const ActedOnAt&) const = default;
};

struct CollidedWith {
  double roomTime = neverTime;
  IdSet by;
  bool operator==(const CollidedWith&) const = default;
};

// A displacement applied gradually between two room times while the item stays on the same
// support.
struct LatentMovement {
  double startAtRoomTime = 0;
  double endAtRoomTime = 0;
  Xyz velocity;
  std::optional<std::string> fromStandingOn;
  bool operator==(const LatentMovement&) const = default;
};

// Named velocity channels (units per ms) whose sum moves an item. Channels an item does not
// have simply stay zero.
struct Vels {
  Xyz gravity;
  Xyz movingFloor;
  Xyz walking;
  Xyz sliding;
  Xyz lift;
  Xyz fired;
  bool operator==(const Vels&) const = default;

  Xyz sum() const { return addXyz(gravity, movingFloor, walking, sliding, lift, fired); }
};

struct Teleporting {
  std::string phase; // "out" or "in"
  std::optional<std::string> otherRoom;
  double startRoomTime = 0;
  bool operator==(const Teleporting&) const = default;
};

// ---- the playables

// What a playable is doing; saves, replays and state hashes write it by name.
enum class PlayableAction { idle, moving, jumping, falling, death };

std::string_view toName(PlayableAction action);
// Empty for a name that is none of the actions.
std::optional<PlayableAction> playableActionFromName(std::string_view name);
// The name, for test failures and debug output.
std::ostream& operator<<(std::ostream& out, PlayableAction action);

// What each character keeps for itself, apart or joined.
struct CharacterRecord {
  double lives = 8; // or infiniteCount
  double gameTime = 0;
  double shieldCollectedAt = neverTime;
  double lastDiedAt = neverTime;
  double switchedToAt = neverTime;
  bool operator==(const CharacterRecord&) const = default;
};

struct QuibAbilities {
  bool hasHooter = false;
  double doughnuts = 0; // or infiniteCount
  double gameWalkDistance = 0;
  double fastStepsStartedAtDistance = neverTime;
  bool operator==(const QuibAbilities&) const = default;
};

struct DorlAbilities {
  bool hasBag = false;
  double bigJumps = 0;
  ValuePtr<Item> carrying; // the carried item itself, kept whole while out of the room
  bool operator==(const DorlAbilities&) const = default;
};

struct PlayableState : CharacterRecord {
  PlayableAction action = PlayableAction::idle;
  bool jumped = false;
  std::optional<Teleporting> teleporting;
  bool autoWalk = false;
  Xyz facing = directionVector(Direction::towards);
  Xyz visualFacingVector = directionVector(Direction::towards);
  Xyz walkStartFacing = directionVector(Direction::towards);
  double walkDistance = 0;
  double jumpStartZ = 0;
  std::optional<double> stoppedWalkingAtGameTime;
  std::optional<double> stoppedWalkingSpeed;
  bool operator==(const PlayableState&) const = default;
};

struct QuibState : PlayableState, QuibAbilities {
  bool operator==(const QuibState&) const = default;
};

struct DorlState : PlayableState, DorlAbilities {
  bool isBigJump = false;
  bool operator==(const DorlState&) const = default;
};

struct QuibPart : CharacterRecord, QuibAbilities {
  bool operator==(const QuibPart&) const = default;
};
struct DorlPart : CharacterRecord, DorlAbilities {
  bool operator==(const DorlPart&) const = default;
};

struct QuibdorlState : PlayableState {
  QuibPart quib;
  DorlPart dorl;
  bool operator==(const QuibdorlState&) const = default;
};

// ---- other types' own state

struct NoTypedState {
  bool operator==(const NoTypedState&) const = default;
};

// The states below that extend a config start as a copy of it, so play can change the values.
struct JoystickState : JoystickConfig {
  std::optional<Xyz> lastPushDirection;
  bool operator==(const JoystickState&) const = default;
};

struct TimerState : TimerConfig {
  double lastFiredAtRoomTime = 0;
  std::string setting; // "left" or "right"
  bool activated = true;
  bool operator==(const TimerState&) const = default;
};

struct LiftState : LiftConfig {
  std::string direction = "up"; // "up" or "down"
  bool operator==(const LiftState&) const = default;
};

// teleporter, portableTeleporter: destinations are read from the state in play.
struct TeleporterState : TeleporterConfig {
  bool operator==(const TeleporterState&) const = default;
};

struct ConveyorState {
  Xyz direction;
  PartialXyz times;
  std::optional<bool> disabled; // set by switches
  bool operator==(const ConveyorState&) const = default;
};

struct EmitterState : EmissionSchedule {
  double lastEmittedAtRoomTime = 0;
  double quantityEmitted = 0;
  std::optional<double> playerInsideAtRoomTime;
  bool operator==(const EmitterState&) const = default;
};

// monster, movingPlatform: the things that move by themselves.
struct MoverState {
  bool activated = false;
  bool everActivated = false;
  Xyz facing = directionVector(Direction::towards);
  double timeOfLastDirectionChange = -std::numeric_limits<double>::infinity();
  std::optional<double> durationOfTouch;
  bool busyLickingDoughnutsOffFace = false;
  bool operator==(const MoverState&) const = default;
};

struct SwitchState {
  std::string setting;
  double lastToggledAtRoomTime = neverTime;
  bool operator==(const SwitchState&) const = default;
};

struct ButtonState {
  bool pressed = false;
  bool operator==(const ButtonState&) const = default;
};

struct LampState {
  bool activated = true;
  std::optional<std::string> firstBeam;
  bool operator==(const LampState&) const = default;
};

struct MirrorState {
  std::string orientation;
  double lastFlippedAtRoomTime = neverTime;
  std::optional<std::string> flipDirection; // "clockwise" or "anticlockwise"
  std::optional<double> flippedAtRoomTime;
  bool operator==(const MirrorState&) const = default;
};

struct CharlesState {
  Xyz facing = directionVector(Direction::towards);
  bool activated = true;
  bool operator==(const CharlesState&) const = default;
};

struct DeadlyBlockState {
  bool disabled = false;
  bool operator==(const DeadlyBlockState&) const = default;
};

struct LightBeamState {
  std::string end = "none"; // none, terminus, reflect-left, reflect-right
  std::optional<std::string> next;
  bool operator==(const LightBeamState&) const = default;
};

struct SoundEffectState {
  bool played = false;
  bool operator==(const SoundEffectState&) const = default;
};

using TypedState = std::variant<NoTypedState, QuibState, DorlState, QuibdorlState, JoystickState,
                                TimerState, LiftState, TeleporterState, ConveyorState, EmitterState,
                                MoverState, SwitchState, ButtonState, LampState, MirrorState,
                                CharlesState, DeadlyBlockState, LightBeamState, SoundEffectState>;

// The default-constructed own-state record of a type.
TypedState emptyTypedStateFor(ItemType type);

// State every item has. The free-item fields are direct members too (mechanics read them all
// the time); for items that are not free they keep their initial values and are not saved.
struct ItemState {
  Box box;
  double movedOrResizedOnProgression = 0;
  std::optional<double> expires; // room time after which the item is removed
  IdSet stoodOnBy;
  std::optional<Disappearing> disappearing;
  double switchedAtRoomTime = neverTime;
  std::optional<std::string> switchedSetting;
  double stoodOnUntilRoomTime = neverTime;
  ActedOnAt actedOnAt;
  std::optional<std::string> createdByEmitter;
  Vels vels;

  // Free items
  std::vector<LatentMovement> latentMovement;
  CollidedWith collidedWith;
  double controlledWithJoystickAtRoomTime = neverTime;
  std::optional<std::string> standingOnItemId;
  double standingOnUntilRoomTime = neverTime;
  std::optional<std::string> previousStandingOnItemId;
  bool wouldPickUpNext = false; // Dorl's carry highlight, for what Dorl could carry

  TypedState own;

  bool operator==(const ItemState&) const = default;
};

// The snapshot taken when a playable enters a room; a character that dies is put back into it.
struct PlayableEntryState {
  Box box;
  Xyz facing;
  bool autoWalk = false;
  PlayableAction action = PlayableAction::idle;
  std::optional<Teleporting> teleporting;
  Vels vels;
  bool jumped = false;
  double jumpStartZ = 0;
  Xyz visualFacingVector;
  bool operator==(const PlayableEntryState&) const = default;
};

} // namespace vrw::world
