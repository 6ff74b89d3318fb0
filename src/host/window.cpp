/*
 * Wraps one SDL window and its OpenGL context behind a private Impl, so the header needs no SDL
 * types. The constructor sets the GL attributes, opens the window, gives it an icon and then makes
 * the context; the destructor undoes this in reverse. Sizes, title and full-screen state are asked
 * from SDL on each call, while the label, vsync result, close request and last windowed size are
 * kept in Impl.
 */
#include "host/window.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "gfx/gl_context.hpp"

#include <SDL.h>

namespace vrw::host {

struct Window::Impl {
  std::string label;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool vsync = false;
  bool closeRequested = false;
  int windowedWidth = 0;
  int windowedHeight = 0;

  void makeContext() {
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
      throw core::Error(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
    }
    // Zero means the swap interval was accepted. A refusal is not an error: the window still works
    // and vsync() reports false.
    vsync = SDL_GL_SetSwapInterval(1) == 0;
  }
};

Window::Window(const AppConfig& config, bool visible) : impl_(std::make_unique<Impl>()) {
  impl_->label = config.window.label;
  // Must come before SDL_CreateWindow, because SDL picks the window's pixel format from these
  // attributes.
  gfx::requestGlAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  impl_->window =
      SDL_CreateWindow(config.window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       config.window.width, config.window.height, flags);
  if (impl_->window == nullptr) {
    throw core::Error(std::string("cannot open the window: ") + SDL_GetError());
  }
  if (!config.icons.empty()) {
    // SDL takes one picture; the largest scales down best.
    const image::Image& icon = config.icons.back();
    // The surface borrows the icon's pixels, with rows of width * 4 bytes, so the picture must
    // outlive it. If no surface can be made, the window simply opens without this icon.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (s != nullptr) {
      SDL_SetWindowIcon(impl_->window, s);
      SDL_FreeSurface(s);
    }
  }
  try {
    impl_->makeContext();
  } catch (...) {
    // A constructor that throws never gets its destructor run, and Impl holds a bare pointer, so
    // the window has to be destroyed by hand here.
    SDL_DestroyWindow(impl_->window);
    throw;
  }
}

Window::~Window() {
  SDL_GL_DeleteContext(impl_->context);
  SDL_DestroyWindow(impl_->window);
}

const std::string& Window::label() const { return impl_->label; }
std::uint32_t Window::id() const { return SDL_GetWindowID(impl_->window); }

std::string Window::title() const { return SDL_GetWindowTitle(impl_->window); }

void Window::setTitle(const std::string& title) {
  SDL_SetWindowTitle(impl_->window, title.c_str());
}

bool Window::isFullscreen() const {
  return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::setFullscreen(bool on) {
  // Also protects the saved size: a second switch to full-screen would otherwise store the
  // full-screen size as the windowed one.
  if (on == isFullscreen()) {
    return;
  }
  if (on) {
    // Has to be read before the switch, while the window still has its windowed size.
    SDL_GetWindowSize(impl_->window, &impl_->windowedWidth, &impl_->windowedHeight);
  }
  if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    core::logWarn(std::string("cannot change full-screen: ") + SDL_GetError());
    return;
  }
  // Without a window manager nobody gives the window its size back; do it ourselves.
  if (!on && impl_->windowedWidth > 0) {
    SDL_SetWindowSize(impl_->window, impl_->windowedWidth, impl_->windowedHeight);
  }
}

// Only sets a flag; the window and its context stay usable until the object is destroyed.
void Window::close() { impl_->closeRequested = true; }
bool Window::closeRequested() const { return impl_->closeRequested; }

namespace {

std::pair<int, int> logicalSize(SDL_Window* w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  return {width, height};
}

std::pair<int, int> drawableSize(SDL_Window* w) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(w, &width, &height);
  return {width, height};
}

} // namespace

int Window::width() const { return logicalSize(impl_->window).first; }
int Window::height() const { return logicalSize(impl_->window).second; }
int Window::pixelWidth() const { return drawableSize(impl_->window).first; }
int Window::pixelHeight() const { return drawableSize(impl_->window).second; }

bool Window::vsync() const { return impl_->vsync; }

void Window::swap() { SDL_GL_SwapWindow(impl_->window); }

void Window::recreateGlContext() {
  // Textures, buffers and shaders of the old context are lost with it, so the caller has to create
  // them again. makeContext also requests vsync anew, since the swap interval belongs to the
  // current context.
  SDL_GL_DeleteContext(impl_->context);
  impl_->context = nullptr;
  impl_->makeContext();
}

bool copyToClipboard(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void toggleFullscreen(Window& window) {
  bool now = window.isFullscreen();
  core::logInfo(std::string("Toggling fullscreen, currently: ") + (now ? "true" : "false") +
                " -> " + (now ? "false" : "true"));
  window.setFullscreen(!now);
}

} // namespace vrw::host
