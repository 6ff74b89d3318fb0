#pragma once

#include "audio/panning.hpp"
#include "sound/behaviour.hpp"
#include "sound/jingles.hpp"
#include "sound/player.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::sound {

// The few fields of an item that its sounds compare from one frame to the next.
struct ItemSoundMemory {
  world::Xyz position;
  double gravityZ = 0;
  double collidedAt = world::neverTime;
  // What it collided with in the last frame, when it did: pressing on against the same thing
  // is not a new collision.
  world::IdSet pressingAgainst;
  double stoodOnUntil = world::neverTime;
  double lastEmittedAt = 0;
  std::size_t stoodOnBy = 0;
  std::string action;
  std::string teleportPhase;
};
// `userSettingFlag` reads in-store switches' settings; without it they count as "left".
ItemSoundMemory
rememberItem(const world::Item& item,
             const std::function<std::optional<bool>(std::string_view)>& userSettingFlag = nullptr);

// A switch's setting as the player sees it: an in-store switch shows its user setting ("right"
// when on). Fails as the switch's picture does when the setting cannot be read.
std::string
switchSetting(const world::Item& item,
              const std::function<std::optional<bool>(std::string_view)>& userSettingFlag);

// What a rule reads: the item now, the same item at the previous frame, its room and game.
struct ItemSoundInput {
  const world::Item& item;
  const ItemSoundMemory& before;
  const world::Room& room;
  const world::GameState* gameState = nullptr;
  bool firstFrame = false;
  double deltaMS = 0;
  // A dotted path of the progress record as a flag (activated teleporters).
  std::function<bool(std::string_view)> progressFlag = nullptr;
  // A user setting at a dotted path as a flag (in-store switches show one); nothing when the
  // path does not read as one.
  std::function<std::optional<bool>(std::string_view)> userSettingFlag = nullptr;
  // Whether a sound effect item has played, kept by the caller so that a rebuilt renderer (after
  // a pause) does not play it again; null: only the item's own `played` counts.
  bool* effectPlayed = nullptr;
};

// A sound that follows an on/off value of the item.
struct SoundChannel {
  std::string name;
  BehaviourSpec spec;
  std::function<SoundValue(const ItemSoundInput&)> value;
};
// A sound played once in a frame where the condition holds.
struct SoundTrigger {
  std::string name;
  SoundOptions sound;
  std::function<bool(const ItemSoundInput&)> fires;
};

struct ItemSoundRules {
  double outputGain = 1;
  std::vector<SoundChannel> channels;
  std::vector<SoundTrigger> triggers;
  // Lifts: the rotor loop follows the lift's speed and acceleration.
  bool liftRotor = false;
  // Sound effect items: played once, after an on-demand load when needed.
  std::optional<SoundOptions> effect;
  bool empty() const { return channels.empty() && triggers.empty() && !liftRotor && !effect; }
};

// The sound rules of an item type (and its config); empty for silent types.
ItemSoundRules itemSoundRules(const world::Item& item, const SoundSettings& settings);

// The rotor loop of a lift: its rate and output gain from the vertical speed v (units/ms) and
// its change since the last frame.
struct LiftRotor {
  double playbackRate;
  double outputGain;
};
LiftRotor liftRotor(double velocityZ, double previousVelocityZ, double deltaMS);

// The panner position of an item's sound: x from its screen x (−R..R), y from its height,
// z from its depth into the picture. Fails when the height is not a number.
audio::Position soundPosition(double screenX, double roomHalfWidth, double z, double depth,
                              std::string_view itemId);

// An item's sounds: its rules' behaviours behind the item's output gain and panner.
class ItemSounds {
public:
  ItemSounds(SoundPlayer& player, const world::Item& item, audio::NodeId roomGain,
             const SoundSettings& settings);
  ~ItemSounds();
  ItemSounds(const ItemSounds&) = delete;
  ItemSounds& operator=(const ItemSounds&) = delete;

  // One frame. `position` is where the panner puts the item (ignored with noSoundPan).
  void tick(const ItemSoundInput& input, const audio::Position& position);
  const ItemSoundMemory& memory() const { return memory_; }
  audio::NodeId output() const { return output_; }

private:
  SoundPlayer& player_;
  ItemSoundRules rules_;
  audio::NodeId output_ = audio::noNode;
  audio::NodeId panner_ = audio::noNode;
  std::vector<std::unique_ptr<SoundBehaviour>> behaviours_;
  void tickEffect(const ItemSoundInput& input);

  PlayingSound rotor_;
  PlayingSound effect_;
  bool effectDone_ = false;
  double liftVelocity_ = 0;
  ItemSoundMemory memory_;
  bool first_ = true;
};

} // namespace vrw::sound
