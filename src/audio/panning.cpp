#include "audio/panning.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrw::audio {

double azimuthDegrees(const Position& p) {
  const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  // Straight above, below or at the listener: no side to pan to.
  const double horizontal = std::sqrt(p.x * p.x + p.z * p.z);
  if (length == 0 || horizontal < 1e-12 * length) {
    return 0;
  }
  const double rightness = p.x / horizontal;
  const double frontness = -p.z / horizontal;
  double azimuth = std::acos(std::clamp(rightness, -1.0, 1.0)) * 180 / std::numbers::pi;
  if (frontness < 0) {
    azimuth = 360 - azimuth;
  }
  // Measured from straight ahead, positive to the right.
  azimuth = azimuth <= 270 ? 90 - azimuth : 450 - azimuth;
  return azimuth;
}

double distanceGain(double distance, const DistanceModel& model) {
  const double d = std::clamp(distance, model.refDistance, model.maxDistance);
  return std::pow(d / model.refDistance, -model.rolloffFactor);
}

StereoGains pannerGains(const Position& p, const DistanceModel& model) {
  double azimuth = azimuthDegrees(p);
  // Sounds behind are heard on the same side as their mirror image in front.
  if (azimuth < -90) {
    azimuth = -180 - azimuth;
  } else if (azimuth > 90) {
    azimuth = 180 - azimuth;
  }
  const double x = (azimuth + 90) / 180;
  const double g = distanceGain(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), model);
  return {std::cos(x * std::numbers::pi / 2) * g, std::sin(x * std::numbers::pi / 2) * g};
}

} // namespace vrw::audio
