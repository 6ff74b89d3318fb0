#pragma once

#include <cstddef>
#include <vector>

namespace vrw::audio {

inline constexpr int sampleRate = 48000;

// Decoded audio at the graph's rate: interleaved frames of one or two channels.
struct SampleBuffer {
  int channels = 1;
  std::vector<float> samples;

  std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
  double duration() const { return static_cast<double>(frames()) / sampleRate; }
};

} // namespace vrw::audio
