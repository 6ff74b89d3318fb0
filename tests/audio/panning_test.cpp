#include "audio/graph.hpp"
#include "audio/panning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vrw::audio {
namespace {

struct PanCase {
  Position p;
  double left;
  double right;
};

class PanningLaw : public testing::TestWithParam<PanCase> {};

// Equal power by azimuth; distance gain (d / 1) ^ −2 with d clamped to [1, 5].
TEST_P(PanningLaw, GivesEqualPowerGainsTimesTheDistanceGain) {
  const auto c = GetParam();
  const StereoGains g = pannerGains(c.p, DistanceModel{});
  EXPECT_NEAR(g.left, c.left, 1e-6);
  EXPECT_NEAR(g.right, c.right, 1e-6);
}

const double h = std::sqrt(0.5);
constexpr double pi = std::numbers::pi;
// The gains at an azimuth (degrees, right positive) for a distance gain g.
PanCase at(Position p, double azimuth, double g) {
  const double x = (azimuth + 90) / 180;
  return {p, std::cos(x * pi / 2) * g, std::sin(x * pi / 2) * g};
}
INSTANTIATE_TEST_SUITE_P(
    Positions, PanningLaw,
    testing::Values(PanCase{{0, 0, -1}, h, h},        // straight ahead
                    PanCase{{0, 0, 0}, h, h},         // at the listener
                    PanCase{{1, 0, 0}, 0, 1},         // hard right
                    PanCase{{-1, 0, 0}, 1, 0},        // hard left
                    PanCase{{0, 0, 1}, h, h},         // behind: as in front
                    at({1, 0, 1}, 45, 0.5),           // behind right: as in front right
                    at({-1, 0, -1}, -45, 0.5),        // front left, √2 away
                    PanCase{{0, 3, 0}, h / 9, h / 9}, // above: no side, 1/3²
                    PanCase{{0.5, 0, 0}, 0, 1},       // inside the reference distance
                    PanCase{{10, 0, 0}, 0, 1.0 / 25}, // beyond the maximum distance
                    at({0.3, 0.5, -0.2}, std::atan2(0.3, 0.2) * 180 / pi, 1)));

TEST(Panner, TheGraphPlaysWhatTheLawSays) {
  Graph graph;
  auto buffer = std::make_shared<SampleBuffer>();
  buffer->samples.assign(48000, 1.0f);
  const NodeId source = graph.createSource(buffer, {1, true, 0, 0});
  const NodeId panner = graph.createPanner();
  graph.connect(source, panner);
  graph.connect(panner, graph.destination());
  graph.setPosition(panner, {2, 0, -2});
  graph.start(source);
  const auto out = renderOffline(graph, 0.05);
  const StereoGains g = pannerGains({2, 0, -2}, {});
  EXPECT_NEAR(out[1000 * 2], g.left, 1e-5);
  EXPECT_NEAR(out[1000 * 2 + 1], g.right, 1e-5);
  EXPECT_GT(g.right, g.left);
}

} // namespace
} // namespace vrw::audio
