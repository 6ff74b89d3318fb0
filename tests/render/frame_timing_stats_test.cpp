/*
 * Checks how phase timings are gathered into interval reports, on a clock that moves only when a
 * test changes it. Clocked hands that clock to FrameTimingStats and keeps the reports its listener
 * is sent. The tests play frames of known length and compare the reports with figures worked out
 * by hand, so the results do not depend on the machine's speed.
 */
#include "core/log.hpp"
#include "render/frame_timing_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::render {
namespace {

using P = TimedPhaseName;

// The clock and the listener both capture this, so a Clocked must stay where it was built: a
// copy's stats would still read the first one's now.
struct Clocked {
  double now = 0;
  FrameTimingStats stats{[this] { return now; }};
  std::vector<FrameTimingReport> reports;
  Clocked() {
    stats.listen([this](const FrameTimingReport& r) { reports.push_back(r); });
  }
  void phase(P p, double ms) {
    stats.start(p);
    now += ms;
    stats.end(p);
  }
  // A frame of 1 ms physics, 3 ms scene update and 4 ms render, 16 ms apart.
  void frame(double physicsMs = 1) {
    const double begin = now;
    phase(P::physics, physicsMs);
    phase(P::updateSceneGraph, 3);
    phase(P::render, 4);
    // The rest of the 16 ms counts towards the interval but towards no phase.
    now = begin + 16;
    stats.tickDone();
  }
};

TEST(FrameTimingStats, ReportsEachIntervalAndStartsAfresh) {
  Clocked c;
  for (int i = 0; i < 124; ++i) {
    c.frame(i == 10 ? 9 : 1);
  }
  EXPECT_TRUE(c.reports.empty()); // 1984 ms
  c.frame();
  ASSERT_EQ(c.reports.size(), 1u);
  const FrameTimingReport& r = c.reports.front();
  EXPECT_EQ(r.frameCount, 125);
  EXPECT_DOUBLE_EQ(r.elapsedMs, 2000);
  EXPECT_NEAR(r.fps, 62.5, 1e-9);
  // 133 ms over 125 frames is 1.064 ms; with 3 and 4 ms for the other phases a frame works 8.064
  // ms, which allows about 124 fps.
  const double physicsAvg = (124 * 1 + 9) / 125.0;
  EXPECT_DOUBLE_EQ(r.phase(P::physics).avgMs, physicsAvg);
  EXPECT_DOUBLE_EQ(r.phase(P::physics).maxMs, 9);
  EXPECT_DOUBLE_EQ(r.total.avgMs, physicsAvg + 7);
  EXPECT_DOUBLE_EQ(r.theoreticalFps, 1000 / (physicsAvg + 7));
  EXPECT_DOUBLE_EQ(r.phase(P::render).percentage, 4 / (physicsAvg + 7) * 100);
  EXPECT_DOUBLE_EQ(r.total.maxMs, 16); // the frame with 9 ms of physics
  EXPECT_EQ(r.phase(P::hudUpdate).avgMs, 0);

  // The next interval counts only its own frames.
  for (int i = 0; i < 125; ++i) {
    c.frame();
  }
  ASSERT_EQ(c.reports.size(), 2u);
  EXPECT_EQ(c.reports[1].phase(P::physics).maxMs, 1);
}

TEST(FrameTimingStats, NoReportForAnIntervalWithoutMeasurements) {
  Clocked c;
  c.now = 5000;
  c.stats.tickDone();
  EXPECT_TRUE(c.reports.empty());
  // One 16 ms frame is enough for a report, so the empty tickDone before it did not start a new
  // interval.
  c.frame();
  EXPECT_EQ(c.reports.size(), 1u);
}

TEST(FrameTimingStats, AnEndWithoutItsStartIsLoggedAndIgnored) {
  std::vector<std::string> lines;
  core::ScopedLogSink sink([&](core::LogLevel, std::string_view l) { lines.emplace_back(l); });
  Clocked c;
  c.stats.end(P::physics);
  c.stats.end(P::updateSceneGraph);
  EXPECT_EQ(lines, (std::vector<std::string>{"endPhysics called without startPhysics",
                                             "endUpdateSceneGraph called without "
                                             "startUpdateSceneGraph"}));
  c.now = 3000;
  c.stats.tickDone();
  EXPECT_TRUE(c.reports.empty());
}

TEST(FrameTimingStats, ANewIntervalResetsTheRecorder) {
  Clocked c;
  c.frame();
  c.stats.setInterval(50);
  for (int i = 0; i < 4; ++i) {
    c.frame();
  }
  // Three frames make 48 ms and the fourth 64, past the 50. A count of 4 shows that the frame
  // before setInterval was dropped, and its 16 ms with it.
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_EQ(c.reports[0].frameCount, 4);
}

TEST(FrameTimingStats, TheDetailedLogHeadsItsTableWithTheFigures) {
  Clocked c;
  // Sub-phases stay out of the total: the heading's 125.0 fps is 1000 / 8, from the main phases
  // alone.
  c.stats.recordSubPhase("toposort", 0.5);
  for (int i = 0; i < 125; ++i) {
    c.frame();
  }
  ASSERT_EQ(c.reports.size(), 1u);
  const std::string text = detailedTimingLog(c.reports[0]);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "Frame timing (125 frames in 2.000s, 62.5 fps, theoretical max: 125.0 fps):");
  // Render (4 ms) is the slowest of the four main phases, hudUpdate (nothing) the fastest.
  EXPECT_NE(text.find("render"), std::string::npos);
  EXPECT_NE(text.find("🟥 4.00"), std::string::npos);
  EXPECT_NE(text.find("🟩 -"), std::string::npos);
  EXPECT_NE(text.find("  ↳ toposort"), std::string::npos);
  EXPECT_NE(text.find("TOTAL"), std::string::npos);
  EXPECT_NE(text.find("250"), std::string::npos); // render's rate: 1000 / 4
}

} // namespace
} // namespace vrw::render
