#pragma once

// The strip along the window's top while the mouse is in use or the on-screen controls show:
// the game's major version on the left (with a flashing red arrow when a newer release is out),
// a link to the source on the right. Both are links; an unset address does nothing.
#include "gfx/scene.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vrw::ui {
class Font;
class TextNode;
struct Theme;
} // namespace vrw::ui

namespace vrw::app {

struct TopBarFrame {
  gfx::Vec2 windowSize{256, 192}; // window units
  double totalUpscale = 1;        // window units per game pixel
  bool handheld = false;          // the words of the source link are left out
  bool shown = false;
  bool newerRelease = false;
  double elapsedMs = 0;
  const ui::Theme* theme = nullptr;
};

class TopBar {
public:
  // `version` is the full version text ("27.0.0"); the bar shows its major number.
  TopBar(const ui::Font& font, const std::string& version);
  ~TopBar();

  void update(const TopBarFrame& f);
  const std::shared_ptr<gfx::Container>& root() const { return root_; }
  // "releases" (the version) or "source" under a point in window units, while shown.
  std::optional<std::string> linkAt(gfx::Vec2 windowPoint) const;

  // " v27" for "27.0.0"; " v" and the text itself when it has no major number.
  static std::string versionLabel(const std::string& version);

private:
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<ui::TextNode> version_, newer_, source_;
  double scale_ = 1;
};

} // namespace vrw::app
