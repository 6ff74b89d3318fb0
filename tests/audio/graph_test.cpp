/*
 * Builds small graphs of sources and gains, renders them offline and compares single output frames
 * with values worked out by hand. A test creates nodes, connects them towards the destination,
 * schedules events and starts, and then calls renderOffline, which moves the graph's clock on; a
 * second render continues where the first one stopped. Times are in seconds, and the expected
 * frames follow from 48000 frames a second, so 0.1 s is frame 4800. A constant buffer makes the
 * output show the gain, and an index buffer makes it show the position in the buffer.
 */
#include "audio/graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vrw::audio {
namespace {

constexpr double fs = sampleRate;

std::shared_ptr<const SampleBuffer> constantBuffer(double seconds, float value = 1) {
  auto b = std::make_shared<SampleBuffer>();
  b->samples.assign(static_cast<std::size_t>(seconds * fs), value);
  return b;
}

// Sample i holds i / frames: the output shows which buffer frame was played.
std::shared_ptr<const SampleBuffer> indexBuffer(std::size_t frames) {
  auto b = std::make_shared<SampleBuffer>();
  for (std::size_t i = 0; i < frames; ++i) {
    b->samples.push_back(static_cast<float>(i) / static_cast<float>(frames));
  }
  return b;
}

// The output is interleaved stereo: frame n has its left sample at 2n and its right one at 2n + 1.
float left(const std::vector<float>& out, std::size_t frame) { return out[frame * 2]; }

// The gain is set to from at 0.1 s and reaches to at 0.2 s. An exponential case needs a from other
// than 0, since its curve is from * (to / from)^f.
struct RampCase {
  const char* name;
  Param::Kind kind;
  double from;
  double to;
};

class GainRamp : public testing::TestWithParam<RampCase> {};

TEST_P(GainRamp, FollowsTheCurveSampleBySample) {
  const RampCase c = GetParam();
  Graph graph;
  const NodeId source = graph.createSource(constantBuffer(1), {});
  const NodeId gain = graph.createGain(0.5);
  graph.connect(source, gain);
  graph.connect(gain, graph.destination());
  graph.setValueAtTime(gain, c.from, 0.1);
  if (c.kind == Param::Kind::linear) {
    graph.linearRampToValueAtTime(gain, c.to, 0.2);
  } else {
    graph.exponentialRampToValueAtTime(gain, c.to, 0.2);
  }
  graph.start(source, 0.01);
  const auto out = renderOffline(graph, 0.3);

  EXPECT_EQ(left(out, 479), 0.0f) << "nothing before the start";
  EXPECT_FLOAT_EQ(left(out, 2000), 0.5f) << "the initial value until the first event";
  // f is 0 at frame 4800 and nears 1 towards 9600. Halfway, linearDown gives 1 - 0.75 * 0.5 =
  // 0.625 and exponentialUp gives 0.01 * 100^0.5 = 0.1.
  for (std::size_t n = 4800; n < 9600; n += 7) {
    const double f = (static_cast<double>(n) / fs - 0.1) / 0.1;
    const double expected = c.kind == Param::Kind::linear ? c.from + (c.to - c.from) * f
                                                          : c.from * std::pow(c.to / c.from, f);
    ASSERT_NEAR(left(out, n), expected, 1e-5) << "frame " << n;
  }
  // Past its end the ramp must hold at c.to and not run on along the curve.
  EXPECT_FLOAT_EQ(left(out, 9600), static_cast<float>(c.to));
  EXPECT_FLOAT_EQ(left(out, 14000), static_cast<float>(c.to));
}

INSTANTIATE_TEST_SUITE_P(
    Ramps, GainRamp,
    testing::Values(RampCase{"linearUp", Param::Kind::linear, 0, 1},
                    RampCase{"linearDown", Param::Kind::linear, 1, 0.25},
                    RampCase{"exponentialUp", Param::Kind::exponential, 0.01, 1},
                    RampCase{"exponentialDown", Param::Kind::exponential, 1, 0.001}),
    [](const testing::TestParamInfo<RampCase>& p) { return std::string(p.param.name); });

TEST(GainRamp, CancelAndHoldCutsARampWhereItIs) {
  Graph graph;
  const NodeId source = graph.createSource(constantBuffer(1), {});
  const NodeId gain = graph.createGain(0);
  graph.connect(source, gain);
  graph.connect(gain, graph.destination());
  graph.setValueAtTime(gain, 0, 0);
  graph.linearRampToValueAtTime(gain, 1, 0.4);
  graph.start(source);
  // This render stops at 0.2 s, halfway up the ramp, so the hold meets the value 0.5 and frame 0
  // of the next render is time 0.2.
  renderOffline(graph, 0.2);
  // As a fade-out does it: hold the ramp at 0.5 and go down to 0 over 0.1 s.
  graph.cancelAndHoldAtTime(gain, 0.2);
  graph.linearRampToValueAtTime(gain, 0, 0.3);
  const auto out = renderOffline(graph, 0.2);
  EXPECT_NEAR(left(out, 0), 0.5, 1e-4);
  EXPECT_NEAR(left(out, 2400), 0.25, 1e-4);
  EXPECT_EQ(left(out, 4800), 0.0f);
  EXPECT_EQ(left(out, 9000), 0.0f);
}

TEST(Source, LoopsBetweenItsLoopPoints) {
  Graph graph;
  const std::size_t frames = 4800;
  // Loop over frames 1200..3600 of the buffer.
  const NodeId source = graph.createSource(indexBuffer(frames), {1, true, 0.025, 0.075});
  graph.connect(source, graph.destination());
  graph.start(source, 0.01, 0.07);
  const auto out = renderOffline(graph, 0.2);
  const std::size_t start = 480;
  // The offset of 0.07 s is buffer frame 3360, so the loop end is reached after 240 frames. At k =
  // 240 the index goes from 3599 back to 1200, and from there it repeats every 2400 frames.
  for (std::size_t k = 0; k < 6000; ++k) {
    std::size_t index = 3360 + k;
    if (index >= 3600) {
      index = 1200 + (index - 3600) % 2400;
    }
    ASSERT_FLOAT_EQ(left(out, start + k), static_cast<float>(index) / static_cast<float>(frames))
        << "output frame " << start + k;
  }
}

TEST(Source, PlaysAtItsRateFromItsOffsetThenEndsAndSaysSo) {
  Graph graph;
  const std::size_t frames = 4800;
  const NodeId source = graph.createSource(indexBuffer(frames), {2, false, 0, 0});
  const NodeId gain = graph.createGain(1);
  graph.connect(source, gain);
  graph.connect(gain, graph.destination());
  // A counter and not a flag, so that a second notification would fail the test.
  int ended = 0;
  graph.onEnded(source, [&] { ++ended; });
  // From a quarter in, twice as fast: 3600 frames of buffer take 1800 frames.
  graph.start(source, 0.05, 0.025);
  const auto out = renderOffline(graph, 0.2);
  EXPECT_EQ(left(out, 2399), 0.0f);
  EXPECT_FLOAT_EQ(left(out, 2400), 0.25f);
  // 100 output frames at double rate are 200 buffer frames on from 1200.
  EXPECT_FLOAT_EQ(left(out, 2500), static_cast<float>(1200 + 200) / 4800);
  EXPECT_EQ(left(out, 2400 + 1800 + 1), 0.0f) << "silent once the buffer has played out";
  EXPECT_EQ(ended, 1);

  const std::size_t before = graph.liveNodes();
  graph.destroy(source);
  graph.destroy(gain);
  renderOffline(graph, 0.01);
  EXPECT_EQ(graph.liveNodes(), before - 2) << "destroyed nodes are given back";
}

TEST(Source, StopsAtItsStopTime) {
  Graph graph;
  const NodeId source = graph.createSource(constantBuffer(1), {1, true, 0, 0});
  graph.connect(source, graph.destination());
  bool ended = false;
  graph.onEnded(source, [&] { ended = true; });
  graph.start(source, 0.01);
  // The buffer lasts 1 s and loops, so within the 0.2 s rendered the end can come from this stop
  // alone. The stop time is exclusive: frame 4800 is already silent.
  graph.stop(source, 0.1);
  const auto out = renderOffline(graph, 0.2);
  EXPECT_EQ(left(out, 4799), 1.0f);
  EXPECT_EQ(left(out, 4800), 0.0f);
  EXPECT_TRUE(ended);
}

TEST(Connections, DisconnectingFadesInsteadOfClicking) {
  Graph graph;
  const NodeId source = graph.createSource(constantBuffer(1), {1, true, 0, 0});
  graph.connect(source, graph.destination());
  graph.start(source);
  renderOffline(graph, 0.05);
  graph.disconnect(source);
  const auto out = renderOffline(graph, 0.05);
  float previous = 1;
  for (std::size_t n = 0; n < 200; ++n) {
    // A cut at once would drop by 1 in a single frame. An even fade drops by 1 / declickFrames a
    // frame, and the limit allows half as much again.
    ASSERT_LE(previous - left(out, n), 1.5f / Graph::declickFrames) << "frame " << n;
    previous = left(out, n);
  }
  EXPECT_EQ(left(out, Graph::declickFrames + 1), 0.0f);
}

TEST(Connections, NestedGainsMultiplyAndTheMixIsClamped) {
  Graph graph;
  const NodeId a = graph.createSource(constantBuffer(1, 0.5f), {1, true, 0, 0});
  const NodeId b = graph.createSource(constantBuffer(1, 0.5f), {1, true, 0, 0});
  const NodeId inner = graph.createGain(0.5);
  const NodeId outer = graph.createGain(3);
  graph.connect(a, inner);
  graph.connect(b, outer);
  graph.connect(inner, outer);
  graph.connect(outer, graph.destination());
  graph.start(a);
  // b joins at frame 2400, so frame 1000 has a alone, while frame 4000 has both: (0.25 + 0.5) * 3
  // = 2.25 before the clamp.
  graph.start(b, 0.05);
  const auto out = renderOffline(graph, 0.1);
  EXPECT_FLOAT_EQ(left(out, 1000), 0.75f); // 0.5 × 0.5 × 3
  EXPECT_FLOAT_EQ(left(out, 4000), 1.0f);  // 0.75 + 1.5, clamped
}

} // namespace
} // namespace vrw::audio
