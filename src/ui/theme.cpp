/*
 * Dims colours against a theme's background and supplies the palette-free default theme.
 */
#include "ui/theme.hpp"

namespace vrw::ui {

std::uint32_t Theme::dimmed(std::uint32_t colour) const {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t c = colour >> shift & 0xFF;
    const std::uint32_t bg = background >> shift & 0xFF;
    // White over a background of 0x101018 blends to 0x87878B; in a two-tone theme at level 0xBB,
    // 0xFF8000 becomes 0xBBBB00.
    const std::uint32_t d = twoTone ? (c >= 0x80 ? twoToneDimLevel : 0) : (c + bg) / 2;
    out |= d << shift;
  }
  return out;
}

const Theme& Theme::plain() {
  // Built on the first call and kept until the program ends, so the returned reference may be
  // held.
  static const Theme theme = [] {
    Theme t;
    t.name = "plain";
    // Indexed by the value of Tone, so the order must follow its enumerators.
    t.tones = {0xFFFFFF, 0x808080, 0xFFFF00, 0xFF8000, 0x00FF00, 0xFF0000,
               0x00FFFF, 0xFF00FF, 0xFFFF00, 0x00FF00, 0x80C0FF, 0xFF80C0};
    t.background = 0x101018;
    t.border = 0x8080FF;
    t.heading = 0x80C0FF;
    t.strong = 0xFF6040;
    t.emphasis = 0xC0C000;
    t.quote = 0xC0C000;
    t.bullet = 0x40A0FF;
    t.rule = 0x80C0FF;
    return t;
  }();
  return theme;
}

} // namespace vrw::ui
