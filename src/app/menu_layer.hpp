#pragma once

// The dialog layer over the game's picture: the menus' page drawn in the bitmap font with the
// game's sprites, in the theme of the sprite option, covering the whole window.
#include "app/ui_sprites.hpp"
#include "menus/menu_controller.hpp"
#include "render/sheet_meta.hpp"
#include "state/game_slices.hpp"
#include "ui/page.hpp"
#include "ui/page_view.hpp"
#include "ui/theme.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vrw::map {
struct MapInputs;
}
namespace vrw::render {
class MapView;
}

namespace vrw::app {

struct MenuLayerFrame {
  gfx::Vec2 windowSize{256, 192}; // window units
  double totalUpscale = 1;        // window units per game pixel
  bool rotate90 = false;
  bool handheld = false;
  render::SpriteOption spriteOption;
  double nowMs = 0;
  double elapsedMs = 0;
  std::optional<gfx::Vec2> pointer; // the mouse in window units, absent outside the window
  // What the map dialog draws; without it the map shows Quib's starting room of no campaign.
  const map::MapInputs* map = nullptr;
};

class MenuLayer {
public:
  MenuLayer(const ui::Font& font, render::SheetFetcher fetch);
  ~MenuLayer();
  MenuLayer(const MenuLayer&) = delete;
  MenuLayer& operator=(const MenuLayer&) = delete;

  // Draws the page with the focus the stack's top entry holds; an empty page hides the layer.
  void update(const ui::Page& page, const state::GameMenusSlice& menus, const MenuLayerFrame& f);
  const std::shared_ptr<gfx::Container>& root() const { return holder_; }
  bool shown() const { return holder_->visible; }

  // Where the drawing put the items, for the controller's paging and scrolling.
  menus::PageLayout layout() const;
  // Hit tests in window units.
  std::optional<std::string> itemAt(gfx::Vec2 windowPoint) const;
  bool outsideFrame(gfx::Vec2 windowPoint) const;
  // The map also scrolls sideways; pages only up and down.
  void scrollBy(double dy, double dx = 0);
  void scrollText(ui::ScrollStep step) { view_.scroll(step); }
  // The address of a link in the text under the point.
  std::optional<std::string> linkAt(gfx::Vec2 windowPoint) const {
    return shown() ? view_.linkAt(windowPoint) : std::nullopt;
  }

  // The map dialog: whether it is shown, the room under a point (window units), and the tip the
  // cheats show over a room. A failure to build the map is kept for the window to report.
  bool mapShown() const;
  std::optional<std::string> mapRoomAt(gfx::Vec2 windowPoint) const;
  // "quib", "dorl" or "quibdorl" under the point.
  std::optional<std::string> mapCharacterAt(gfx::Vec2 windowPoint) const;
  void setMapTip(const std::optional<std::string>& text, gfx::Vec2 windowPoint = {});
  std::exception_ptr takeMapFailure() { return std::exchange(mapFailure_, nullptr); }

  // The title's characters as last drawn: where each stands (window units), and the one the
  // mouse is over ("quib" or "dorl"), who walks.
  std::optional<gfx::Vec2> headingCentre(std::string_view character) const;
  std::optional<std::string> hoveredCharacter() const { return hovered_; }

  // The page as the view draws it: the title heading as centred text blocks (the hovered
  // character walking), the inputs of a value as its text.
  static ui::Page drawable(const ui::Page& page, std::string_view hovered = {});

private:
  static std::string textureOf(const ui::TitleHeading& h, std::string_view character);
  void updateMap(const MenuLayerFrame& f);

  SheetSprites sprites_;
  ui::PageView view_;
  std::unique_ptr<render::MapView> map_;
  std::string mapKey_;
  std::exception_ptr mapFailure_;
  std::shared_ptr<gfx::Container> holder_;
  std::optional<render::SpriteOption> themeFor_;
  ui::Theme theme_;
  double windowHeight_ = 0;
  std::optional<ui::TitleHeading> heading_; // as last drawn
  std::optional<std::string> hovered_;
};

} // namespace vrw::app
