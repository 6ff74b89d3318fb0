#include "audio/graph.hpp"
#include "sound/item_sounds.hpp"
#include "sound/player.hpp"
#include "sound/sound_store.hpp"
#include "support/items.hpp"
#include "world/room.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vrw;

namespace {

using Clock = std::chrono::steady_clock;

// The device's callback: 512 frames every 10.7 ms on a thread of its own, as SDL calls it.
class PacedMixer {
public:
  static constexpr std::size_t callbackFrames = 512;

  explicit PacedMixer(audio::Graph& graph) : graph_(graph) {
    thread_ = std::thread([this] { run(); });
  }
  ~PacedMixer() {
    running_ = false;
    thread_.join();
  }
  // The next time a callback hands over a block with sound in it.
  void armAt(Clock::time_point since) {
    heardAt_ = Clock::time_point{};
    since_ = since;
    armed_ = true;
  }
  bool heard() const { return !armed_; }
  Clock::time_point heardAt() const { return heardAt_; }
  bool silent() const { return silent_; }

private:
  void run() {
    std::vector<float> block(callbackFrames * 2);
    auto next = Clock::now();
    const auto period = std::chrono::microseconds(1000000LL * callbackFrames / audio::sampleRate);
    while (running_) {
      graph_.render(block.data(), callbackFrames);
      bool loud = false;
      for (const float s : block) {
        loud = loud || std::abs(s) > 1e-4f;
      }
      silent_ = !loud;
      if (armed_ && loud) {
        heardAt_ = Clock::now();
        armed_ = false;
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  audio::Graph& graph_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<bool> armed_{false};
  std::atomic<bool> silent_{true};
  Clock::time_point since_;
  Clock::time_point heardAt_;
};

// From a spring's rider leaving (the state change the mechanics make in a frame) through its
// sound rule, the player and the command queue to the first block the device callback hands
// over with the boing in it. The callback's period bounds it; SDL's own buffer comes on top.
void eventToFirstAudibleSample(benchmark::State& state) {
  audio::Graph graph;
  sound::SoundStore store([](std::string_view) -> std::vector<std::uint8_t> {
    throw std::runtime_error("no resources");
  });
  auto boing = std::make_shared<audio::SampleBuffer>();
  boing->samples.assign(audio::sampleRate / 50, 0.5f);
  store.provide("springBoing", boing);
  store.provide("softBump", boing);
  store.provide("fall", boing);
  store.provide("scrape", boing);
  sound::SoundPlayer player(graph, store, 7);
  world::Room room;
  world::Item spring = testing::makeItem("spring", world::ItemType::spring, {0, 0, 0, 16, 16, 12});
  sound::ItemSounds sounds(player, spring, player.masterGain(), {});
  sound::ItemSoundMemory unused;
  auto tick = [&] {
    sounds.tick({spring, unused, room, nullptr, false, 16}, {});
    room.roomTime += 16;
  };
  PacedMixer mixer(graph);
  tick();
  double worst = 0;
  int round = 0;
  for (auto _ : state) {
    spring.state.stoodOnBy.insert("quib");
    spring.state.stoodOnUntilRoomTime = room.roomTime;
    tick();
    // Wait for silence, then start at a random phase of the callback.
    while (!mixer.silent()) {
      player.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + 883 * (round++ % 11)));
    spring.state.stoodOnBy.clear();
    spring.state.stoodOnUntilRoomTime = room.roomTime;
    const auto event = Clock::now();
    mixer.armAt(event);
    tick();
    while (!mixer.heard()) {
      std::this_thread::yield();
    }
    const double seconds = std::chrono::duration<double>(mixer.heardAt() - event).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    player.update();
  }
  state.counters["worst_ms"] = worst * 1000;
  state.SetLabel("event to first audible block, 512-frame callback");
}
BENCHMARK(eventToFirstAudibleSample)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

} // namespace
