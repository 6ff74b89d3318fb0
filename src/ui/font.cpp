/*
 * Turns drawn glyph text or its packed bytes into a map from code point to 8 × 8 bitmap, and
 * serves lookups, text measurement and pictures from that map. Both loaders check their input as
 * they go and throw on the first fault, so a half-read font is never returned. The map's ascending
 * order is shared state in effect: it fixes the order of the packed glyphs, the atlas cells and
 * the specimen grid. The atlas texture is drawn once from the finished map and then kept.
 */
#include "ui/font.hpp"

#include "core/error.hpp"
#include "ui/utf8.hpp"

#include <cstdio>
#include <set>

namespace vrw::ui {

namespace {

constexpr std::array<std::uint8_t, 4> magic{'V', 'R', 'F', '1'};
// Shared by atlas() and atlasCell(), which must agree on the grid; specimen() has its own column
// count.
constexpr int atlasColumns = 16;

// A final newline yields one more, empty line, and empty text yields a single empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // Without this, end + 1 would wrap from npos to 0 and the loop would start over.
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Takes the zero-based index and reports it counted from 1.
[[noreturn]] void sourceError(std::size_t line, const std::string& what) {
  throw core::Error("font source line " + std::to_string(line + 1) + ": " + what);
}

// The caller has already matched "U+", so the digits start at 2 and a found space is at 2 or
// later. In "U+0041 A" the space is at 6, giving the four digits "0041"; whatever follows the
// space is ignored.
char32_t parseCodePoint(std::string_view line, std::size_t number) {
  const std::size_t end = line.find(' ');
  const std::string_view hex = line.substr(2, end == std::string_view::npos ? end : end - 2);
  // At most six hex digits keeps std::stoul from overflowing; the range check below then only has
  // to catch values such as 110000.
  if (hex.empty() || hex.size() > 6 ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    sourceError(number, "expected a code point such as U+0041, not \"" + std::string(line) + "\"");
  }
  const auto cp = static_cast<char32_t>(std::stoul(std::string(hex), nullptr, 16));
  if (cp > 0x10FFFF) {
    sourceError(number, "code point out of range");
  }
  return cp;
}

} // namespace

std::string codePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

const Glyph& Font::missingBox() {
  static const Glyph box{{0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00}};
  return box;
}

void Font::add(char32_t cp, const Glyph& g) { glyphs_[cp] = g; }

Font Font::fromSource(std::string_view text) {
  Font font;
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // A comment is a lone "#" or "# " with text. Something like "##....##" is not skipped, so a
    // stray ninth glyph row is reported instead of passing as a comment.
    if (isBlank(line) || (line.starts_with("#") && (line.size() == 1 || line[1] == ' '))) {
      continue;
    }
    if (!line.starts_with("U+")) {
      sourceError(i, "expected a glyph header \"U+XXXX\", not \"" + std::string(line) + "\"");
    }
    const char32_t cp = parseCodePoint(line, i);
    if (font.has(cp)) {
      sourceError(i, codePointName(cp) + " is drawn twice");
    }
    Glyph g;
    // The eight rows must follow the header directly: a blank line or comment among them fails the
    // row check.
    for (int row = 0; row < 8; ++row) {
      const std::size_t at = i + 1 + static_cast<std::size_t>(row);
      if (at >= lines.size()) {
        sourceError(at, codePointName(cp) + " needs 8 rows");
      }
      const std::string_view r = lines[at];
      if (r.size() != 8 || r.find_first_not_of("#.") != std::string_view::npos) {
        sourceError(at, codePointName(cp) + " row " + std::to_string(row + 1) +
                            " must be 8 characters of '#' and '.'");
      }
      for (int x = 0; x < 8; ++x) {
        if (r[static_cast<std::size_t>(x)] == '#') {
          // The leftmost character sets the top bit: "#..#...." becomes 0x80 | 0x10 = 0x90.
          g.rows[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80 >> x);
        }
      }
    }
    font.add(cp, g);
    // Moves to the last row, and the loop's own ++i steps past it: a header at index 10 has rows
    // 11 to 18, and reading resumes at 19.
    i += 8;
  }
  if (font.glyphs_.empty()) {
    throw core::Error("font source has no glyphs");
  }
  return font;
}

// Layout: the magic, a 32-bit count, then 12 bytes per glyph (code point and eight rows), so two
// glyphs take 32 bytes. Numbers are written low byte first whatever the machine's own order;
// fromBinary() must change along with this.
std::vector<std::uint8_t> Font::toBinary() const {
  std::vector<std::uint8_t> out(magic.begin(), magic.end());
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
      out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
  };
  u32(static_cast<std::uint32_t>(glyphs_.size()));
  for (const auto& [cp, g] : glyphs_) {
    u32(static_cast<std::uint32_t>(cp));
    out.insert(out.end(), g.rows.begin(), g.rows.end());
  }
  return out;
}

Font Font::fromBinary(std::span<const std::uint8_t> bytes) {
  auto damaged = [](const std::string& what) {
    return core::Error("font data is damaged: " + what);
  };
  // The size test comes first, so that comparing the magic and reading the count stay inside the
  // data.
  if (bytes.size() < 8 || !std::equal(magic.begin(), magic.end(), bytes.begin())) {
    throw damaged("not a font file");
  }
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) {
      v = v << 8 | bytes[at + static_cast<std::size_t>(k)];
    }
    return v;
  };
  const std::uint32_t count = u32(4);
  // The exact length is required before the loop, which is what keeps its unchecked reads in
  // bounds; trailing bytes are refused too.
  if (bytes.size() != 8 + std::size_t{count} * 12) {
    throw damaged("expected " + std::to_string(count) + " glyphs");
  }
  Font font;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 8 + std::size_t{i} * 12;
    Glyph g;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), 8, g.rows.begin());
    font.add(static_cast<char32_t>(u32(at)), g);
  }
  return font;
}

const Glyph* Font::find(char32_t cp) const {
  auto it = glyphs_.find(cp);
  return it == glyphs_.end() ? nullptr : &it->second;
}

const Glyph& Font::glyphOrBox(char32_t cp) const {
  const Glyph* g = find(cp);
  return g != nullptr ? *g : missingBox();
}

std::vector<char32_t> Font::codePoints() const {
  std::vector<char32_t> out;
  out.reserve(glyphs_.size());
  for (const auto& [cp, g] : glyphs_) {
    out.push_back(cp);
  }
  return out;
}

int Font::cells(std::string_view utf8) const {
  int n = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    n += zeroWidth(cp) ? 0 : 1;
  }
  return n;
}

std::vector<char32_t> Font::missing(std::string_view utf8) const {
  std::vector<char32_t> out;
  std::set<char32_t> seen;
  for (char32_t cp : decodeUtf8(utf8)) {
    // The insert comes last, so only code points that are really missing enter the set, and each
    // is listed once.
    if (cp != '\n' && cp != '\t' && !zeroWidth(cp) && !has(cp) && seen.insert(cp).second) {
      out.push_back(cp);
    }
  }
  return out;
}

gfx::Rect Font::atlasCell(char32_t cp) const {
  // Starts at the cell after the last glyph, where atlas() draws the box, so an unknown code point
  // gets the box. Index 18 gives column 2, row 1, hence x 16, y 8.
  int index = static_cast<int>(glyphs_.size());
  std::size_t i = 0;
  for (auto it = glyphs_.begin(); it != glyphs_.end(); ++it, ++i) {
    if (it->first == cp) {
      index = static_cast<int>(i);
      break;
    }
  }
  return {static_cast<double>(index % atlasColumns * cellSize),
          static_cast<double>(index / atlasColumns * cellSize), cellSize, cellSize};
}

const gfx::Texture& Font::atlas() const {
  if (!atlas_) {
    const int count = static_cast<int>(glyphs_.size()) + 1;
    // Rounds up: 32 glyphs and the box make 33 cells, so 3 rows.
    const int rows = (count + atlasColumns - 1) / atlasColumns;
    image::Image im(atlasColumns * cellSize, rows * cellSize, 0);
    int index = 0;
    auto draw = [&](const Glyph& g) {
      const int ox = index % atlasColumns * cellSize, oy = index / atlasColumns * cellSize;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          if (g.ink(x, y)) {
            im.setPixel(ox + x, oy + y, 0xFFFFFFFF);
          }
        }
      }
      ++index;
    };
    for (const auto& [cp, g] : glyphs_) {
      draw(g);
    }
    draw(missingBox());
    atlas_ = std::make_shared<gfx::Texture>(gfx::Texture::fromImage(im));
  }
  return *atlas_;
}

} // namespace vrw::ui

namespace vrw::ui {

image::Image Font::specimen() const {
  constexpr int columns = 16, scale = 3, cellW = 56, cellH = 44, top = 64;
  const auto cps = codePoints();
  const int rows = (static_cast<int>(cps.size()) + columns - 1) / columns;
  image::Image im(columns * cellW, top + rows * cellH, 0x101018FF);
  auto glyph = [&](char32_t cp, int ox, int oy, int s, std::uint32_t rgba) {
    const Glyph& g = glyphOrBox(cp);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (g.ink(x, y)) {
          // Fills an s × s square per ink pixel; with s = 2, k = 3 lands on offset (1, 1).
          for (int k = 0; k < s * s; ++k) {
            im.setPixel(ox + x * s + k % s, oy + y * s + k / s, rgba);
          }
        }
      }
    }
  };
  auto line = [&](std::string_view text, int ox, int oy, int s, std::uint32_t rgba) {
    int x = ox;
    for (char32_t cp : decodeUtf8(text)) {
      glyph(cp, x, oy, s, rgba);
      x += cellSize * s;
    }
  };
  line("Quib and Dorl: 276 rooms, five planets & one empire!", 8, 6, 2, 0xFFFFFFFF);
  line("Sphinx of black quartz, judge my vow. 0123456789 (+-*/=) ‘¿qué?’ “Ça va”…", 8, 30, 1,
       0xFFD097FF);
  line("⬅ ➡ ⬆ ⬇ ↖ ↗ ↘ ↙ ↻ ↺ ★ ∞ ☰ 🛡 ⚡ ♨ 1．2  \uE020 \uE021 "
       "\uE022 "
       "\uE709 "
       "\uF1FF",
       8, 44, 1, 0x6CB5FFFF);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const int cx = static_cast<int>(i) % columns * cellW,
              cy = top + static_cast<int>(i) / columns * cellH;
    // Paints the glyph's full 24 × 24 area first, since drawing a glyph sets only its ink pixels.
    for (int y = 0; y < 8 * scale; ++y) {
      for (int x = 0; x < 8 * scale; ++x) {
        im.setPixel(cx + 4 + x, cy + 2 + y, 0x2A2A40FF);
      }
    }
    glyph(cps[i], cx + 4, cy + 2, scale, 0xFFFFFFFF);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cps[i]));
    line(hex, cx + 4, cy + 2 + 8 * scale + 4, 1, 0x7C7A98FF);
  }
  return im;
}

} // namespace vrw::ui
