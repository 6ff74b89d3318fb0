#pragma once

// gfx/ is the GL scene graph and its renderer: textures, sprites, containers, filters and
// render targets, with no notion of the game. What the game looks like is drawn by render/.
#include "gfx/geometry.hpp"
#include "gfx/render_list.hpp"
#include "gfx/scene.hpp"
#include "gfx/texture.hpp"
#include "image/image.hpp"

#include <functional>
#include <memory>

namespace vrw::gfx {

using image::Image;

struct RendererOptions {
  Colour background = 0x000000;
  // Snap sprite corners to whole target pixels (crisp pixel art).
  bool roundPixels = true;
};

struct RenderOptions {
  bool clear = true;
  Colour clearColour = 0x000000;
  double clearAlpha = 0;
  // Placed before the node's own transform; the node's parents are ignored.
  Matrix transform;
};

enum class ContextEvent { lost, restored };

// Draws scenes with OpenGL 3.3 core. Needs a current context when created and whenever it is
// used. Sizes are logical pixels; the screen may have more device pixels (high DPI).
class Renderer {
public:
  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void resize(int logicalWidth, int logicalHeight, int pixelWidth, int pixelHeight);
  int width() const;
  int height() const;
  double resolution() const;
  void setBackground(Colour colour);

  // The stage onto the screen (the current context's default framebuffer).
  void render(const Container& stage);
  // A node into a render texture, as if it had no parents.
  void render(const Container& node, RenderTexture& target, const RenderOptions& options = {});

  // The screen as last rendered (before the buffers are swapped), in device pixels.
  // Waits until the GPU has finished everything drawn so far (for timing).
  void finish();

  Image readScreen();
  Image readPixels(const RenderTexture& target);

  // What the last render call did.
  const RenderStats& lastStats() const;

  // Drops every GPU object, as when the context is lost; rendering does nothing until
  // restoreContext() re-creates them (textures re-upload from their pixels, render textures
  // come back empty). Listeners hear of both.
  void loseContext();
  void restoreContext();
  bool contextLost() const;
  int addContextListener(ContextEvent event, std::function<void()> listener);
  void removeContextListener(int id);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::gfx
