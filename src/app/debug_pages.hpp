#pragma once

// The two debug pages: the sprite reference ("Sprites": palette swatches, font specimen, the
// sheet with its frame rectangles, the animations and every texture id) and the look-up
// textures ("LUTs"). Each is one tall scene laid out in window units; the window scrolls it and
// the screenshot command draws part of it.
#include "gfx/scene.hpp"
#include "render/sheet_meta.hpp"
#include "render/spritesheets.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vrw::ui {
class Font;
}

namespace vrw::app {

struct SpritesPageOptions {
  // The skins the page cycles through: Tessarel, its two-tone variant, Pellish.
  render::SpriteOption option{"Tessarel", false};
  int upscale = 2; // 1 to 8
  std::string filter;
  bool filterFocused = false;
};

struct DebugPage {
  std::shared_ptr<gfx::Container> root;
  double width = 0;
  double height = 0;
};

// The sheet of the option as the page shows it (two-tone: the baked two-tone sheet).
render::Spritesheet spritesPageSheet(const render::SpriteOption& option,
                                     const render::SheetFetcher& fetch);
DebugPage buildSpritesPage(const ui::Font& font, const render::Spritesheet& sheet,
                           const SpritesPageOptions& options, double windowWidth);
// The option after this one: Tessarel → Two-Tone → Pellish → Tessarel.
render::SpriteOption nextSpritesPageOption(const render::SpriteOption& option);
// The chooser's names: "Tessarel", "Two-Tone", "Pellish".
std::string spritesPageOptionName(const render::SpriteOption& option);

DebugPage buildLutPage(const ui::Font& font, double windowWidth);

} // namespace vrw::app
