/*
 * Draws HUD texts as bitmap-font nodes: the factory makes a text whose glyph hook swaps its
 * children for one freshly built TextNode on each draw. The font is held by bare pointer, so it
 * must outlive the factory and the texts made from it.
 */
#include "app/hud_font.hpp"

#include "ui/text_node.hpp"

namespace vrw::app {

namespace {

class FontHudText final : public render::HudText {
public:
  FontHudText(const ui::Font* font, const render::HudTextStyle& style)
      : HudText(style), font_(font) {}

protected:
  void drawGlyphs(const std::string& text, const render::HudTextStyle& style) override {
    ui::TextStyle s;
    s.doubleWidth = style.doubleWidth;
    s.doubleHeight = style.doubleHeight;
    s.outline = style.outline;
    s.colour = 0xFFFFFF; // the HUD text node's tint colours it
    auto node = std::make_shared<ui::TextNode>(font_, text, s, ui::TextAnchor::hudBottomCentre);
    // The new node already exists here, so if building it throws, the old glyphs stay.
    removeChildren();
    addChild(std::move(node));
  }

private:
  const ui::Font* font_;
};

} // namespace

std::shared_ptr<render::HudText> FontHudTextFactory::make(std::string_view text,
                                                          const render::HudTextStyle& style) {
  if (!font_) {
    // Fails in the TextNode's own words before anything is made.
    ui::TextNode failing(nullptr, text);
  }
  auto node = std::make_shared<FontHudText>(font_, style);
  node->setText(text, false);
  return node;
}

} // namespace vrw::app
