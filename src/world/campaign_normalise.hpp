#pragma once

// Campaigns from the remote store and from data: names may describe walls by length and
// towers as stretched blocks; play wants wall tiles listed and every tower a single column.
// The built-in campaign is stored that way already and is not normalised.
#include "world/room_format.hpp"

#include <cstddef>

namespace vrw::world {

// Generous for any room, and a bound on what one item can expand into.
inline constexpr double maxWallTiles = 256;
inline constexpr double maxTowerSplit = 64; // along x and along y

// Walls given by times get tiles from the room planet's cyclic sequence, starting at the
// wall's position along its length; towers wider than one block become single towers with
// new ids b, b1, b2 …
void normaliseRoom(RoomJson& room);
void normaliseCampaign(Campaign& campaign);

} // namespace vrw::world
