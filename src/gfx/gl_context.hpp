#pragma once

#include <memory>

namespace vrw::gfx {

// Asks SDL for what the renderer needs (OpenGL 3.3 core, double-buffered RGBA8). Call before
// creating any window that will hold a GL context.
void requestGlAttributes();

// A GL context with no visible window, for tools, tests and benchmarks. Without a display it
// falls back to SDL's offscreen driver.
class HeadlessContext {
public:
  explicit HeadlessContext(int width = 64, int height = 64);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  void makeCurrent();
  // Deletes the context and makes a fresh one: every GL object of the old one is gone.
  void recreate();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::gfx
