#pragma once

#include "audio/graph.hpp"

#include <memory>

namespace vrw::audio {

// Plays a graph on the system's audio output (48 kHz stereo, about 10 ms per callback). With
// no usable output it still runs the graph's clock in real time, silently, so fades, delayed
// starts and end notifications behave the same; it says so once in the log. The graph must
// outlive the device, and nothing else may render it meanwhile.
class Device {
public:
  explicit Device(Graph& graph);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // True when samples reach a real output.
  bool audible() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::audio
