#include "audio/graph.hpp"
#include "host/resource_table.hpp"
#include "sound/catalogue.hpp"
#include "sound/sound_store.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vrw;

namespace {

// A busy room: 32 looping voices, each behind its own ramping gain, an item gain and a panner
// that moves every frame, into a room gain and the master gain. One iteration mixes 10 ms.
void mix32Voices(benchmark::State& state) {
  audio::Graph graph;
  auto buffer = std::make_shared<audio::SampleBuffer>();
  for (int i = 0; i < audio::sampleRate; ++i) {
    buffer->samples.push_back(static_cast<float>(std::sin(i * 0.05)) * 0.05f);
  }
  const audio::NodeId master = graph.createGain(1);
  const audio::NodeId room = graph.createGain(1);
  graph.connect(master, graph.destination());
  graph.connect(room, master);
  std::vector<audio::NodeId> panners, gains;
  for (int v = 0; v < 32; ++v) {
    const auto source = graph.createSource(buffer, {0.9 + 0.01 * v, true, 0.02, 0.98});
    const auto gain = graph.createGain(0);
    const auto item = graph.createGain(0.7);
    const auto panner = graph.createPanner();
    graph.connect(source, gain);
    graph.connect(gain, item);
    graph.connect(item, panner);
    graph.connect(panner, room);
    graph.start(source, 0, 0.02);
    gains.push_back(gain);
    panners.push_back(panner);
  }
  const std::size_t frames = audio::sampleRate / 100;
  std::vector<float> out(frames * 2);
  int frame = 0;
  for (auto _ : state) {
    const double now = graph.currentTime();
    for (int v = 0; v < 32; ++v) {
      // Every voice is always in a ramp, as fades in and out would have it at worst.
      if (frame % 10 == v % 10) {
        graph.cancelAndHoldAtTime(gains[v], now);
        graph.linearRampToValueAtTime(gains[v], (frame / 10) % 2 ? 0.2 : 1.0, now + 0.1);
      }
      graph.setPosition(panners[v], {std::sin(frame * 0.01 + v), 0.3, -0.5});
    }
    graph.render(out.data(), frames);
    graph.dispatchEvents();
    benchmark::DoNotOptimize(out.data());
    ++frame;
  }
  state.SetLabel("per 10 ms of audio");
}
BENCHMARK(mix32Voices)->Unit(benchmark::kMicrosecond);

// Everything the game needs before it starts, decoded from the resource table.
void decodeRequiredForGameplay(benchmark::State& state) {
  const auto fetch = [](std::string_view path) {
    return host::ResourceTable::embedded().read(path);
  };
  for (auto _ : state) {
    sound::SoundStore store(fetch);
    store.loadSounds(sound::SoundGroup::requiredForGameplay).wait();
  }
}
BENCHMARK(decodeRequiredForGameplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
