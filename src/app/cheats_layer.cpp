/*
 * Builds the cheats panel as scene nodes and turns presses, wheel steps and keys into calls on its
 * model. A layout pass creates the nodes together with a list of hit rectangles, and later presses
 * are tested against that list. The per-frame update runs this pass when the sections, the focus,
 * the window size or the dirty flag changed; scrolling just moves the content container. Content
 * rectangles are stored unscrolled, so drawing subtracts the scroll offset and hit testing adds it
 * back.
 */
#include "app/cheats_layer.hpp"

#include "ui/font.hpp"
#include "ui/text_node.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vrw::app {

namespace {

constexpr double panelCells = 40; // the panel's width in character cells
constexpr double cell = 8;        // font pixels per cell
constexpr double line = 10;       // font pixels per line
constexpr double gap = 2;         // between buttons, in font pixels
constexpr gfx::Colour backdrop = 0x000000;
constexpr gfx::Colour buttonFill = 0x2A2A3A;
constexpr gfx::Colour highlightFill = 0x1F6F3F;
constexpr gfx::Colour fieldFill = 0x101040;
constexpr gfx::Colour focusedFieldFill = 0x3030A0;
constexpr gfx::Colour titleColour = 0xFFD700;
constexpr gfx::Colour dimColour = 0x9B9B9B;

// The right and bottom edges count as outside, so a point on the border of two adjoining
// rectangles belongs to just one of them.
bool inside(const gfx::Rect& r, gfx::Vec2 p) {
  return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
}

// Glyphs the font lacks would show as boxes.
std::string drawableText(const ui::Font& font, const std::string& text) {
  std::string out = text;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"⬇", "v"}}) {
    if (!font.has(U'⬇')) {
      // The search starts again at the front after each replacement; it ends because the
      // replacement does not contain the arrow itself.
      for (std::size_t at; (at = out.find(from)) != std::string::npos;) {
        out.replace(at, from.size(), to);
      }
    }
  }
  return out;
}

} // namespace

CheatsLayer::CheatsLayer(const ui::Font& font, menus::CheatsPanel& panel)
    : font_(font), panel_(panel), root_(std::make_shared<gfx::Container>()),
      content_(std::make_shared<gfx::Container>()) {
  root_->label = "cheats";
}

void CheatsLayer::toggle() {
  open_ = !open_;
  if (!open_) {
    // Without this the panel would reopen with a field still taking the keys.
    panel_.setFocus(menus::CheatField::none);
  }
  dirty_ = true;
}

double CheatsLayer::textScale(gfx::Vec2 windowSize) const {
  // Twice the text scale where the window is wide enough for it.
  return windowSize.x >= panelCells * cell * 2 * 2 ? 2 : 1;
}

gfx::Rect CheatsLayer::panelRect() const {
  const double w = panelCells * cell * scale_;
  return {windowSize_.x - w, 0, w, windowSize_.y};
}

gfx::Rect CheatsLayer::tabRect() const {
  // Seven cells hold the six letters of the label and half a cell of padding at either end: 56 by
  // 14 units at scale 1.
  const double w = 7 * cell * scale_, h = (line + 4) * scale_;
  return {windowSize_.x - w, windowSize_.y - h, w, h};
}

void CheatsLayer::update(gfx::Vec2 windowSize) {
  std::vector<menus::CheatSection> sections;
  if (open_) {
    // Asked for on every update while open, so a change in the model shows without having to be
    // announced; the comparison below keeps an unchanged list from being laid out again.
    sections = panel_.sections();
  }
  if (dirty_ || !(windowSize == windowSize_) || !laidOut_ || !(*laidOut_ == sections) ||
      laidOutFocus_ != panel_.focus()) {
    // These members must be set before layOut(), which reads them through panelRect(), tabRect()
    // and laidOut_ and ignores its own argument.
    windowSize_ = windowSize;
    scale_ = textScale(windowSize);
    laidOut_ = std::move(sections);
    laidOutFocus_ = panel_.focus();
    layOut(windowSize);
    dirty_ = false;
  }
  content_->position = {0, -scroll_};
}

void CheatsLayer::layOut(gfx::Vec2) {
  root_->removeChildren();
  content_->removeChildren();
  hits_.clear();

  auto text = [&](gfx::Container& parent, const std::string& s, gfx::Colour colour, double x,
                  double y) {
    ui::TextStyle style;
    style.colour = colour;
    auto node = std::make_shared<ui::TextNode>(&font_, drawableText(font_, s), style);
    node->position = {x, y};
    node->scale = {scale_, scale_};
    parent.addChild(node);
    return node;
  };

  // The tab is always there.
  const gfx::Rect tab = tabRect();
  auto tabBack = std::make_shared<gfx::Graphics>();
  tabBack->fillRect(tab, open_ ? highlightFill : buttonFill, 0.9);
  root_->addChild(tabBack);
  text(*root_, "cheats", 0xFFFFFF, tab.x + cell * scale_ / 2, tab.y + 2 * scale_);
  // This rectangle is in window units, unlike those of the content, so press() tests the tab by
  // itself and skips this entry.
  hits_.push_back({tab, "#tab"});
  if (!open_) {
    return;
  }

  const gfx::Rect panel = panelRect();
  auto back = std::make_shared<gfx::Graphics>();
  back->fillRect(panel, backdrop, 0.8);
  // Index 0 puts the backdrop beneath the tab nodes added above.
  root_->addChildAt(back, 0);
  root_->addChild(content_);

  // One node carries the fills of all sections. It is the content's first child, so the texts
  // added later lie over it.
  auto fills = std::make_shared<gfx::Graphics>();
  content_->addChild(fills);
  const double s = scale_;
  const double left = panel.x + cell * s / 2;
  const double right = panel.right() - cell * s / 2;
  const double rowHeight = (line + gap) * s;
  double y = gap * s;
  for (const menus::CheatSection& section : *laidOut_) {
    text(*content_, section.title, titleColour, left, y);
    y += rowHeight;
    if (section.field != menus::CheatField::none) {
      const bool focused = panel_.focus() == section.field;
      const gfx::Rect r{left, y - gap * s / 2, right - left, line * s + gap * s};
      fills->fillRect(r, focused ? focusedFieldFill : fieldFill);
      const bool empty = section.fieldText.empty();
      text(*content_,
           empty && !focused ? section.placeholder : section.fieldText + (focused ? "_" : ""),
           empty && !focused ? dimColour : 0xFFFFFF, left + cell * s / 2, y);
      hits_.push_back({r, "", section.field});
      y += rowHeight + gap * s;
    }
    double x = left;
    for (const menus::CheatButton& b : section.buttons) {
      const std::string label = drawableText(font_, b.label);
      const double w = (font_.cells(label) * cell + 2 * gap) * s;
      // A button that would cross the right edge starts a new row, unless it is already first on
      // its row: one wider than the panel stays put and leaves no blank row above it.
      if (x > left && x + w > right) {
        x = left;
        y += rowHeight;
      }
      const gfx::Rect r{x, y - gap * s / 2, w, line * s + gap * s / 2};
      // A button without an id is plain text: it gets no fill and no hit rectangle.
      if (b.id.empty()) {
        text(*content_, label, dimColour, x + gap * s, y);
      } else {
        fills->fillRect(r, b.highlighted ? highlightFill : buttonFill);
        text(*content_, label, b.colour.value_or(0xFFFFFF), x + gap * s, y);
        hits_.push_back({r, b.id});
      }
      x += w + gap * s;
    }
    if (!section.buttons.empty()) {
      y += rowHeight;
    }
    if (!section.note.empty()) {
      text(*content_, section.note, dimColour, left, y);
      y += rowHeight;
    }
    y += gap * s * 2;
  }
  contentHeight_ = y;
  // The new content may be shorter than the old. With 900 units in a 600-unit window the scroll
  // can be 300; if the content shrinks to 500 it must return to 0.
  scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentHeight_ - windowSize_.y));
}

bool CheatsLayer::covers(gfx::Vec2 at) const {
  return inside(tabRect(), at) || (open_ && inside(panelRect(), at));
}

bool CheatsLayer::press(gfx::Vec2 at) {
  // The tab lies within the panel's column, so it is tested first and wins over content scrolled
  // beneath it.
  if (inside(tabRect(), at)) {
    toggle();
    return true;
  }
  if (!open_ || !inside(panelRect(), at)) {
    return false;
  }
  const gfx::Vec2 inContent{at.x, at.y + scroll_};
  for (const Hit& h : hits_) {
    if (h.buttonId == "#tab" || !inside(h.rect, inContent)) {
      continue;
    }
    if (h.field != menus::CheatField::none) {
      panel_.setFocus(h.field);
    } else {
      panel_.setFocus(menus::CheatField::none);
      panel_.click(h.buttonId);
    }
    dirty_ = true;
    return true;
  }
  // A press on bare panel ends typing but still counts as used. No dirty flag is needed, as
  // update() compares the focus itself.
  panel_.setFocus(menus::CheatField::none);
  return true;
}

void CheatsLayer::scrollBy(double dy) {
  scroll_ = std::clamp(scroll_ + dy, 0.0, std::max(0.0, contentHeight_ - windowSize_.y));
}

bool CheatsLayer::key(const std::string& keyName) {
  if (!open_ || panel_.focus() == menus::CheatField::none) {
    return false;
  }
  if (keyName == "Backspace") {
    panel_.erase();
  } else if (keyName == "Escape" || keyName == "Enter") {
    panel_.setFocus(menus::CheatField::none);
  } else if (keyName.size() == 1 && std::isprint(static_cast<unsigned char>(keyName[0]))) {
    panel_.type(
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(keyName[0])))));
  }
  // Every other key is the field's too, so typing never steers the character.
  return true;
}

} // namespace vrw::app
