#pragma once

namespace vrw::audio {

// A position in the listener's frame: the listener sits at the origin facing −z with +y up,
// so +x is to the right.
struct Position {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct DistanceModel {
  double refDistance = 1;
  double rolloffFactor = 2;
  double maxDistance = 5;
};

struct StereoGains {
  double left = 0;
  double right = 0;
};

// Equal-power panning of a mono signal by the azimuth of `p`, times the exponential distance
// gain (distance clamped to [refDistance, maxDistance]).
StereoGains pannerGains(const Position& p, const DistanceModel& model);
double azimuthDegrees(const Position& p);
double distanceGain(double distance, const DistanceModel& model);

} // namespace vrw::audio
