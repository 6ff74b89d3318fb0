// Window behaviour on a real X window (run through scripts/with-xvfb).
#include "host/host.hpp"

#include "core/log.hpp"

#include <SDL.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using namespace vrw::host;

namespace {

// Steps run in turn, one or more frames each: a step returns true when it is done. A step
// that waits too long fails the test instead of hanging it.
class Steps : public HostClient {
public:
  // Filled in by the test before the run. A step that returns false is called again in the next
  // frame, so one with a lasting effect, such as pushing a key, has to return true at once.
  std::vector<std::function<bool(Host&)>> steps;

  void start(Host&) override {}
  void frame(Host& host, double) override {
    // Running out of steps is the normal end: exit status 0 tells the test that the list was
    // worked through.
    if (next >= steps.size()) {
      host.exit(0);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // At most one step finishes per frame, which leaves room for events pushed by one step to be
    // handled before the next step looks.
    if (steps[next](host)) {
      ++next;
      stepStarted = now;
    } else if (now - stepStarted > std::chrono::seconds(20)) {
      // Time, not frames: a loaded machine takes long to resize a window.
      ADD_FAILURE() << "step " << next << " never finished";
      // The status differs from the 0 the tests expect, so the run's result shows the timeout as
      // well.
      host.exit(1);
    }
  }

private:
  std::size_t next = 0;
  // Set when the client is built and again whenever a step finishes, so starting the host counts
  // towards the first step's 20 seconds.
  std::chrono::steady_clock::time_point stepStarted = std::chrono::steady_clock::now();
};

HostOptions options() {
  HostOptions o;
  // At 500 frames a second a frame takes about 2 ms, so steps that wait for several frames stay
  // quick.
  o.maxFps = 500;
  return o;
}

// Queues a press and a release for the host's loop to pick up later; nothing has happened yet when
// this returns. The modifier travels inside the event because no real key is held down.
void pressAndRelease(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
  for (bool down : {true, false}) {
    // Zeroing the event also leaves its repeat field at 0, so the press counts as a fresh one.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
}

} // namespace

TEST(FullscreenShortcuts, PressingTwiceReturnsToTheStartingState) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode scan;
    Uint16 mod;
  };
  const Case cases[] = {{"F11", SDLK_F11, SDL_SCANCODE_F11, 0},
                        {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT}};
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    // Declared after lines and before host, the sink is destroyed between them: it can still take
    // messages while the host shuts down, and the vector it writes to is still there.
    vrw::core::ScopedLogSink sink([&](vrw::core::LogLevel, std::string_view l) {
      if (l.starts_with("Toggling fullscreen")) {
        lines.emplace_back(l);
      }
    });
    Host host;
    Steps client;
    std::vector<std::pair<int, int>> resizes;
    client.steps = {
        [&](Host& h) {
          registerFullscreenShortcuts(h);
          h.addResizeListener([&](int w, int hh) { resizes.emplace_back(w, hh); });
          EXPECT_FALSE(h.window().isFullscreen());
          // The toggle takes effect in a later frame, so the step ends here and the next one
          // polls. It waits for both the fullscreen flag and the width of 1024, since the window
          // may be resized after the flag changes.
          pressAndRelease(c.sym, c.scan, c.mod);
          return true;
        },
        [&](Host& h) { return h.window().isFullscreen() && h.window().width() == 1024; },
        [&](Host&) {
          pressAndRelease(c.sym, c.scan, c.mod);
          return true;
        },
        [&](Host& h) { return !h.window().isFullscreen() && h.window().width() == 800; },
        [&](Host&) {
          // The listener may hear of the size later than the window reports it, hence a step of
          // its own. Only the last size counts; the emptiness check guards back().
          return !resizes.empty() && resizes.back() == std::pair{800, 600};
        },
    };
    EXPECT_EQ(host.run(options(), client), 0) << c.name;
    EXPECT_EQ(lines, (std::vector<std::string>{"Toggling fullscreen, currently: false -> true",
                                               "Toggling fullscreen, currently: true -> false"}))
        << c.name;
    // The screen's size was announced on the way in.
    EXPECT_NE(std::find(resizes.begin(), resizes.end(), std::pair{1024, 768}), resizes.end())
        << c.name;
  }
}

TEST(FullscreenShortcuts, AreGoneOnceUnregistered) {
  Host host;
  Steps client;
  int frames = 0;
  client.steps = {[&](Host& h) {
                    registerFullscreenShortcuts(h);
                    unregisterFullscreenShortcuts(h);
                    // The key is pushed after the shortcuts were added and taken away again, so a
                    // handler left behind would still catch it.
                    pressAndRelease(SDLK_F11, SDL_SCANCODE_F11, 0);
                    return true;
                  },
                  [&](Host& h) {
                    EXPECT_FALSE(h.window().isFullscreen());
                    // Looking once could come before the key is handled; ten frames give a stray
                    // toggle time to show.
                    return ++frames == 10;
                  }};
  EXPECT_EQ(host.run(options(), client), 0);
}

TEST(WindowClose, EndsTheProgramWithStatusZero) {
  Host host;
  Steps client;
  client.steps = {[&](Host& h) {
                    EXPECT_EQ(h.window().width(), 800);
                    EXPECT_EQ(h.window().height(), 600);
                    SDL_Event e{};
                    e.type = SDL_WINDOWEVENT;
                    e.window.event = SDL_WINDOWEVENT_CLOSE;
                    // SDL numbers windows from 1, so a zeroed id would name no window and the
                    // close would not be tied to this one.
                    e.window.windowID = h.window().id();
                    SDL_PushEvent(&e);
                    return true;
                  },
                  [](Host& h) {
                    h.exit(5); // not reached: the close ends the loop first
                    return true;
                  }};
  EXPECT_EQ(host.run(options(), client), 0);
}
