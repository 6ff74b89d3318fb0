#pragma once

// A short fingerprint of a run's end state that is the same on every machine: FNV-1a 64 over
// the canonical text of the saved-game record.
#include <cstdint>
#include <string>
#include <string_view>

namespace vrw::sim {

std::uint64_t fnv1a64(std::string_view bytes);
// Sixteen lower-case hex digits.
std::string hashToHex(std::uint64_t hash);

} // namespace vrw::sim
