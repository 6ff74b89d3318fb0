#pragma once

#include "host/app_config.hpp"
#include "host/input_events.hpp"
#include "host/shortcuts.hpp"
#include "host/url_opener.hpp"
#include "host/window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrw::host {

class Host;

// The game as the host sees it.
class HostClient {
public:
  virtual ~HostClient() = default;
  // The window and its GL context exist.
  virtual void start(Host& host) = 0;
  // Once per displayed frame, before the buffers are swapped; `nowMs` counts from start-up.
  virtual void frame(Host& host, double nowMs) = 0;
  // The loop has ended; the GL context is still current.
  virtual void stop(Host&) {}
};

struct HostOptions {
  // The command line after the program name, given again on relaunch.
  std::vector<std::string> arguments;
  // What relaunch executes.
  std::string relaunchProgram = "/proc/self/exe";
  // Caps the frame rate (for testing); otherwise VSync paces the loop.
  std::optional<double> maxFps;
  bool showWindow = true;
  // Builds the configuration; by default from the embedded resources.
  std::function<AppConfig()> buildConfig;
  std::size_t configurationStack = configurationStackBytes;
};

// Spaces frames out: to the requested rate, or to 60 a second when VSync is missing or turns
// out not to wait (some virtual displays accept it and return at once).
class FramePacer {
public:
  FramePacer(std::optional<double> maxFps, bool vsync);
  // How long to sleep after a frame that began and ended at these times.
  double delayAfterFrame(double frameStartMs, double frameEndMs);
  double intervalMs() const { return intervalMs_; }

private:
  double intervalMs_ = 0;
  bool watchVsync_ = false;
  int frames_ = 0;
  double firstStartMs_ = 0;
};

// The program around the game: its services, the window "main" and the event loop.
class Host {
public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // In order: the three services, the configuration (built on a thread with an 8 MiB stack),
  // the window, then the event loop until the window closes or exit() is called. Returns the
  // exit status; 101 with a message on standard error when start-up or the loop fails. After
  // relaunch() it executes the program again instead of returning.
  int run(const HostOptions& options, HostClient& client);

  void exit(int code = 0);
  void relaunch();
  void openUrl(const std::string& url, const std::string& with = "");
  GlobalShortcuts& shortcuts() { return shortcuts_; }
  UrlOpener& urls() { return urls_; }

  // Valid from the client's start() to its stop().
  Window& window();
  const AppConfig& config() const { return config_; }

  // Every input event goes here (none is kept when no sink is set).
  void setInputSink(InputSink* sink) { sink_ = sink; }
  const GamepadTable& gamepads() const { return gamepads_; }
  int addResizeListener(std::function<void(int width, int height)> listener);
  void removeResizeListener(int id);

private:
  struct Loop;
  int runWindow(HostClient& client);
  void relaunchNow();

  HostOptions options_;
  AppConfig config_;
  GlobalShortcuts shortcuts_;
  UrlOpener urls_;
  GamepadTable gamepads_;
  InputSink* sink_ = nullptr;
  std::unique_ptr<Window> window_;
  std::vector<std::pair<int, std::function<void(int, int)>>> resizeListeners_;
  int nextListener_ = 1;
  bool done_ = false;
  bool relaunch_ = false;
  int exitCode_ = 0;
};

// Binds "F11" and "Alt+Enter" to toggling full-screen, and takes them away again.
void registerFullscreenShortcuts(Host& host);
void unregisterFullscreenShortcuts(Host& host);

} // namespace vrw::host
