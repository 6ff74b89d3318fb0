#pragma once

#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace gltest {

// One hidden GL context per test process.
inline vrw::gfx::HeadlessContext& context() {
  static vrw::gfx::HeadlessContext c;
  c.makeCurrent();
  return c;
}

class GlTest : public ::testing::Test {
protected:
  void SetUp() override {
    context();
    renderer = std::make_unique<vrw::gfx::Renderer>();
  }
  void TearDown() override { renderer.reset(); }

  // The node drawn into a w × h picture over opaque black.
  vrw::gfx::Image draw(const vrw::gfx::Container& node, int w, int h) {
    vrw::gfx::RenderTexture target(w, h);
    vrw::gfx::RenderOptions o;
    o.clearAlpha = 1;
    renderer->render(node, target, o);
    return renderer->readPixels(target);
  }

  std::unique_ptr<vrw::gfx::Renderer> renderer;
};

inline std::uint32_t rgba(const vrw::gfx::Image& im, int x, int y) {
  auto p = im.pixel(x, y);
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace gltest
