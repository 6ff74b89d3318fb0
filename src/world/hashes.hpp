#pragma once

#include "world/geometry.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

// Deterministic hashes: all per-item variety in play is drawn from these, never from a global
// random source, so replays are exact.
namespace vrw::world {

inline constexpr std::uint32_t hashSeed = 2166136261u;

// A real number as a 32-bit integer: truncated, then taken modulo 2^32 (non-finite gives 0).
std::uint32_t toUint32(double v);
// One mixing step: xor, multiply by 16777619 (low 32 bits), xor with itself shifted right by 15.
constexpr std::uint32_t hashMix(std::uint32_t h, std::uint32_t v) {
  h ^= v;
  h *= 16777619u;
  h ^= h >> 15;
  return h;
}
// h mixed with round(x × 8), round(y × 8), round(z × 8), each rounded half upwards.
std::uint32_t positionHashBits(const Xyz& p, std::uint32_t h = hashSeed);

// In [0, 1); positions that round to the same eighth of a unit share a hash. The extra numbers
// (such as the room time) are mixed in after the position, in order.
double positionHash(const Xyz& p, std::initializer_list<double> extra = {});
inline double positionHash(const Box& b, std::initializer_list<double> extra = {}) {
  return positionHash(positionOf(b), extra);
}
// Over the last nine UTF-16 code units of the text (given as UTF-8); in [0, 1].
double stringHash(std::string_view utf8);
double stringHash(std::u16string_view s);
// A repeatable pseudo-random number in [0, 1) seeded by v.
double numberHash(double v);
// (previous + k × golden ratio fraction) modulo 1: well-spread phases for successive k.
double goldenStep(std::optional<double> previous, double k);

} // namespace vrw::world
