/*
 * Gives a room one shared gain node and builds the sounds of its items so that they play into it.
 * The player must outlive the RoomSound, whose destructor hands it the node.
 */
#include "sound/room_sound.hpp"

#include "core/error.hpp"

namespace vrw::sound {

RoomSound::RoomSound(SoundPlayer& player)
    : player_(player), gain_(player.createGain(1, player.masterGain())) {}

RoomSound::~RoomSound() { player_.releaseAfter(gain_, 0.1); }

std::unique_ptr<ItemSounds> createItemSounds(SoundPlayer& player, const world::Item& item,
                                             const RoomSound* room, const SoundSettings& settings) {
  // Checked before the room, so an item without sound rules is fine with a null room.
  if (itemSoundRules(item, settings).empty()) {
    return nullptr;
  }
  if (room == nullptr) {
    throw core::Error("item renderer has sound, but room renderer does not - this probably means "
                      "that they disagree on if the user has sound muted");
  }
  return std::make_unique<ItemSounds>(player, item, room->output(), settings);
}

} // namespace vrw::sound
