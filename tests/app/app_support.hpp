#pragma once

// What the window's tests share: the game's own font and sprite sheets from the resource table.
#include "host/resource_table.hpp"
#include "render/spritesheets.hpp"
#include "ui/font.hpp"

#include <string>

namespace vrw::app::testing {

inline const ui::Font& compiledFont() {
  static const ui::Font font =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  return font;
}

inline render::FetchedImage fetchSheet(const std::string& source) {
  return {host::ResourceTable::embedded().read(source), "image/webp"};
}

} // namespace vrw::app::testing
