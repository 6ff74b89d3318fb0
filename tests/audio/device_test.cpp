#include "audio/device.hpp"
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vrw::audio {
namespace {

// The tests run with SDL_AUDIODRIVER=dummy: no sound card, which is no error.
TEST(Device, WithoutAnOutputPlaysSilentlyAndSaysSoOnce) {
  std::vector<std::string> lines;
  core::ScopedLogSink sink(
      [&](core::LogLevel, std::string_view text) { lines.emplace_back(text); });
  Graph graph;
  Device device(graph);
  EXPECT_FALSE(device.audible());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("plays silently"), std::string::npos) << lines[0];

  // The clock still runs, so fades and end notifications happen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (graph.currentTime() < 0.05 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(graph.currentTime(), 0.05);
}

} // namespace
} // namespace vrw::audio
