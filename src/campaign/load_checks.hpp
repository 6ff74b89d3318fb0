#pragma once

// Checks that need each room loaded into play: that it loads at all (unknown types and styles
// fail there), solid items that overlap, and free items with nothing under them.
#include "campaign/campaign_checks.hpp"
#include "world/room_format.hpp"

#include <vector>

namespace vrw::campaign {

std::vector<Problem> checkLoadedRooms(const world::Campaign& campaign);

} // namespace vrw::campaign
