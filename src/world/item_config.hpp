#pragma once

#include "world/geometry.hpp"
#include "world/item_types.hpp"
#include "world/json_value.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// Per-type configuration: what the room format gives an item, fixed for the item's life. Keys
// a type does not list are ignored when reading. Closed sets of values are kept as the texts
// the room format uses; direction names are unit vectors here.
namespace vrw::world {

// `disappearing`, as config and as state: when the item vanishes and for whom.
struct Disappearing {
  std::string on;                              // "stand" or "touch"
  std::optional<std::vector<ItemType>> byType; // absent: anything triggers it

  bool operator==(const Disappearing&) const = default;
};

// One entry of a control's `modifies`.
struct Modification {
  ItemType expectType = ItemType::block;
  std::optional<std::vector<std::string>> targets; // jsonItemIds; absent: all of that type
  std::optional<bool> flip;
  std::optional<bool> makesStable;
  std::optional<bool> activates;
  std::optional<std::string> switchedDirection; // a direction name
  std::optional<bool> reverses;
  std::optional<bool> disables;
  std::optional<JsonValue> leftState; // partial item states merged in by the generic kind
  std::optional<JsonValue> rightState;

  bool operator==(const Modification&) const = default;
};

// A room-format item without position, as an emitter describes what it emits.
struct EmittedItem {
  std::string type;
  JsonValue config; // an object

  bool operator==(const EmittedItem&) const = default;
};

struct NoConfig {
  bool operator==(const NoConfig&) const = default;
};

// hushPuppy, spikes
struct TimesConfig {
  PartialXyz times;
  bool operator==(const TimesConfig&) const = default;
};

// moveableDeadly ("deadFish"), portableBlock ("cube", "drum", "sticks"),
// slidingBlock ("puck", "book")
struct StyleConfig {
  std::string style;
  bool operator==(const StyleConfig&) const = default;
};

struct BarrierConfig {
  Axis axis = Axis::x; // the axis the thin barrier runs along
  PartialXyz times;
  std::optional<Disappearing> disappearing;
  bool operator==(const BarrierConfig&) const = default;
};

struct BlockConfig {
  std::string style; // "organic", "artificial", "tower", "book"
  PartialXyz times;
  std::optional<Disappearing> disappearing;
  bool operator==(const BlockConfig&) const = default;
};

struct BubblesWas {
  std::string type; // "pickup", "hushPuppy", "firedDoughnut", "disappearing"
  std::optional<std::string> gives;
  bool operator==(const BubblesWas&) const = default;
};

struct BubblesConfig {
  std::string style;
  std::optional<BubblesWas> was;
  bool operator==(const BubblesConfig&) const = default;
};

struct ButtonConfig {
  std::string type; // "in-room" or "in-store"
  std::vector<Modification> modifies;
  std::optional<std::string> action; // in-store: a settings action such as "nextSpritesOption"
  bool operator==(const ButtonConfig&) const = default;
};

struct CharlesConfig {
  std::optional<bool> activated; // default true
  bool operator==(const CharlesConfig&) const = default;
};

struct ConveyorConfig {
  Xyz direction;
  PartialXyz times;
  std::optional<Disappearing> disappearing;
  std::optional<double> speed; // a factor; absent: 1
  bool operator==(const ConveyorConfig&) const = default;
};

struct DeadlyBlockConfig {
  std::string style; // "volcano" or "toaster"
  PartialXyz times;
  std::optional<bool> disabled; // default false
  bool operator==(const DeadlyBlockConfig&) const = default;
};

struct DoorMeta {
  std::optional<std::string> toSubRoom;
  bool operator==(const DoorMeta&) const = default;
};

// A door of the room format; its parts in play carry this plus their own keys.
struct DoorConfig {
  Xyz direction;      // the wall the door is in
  std::string toRoom; // a room id, or "$$final"
  std::optional<std::string> toDoor;
  std::optional<DoorMeta> meta;
  bool operator==(const DoorConfig&) const = default;
};

struct DoorFrameConfig : DoorConfig {
  bool onFloorEdge = false;
  std::string part; // "near", "far", "top"
  bool operator==(const DoorFrameConfig&) const = default;
};

struct DoorLegsConfig : DoorConfig {
  bool onFloorEdge = false;
  std::string style = "none";
  std::string side = "away";
  double height = 0; // blocks between floor and door
  bool operator==(const DoorLegsConfig&) const = default;
};

// What an emitter makes and how often; its config and its state both carry these.
struct EmissionSchedule {
  EmittedItem emits;
  double period = 0; // ms
  std::optional<double> delay;
  std::optional<double> maximum; // over the emitter's life; empty: unlimited
  std::optional<double> maximumAtOnce;
  bool operator==(const EmissionSchedule&) const = default;
};

struct EmitterConfig : EmissionSchedule {
  bool whenPlayerInside = false;
  PartialXyz offset; // blocks from the emitter's box centre
  PartialXyz times;
  std::optional<JsonValue> sound; // absent: the default sound; null: silent
  bool operator==(const EmitterConfig&) const = default;
};

struct FiredDoughnutConfig {
  std::optional<Xyz> direction;
  bool operator==(const FiredDoughnutConfig&) const = default;
};

struct FloatingTextConfig {
  std::vector<std::string> textLines;
  std::optional<bool> sway;
  std::optional<double> appearanceRoomTime;
  bool operator==(const FloatingTextConfig&) const = default;
};

struct NaturalFootprint {
  Xyz position; // world units
  Xyz aabb;
  bool operator==(const NaturalFootprint&) const = default;
};

struct FloorConfig {
  std::string floorType;              // "standable", "deadly" or "none"
  std::optional<std::string> scenery; // a planet: whose floor tiles to draw
  PartialXyz times;
  std::optional<NaturalFootprint> naturalFootprint; // the floor before door extensions
  std::optional<std::vector<Xyz>> doorExpandedSides;
  bool operator==(const FloorConfig&) const = default;
};

struct JoystickConfig {
  std::optional<std::vector<std::string>> controls; // absent: every charles in the room
  bool operator==(const JoystickConfig&) const = default;
};

struct LampConfig {
  Xyz direction;
  std::optional<bool> activated; // default true
  bool operator==(const LampConfig&) const = default;
};

struct LiftConfig {
  double bottom = 0; // blocks
  double top = 0;
  bool operator==(const LiftConfig&) const = default;
};

struct MirrorConfig {
  std::string orientation; // "awayLeft" or "awayRight"
  bool operator==(const MirrorConfig&) const = default;
};

struct MonsterConfig {
  MonsterKind which = MonsterKind::cyberman;
  std::string movement;
  std::string activated; // "on", "off", "after-player-near", "while-player-near", "on-stand"
  std::optional<Xyz> startDirection;
  std::optional<std::string> style; // skiHead: "greenAndPink" or "starsAndStripes"
  bool operator==(const MonsterConfig&) const = default;
};

struct MovingPlatformConfig {
  std::string movement; // "clockwise" or "back-forth"
  std::string activated;
  std::optional<Xyz> startDirection;
  bool operator==(const MovingPlatformConfig&) const = default;
};

struct PickupConfig {
  std::string gives;
  std::optional<std::string> source;                // scrolls: "manual" or "inline"
  std::optional<std::string> page;                  // manual scrolls
  std::optional<std::vector<std::string>> markdown; // inline scrolls, one entry per line
  std::optional<std::string> planet;                // crowns
  bool operator==(const PickupConfig&) const = default;
};

struct PlayerConfig {
  std::string which; // "quib" or "dorl"
  bool operator==(const PlayerConfig&) const = default;
};

// teleporter, portableTeleporter
struct TeleporterConfig {
  PartialXyz times;
  std::optional<std::string> toRoom; // absent: the same room
  std::optional<std::string> toItemId;
  std::optional<Xyz> toPosition;                    // blocks
  std::optional<std::string> activatedOnStoreValue; // a dotted path into the progress record
  bool operator==(const TeleporterConfig&) const = default;
};

struct SceneryCrownConfig {
  std::string planet;
  bool operator==(const SceneryCrownConfig&) const = default;
};

struct SceneryPlayerConfig {
  std::string which; // "quib", "dorl" or "quibdorl"
  std::optional<Xyz> startDirection;
  bool operator==(const SceneryPlayerConfig&) const = default;
};

struct SlidingDeadlyConfig {
  std::string style;                   // "spikyBall"
  std::optional<double> startingPhase; // 1 or 2
  bool operator==(const SlidingDeadlyConfig&) const = default;
};

struct SwitchConfig {
  std::string type;           // "in-room" or "in-store"
  std::string initialSetting; // "left" or "right"
  std::vector<Modification> modifies;
  std::optional<std::string> path; // in-store: a user-settings path
  bool operator==(const SwitchConfig&) const = default;
};

struct TimerConfig {
  double period = 0;
  std::optional<double> delay;
  std::string initialSetting;
  std::vector<Modification> modifies;
  bool operator==(const TimerConfig&) const = default;
};

struct WallConfig {
  Xyz direction; // which side of the room the wall stands on
  std::vector<std::string> tiles;
  bool operator==(const WallConfig&) const = default;
};

struct PortalConfig {
  std::string toRoom;
  std::optional<std::string> toDoor;
  Xyz relativePoint;
  Xyz direction; // up and down for exits through ceiling and floor
  bool operator==(const PortalConfig&) const = default;
};

struct LightBeamConfig {
  Xyz direction;
  std::string sourceItemId;
  bool operator==(const LightBeamConfig&) const = default;
};

struct ParticleConfig {
  std::string forCharacter = "quib"; // "quib", "dorl" or "crown": whose trail or sparkle
  bool operator==(const ParticleConfig&) const = default;
};

struct SoundOptions {
  std::string soundId;
  double gain = 1;
  double playbackRate = 1;
  bool operator==(const SoundOptions&) const = default;
};

struct SoundEffectConfig {
  SoundOptions soundOptions;
  bool operator==(const SoundEffectConfig&) const = default;
};

using ItemConfig = std::variant<
    NoConfig, TimesConfig, StyleConfig, BarrierConfig, BlockConfig, BubblesConfig, ButtonConfig,
    CharlesConfig, ConveyorConfig, DeadlyBlockConfig, DoorConfig, DoorFrameConfig, DoorLegsConfig,
    EmitterConfig, FiredDoughnutConfig, FloatingTextConfig, FloorConfig, JoystickConfig, LampConfig,
    LiftConfig, MirrorConfig, MonsterConfig, MovingPlatformConfig, PickupConfig, PlayerConfig,
    TeleporterConfig, SceneryCrownConfig, SceneryPlayerConfig, SlidingDeadlyConfig, SwitchConfig,
    TimerConfig, WallConfig, PortalConfig, LightBeamConfig, ParticleConfig, SoundEffectConfig>;

// The default-constructed config record of a type.
ItemConfig emptyConfigFor(ItemType type);

} // namespace vrw::world
