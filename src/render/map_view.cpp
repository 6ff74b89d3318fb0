/*
 * Shows a MapDrawing as a scene that can be scrolled, and maps window points back to rooms and
 * characters. show stores a copy of the drawing, sets the scroll position the first time, rebuilds
 * the nodes and then places them. Scrolling alone only moves existing nodes, so it needs no
 * rebuild. Scroll and layout are in drawing pixels; the root's scale enlarges them, and window
 * points are divided by it before use.
 */
#include "render/map_view.hpp"

#include "ui/sprite_provider.hpp"
#include "ui/text_node.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::render {

namespace {

gfx::Vec2 v(ScreenPoint p) { return {p.x, p.y}; }

// "quib.walking.d5.2" → "texture-quib_walking_d5_2"; animations take "texture-animated-".
std::string directiveFor(const std::string& frame, bool animated) {
  std::string name = frame;
  std::replace(name.begin(), name.end(), '.', '_');
  return (animated ? "texture-animated-" : "texture-") + name;
}

} // namespace

MapView::MapView(const ui::Font* font, ui::SpriteProvider& sprites)
    : font_(font), sprites_(sprites), root_(std::make_shared<gfx::Container>()),
      background_(std::make_shared<gfx::Graphics>()), content_(std::make_shared<gfx::Container>()),
      tip_(std::make_shared<gfx::Container>()) {
  // Child order is paint order: the background lies behind and the tip in front. Only content_
  // moves with the scroll.
  root_->addChild(background_);
  root_->addChild(content_);
  root_->addChild(tip_);
}

// Nothing moves yet; the next show picks a fresh starting position, whereas other calls of show
// keep the player's scroll.
void MapView::reset() { scrolled_ = false; }

void MapView::show(const MapDrawing& drawing, gfx::Vec2 layoutSize, double totalUpscale) {
  drawing_ = drawing;
  layout_ = layoutSize;
  // toDrawing and setTip divide by this value, so zero or a negative falls back to 1.
  upscale_ = totalUpscale > 0 ? totalUpscale : 1;
  if (!scrolled_) {
    scrolled_ = true;
    scroll_ = {std::min(0.0, (layout_.x - drawing_.width) / 2), 0};
    if (drawing_.currentCentre) {
      scroll_.y = drawing_.currentCentre->y - layout_.y / 2;
      if (drawing_.width > layout_.x) {
        scroll_.x = drawing_.currentCentre->x - layout_.x / 2;
      }
    }
  }
  rebuild();
  // A step of 0 still clamps the scroll to the new drawing's size and calls place, which also puts
  // the pinned nodes just made by rebuild in position.
  scrollBy(0);
}

void MapView::scrollBy(double dy, double dx) {
  scroll_.y = std::clamp(scroll_.y + dy, 0.0, std::max(0.0, drawing_.height - layout_.y));
  scroll_.x = std::clamp(scroll_.x + dx, std::min(0.0, (layout_.x - drawing_.width) / 2),
                         std::max(0.0, drawing_.width - layout_.x));
  place();
}

void MapView::place() {
  root_->scale = {upscale_, upscale_};
  content_->position = {-scroll_.x, -scroll_.y};
  for (const auto& [node, x] : pinned_) {
    // content_ is shifted by -scroll_.x, so adding the scroll here cancels it and the node stays
    // at x in the window.
    node->position.x = std::round(x + scroll_.x);
  }
}

void MapView::rebuild() {
  background_->clear();
  background_->fillRect({0, 0, layout_.x, layout_.y}, drawing_.background);
  content_->removeChildren();
  pinned_.clear();
  // Consecutive shapes share one Graphics node. A sprite or text drops it, so later shapes open a
  // new node above; with a single node they would all be painted below the sprite.
  std::shared_ptr<gfx::Graphics> shapes;
  const auto graphics = [&]() -> gfx::Graphics& {
    if (!shapes) {
      shapes = std::make_shared<gfx::Graphics>();
      content_->addChild(shapes);
    }
    return *shapes;
  };
  for (const MapPrimitive& item : drawing_.items) {
    if (const auto* p = std::get_if<MapPolygon>(&item)) {
      std::vector<gfx::Vec2> points;
      for (const ScreenPoint& q : p->points) {
        points.push_back(v(q));
      }
      graphics().fillPolygon(points, p->colour, p->alpha);
    } else if (const auto* l = std::get_if<MapLine>(&item)) {
      graphics().line(v(l->from), v(l->to), l->width, l->colour, l->alpha);
    } else if (const auto* e = std::get_if<MapEllipse>(&item)) {
      // The floor is squashed 2:1, so a circle on it is an ellipse on screen.
      std::vector<gfx::Vec2> points;
      for (int k = 0; k < 16; ++k) {
        const double a = k * 2 * M_PI / 16;
        points.push_back({e->centre.x + e->rx * std::cos(a), e->centre.y + e->ry * std::sin(a)});
      }
      graphics().fillPolygon(points, e->colour);
    } else if (const auto* s = std::get_if<MapSprite>(&item)) {
      ui::SpriteDirective d = ui::parseSpriteDirective(directiveFor(s->frame, s->animated));
      std::optional<gfx::Vec2> size = sprites_.size(d);
      if (!size && !s->fallback.empty()) {
        d = ui::parseSpriteDirective(directiveFor(s->fallback, false));
        size = sprites_.size(d);
      }
      std::shared_ptr<gfx::Container> node = size ? sprites_.make(d) : nullptr;
      // Neither the frame nor its fallback could be made, so the item is skipped. Past this point
      // size is set, which the position below depends on.
      if (!node) {
        continue;
      }
      node->scale = {s->scale, s->scale};
      // Puts the bottom centre on the point: a 16 × 24 frame at scale 2.5 and (100, 200) gets its
      // top left corner at (80, 140).
      node->position = {std::round(s->at.x - size->x * s->scale / 2),
                        std::round(s->at.y - size->y * s->scale)};
      content_->addChild(node);
      shapes.reset();
    } else if (const auto* t = std::get_if<MapText>(&item)) {
      if (!font_ || t->text.empty()) {
        continue;
      }
      ui::TextStyle style;
      style.colour = t->colour;
      style.outline = true;
      auto node = std::make_shared<ui::TextNode>(font_, t->text, style);
      const double size = t->doubleHeight ? 2 : 1;
      node->scale = {size, size};
      double x = t->at.x;
      if (t->align == MapTextAlign::right) {
        // The node's width is measured before scaling, so double-height text has to count it
        // twice.
        x -= node->width() * size;
      } else if (t->align == MapTextAlign::centre) {
        x -= node->width() * size / 2;
      }
      node->position = {std::round(x), std::round(t->at.y)};
      if (t->pinned) {
        // Keeps the aligned but unscrolled x, from which place works out the position anew at each
        // scroll.
        pinned_.push_back({node, x});
      }
      content_->addChild(node);
      shapes.reset();
    }
  }
}

ScreenPoint MapView::toDrawing(gfx::Vec2 windowPoint) const {
  return {windowPoint.x / upscale_ + scroll_.x, windowPoint.y / upscale_ + scroll_.y};
}

std::optional<std::string> MapView::roomAt(gfx::Vec2 windowPoint) const {
  return mapRoomAt(drawing_, toDrawing(windowPoint));
}

std::optional<world::CharacterName> MapView::characterAt(gfx::Vec2 windowPoint) const {
  return mapCharacterAt(drawing_, toDrawing(windowPoint));
}

// The old tip is removed first, so passing no text hides it. The tip sits under the scaled root
// but outside content_, so its point is divided by the upscale and takes no scroll.
void MapView::setTip(const std::optional<std::string>& text, gfx::Vec2 windowPoint) {
  tip_->removeChildren();
  if (!text || !font_) {
    return;
  }
  auto node = std::make_shared<ui::TextNode>(font_, *text, ui::TextStyle{});
  const double x =
      std::clamp(windowPoint.x / upscale_ + 8, 0.0, std::max(0.0, layout_.x - node->width() - 4));
  const double y = std::max(0.0, windowPoint.y / upscale_ - 14);
  auto box = std::make_shared<gfx::Graphics>();
  box->fillRect({-2, -2, node->width() + 4, node->height() + 2}, 0x000000, 0.8);
  tip_->position = {std::round(x), std::round(y)};
  tip_->addChild(box);
  tip_->addChild(node);
}

} // namespace vrw::render
