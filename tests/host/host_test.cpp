/*
 * Runs a whole Host, with its window hidden, against a client that plays back a list of actions,
 * one per frame. The client logs start and stop, so a test can compare the order of the life cycle
 * as one string along with the status that run returns. Window, quit and key events are put into
 * SDL's own queue from inside a frame and are handled as the loop goes on. Failures are checked
 * through the text written to the error stream.
 */
#include "host/host.hpp"

#include "core/log.hpp"

#include <SDL.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace vrw::host;

namespace {

// A client that runs a script of actions, one per frame.
class ScriptedClient : public HostClient {
public:
  // Entry i runs in frame i. Once the list is used up frames go on doing nothing, so a script has
  // to end the loop itself.
  std::vector<std::function<void(Host&)>> script;
  std::string log;
  std::vector<double> times;

  void start(Host& host) override { log += "start(" + host.window().label() + ") "; }
  void frame(Host& host, double nowMs) override {
    times.push_back(nowMs);
    if (frames < script.size()) {
      script[frames](host);
    }
    ++frames;
    if (frames > 200) {
      host.exit(99); // a script that never ends the loop fails the test, not the run
    }
  }
  void stop(Host&) override { log += "stop"; }

private:
  std::size_t frames = 0;
};

HostOptions quietOptions() {
  HostOptions o;
  o.showWindow = false;
  // A high limit keeps the waits between frames short.
  o.maxFps = 1000;
  return o;
}

void push(SDL_Event e) { SDL_PushEvent(&e); }

// Sets both the key code, which depends on the keyboard layout, and the scan code, which stands
// for the physical key.
SDL_Event key(bool down, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scan;
  e.key.keysym.mod = mod;
  return e;
}

} // namespace

TEST(HostStartUp, ConfigurationOnItsOwnThreadThenTheWindowThenTheLoop) {
  Host host;
  ScriptedClient client;
  std::thread::id configThread;
  HostOptions o = quietOptions();
  // Runs on another thread but writes to the log without a lock. That works because the host needs
  // the returned configuration before it can open the window, so start cannot write at the same
  // time.
  o.buildConfig = [&] {
    configThread = std::this_thread::get_id();
    client.log += "config ";
    AppConfig c;
    c.window.title = "Varrowind";
    return c;
  };
  client.script = {[](Host& h) {
                     // The configuration sets just a title, so these are the default sizes.
                     EXPECT_EQ(h.window().width(), 800);
                     EXPECT_EQ(h.window().height(), 600);
                   },
                   [](Host& h) { h.exit(); }};
  EXPECT_EQ(host.run(o, client), 0);
  EXPECT_EQ(client.log, "config start(main) stop");
  EXPECT_NE(configThread, std::this_thread::get_id());
  ASSERT_EQ(client.times.size(), 2u);
  EXPECT_LT(client.times[0], client.times[1]);
}

TEST(HostExit, StatusComesFromExitOrClosingTheWindow) {
  struct Case {
    const char* what;
    std::function<void(Host&)> action;
    int status;
  };
  const Case cases[] = {
      {"exit with a code", [](Host& h) { h.exit(3); }, 3},
      {"exit without one", [](Host& h) { h.exit(); }, 0},
      {"window close",
       [](Host& h) {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_CLOSE;
         // The event names its window by id, as SDL does for a real click on the close button.
         e.window.windowID = h.window().id();
         push(e);
       },
       0},
      {"quit",
       [](Host&) {
         SDL_Event e{};
         e.type = SDL_QUIT;
         push(e);
       },
       0},
      {"close()", [](Host& h) { h.window().close(); }, 0},
  };
  for (const auto& c : cases) {
    Host host;
    ScriptedClient client;
    // The empty first action lets one ordinary frame pass before the loop is told to end.
    client.script = {[](Host&) {}, c.action};
    EXPECT_EQ(host.run(quietOptions(), client), c.status) << c.what;
    EXPECT_EQ(client.log, "start(main) stop") << c.what;
  }
}

TEST(HostFailures, EndWithStatus101AndAOneLineMessage) {
  {
    Host host;
    ScriptedClient client;
    HostOptions o = quietOptions();
    // With no configuration the client is never started, so it is not stopped either and its log
    // stays empty.
    o.buildConfig = []() -> AppConfig { throw vrw::core::Error("icon missing"); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(o, client), 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "application context failed during creation: icon missing\n");
    EXPECT_EQ(client.log, "");
  }
  {
    Host host;
    ScriptedClient client;
    HostOptions o = quietOptions();
    // No address space can hold a stack this large, so creating the thread has to fail. Only the
    // start of the message is compared, since the size follows it.
    o.configurationStack = std::numeric_limits<std::size_t>::max() / 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(o, client), 101);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("unable to create thread with"));
  }
  {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    // Copies the value before setenv runs, which may make the pointer from getenv invalid.
    std::string saved = old != nullptr ? old : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Host host;
    ScriptedClient client;
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(quietOptions(), client), 101);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("running the application failed: cannot start the video system"))
        << err;
    EXPECT_EQ(client.log, "");
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  }
  {
    Host host;
    ScriptedClient client;
    // Unlike the cases above, the client has already started when this is thrown, so stop must
    // still be called before run returns its status.
    client.script = {[](Host&) { throw vrw::core::Error("frame broke"); }};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(quietOptions(), client), 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "running the application failed: frame broke\n");
    EXPECT_EQ(client.log, "start(main) stop"); // the game still gets to stop
  }
}

TEST(HostInput, EventsReachTheSinkExceptTheShortcutsKeys) {
  Host host;
  ScriptedClient client;
  RecordingInputSink sink;
  std::vector<std::string> fired;
  // The sink and the shortcut are set up before the events are pushed, in the same frame. The
  // empty second action leaves a frame for the events to arrive before the third one exits.
  client.script = {[&](Host& h) {
                     h.setInputSink(&sink);
                     h.shortcuts().registerShortcuts(
                         {"F11"}, [&](const std::string& a) { fired.push_back(a); });
                     push(key(true, SDLK_a, SDL_SCANCODE_A));
                     push(key(true, SDLK_F11, SDL_SCANCODE_F11));
                     push(key(false, SDLK_a, SDL_SCANCODE_A));
                   },
                   [](Host&) {}, [](Host& h) { h.exit(); }};
  EXPECT_EQ(host.run(quietOptions(), client), 0);
  auto keys = sink.only<KeyEvent>();
  // F11 was pushed between the two A events but must not show up here: the shortcut used it up.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, "A");
  EXPECT_TRUE(keys[0].down);
  EXPECT_EQ(keys[1].key, "A");
  EXPECT_FALSE(keys[1].down);
  EXPECT_EQ(fired, std::vector<std::string>{"F11"});
}

// Here the program run again is a shell told to exit with 7.
void relaunchIntoShell() {
  Host host;
  ScriptedClient client;
  HostOptions o = quietOptions();
  // A shell stands in for the program because its exit code is easy to choose and shows that the
  // arguments were passed on.
  o.relaunchProgram = "/bin/sh";
  o.arguments = {"-c", "exit 7"};
  client.script = {[](Host& h) { h.relaunch(); }};
  host.run(o, client);
  // Reached only if run returns, that is if the process was not replaced; status 1 then fails the
  // test, which expects 7.
  std::exit(1);
}

TEST(HostRelaunch, ExecutesTheProgramAgainWithTheSameArguments) {
  // This style starts the test program afresh for the child instead of going on from a bare fork,
  // which is unreliable once threads exist. The relaunch then replaces that child and not the test
  // run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(relaunchIntoShell(), testing::ExitedWithCode(7), "");
}
