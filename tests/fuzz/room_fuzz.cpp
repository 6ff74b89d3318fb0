// Loading the rooms of a small campaign into play, as a new game and as a revisit.
#include "fuzz_target.hpp"

#include "world/campaign_codec.hpp"
#include "world/room_loading.hpp"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vrw::world::Campaign campaign;
  try {
    campaign = vrw::world::decodeCampaignText(vrw::fuzz::textOf(data, size));
  } catch (const std::exception&) {
    return 0;
  }
  if (campaign.rooms.size() > 2) {
    return 0; // one-room campaigns (and a neighbour) keep each run short
  }
  for (const auto& [id, room] : campaign.rooms) {
    for (const bool newGame : {true, false}) {
      vrw::world::RoomLoadInputs inputs;
      inputs.newGame = newGame;
      try {
        vrw::world::loadRoom(room, inputs);
      } catch (const std::exception&) {
      }
    }
  }
  return 0;
}
