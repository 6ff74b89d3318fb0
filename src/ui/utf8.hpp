#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrw::ui {

// Code points of a UTF-8 text; a malformed byte becomes U+FFFD so a bad string still shows.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t cp);

// Marks that take no cell of their own (variation selectors, joiners).
inline bool zeroWidth(char32_t cp) {
  return cp == 0x200B || cp == 0x200C || cp == 0x200D || cp == 0x2060 ||
         (cp >= 0xFE00 && cp <= 0xFE0F);
}

} // namespace vrw::ui
