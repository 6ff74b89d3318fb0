/*
 * Drives the graph's render() in real time from one of two places: SDL's audio callback, or a
 * thread of its own when no device opens. The constructor tries openOutput() and falls back to
 * runSilently(), so one caller at a time renders. The destructor stops whichever runs before it
 * shuts SDL's audio down.
 */
#include "audio/device.hpp"

#include "core/log.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vrw::audio {

namespace {

constexpr int callbackFrames = 512;

void callback(void* userData, Uint8* stream, int bytes) {
  auto* graph = static_cast<Graph*>(userData);
  // Two floats make a frame: 4096 bytes are 512 frames.
  graph->render(reinterpret_cast<float*>(stream),
                static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

} // namespace

struct Device::Impl {
  Graph& graph;
  SDL_AudioDeviceID device = 0;
  bool audible = false;
  bool initialised = false;
  std::atomic<bool> running{false};
  std::thread silentClock;

  explicit Impl(Graph& g) : graph(g) {}

  bool openOutput(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
      return false;
    }
    // Set before the device opens, so the destructor balances the init even when opening fails.
    initialised = true;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = callbackFrames;
    want.callback = callback;
    want.userdata = &graph;
    SDL_AudioSpec have{};
    // The last 0 allows no changes to the format: SDL converts if the hardware differs, and the
    // callback can count on stereo floats.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      why = SDL_GetError();
      return false;
    }
    SDL_PauseAudioDevice(device, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::string(driver) == "dummy") {
      // Counts as opened, because the dummy driver still calls the callback; a silent thread as
      // well would render the graph twice.
      why = "the dummy audio driver";
      return true;
    }
    audible = true;
    return true;
  }

  // Without an output, a thread of our own keeps the graph's clock running.
  void runSilently() {
    running = true;
    silentClock = std::thread([this] {
      std::vector<float> scratch(callbackFrames * 2);
      auto next = std::chrono::steady_clock::now();
      const auto period = std::chrono::microseconds(1000000LL * callbackFrames / sampleRate);
      while (running) {
        graph.render(scratch.data(), callbackFrames);
        // Deadlines add up from the start time, so time spent rendering causes no drift.
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
  }
};

Device::Device(Graph& graph) : impl_(std::make_unique<Impl>(graph)) {
  std::string why;
  const bool opened = impl_->openOutput(why);
  if (!opened) {
    impl_->runSilently();
  }
  if (!impl_->audible) {
    core::logInfo("audio: no output device (" + why + "); sound plays silently");
  }
}

Device::~Device() {
  if (impl_->device != 0) {
    SDL_CloseAudioDevice(impl_->device);
  }
  impl_->running = false;
  if (impl_->silentClock.joinable()) {
    impl_->silentClock.join();
  }
  if (impl_->initialised) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool Device::audible() const { return impl_->audible; }

} // namespace vrw::audio
