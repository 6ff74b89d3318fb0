/*
 * Hashes bytes with FNV-1a and writes the result as hex; empty input gives the starting value.
 */
#include "sim/state_hash.hpp"

namespace vrw::sim {

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Unsigned, so bytes above 127 hash alike on every platform.
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hashToHex(std::uint64_t hash) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, keeping leading zeros.
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    hash >>= 4;
  }
  return out;
}

} // namespace vrw::sim
