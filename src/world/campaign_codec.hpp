#pragma once

// The compact columnar campaign file: one table per item type, one column per field, rooms
// numbered by their place in a room index. The built-in campaign ships in this form.
#include "world/room_format.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vrw::world {

inline constexpr std::string_view columnarEncoding = "col1";
inline constexpr std::string_view defaultAbsentMarker = "!@";

// The id an item without an explicit id starts from: type + "@" + base 36 of its position
// hash. Repeats in one room take "~1", "~2" … after it.
std::string generatedItemIdBase(std::string_view type, const Xyz& position);

// Fails with "unknown columnar encoding version: " + the version for anything but col1, and
// with a message naming the column and row for a malformed table. Tables are read in the
// document's order, which decides which of two look-alike items gets "~1"; a parsed value has
// lost that order, so tableOrder gives it (parseCampaignText records it). Tables it does not
// name follow in type order.
Campaign decodeColumnar(const nlohmann::json& document,
                        const std::vector<std::string>& tableOrder = {});
// The same, moving values out of the document rather than copying them.
Campaign decodeColumnar(nlohmann::json&& document, const std::vector<std::string>& tableOrder = {});

// Room-sorted tables; an id is left out wherever decoding would generate the same one.
nlohmann::json encodeColumnar(const Campaign& campaign);

// A campaign document: columnar when it has an _enc member, plain campaign JSON otherwise.
Campaign decodeCampaignDocument(nlohmann::json document,
                                const std::vector<std::string>& tableOrder = {});
// Parses untrusted campaign text, noting the order of its columnar tables.
nlohmann::json parseCampaignText(std::string_view text, std::vector<std::string>& tableOrder,
                                 std::size_t maxValues = std::numeric_limits<std::size_t>::max());
Campaign decodeCampaignText(std::string_view text);

} // namespace vrw::world
