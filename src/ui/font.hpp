#pragma once

// The game's 8-pixel bitmap font: one 8 × 8 glyph per code point, every glyph one cell wide,
// lines 10 pixels apart. Glyphs come from the text source under resources/font/ (compiled at
// build time into the binary form read here).
#include "gfx/texture.hpp"
#include "image/image.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::ui {

struct Glyph {
  // One byte per row, top first; bit 7 is the leftmost pixel.
  std::array<std::uint8_t, 8> rows{};
  bool ink(int x, int y) const { return (rows[static_cast<std::size_t>(y)] >> (7 - x)) & 1; }
  bool operator==(const Glyph&) const = default;
};

class Font {
public:
  static constexpr int cellSize = 8;
  static constexpr int lineHeight = 10;
  // The resource the build writes.
  static constexpr std::string_view resourcePath = "/assets/font.bin";

  Font() = default;
  // The artist's text form; fails with "font source line <n>: <what is wrong>".
  static Font fromSource(std::string_view text);
  // The compiled form; fails with "font data is damaged: <what>".
  static Font fromBinary(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> toBinary() const;

  const Glyph* find(char32_t cp) const;
  bool has(char32_t cp) const { return find(cp) != nullptr; }
  // The glyph, or the hollow box shown for code points the font lacks.
  const Glyph& glyphOrBox(char32_t cp) const;
  static const Glyph& missingBox();
  std::vector<char32_t> codePoints() const;
  std::size_t size() const { return glyphs_.size(); }

  // Cells a line of text takes (zero-width marks take none).
  int cells(std::string_view utf8) const;
  // Code points used in the text that the font lacks, in order of first use.
  std::vector<char32_t> missing(std::string_view utf8) const;

  // Every glyph plus the missing box, white on transparent, 16 per row; made on first use.
  const gfx::Texture& atlas() const;
  gfx::Rect atlasCell(char32_t cp) const;
  // A sheet for people: each glyph on a grid with its code point written under it.
  image::Image specimen() const;

private:
  void add(char32_t cp, const Glyph& g);

  std::map<char32_t, Glyph> glyphs_;
  mutable std::shared_ptr<gfx::Texture> atlas_;
};

// "U+00E9"
std::string codePointName(char32_t cp);

} // namespace vrw::ui
