#pragma once

// The HUD's texts in the game's bitmap font.
#include "render/hud_text.hpp"

#include <memory>
#include <string_view>

namespace vrw::ui {
class Font;
}

namespace vrw::app {

class FontHudTextFactory final : public render::HudTextFactory {
public:
  // A null font makes every text fail with "Font not loaded for TC with text: <text as JSON>".
  explicit FontHudTextFactory(const ui::Font* font) : font_(font) {}
  std::shared_ptr<render::HudText> make(std::string_view text,
                                        const render::HudTextStyle& style) override;

private:
  const ui::Font* font_;
};

} // namespace vrw::app
