#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// URL-safe Base64: the alphabet A-Z a-z 0-9 - _, as campaigns carried in a name use it.
namespace vrw::world {

// Accepts the text with or without its '=' padding; anything else fails naming the offset.
std::vector<std::uint8_t> base64urlDecode(std::string_view text);
// Without padding.
std::string base64urlEncode(std::span<const std::uint8_t> bytes);

} // namespace vrw::world
