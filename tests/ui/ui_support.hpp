/*
 * Supplies what the UI tests share: one font parsed once per process, a sprite provider with fixed
 * sizes, and a fixture that draws a node off screen and reads the pixels back. Layout tests need
 * just the font and the stub, while tests that draw derive from the fixture to have a GL context.
 */
#pragma once

// A font read from the artist's source, a sprite stub and a GL fixture for the UI tests.
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "ui/font.hpp"
#include "ui/sprite_provider.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace vrw::ui::testing {

inline const Font& gameFont() {
  static const Font font = [] {
    std::ifstream in(std::string(VRW_SOURCE_DIR) + "/resources/font/glyphs.txt");
    return Font::fromSource(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return font;
}

// Sprites as flat squares: "texture-bag" 16 × 16, animations 24 × 24, names with "tall" 16 × 40;
// names containing "nothing" are unknown.
class StubSprites : public SpriteProvider {
public:
  // The order matters: unknown names are refused first, and "tall" is tested before animation, so
  // an animated tall sprite is still 16 × 40.
  std::optional<gfx::Vec2> size(const SpriteDirective& d) override {
    if (d.texture.empty() || d.texture.find("nothing") != std::string::npos) {
      return std::nullopt;
    }
    if (d.texture.find("tall") != std::string::npos) {
      return gfx::Vec2{16, 40};
    }
    return d.animated() ? gfx::Vec2{24, 24} : gfx::Vec2{16, 16};
  }
  std::shared_ptr<gfx::Container> make(const SpriteDirective& d) override {
    auto s = size(d);
    if (!s) {
      return nullptr;
    }
    ++made;
    auto g = std::make_shared<gfx::Graphics>();
    const gfx::Colour c = d.animated() ? 0x2EA17C : 0xE55F44;
    g->fillRect({0, 0, s->x, s->y}, c);
    g->fillRect({3, 3, s->x - 6, s->y - 6}, 0xFFD097);
    return g;
  }
  // Counts the sprites really built; a request for an unknown name returns null before the count
  // goes up.
  int made = 0;
};

// Made on first use and kept until the program ends, but made current again on every call.
inline gfx::HeadlessContext& glContext() {
  static gfx::HeadlessContext c;
  c.makeCurrent();
  return c;
}

class GlFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The context must be current before the renderer is created.
    glContext();
    renderer = std::make_unique<gfx::Renderer>();
  }
  // Drops the renderer after each test, while the shared context still exists.
  void TearDown() override { renderer.reset(); }
  image::Image draw(const gfx::Container& node, int w, int h) {
    gfx::RenderTexture target(w, h);
    gfx::RenderOptions o;
    o.clearAlpha = 1;
    renderer->render(node, target, o);
    return renderer->readPixels(target);
  }
  std::unique_ptr<gfx::Renderer> renderer;
};

} // namespace vrw::ui::testing
