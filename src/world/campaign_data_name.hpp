#pragma once

// Campaigns carried in their own name: "data:" followed by the Base64url text of the gzip
// compressed campaign JSON (columnar or plain).
#include "world/room_format.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace vrw::world {

inline constexpr std::string_view dataCampaignPrefix = "data:";
// A few times what the whole built-in campaign takes in plain form; a name that inflates to
// millions of tiny values would cost gigabytes as parsed values.
inline constexpr std::size_t maxDataNameValues = 1'000'000;

bool isDataCampaignName(std::string_view campaignName);

// Decoded and normalised, ready to play. A name whose text is not Base64url, not gzip or not
// JSON fails with "error decompressing object" and the reason as cause.
Campaign decodeDataCampaignName(std::string_view campaignName);
// The plain campaign JSON, compressed into a name.
std::string encodeDataCampaignName(const Campaign& campaign);

} // namespace vrw::world
