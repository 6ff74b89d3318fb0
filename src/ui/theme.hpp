#pragma once

#include "ui/page.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace vrw::ui {

inline constexpr std::size_t toneCount = static_cast<std::size_t>(Tone::dorl) + 1;

// Every colour the interface draws with (0xRRGGBB). The game builds the three themes from its
// palettes; plain() is a neutral one for tools and tests that have no palette.
struct Theme {
  std::string name;
  std::array<std::uint32_t, toneCount> tones{};
  std::uint32_t background = 0x000000;
  std::uint32_t border = 0xFFFFFF;
  std::uint32_t backdrop = 0x000000; // laid over the game outside a dialog that goes back
  double backdropAlpha = 0.5;
  std::uint32_t heading = 0xFFFFFF;
  std::uint32_t strong = 0xFFFFFF;
  std::uint32_t emphasis = 0xFFFFFF;
  std::uint32_t quote = 0xFFFFFF;
  std::uint32_t bullet = 0xFFFFFF;
  std::uint32_t rule = 0xFFFFFF;
  std::uint32_t preBackground = 0x202020;
  std::uint32_t preText = 0xFFFFFF;
  // The stripes of the loading border, in turn.
  std::array<std::uint32_t, 4> stripes{0xFF0000, 0x00FFFF, 0xFFFF00, 0x0000FF};
  // Two-tone themes dim by dropping each lit channel to a fixed level (their palette has only
  // those two levels); colour themes blend halfway into the background.
  bool twoTone = false;
  std::uint8_t twoToneDimLevel = 0xBB;

  std::uint32_t tone(Tone t) const { return tones[static_cast<std::size_t>(t)]; }
  std::uint32_t dimmed(std::uint32_t colour) const;

  static const Theme& plain();
};

} // namespace vrw::ui
