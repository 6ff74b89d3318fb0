#pragma once

#include "audio/graph.hpp"
#include "sound/player.hpp"
#include "sound/sound_store.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vrw::sound::testing {

// Sample i holds i / frames, so the output tells which frame of the buffer is playing.
inline SharedBuffer indexBuffer(double seconds) {
  auto b = std::make_shared<audio::SampleBuffer>();
  const auto frames = static_cast<std::size_t>(seconds * audio::sampleRate);
  for (std::size_t i = 0; i < frames; ++i) {
    b->samples.push_back(static_cast<float>(i) / static_cast<float>(frames));
  }
  return b;
}

inline SharedBuffer constantBuffer(double seconds) {
  auto b = std::make_shared<audio::SampleBuffer>();
  b->samples.assign(static_cast<std::size_t>(seconds * audio::sampleRate), 1.0f);
  return b;
}

// A graph, a store of made-up samples and a player, rendered offline; `log` hears every start
// ("+id") and fade-out ("-id").
struct SoundRig {
  audio::Graph graph;
  SoundStore store{[](std::string_view path) -> std::vector<std::uint8_t> {
    throw std::runtime_error("no resource " + std::string(path));
  }};
  SoundPlayer player{graph, store, 1234};
  std::vector<std::string> log;

  SoundRig() {
    player.setListener([this](const std::string& e) { log.push_back(e); });
  }
  void provide(const std::string& id, double seconds) {
    store.provide(id, constantBuffer(seconds));
  }
  std::vector<float> render(double seconds) {
    auto out = audio::renderOffline(graph, seconds);
    player.update();
    return out;
  }
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }
};

} // namespace vrw::sound::testing
