#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::world {

// Enough for any campaign many times over, small enough that a tiny hostile text cannot
// exhaust memory by inflating without end.
inline constexpr std::size_t maxInflatedSize = std::size_t{64} << 20;

// Inflates gzip data (one member or several in a row). Fails on anything that is not gzip,
// on damaged or truncated data, and once the output would exceed maxSize bytes.
std::string gunzip(std::span<const std::uint8_t> compressed, std::size_t maxSize = maxInflatedSize);
std::vector<std::uint8_t> gzipCompress(std::string_view data);

} // namespace vrw::world
