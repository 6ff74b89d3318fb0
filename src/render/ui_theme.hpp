#pragma once

// The interface's three colour themes, taken from the sheets' palettes.
#include "render/sheet_meta.hpp"
#include "ui/theme.hpp"

namespace vrw::render {

// Full colour for "Tessarel", two-tone for the uncolourised option, "Pellish" for Pellish; the
// Debug sheet uses the full-colour theme.
ui::Theme uiTheme(const SpriteOption& option);

ui::Theme tessarelUiTheme();
ui::Theme twoToneUiTheme();
ui::Theme pellishUiTheme();

} // namespace vrw::render
