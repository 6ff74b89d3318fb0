#pragma once

#include "sound/item_sounds.hpp"
#include "sound/player.hpp"

#include <memory>

namespace vrw::sound {

// A room renderer's gain: every item sound of the room mixes into it, and it into the master
// gain. It is let go 100 ms after the room renderer, so the last fades can finish.
class RoomSound {
public:
  explicit RoomSound(SoundPlayer& player);
  ~RoomSound();
  RoomSound(const RoomSound&) = delete;
  RoomSound& operator=(const RoomSound&) = delete;
  audio::NodeId output() const { return gain_; }

private:
  SoundPlayer& player_;
  audio::NodeId gain_;
};

// An item's sounds, or null for an item type that makes none. `room` is null when sound is
// muted or the game paused; an item with sounds then fails, as the two disagree.
std::unique_ptr<ItemSounds> createItemSounds(SoundPlayer& player, const world::Item& item,
                                             const RoomSound* room, const SoundSettings& settings);

} // namespace vrw::sound
