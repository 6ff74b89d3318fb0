#pragma once

// The cheats panel drawn over the game window: a column on the right of its sections, each a
// title, a text field and a flow of buttons, in the bitmap font; a tab in the bottom-right
// corner (or the key F2) shows and hides it. Clicks and typing go to the panel's model.
#include "gfx/scene.hpp"
#include "menus/cheats_panel.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::ui {
class Font;
}

namespace vrw::app {

inline constexpr const char* cheatsPanelKey = "F2";

class CheatsLayer {
public:
  CheatsLayer(const ui::Font& font, menus::CheatsPanel& panel);

  // Re-lays the panel out when its content or the window changed.
  void update(gfx::Vec2 windowSize);
  const std::shared_ptr<gfx::Container>& root() const { return root_; }

  bool open() const { return open_; }
  void toggle();

  // Window units. True when the point is on the panel or its tab: the event is the panel's.
  bool covers(gfx::Vec2 at) const;
  // A press of the main button: a button runs, a field takes the focus.
  bool press(gfx::Vec2 at);
  void scrollBy(double dy);
  // A key while the panel is open; true when a field took it.
  bool key(const std::string& keyName);

private:
  struct Hit {
    gfx::Rect rect;
    std::string buttonId;
    menus::CheatField field = menus::CheatField::none;
  };
  void layOut(gfx::Vec2 windowSize);
  double textScale(gfx::Vec2 windowSize) const;
  gfx::Rect panelRect() const;
  gfx::Rect tabRect() const;

  const ui::Font& font_;
  menus::CheatsPanel& panel_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Container> content_;
  std::vector<Hit> hits_;
  std::optional<std::vector<menus::CheatSection>> laidOut_;
  std::optional<menus::CheatField> laidOutFocus_;
  gfx::Vec2 windowSize_;
  double scale_ = 1;
  double scroll_ = 0;
  double contentHeight_ = 0;
  bool open_ = false;
  bool dirty_ = true;
};

} // namespace vrw::app
