/*
 * Runs the program around the game: configuration first, then SDL and the window, then a loop of
 * events, one client frame, a buffer swap and a possible sleep. run() turns exceptions into a
 * message and status 101, while runWindow() owns the session and the loop. exit() and relaunch()
 * only set flags, which the loop reads between events and before a frame, so both return to their
 * caller. A relaunch happens only after runWindow() has cleaned up.
 */
#include "host/host.hpp"

#include "core/log.hpp"
#include "host/resource_table.hpp"
#include "host/sdl_input.hpp"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vrw::host {

namespace {

constexpr int failureStatus = 101;

std::string oneLine(const std::exception_ptr& e) {
  std::string line;
  for (const auto& m : core::errorChain(e)) {
    line += (line.empty() ? "" : ": ") + m;
  }
  return line;
}

// SDL's video, events and controllers for the life of the window.
struct SdlSession {
  SdlSession() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      throw core::Error(std::string("cannot start the video system: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drawing off screen, and the game would run unseen.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // Either driver is accepted when SDL_VIDEODRIVER names it, so "dummy" passes if the variable
    // says "dummy".
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      // A destructor does not run for an object whose constructor throws, so SDL is shut down by
      // hand.
      SDL_Quit();
      throw core::Error("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                        "not set or cannot be reached)");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      core::logWarn(std::string("gamepads are not available: ") + SDL_GetError());
    }
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

const std::vector<std::string> fullscreenShortcuts = {"F11", "Alt+Enter"};

} // namespace

FramePacer::FramePacer(std::optional<double> maxFps, bool vsync) {
  if (maxFps && *maxFps > 0) {
    intervalMs_ = 1000 / *maxFps;
  } else if (!vsync) {
    intervalMs_ = 1000.0 / 60;
  } else {
    watchVsync_ = true;
  }
}

// At 60 frames a second, a frame lasting from 100 to 105 ms leaves 100 + 16.7 - 105 = 11.7 ms to
// wait; one longer than the interval gives 0.
double FramePacer::delayAfterFrame(double frameStartMs, double frameEndMs) {
  if (watchVsync_) {
    constexpr int sample = 30;
    if (frames_ == 0) {
      firstStartMs_ = frameStartMs;
    } else if (frames_ == sample) {
      // The first 30 intervals are averaged once: 60 ms in all is 2 ms a frame, so pacing to 60 a
      // second takes over from here on.
      watchVsync_ = false;
      // Frames closer than 4 ms mean the swap did not wait for the display.
      if ((frameStartMs - firstStartMs_) / sample < 4) {
        intervalMs_ = 1000.0 / 60;
      }
    }
    ++frames_;
  }
  return intervalMs_ > 0 ? std::max(0.0, frameStartMs + intervalMs_ - frameEndMs) : 0;
}

Host::Host() = default;
Host::~Host() = default;

Window& Host::window() {
  if (!window_) {
    throw core::Error("the window is not open");
  }
  return *window_;
}

void Host::exit(int code) {
  // The first call wins: exit(3) followed by exit(0) still ends with 3.
  if (!done_) {
    done_ = true;
    exitCode_ = code;
  }
}

void Host::relaunch() {
  relaunch_ = true;
  exit(0);
}

void Host::openUrl(const std::string& url, const std::string& with) { urls_.open(url, with); }

int Host::addResizeListener(std::function<void(int, int)> listener) {
  int id = nextListener_++;
  resizeListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Host::removeResizeListener(int id) {
  std::erase_if(resizeListeners_, [id](const auto& l) { return l.first == id; });
}

int Host::run(const HostOptions& options, HostClient& client) {
  options_ = options;
  done_ = false;
  relaunch_ = false;
  exitCode_ = 0;
  // The services (shortcuts, the address opener, process control) are members, ready now.
  try {
    runOnThreadWithStack(
        [this] {
          config_ = options_.buildConfig ? options_.buildConfig()
                                         : buildAppConfig(ResourceTable::embedded());
        },
        options_.configurationStack);
  } catch (const ThreadStartError& e) {
    std::cerr << e.what() << "\n";
    return failureStatus;
  } catch (...) {
    std::cerr << "application context failed during creation: " << oneLine(std::current_exception())
              << "\n";
    return failureStatus;
  }
  int status = 0;
  try {
    status = runWindow(client);
  } catch (...) {
    std::cerr << "running the application failed: " << oneLine(std::current_exception()) << "\n";
    return failureStatus;
  }
  // The window and SDL are gone by now. relaunchNow() returns only when the program could not be
  // executed, hence status 1.
  if (relaunch_) {
    relaunchNow();
    return 1;
  }
  return status;
}

// Destroyed before the SdlSession declared ahead of it in runWindow(), so the client can still use
// the window in stop(), and input and window are closed before SDL_Quit().
struct Host::Loop {
  Host& host;
  HostClient& client;
  SdlInput input;
  bool started = false;

  ~Loop() {
    // A client whose start() threw is not stopped. An exception must not leave a destructor, so a
    // failing stop() is only logged.
    if (started) {
      try {
        client.stop(host);
      } catch (...) {
        core::logError("stopping the game failed: " + oneLine(std::current_exception()));
      }
    }
    input.closeAll();
    host.window_.reset();
  }

  void handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      host.exit(0);
      return;
    }
    Window& w = *host.window_;
    for (auto& event : input.translate(e, w.width(), w.height())) {
      if (const auto* key = std::get_if<KeyEvent>(&event);
          key && key->down && host.shortcuts_.dispatch(*key)) {
        // A key press taken by a shortcut goes no further; its release is still passed on.
        continue;
      }
      if (const auto* r = std::get_if<ResizeEvent>(&event)) {
        // Walks a copy so that a listener may add or remove listeners; such changes count from the
        // next resize.
        auto listeners = host.resizeListeners_;
        for (const auto& [id, fn] : listeners) {
          fn(r->width, r->height);
        }
      }
      host.gamepads_.apply(event);
      if (host.sink_ != nullptr) {
        host.sink_->onInput(event);
      }
    }
  }
};

int Host::runWindow(HostClient& client) {
  SdlSession sdl;
  window_ = std::make_unique<Window>(config_, options_.showWindow);
  Loop loop{*this, client, {}, false};
  client.start(*this);
  loop.started = true;

  FramePacer pacer(options_.maxFps, window_->vsync());
  const Uint64 origin = SDL_GetPerformanceCounter();
  const auto frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  auto now = [&] {
    return static_cast<double>(SDL_GetPerformanceCounter() - origin) * 1000 / frequency;
  };
  while (!done_) {
    SDL_Event e;
    while (!done_ && SDL_PollEvent(&e) != 0) {
      loop.handle(e);
    }
    if (window_->closeRequested()) {
      exit(0);
    }
    if (done_) {
      break;
    }
    urls_.reap();
    double start = now();
    client.frame(*this, start);
    window_->swap();
    double wait = pacer.delayAfterFrame(start, now());
    // SDL_Delay takes whole milliseconds, so 11.7 sleeps for 11 and anything below 1 is skipped.
    if (wait >= 1) {
      SDL_Delay(static_cast<Uint32>(wait));
    }
  }
  return exitCode_;
}

void Host::relaunchNow() {
  std::vector<std::string> args{"varrowind"};
  args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) {
    // These pointers lead into the strings of args, so args must stay unchanged until execv(),
    // which also needs the closing null pointer.
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  // execv() replaces the process without flushing stream buffers, so pending output would be lost.
  std::cout.flush();
  std::cerr.flush();
  execv(options_.relaunchProgram.c_str(), argv.data());
  std::cerr << "relaunch failed: cannot execute " << options_.relaunchProgram << ": "
            << std::strerror(errno) << "\n";
}

// The callback keeps a reference to host, so host must outlive the registration.
void registerFullscreenShortcuts(Host& host) {
  host.shortcuts().registerShortcuts(
      fullscreenShortcuts, [&host](const std::string&) { toggleFullscreen(host.window()); });
}

void unregisterFullscreenShortcuts(Host& host) {
  host.shortcuts().unregisterShortcuts(fullscreenShortcuts);
}

} // namespace vrw::host
