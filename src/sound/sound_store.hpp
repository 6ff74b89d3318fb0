#pragma once

#include "audio/sample_buffer.hpp"
#include "sound/catalogue.hpp"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::sound {

using SharedBuffer = std::shared_ptr<const audio::SampleBuffer>;
// Reads a resource's bytes (called from loader threads; must be thread-safe); throws when the
// resource cannot be had.
using ResourceFetch = std::function<std::vector<std::uint8_t>(std::string_view path)>;

// A group load: ready when every sound in it is decoded (or has failed).
class PendingLoad {
public:
  PendingLoad() = default;
  explicit PendingLoad(
      std::vector<std::shared_future<std::shared_ptr<const audio::SampleBuffer>>> w)
      : waits_(std::move(w)) {}
  bool ready() const;
  // Waits for all, then rethrows the first failure.
  void wait() const;

private:
  std::vector<std::shared_future<std::shared_ptr<const audio::SampleBuffer>>> waits_;
};

// Decodes each sound once. Loads run off the game thread; asking again for a sound that is
// still loading shares its pending load. A failed load is forgotten, so the next request
// tries again.
class SoundStore {
public:
  struct Options {
    // Under automated testing a sound that fails to decode becomes one silent frame.
    bool silentOnFailure = false;
    // Loader threads per group load.
    int workers = 4;
  };

  explicit SoundStore(ResourceFetch fetch);
  SoundStore(ResourceFetch fetch, Options options);
  ~SoundStore();
  SoundStore(const SoundStore&) = delete;
  SoundStore& operator=(const SoundStore&) = delete;

  // Ready when every sound of the group is decoded; holds the first failure otherwise.
  PendingLoad loadSounds(SoundGroup group);
  PendingLoad loadSounds(std::span<const std::string_view> ids);
  // Nothing to wait for (an invalid future) when already loaded, else the pending load.
  std::shared_future<SharedBuffer> loadSoundOnDemand(std::string_view id);
  // The decoded sound, or null while it is not (yet) loaded.
  SharedBuffer buffer(std::string_view id);
  bool isLoaded(std::string_view id) { return buffer(id) != nullptr; }
  // Puts an already decoded sound in place (tools and tests that make their own samples).
  void provide(std::string_view id, SharedBuffer buffer);

private:
  // Drops a finished failed load so it can be retried.
  void forgetFailure(std::string_view id);
  SharedBuffer decode(std::string_view id) const;

  ResourceFetch fetch_;
  Options options_;
  std::map<std::string, std::shared_future<SharedBuffer>, std::less<>> loads_;
  std::vector<std::future<void>> workers_;
};

} // namespace vrw::sound
