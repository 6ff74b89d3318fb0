#include "mechanics/lives_and_rooms.hpp"

#include "core/error.hpp"
#include "world/item.hpp"

namespace vrw::mechanics {

bool isRecentlyDead(const world::Item& playable) {
  // quibdorl counts by its quib part's clock.
  const world::ItemType part =
      playable.type == world::ItemType::quibdorl ? world::ItemType::quib : playable.type;
  const world::CharacterRecord* record =
      world::characterRecord(const_cast<world::Item&>(playable), part);
  return record && record->gameTime - record->lastDiedAt < recentDeathMs;
}
void killPlayable(const TouchEvent&) {}
void loseLife(world::GameState&, world::Item&) {}
void resetPlayable(world::GameState&, world::Item&) {}
world::Room& changeCharacterRoom(world::GameState&, std::string_view, RoomChangeType,
                                 const world::Item*, world::Item*) {
  throw core::Error("room changes are not built yet");
}
void reachFreedom(world::GameState&, world::Room&, world::Item&) {}
void acceptReincarnation(world::GameState&) {}
void addLivesAndRoomsMechanics(MechanicTable&) {}

} // namespace vrw::mechanics
