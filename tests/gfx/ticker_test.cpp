/*
 * Calls tick by hand with invented times in milliseconds, so no test waits for a real clock or
 * depends on its speed. Callbacks write down what they were given, and the order or the numbers
 * are compared afterwards.
 */
#include "gfx/ticker.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using vrw::gfx::Ticker;
using vrw::gfx::TickInfo;

TEST(Ticker, HigherPrioritiesRunFirstAndTiesKeepTheirOrder) {
  Ticker t;
  std::string order;
  t.add([&](const TickInfo&) { order += "g1 "; }, Ticker::normal);
  t.add([&](const TickInfo&) { order += "low "; }, Ticker::low);
  t.add([&](const TickInfo&) { order += "input "; }, Ticker::interaction);
  t.add([&](const TickInfo&) { order += "g2 "; }, Ticker::normal);
  t.start();
  t.tick(0);
  EXPECT_EQ(order, "input g1 g2 low ");
}

TEST(Ticker, FrameTimeIsCappedByTheMinimumFrameRateThenScaled) {
  struct Case {
    double minFps, speed, elapsed, delta;
  };
  // The cap comes first and the speed second: 500 ms at a minimum of 10 frames a second is cut to
  // 1000 / 10 = 100, then 1.2 makes it 120. A minimum of 0 means no cap.
  const Case cases[] = {
      {10, 1, 16.5, 16.5}, {10, 1, 500, 100}, {10, 1.2, 500, 120}, {10, 1.2, 16.5, 19.8},
      {20, 1, 500, 50},    {0, 1, 500, 500},  {10, 0, 30, 0},
  };
  for (const auto& c : cases) {
    Ticker t;
    t.minFps = c.minFps;
    t.speed = c.speed;
    TickInfo seen;
    t.add([&](const TickInfo& i) { seen = i; });
    t.start();
    // Sets the starting point; the second call measures from here.
    t.tick(1000);
    t.tick(1000 + c.elapsed);
    EXPECT_DOUBLE_EQ(seen.elapsedMs, c.elapsed);
    EXPECT_NEAR(seen.deltaMs, c.delta, 1e-9) << "minFps " << c.minFps << " elapsed " << c.elapsed;
    EXPECT_DOUBLE_EQ(seen.nowMs, 1000 + c.elapsed);
  }
}

TEST(Ticker, NothingRunsWhileStoppedAndARestartDoesNotCountThePause) {
  Ticker t;
  std::vector<double> deltas;
  t.add([&](const TickInfo& i) { deltas.push_back(i.elapsedMs); });
  t.tick(0);
  t.start();
  t.tick(10);
  t.tick(26);
  t.stop();
  t.tick(5000);
  t.start();
  // The first tick after a restart reports 0, not the time since 26.
  t.tick(6000);
  t.tick(6016);
  EXPECT_EQ(deltas, (std::vector<double>{0, 16, 0, 16}));
}

TEST(Ticker, CallbacksAddedOrRemovedDuringAFrameTakeEffectSafely) {
  Ticker t;
  std::string order;
  int second = 0;
  int added = 0;
  // Captures by reference because second gets its value only after this callback is registered.
  int first = t.add([&](const TickInfo&) {
    order += "a";
    t.remove(second);                                          // later in this frame: skipped
    added = t.add([&](const TickInfo&) { order += "n"; }, 99); // first runs next frame
  });
  second = t.add([&](const TickInfo&) { order += "b"; });
  t.start();
  t.tick(0);
  EXPECT_EQ(order, "a");
  // Without this the callback would add another "n" on each frame.
  t.remove(first);
  t.tick(16);
  EXPECT_EQ(order, "an");
  EXPECT_EQ(t.size(), 1u);
  (void)added;
}
