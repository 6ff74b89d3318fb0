#pragma once

#include "gfx/scene.hpp"
#include "ui/page.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::ui {

class Font;
struct Theme;

// Where a text node's own origin lies on its text.
enum class TextAnchor : std::uint8_t {
  topLeft,
  // Centred horizontally on the origin, its bottom one pixel above it (the HUD's placement).
  hudBottomCentre,
  centre,
};

// One piece of plain text in the bitmap font: white glyphs (black outline if asked) made into a
// picture once per text, then scaled and tinted. Lines break only at '\n'.
class TextNode : public gfx::Container {
public:
  // Fails with "Font not loaded for TC with text: <text as JSON>" when there is no font.
  TextNode(const Font* font, std::string_view text, const TextStyle& style = {},
           TextAnchor anchor = TextAnchor::topLeft);

  // Re-made only when the text differs; a change starts the flash when there is a flash colour.
  void setText(std::string_view text);
  const std::string& text() const { return text_; }

  void setStyle(const TextStyle& style);
  const TextStyle& style() const { return style_; }
  // Resolves tones; without one the tone colours of Theme::plain() apply.
  void setTheme(const Theme* theme);
  // Shown for flashMs after every change of the text (the HUD's changing numbers).
  void setFlashColour(std::optional<std::uint32_t> colour);
  static constexpr double flashMs = 100;

  // Moves the flash and the blinking of flashing styles on.
  void tick(double deltaMs);
  bool showingFlash() const { return flashLeftMs_ > 0; }
  // The colour the glyphs are drawn in now.
  std::uint32_t currentColour() const;

  // Size of the text box in this node's space (before its own scale): cells × 8 by lines × 10,
  // times the double width and height.
  double width() const { return width_; }
  double height() const { return height_; }

private:
  void rebuild();
  void applyColour();

  const Font* font_;
  std::string text_;
  TextStyle style_;
  TextAnchor anchor_;
  const Theme* theme_ = nullptr;
  std::optional<std::uint32_t> flashColour_;
  double flashLeftMs_ = 0;
  double blinkMs_ = 0;
  double width_ = 0;
  double height_ = 0;
  std::shared_ptr<gfx::Sprite> sprite_;
};

// What the HUD is handed to make its text: fails as TextNode does while the font is missing.
class TextFactory {
public:
  explicit TextFactory(const Font* font, const Theme* theme = nullptr)
      : font_(font), theme_(theme) {}
  std::shared_ptr<TextNode> make(std::string_view text, const TextStyle& style = {},
                                 TextAnchor anchor = TextAnchor::hudBottomCentre) const;
  bool fontLoaded() const { return font_ != nullptr; }

private:
  const Font* font_;
  const Theme* theme_;
};

} // namespace vrw::ui
