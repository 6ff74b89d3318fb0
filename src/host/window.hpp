#pragma once

#include "host/app_config.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vrw::host {

// The one game window, with an OpenGL 3.3 core context made current on it. Needs SDL's video
// system started (the host does that).
class Window {
public:
  Window(const AppConfig& config, bool visible);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;
  std::uint32_t id() const;

  std::string title() const;
  void setTitle(const std::string& title);

  bool isFullscreen() const;
  void setFullscreen(bool on);
  // Asks the event loop to end, as if the user had closed the window.
  void close();
  bool closeRequested() const;

  // Inner size in logical pixels, and in device pixels (more on high-DPI screens).
  int width() const;
  int height() const;
  int pixelWidth() const;
  int pixelHeight() const;

  bool vsync() const;
  void swap();
  // Deletes the GL context and makes a new one: a real context loss, for the debug path.
  void recreateGlContext();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the state, logs "Toggling fullscreen, currently: <old> -> <new>", sets the opposite.
void toggleFullscreen(Window& window);

// Puts the text on the system clipboard; false when that failed (no video system, no memory).
bool copyToClipboard(const std::string& text);

} // namespace vrw::host
