/*
 * Turns positions, texts and numbers into repeatable 32-bit hashes and scales them to fractions.
 * Reals are first reduced to integers by toUint32, then mixed into a running value one after
 * another, so order matters. Both text overloads feed the same nine-unit ring and therefore agree
 * on the same text.
 */
#include "world/hashes.hpp"

#include <array>
#include <cmath>

namespace vrw::world {

namespace {

constexpr double twoTo32 = 4294967296.0;

// Works in eighths: 1.0 and 1.05 both give 8 and mix alike, while 1.07 gives 8.56 and mixes as 9.
std::uint32_t mixReal(std::uint32_t h, double v) {
  return hashMix(h, toUint32(roundHalfUp(v * 8)));
}

std::uint32_t stringMix(std::uint32_t h, std::uint32_t code) {
  h ^= code;
  h *= 1540483477u;
  h ^= h >> 15;
  return h;
}

// Appends the UTF-16 code units of one code point to a ring of the last nine.
struct LastNineUnits {
  std::array<char16_t, 9> ring{};
  // Counts every push and is not wrapped, so it also tells where the oldest kept unit sits.
  size_t count = 0;

  void push(char16_t u) { ring[count++ % ring.size()] = u; }
  void pushCodePoint(char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
      push(static_cast<char16_t>(0xD800 + (c >> 10)));
      push(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      push(static_cast<char16_t>(c));
    }
  }
  double hash() const {
    std::uint32_t h = hashSeed;
    const size_t n = count < ring.size() ? count : ring.size();
    // Runs from oldest to newest: after 11 pushes i goes from 2 to 10, reading slots 2 to 8, then
    // 0 and 1.
    for (size_t i = count - n; i < count; ++i) {
      h = stringMix(h, ring[i % ring.size()]);
    }
    return h / 4294967295.0;
  }
};

} // namespace

std::uint32_t toUint32(double v) {
  if (!std::isfinite(v)) {
    return 0;
  }
  if (std::abs(v) < 9.2e18) { // fits an int64: truncating and wrapping are exact and quick
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
  }
  // fmod keeps the sign of v, so a negative remainder is moved up: -2048 becomes 4294965248.
  double r = std::fmod(std::trunc(v), twoTo32);
  if (r < 0) {
    r += twoTo32;
  }
  return static_cast<std::uint32_t>(r);
}

std::uint32_t positionHashBits(const Xyz& p, std::uint32_t h) {
  h = mixReal(h, p.x);
  h = mixReal(h, p.y);
  return mixReal(h, p.z);
}

double positionHash(const Xyz& p, std::initializer_list<double> extra) {
  std::uint32_t h = positionHashBits(p);
  // The extras go through the same rounding to eighths, so smaller differences between them can
  // vanish.
  for (double e : extra) {
    h = mixReal(h, e);
  }
  return h / twoTo32;
}

double stringHash(std::u16string_view s) {
  LastNineUnits units;
  for (char16_t u : s.substr(s.size() > 9 ? s.size() - 9 : 0)) {
    units.push(u);
  }
  return units.hash();
}

double stringHash(std::string_view utf8) {
  // Decoded leniently: a malformed byte counts as one code unit of its own value.
  LastNineUnits units;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t len = b < 0x80           ? 1
                       : (b >> 5) == 0x6  ? 2
                       : (b >> 4) == 0xE  ? 3
                       : (b >> 3) == 0x1E ? 4
                                          : 0;
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    bool ok = len > 0 && i + len <= utf8.size();
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      ok = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is consumed, so the bytes after it are decoded afresh.
      units.push(b);
      ++i;
      continue;
    }
    units.pushCodePoint(c);
    i += len;
  }
  return units.hash();
}

double numberHash(double v) {
  // The whole and fractional parts are mixed separately so that both count: 2.25 mixes 2, then
  // 0.25 × 2^32 = 1073741824.
  std::uint32_t h = hashMix(hashSeed, toUint32(std::floor(v)));
  const double fraction = v - std::trunc(v);
  h = hashMix(h, toUint32(std::floor(fraction * twoTo32)));
  return h / twoTo32;
}

double goldenStep(std::optional<double> previous, double k) {
  // With k = 1, no previous value gives about 0.618, and the next step reaches 1.236 and wraps to
  // 0.236.
  return std::fmod(previous.value_or(0) + k * 0.618033988749895, 1.0);
}

} // namespace vrw::world
