#include "core/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vrw::core {
namespace {

// Simulations log from their own threads while a test swaps sinks: every line reaches exactly
// one sink, whichever was in place when it was logged.
TEST(LogSink, LinesFromOtherThreadsReachOneSinkEachWhileSinksChange) {
  std::atomic<int> outer{0};
  std::atomic<int> inner{0};
  const ScopedLogSink outerSink([&](LogLevel, std::string_view) { ++outer; });
  constexpr int threadCount = 4;
  constexpr int linesPerThread = 2000;
  std::atomic<bool> done{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < threadCount; ++t) {
    loggers.emplace_back([] {
      for (int i = 0; i < linesPerThread; ++i) {
        logInfo("a line");
      }
    });
  }
  std::thread swapper([&] {
    while (!done) {
      const ScopedLogSink innerSink([&](LogLevel, std::string_view) { ++inner; });
      std::this_thread::yield();
    }
  });
  for (std::thread& logger : loggers) {
    logger.join();
  }
  done = true;
  swapper.join();
  EXPECT_EQ(outer + inner, threadCount * linesPerThread);
}

} // namespace
} // namespace vrw::core
