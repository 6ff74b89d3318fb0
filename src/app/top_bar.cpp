/*
 * Places the version, an arrow for a newer release and a source link along the window's top, and
 * tells which link lies under a point. The constructor builds the three text nodes under one
 * hidden root; update() then shows, scales and positions them for each frame. linkAt() tests
 * against the positions and scale_ left by the last update(), so it answers for that layout.
 */
#include "app/top_bar.hpp"

#include "ui/font.hpp"
#include "ui/text_node.hpp"

#include <cctype>

namespace vrw::app {

namespace {

constexpr double margin = 2; // game pixels from the window's edges

ui::TextStyle toned(ui::Tone tone) {
  ui::TextStyle s;
  s.tone = tone;
  return s;
}

// Text sizes are unscaled, hence the factor; the right and bottom edges count as outside.
bool inside(const ui::TextNode& n, gfx::Vec2 p, double scale) {
  const double x = n.position.x, y = n.position.y;
  return n.visible && p.x >= x && p.y >= y && p.x < x + n.width() * scale &&
         p.y < y + n.height() * scale;
}

} // namespace

std::string TopBar::versionLabel(const std::string& version) {
  // Skipping one leading v makes "v27.0.0" into " v27"; otherwise no digit would be found and the
  // label would read " vv27.0.0".
  std::size_t start = !version.empty() && (version[0] == 'v' || version[0] == 'V') ? 1 : 0;
  std::size_t end = start;
  while (end < version.size() && std::isdigit(static_cast<unsigned char>(version[end])) != 0) {
    ++end;
  }
  return " v" + (end > start ? version.substr(start, end - start) : version);
}

TopBar::TopBar(const ui::Font& font, const std::string& version)
    : root_(std::make_shared<gfx::Container>()) {
  version_ = std::make_shared<ui::TextNode>(&font, versionLabel(version), toned(ui::Tone::dim));
  ui::TextStyle warn;
  warn.colour = 0xFF3030;
  warn.flashing = true;
  newer_ = std::make_shared<ui::TextNode>(&font, "\u2B06 ", warn);
  source_ =
      std::make_shared<ui::TextNode>(&font, "\u2605 \uE709 Source code", toned(ui::Tone::dim));
  for (const auto& n : {version_, newer_, source_}) {
    root_->addChild(n);
  }
  root_->visible = false;
}

TopBar::~TopBar() = default;

void TopBar::update(const TopBarFrame& f) {
  root_->visible = f.shown;
  if (!f.shown) {
    return;
  }
  scale_ = f.totalUpscale > 0 ? f.totalUpscale : 1;
  source_->setText(f.handheld ? "\u2605" : "\u2605 \uE709 Source code");
  for (const auto& n : {version_, newer_, source_}) {
    n->setTheme(f.theme);
    n->scale = {scale_, scale_};
    n->tick(f.elapsedMs);
  }
  version_->position = {margin * scale_, margin * scale_};
  newer_->visible = f.newerRelease;
  newer_->position = {version_->position.x + version_->width() * scale_, margin * scale_};
  // Right-aligned, so the width must be read after setText: a text 60 wide at scale 2 in a 512
  // window starts at 512 - 62 * 2 = 388.
  source_->position = {f.windowSize.x - (source_->width() + margin) * scale_, margin * scale_};
}

std::optional<std::string> TopBar::linkAt(gfx::Vec2 p) const {
  if (!root_->visible) {
    return std::nullopt;
  }
  if (inside(*version_, p, scale_) || inside(*newer_, p, scale_)) {
    return "releases";
  }
  if (inside(*source_, p, scale_)) {
    return "source";
  }
  return std::nullopt;
}

} // namespace vrw::app
