#include "shell/json_text.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <array>

namespace vrw::shell {

namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto c = byte(i);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lo = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + n > text.size() || byte(i + 1) < lo || byte(i + 1) > hi) {
    return 0;
  }
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return n;
}

// The letter after the backslash for the characters with a short escape, else 0.
constexpr char shortEscape(unsigned char c) {
  switch (c) {
  case '"': return '"';
  case '\\': return '\\';
  case '\n': return 'n';
  case '\t': return 't';
  case '\r': return 'r';
  case '\b': return 'b';
  case '\f': return 'f';
  default: return 0;
  }
}

// How many more bytes an ASCII character takes when escaped.
constexpr auto escapedExtra = [] {
  std::array<unsigned char, 128> extra{};
  for (unsigned c = 0; c < 0x20; ++c) {
    extra[c] = shortEscape(static_cast<unsigned char>(c)) ? 1 : 5;
  }
  extra['"'] = extra['\\'] = 1;
  return extra;
}();

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
  // Two passes: count and check, then fill the exact space. Small appends per quote would
  // cost more than everything else, saves being mostly quoted names.
  std::size_t extra = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      extra += escapedExtra[c];
    } else if (const auto n = utf8Length(text, i); n > 0) {
      i += n - 1;
    } else {
      throw core::Error("text is not valid UTF-8");
    }
  }
  const auto at = out.size();
  out.resize(at + text.size() + extra + 2);
  char* p = out.data() + at;
  *p++ = '"';
  if (extra == 0) {
    p = std::copy(text.begin(), text.end(), p);
  } else {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80 || escapedExtra[c] == 0) {
        *p++ = ch;
        continue;
      }
      *p++ = '\\';
      if (const char e = shortEscape(c)) {
        *p++ = e;
      } else {
        static constexpr char hex[] = "0123456789abcdef";
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 0xF];
      }
    }
  }
  *p = '"';
}

} // namespace vrw::shell
