/*
 * Converts between bytes and URL-safe Base64 text. Both directions shift their input into a small
 * bit buffer and take whole units off its top, masking away what was taken so the buffer cannot
 * overflow.
 */
#include "world/base64url.hpp"

#include "core/error.hpp"

#include <array>

namespace vrw::world {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> decodeTable() {
  std::array<std::uint8_t, 256> table{};
  // Zero is the value of "A", so unused entries need a marker outside 0 to 63.
  table.fill(invalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto sextets = decodeTable();

} // namespace

std::vector<std::uint8_t> base64urlDecode(std::string_view text) {
  std::size_t end = text.size();
  // Padding counts only where it completes a group of four: "QQ==" is cut to "QQ", while "QQ="
  // keeps its sign and fails at offset 2.
  if (end % 4 == 0) {
    for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == '='; ++pad) {
      --end;
    }
  }
  // One character over a full group carries six bits, too few for a byte.
  if (end % 4 == 1) {
    throw core::Error("Base64url text of " + std::to_string(text.size()) +
                      " characters cannot be complete");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(end / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const std::uint8_t v = sextets[static_cast<unsigned char>(text[i])];
    if (v == invalid) {
      throw core::Error("Base64url text has an invalid character at offset " + std::to_string(i));
    }
    bits = (bits << 6) | v;
    bitCount += 6;
    // "QUI" has the values 16, 20 and 8: twelve bits give 65 and leave four, then ten give 66. The
    // two bits left at the end are dropped.
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
      bits &= (1u << bitCount) - 1;
    }
  }
  return bytes;
}

std::string base64urlEncode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (std::uint8_t b : bytes) {
    bits = (bits << 8) | b;
    bitCount += 8;
    while (bitCount >= 6) {
      bitCount -= 6;
      text += alphabet[(bits >> bitCount) & 0x3F];
    }
    bits &= (1u << bitCount) - 1;
  }
  // The last bits are filled up with zeros on the right: the byte 0x41 gives "Q", then its
  // remaining 01 becomes 010000, again "Q".
  if (bitCount > 0) {
    text += alphabet[(bits << (6 - bitCount)) & 0x3F];
  }
  return text;
}

} // namespace vrw::world
