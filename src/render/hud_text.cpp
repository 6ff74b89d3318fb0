/*
 * Keeps a piece of HUD text, redraws its glyphs only when the string changes, and colours them
 * through the node's tint, which can flash for a while after a change. The base class handles
 * text, colour, flash timing and size, and leaves the drawing to drawGlyphs. The variant here
 * draws a plain box for each glyph. A flash ends only if tick is called.
 */
#include "render/hud_text.hpp"

#include <algorithm>

namespace vrw::render {

HudText::HudText(HudTextStyle style) : style_(style) { tint = style_.colour; }

void HudText::setText(std::string_view text, bool flash) {
  // The drawn_ test lets the first text through even when it is empty.
  if (drawn_ && text == text_) {
    return;
  }
  // The first text never flashes, as there was nothing before it to change from.
  const bool changed = drawn_ && flash;
  text_ = std::string(text);
  drawGlyphs(text_, style_);
  drawn_ = true;
  ++remakes_;
  if (changed && style_.flashColour) {
    // Another flashing change during a flash starts the time afresh.
    flashLeftMs_ = hudFlashMs;
    tint = *style_.flashColour;
  }
}

void HudText::setColour(gfx::Colour colour) {
  style_.colour = colour;
  // During a flash the new colour is only stored; tick applies it when the flash ends.
  if (!flashing()) {
    tint = colour;
  }
}

void HudText::tick(double deltaMS) {
  if (flashLeftMs_ <= 0) {
    return;
  }
  flashLeftMs_ -= deltaMS;
  if (flashLeftMs_ <= 0) {
    flashLeftMs_ = 0;
    tint = style_.colour;
  }
}

double HudText::width() const {
  return hudTextColumns(text_) * hudCellWidth * (style_.doubleWidth ? 2 : 1);
}

double HudText::height() const {
  return hudTextLines(text_) * hudLineHeight * (style_.doubleHeight ? 2 : 1);
}

namespace {

// UTF-8 continuation bytes have the top bits 10. Skipping them counts "↗", three bytes long, as
// one column.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

int hudTextColumns(std::string_view text) {
  int widest = 0;
  int columns = 0;
  for (char c : text) {
    if (c == '\n') {
      widest = std::max(widest, columns);
      columns = 0;
    } else if (!continuationByte(c)) {
      ++columns;
    }
  }
  // The last line has no newline to close it, so it is compared here.
  return std::max(widest, columns);
}

// Empty text counts as one line, and a trailing newline adds an empty one.
int hudTextLines(std::string_view text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

namespace {

class BoxText final : public HudText {
public:
  explicit BoxText(const HudTextStyle& style)
      : HudText(style), boxes_(std::make_shared<gfx::Graphics>()) {
    addChild(boxes_);
  }

protected:
  void drawGlyphs(const std::string& text, const HudTextStyle& style) override {
    const double sx = style.doubleWidth ? 2 : 1;
    const double sy = style.doubleHeight ? 2 : 1;
    const int lines = hudTextLines(text);
    // The block ends one pixel above the node's origin, and each row is centred on x = 0.
    const double top = -1 - lines * hudLineHeight * sy;
    boxes_->clear();
    // Glyph boxes sit on the baseline (8 of the 10 rows), one pixel in from each side.
    auto forEachGlyph = [&](auto&& draw) {
      int line = 0;
      std::size_t start = 0;
      // At start == size one last empty row is handled; then start = end + 1 passes the size and
      // ends the loop.
      while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view row(text.data() + start, end - start);
        const int columns = hudTextColumns(row);
        const double left = -columns * hudCellWidth * sx / 2;
        int column = 0;
        for (char c : row) {
          if (continuationByte(c)) {
            continue;
          }
          if (c != ' ') {
            draw(gfx::Rect{left + (column * hudCellWidth + 1) * sx,
                           top + (line * hudLineHeight + 2) * sy, 6 * sx, 6 * sy});
          }
          ++column;
        }
        ++line;
        start = end + 1;
      }
    };
    // All outlines go down before any white box, so no outline covers a neighbouring glyph.
    if (style.outline) {
      forEachGlyph([&](const gfx::Rect& r) { boxes_->fillRect(r.padded(1), 0x000000); });
    }
    forEachGlyph([&](const gfx::Rect& r) { boxes_->fillRect(r, 0xFFFFFF); });
  }

private:
  std::shared_ptr<gfx::Graphics> boxes_;
};

} // namespace

std::shared_ptr<HudText> BoxTextFactory::make(std::string_view text, const HudTextStyle& style) {
  auto node = std::make_shared<BoxText>(style);
  // Drawn after construction, because a virtual call from the HudText constructor would not reach
  // BoxText's drawGlyphs.
  node->setText(text);
  return node;
}

} // namespace vrw::render
