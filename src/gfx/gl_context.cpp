/*
 * Opens an OpenGL 3.3 core context through SDL on a hidden window. Construction starts the video
 * system, sets the attributes, then makes the window and the context; a failed step undoes the
 * earlier ones before it throws. The destructor takes them down in reverse order.
 */
#include "gfx/gl_context.hpp"

#include "core/error.hpp"

#include <SDL.h>
#include <cstdlib>

namespace vrw::gfx {

void requestGlAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  // No depth or stencil bits are asked for, so drawing to the window cannot count on either test.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

struct HeadlessContext::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

HeadlessContext::HeadlessContext(int width, int height) : impl_(std::make_unique<Impl>()) {
  // An explicit driver choice or a display wins. The hint has to come before the video system
  // starts, which is when SDL picks its driver.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw core::Error(std::string("cannot start the video system: ") + SDL_GetError());
  }
  requestGlAttributes();
  impl_->window = SDL_CreateWindow("Varrowind", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (impl_->window == nullptr) {
    // The message is copied first because the cleanup calls may replace it. Cleanup is done here
    // since a destructor does not run for an object whose constructor throws.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw core::Error("cannot open a window for drawing: " + why);
  }
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (impl_->context == nullptr) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw core::Error("cannot create an OpenGL 3.3 context: " + why);
  }
}

HeadlessContext::~HeadlessContext() {
  SDL_GL_DeleteContext(impl_->context);
  SDL_DestroyWindow(impl_->window);
  // SDL counts starts of a subsystem, so this balances the constructor's start and leaves other
  // users' video running.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void HeadlessContext::makeCurrent() { SDL_GL_MakeCurrent(impl_->window, impl_->context); }

void HeadlessContext::recreate() {
  SDL_GL_DeleteContext(impl_->context);
  // SDL makes a new context current, so no makeCurrent is needed after this. If it fails, the
  // window is still owned and goes with the object.
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (impl_->context == nullptr) {
    throw core::Error(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
  }
}

} // namespace vrw::gfx
