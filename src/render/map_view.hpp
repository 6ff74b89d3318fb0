#pragma once

// The map dialog's picture: a MapDrawing made into shapes, sheet sprites and bitmap-font text,
// scrolled so the current room is in view, with an optional tip (the cheats' room ids).
#include "gfx/scene.hpp"
#include "render/map_drawing.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrw::ui {
class Font;
class SpriteProvider;
} // namespace vrw::ui

namespace vrw::render {

class MapView {
public:
  // The font may be null: the map then draws no text.
  MapView(const ui::Font* font, ui::SpriteProvider& sprites);

  // Rebuilds the picture for a new drawing; layoutSize in game pixels, drawn at totalUpscale
  // window units per game pixel. The first drawing after reset() scrolls to the current room.
  void show(const MapDrawing& drawing, gfx::Vec2 layoutSize, double totalUpscale);
  // Forgets the scroll, so the next opening centres the current room again.
  void reset();
  void scrollBy(double dy, double dx = 0);
  double scrollY() const { return scroll_.y; }

  const std::shared_ptr<gfx::Container>& root() const { return root_; }

  // The room whose cell is under a point in window units.
  std::optional<std::string> roomAt(gfx::Vec2 windowPoint) const;
  std::optional<world::CharacterName> characterAt(gfx::Vec2 windowPoint) const;
  // A tip next to the point (window units); nothing hides it.
  void setTip(const std::optional<std::string>& text, gfx::Vec2 windowPoint = {});

private:
  void rebuild();
  void place();
  ScreenPoint toDrawing(gfx::Vec2 windowPoint) const;

  const ui::Font* font_;
  ui::SpriteProvider& sprites_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Graphics> background_;
  std::shared_ptr<gfx::Container> content_;
  std::shared_ptr<gfx::Container> tip_;
  MapDrawing drawing_;
  std::vector<std::pair<std::shared_ptr<gfx::Container>, double>> pinned_; // and their own x
  gfx::Vec2 layout_{256, 192};
  double upscale_ = 1;
  gfx::Vec2 scroll_;
  bool scrolled_ = false;
};

} // namespace vrw::render
