#pragma once

// Our readable room sources (resources/campaign/README.md) and the room objects they compile to.
#include "campaign/campaign_checks.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::campaign {

// The room object of the plain campaign form: id, planet, color, height, meta, items.
// Items without an id in the source get the id the columnar decoder would generate.
// Fails with "<file>:<line>: <what>" on a malformed source, or one without its asks line.
// `origin`, when given, receives where the room and each of its items were written.
nlohmann::json compileRoomSource(std::string_view text, const std::string& fileName,
                                 std::string* asks = nullptr, RoomOrigin* origin = nullptr);

// The planet's cycle of wall decorations; empty for an unknown planet.
const std::vector<std::string>& wallTileSequence(std::string_view planet);

} // namespace vrw::campaign
