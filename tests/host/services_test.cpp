/*
 * Tests the host services that work without opening a window: shortcut parsing and dispatch,
 * opening web addresses, the application configuration, running work on a thread with a chosen
 * stack size, and frame pacing. Most are called directly with made-up input, but the address test
 * starts a real child process and the configuration test reads the embedded resources.
 * GlobalShortcuts and FramePacer keep state between calls, so the order of calls inside their
 * tests is part of what is tested.
 */
#include "host/app_config.hpp"
#include "host/host.hpp"
#include "host/resource_table.hpp"
#include "host/shortcuts.hpp"
#include "host/url_opener.hpp"

#include "core/error.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <pthread.h>
#include <thread>

using namespace vrw::host;

TEST(Accelerators, ParseModifiersAndKeyNames) {
  struct Case {
    const char* text;
    // The flags stand for shift, ctrl, alt and super in that order: "Ctrl++" sets the second
    // alone, and "CmdOrCtrl+Shift+s" the first two.
    KeyModifiers mods;
    const char* key;
  };
  const Case cases[] = {
      {"F11", {}, "F11"},
      {"Alt+Enter", {false, false, true, false}, "Enter"},
      {"alt+return", {false, false, true, false}, "Enter"},
      {"CmdOrCtrl+Shift+s", {true, true, false, false}, "S"},
      {"Ctrl++", {false, true, false, false}, "+"},
      {"Super+Space", {false, false, false, true}, " "},
      {"Up", {}, "ArrowUp"},
  };
  for (const auto& c : cases) {
    Accelerator a = Accelerator::parse(c.text);
    EXPECT_EQ(a.key, c.key) << c.text;
    EXPECT_EQ(a.modifiers, c.mods) << c.text;
  }
  // In turn: nothing at all, a modifier without a key, an unknown modifier, function key numbers 0
  // and 25, and a name that merely begins like a known one.
  for (const char* bad : {"", "Alt+", "Hyper+A", "F0", "F25", "Alt+Enterprise"}) {
    EXPECT_THROW(Accelerator::parse(bad), vrw::core::Error) << bad;
  }
}

TEST(GlobalShortcuts, MatchExactlyRunOncePerPressAndCanBeTakenAway) {
  GlobalShortcuts s;
  std::vector<std::string> fired;
  // The callback receives the accelerator's text, so one function serves both shortcuts and fired
  // records which ran and in what order.
  s.registerShortcuts({"F11", "Alt+Enter"}, [&](const std::string& a) { fired.push_back(a); });
  KeyEvent altEnter{true, "Enter", "Enter", false, {false, false, true, false}};
  KeyEvent plainEnter{true, "Enter", "Enter", false, {}};
  KeyEvent f11{true, "F11", "F11", false, {}};
  // The repeat and the release are copies of the F11 press with one field changed, so a different
  // result can come from that field alone.
  KeyEvent f11Repeat = f11;
  f11Repeat.repeat = true;
  KeyEvent f11Up = f11;
  f11Up.down = false;
  EXPECT_TRUE(s.dispatch(altEnter));
  EXPECT_FALSE(s.dispatch(plainEnter)); // the game gets plain Enter
  EXPECT_TRUE(s.dispatch(f11));
  EXPECT_TRUE(s.dispatch(f11Repeat)); // swallowed, but not run again
  // A release is not claimed, even though the press before it was.
  EXPECT_FALSE(s.dispatch(f11Up));
  EXPECT_EQ(fired, (std::vector<std::string>{"Alt+Enter", "F11"}));
  s.unregisterShortcuts({"F11"});
  EXPECT_FALSE(s.dispatch(f11));
  EXPECT_TRUE(s.isRegistered("Alt+Enter"));
  // The valid F12 stands first on purpose: registering one by one would leave it behind when
  // "Nope+X" throws.
  EXPECT_THROW(s.registerShortcuts({"F12", "Nope+X"}, [](const std::string&) {}), vrw::core::Error);
  EXPECT_FALSE(s.isRegistered("F12")); // all or nothing
}

TEST(UrlOpener, OnlyWebAddressesAreOpenable) {
  // The scheme is matched without regard to case, a host has to follow the slashes, and a space or
  // line break in the path rejects the address. A leading dash is refused too, since a program
  // could take such an argument for an option.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/x?y=1#z", true},
      {"HTTP://example.org", true},
      {"https://", false},
      {"https:///path", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-https://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {"", false},
  };
  for (auto [url, ok] : cases) {
    EXPECT_EQ(UrlOpener::isOpenable(url), ok) << url;
  }
}

TEST(UrlOpener, StartsTheProgramWithTheAddressAsItsOnlyArgument) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("vrw-url-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = dir / "opener.sh", out = dir / "args.txt";
  {
    // The inner block closes the script before it is started; otherwise its text could still sit
    // in the stream's buffer.
    std::ofstream s(script);
    // The script writes one bracketed line per argument, so an address split in two would show up
    // as two lines.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out.string()
      << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  UrlOpener opener(script.string());
  // Shell characters in the address stay inert: no shell ever sees it.
  opener.open("https://example.org/?q=$(touch%20x);echo");
  // One exit status comes back for the one child started. Waiting has to come before reading
  // args.txt, which the script may not have written yet.
  EXPECT_EQ(opener.waitAll(), std::vector<int>{0});
  std::ifstream in(out);
  std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, "[https://example.org/?q=$(touch%20x);echo]\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));

  try {
    opener.open("file:///etc/passwd");
    FAIL();
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(),
                 "refusing to open file:///etc/passwd: only http and https addresses are opened");
  }
  // The second argument names the program for this call; one that does not exist has to surface as
  // an exception.
  EXPECT_THROW(opener.open("https://example.org", (dir / "missing").string()), vrw::core::Error);
  std::filesystem::remove_all(dir);
}

TEST(Configuration, ComesWithTheThreeIconsFromTheResources) {
  AppConfig c = buildAppConfig(ResourceTable::embedded());
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Varrowind");
  EXPECT_EQ(c.window.width, 800);
  EXPECT_EQ(c.window.height, 600);
  EXPECT_EQ(c.version, "27.0.0");
  // An assertion that stops the test, because the lines below index the icons.
  ASSERT_EQ(c.icons.size(), 3u);
  EXPECT_EQ(c.icons[0].width, 32);
  EXPECT_EQ(c.icons[1].width, 128);
  EXPECT_EQ(c.icons[2].height, 256);
  EXPECT_EQ(ResourceTable::embedded().read("/icon.png"),
            ResourceTable::embedded().read("/assets/icon-256.png"));
}

TEST(ConfigurationThread, HasAnEightMebibyteStackAndPassesFailuresBack) {
  std::size_t stack = 0;
  std::thread::id where;
  // The lambda fills local variables by reference and they are read right after the call, so the
  // call may not return before the thread has finished.
  runOnThreadWithStack([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    where = std::this_thread::get_id();
  });
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_NE(where, std::this_thread::get_id());
  // An exception that leaves a thread's function ends the process, so it has to be caught on the
  // thread and thrown again in the caller.
  EXPECT_THROW(runOnThreadWithStack([] { throw vrw::core::Error("inside"); }), vrw::core::Error);
  try {
    // No address space can hold a stack of half the largest size, so the thread cannot be started
    // and the empty body never runs.
    runOnThreadWithStack([] {}, std::numeric_limits<std::size_t>::max() / 2);
    FAIL();
  } catch (const ThreadStartError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("unable to create thread with")) << e.what();
  }
}

TEST(FramePacer, KeepsToTheCapOrSixtyWithoutAWorkingVsync) {
  FramePacer capped(30.0, true);
  // Times are in milliseconds, start then end of the frame: a cap of 30 gives 33.3 per frame, and
  // 5 are used, so 28.3 remain.
  EXPECT_NEAR(capped.delayAfterFrame(0, 5), 1000.0 / 30 - 5, 1e-9);
  EXPECT_EQ(capped.delayAfterFrame(100, 150), 0); // a late frame does not wait
  FramePacer noVsync(std::nullopt, false);
  EXPECT_NEAR(noVsync.intervalMs(), 1000.0 / 60, 1e-9);
  FramePacer fast(std::nullopt, true);
  double t = 0;
  // With vsync reported and no cap, the pacer at first leaves the waiting to the swap: thirty
  // frames starting 1 ms apart get no delay. The call after the loop is the one that makes it fall
  // back to 60 a second.
  for (int i = 0; i < 30; ++i, t += 1) {
    EXPECT_EQ(fast.delayAfterFrame(t, t + 0.5), 0);
  }
  fast.delayAfterFrame(t, t + 0.5);
  EXPECT_NEAR(fast.intervalMs(), 1000.0 / 60, 1e-9); // swaps came back at once
  FramePacer real(std::nullopt, true);
  t = 0;
  // Here the frames start 16.7 ms apart, as with a swap that really waits, so after 31 calls the
  // interval is still 0 and the pacer adds nothing.
  for (int i = 0; i <= 30; ++i, t += 16.7) {
    real.delayAfterFrame(t, t + 2);
  }
  EXPECT_EQ(real.intervalMs(), 0);
}
