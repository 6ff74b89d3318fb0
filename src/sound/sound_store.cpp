/*
 * Loads sounds on background threads and keeps one shared future per id in loads_. loadSounds adds
 * a future for each missing id and hands the matching promises to the loaders, which only fulfil
 * them; loads_ itself is touched by the calling thread alone and has no lock. A failure stays in
 * its future until forgetFailure or buffer finds it and erases the entry.
 */
#include "sound/sound_store.hpp"

#include "core/error.hpp"
#include "sound/opus_decode.hpp"

#include <algorithm>
#include <chrono>

namespace vrw::sound {

namespace {

bool ready(const std::shared_future<SharedBuffer>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

bool PendingLoad::ready() const {
  return std::all_of(waits_.begin(), waits_.end(),
                     [](const auto& w) { return ::vrw::sound::ready(w); });
}

void PendingLoad::wait() const {
  // All loads are waited for before any get can throw, so none is still running when a failure
  // reaches the caller.
  for (const auto& w : waits_) {
    w.wait();
  }
  for (const auto& w : waits_) {
    w.get();
  }
}

SoundStore::SoundStore(ResourceFetch fetch) : SoundStore(std::move(fetch), Options{}) {}

SoundStore::SoundStore(ResourceFetch fetch, Options options)
    : fetch_(std::move(fetch)), options_(options) {}

SoundStore::~SoundStore() {
  // Running loaders use fetch_ and options_ through this, so they must finish before the members
  // go.
  for (auto& w : workers_) {
    w.wait();
  }
}

SharedBuffer SoundStore::decode(std::string_view id) const {
  try {
    const auto bytes = fetch_(soundResourcePath(id));
    return std::make_shared<const audio::SampleBuffer>(decodeOpus(bytes));
  } catch (const std::exception&) {
    // This covers a failed fetch as well as a failed decode.
    if (options_.silentOnFailure) {
      return std::make_shared<const audio::SampleBuffer>(audio::SampleBuffer{1, {0.0f}});
    }
    core::rethrowWithContext("could not load sound \"" + std::string(id) + "\"");
  }
}

void SoundStore::forgetFailure(std::string_view id) {
  const auto it = loads_.find(id);
  if (it == loads_.end() || !ready(it->second)) {
    return;
  }
  try {
    it->second.get();
  } catch (...) {
    loads_.erase(it);
  }
}

PendingLoad SoundStore::loadSounds(SoundGroup group) { return loadSounds(soundIdsOf(group)); }

PendingLoad SoundStore::loadSounds(std::span<const std::string_view> ids) {
  std::vector<std::string> missing;
  std::vector<std::shared_future<SharedBuffer>> waits;
  std::vector<std::shared_ptr<std::promise<SharedBuffer>>> promises;
  for (const auto id : ids) {
    if (!isSoundId(id)) {
      throw core::Error("unknown sound \"" + std::string(id) + "\"");
    }
    forgetFailure(id);
    // An id listed twice finds the entry made for its first occurrence, so it is decoded once and
    // waited on twice.
    auto it = loads_.find(id);
    if (it == loads_.end()) {
      auto promise = std::make_shared<std::promise<SharedBuffer>>();
      it = loads_.emplace(std::string(id), promise->get_future().share()).first;
      missing.emplace_back(id);
      promises.push_back(std::move(promise));
    }
    waits.push_back(it->second);
  }
  // Finished loaders are let go; the rest are waited for on destruction.
  std::erase_if(workers_, [](std::future<void>& w) {
    return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  const std::size_t n = missing.size();
  const std::size_t workers = std::min<std::size_t>(n, std::max(1, options_.workers));
  for (std::size_t w = 0; w < workers; ++w) {
    std::vector<std::pair<std::string, std::shared_ptr<std::promise<SharedBuffer>>>> share;
    // Sounds are dealt out in turn: six missing ones among four loaders give 0 and 4, 1 and 5, 2,
    // and 3.
    for (std::size_t i = w; i < n; i += workers) {
      share.emplace_back(missing[i], promises[i]);
    }
    workers_.push_back(std::async(std::launch::async, [this, share = std::move(share)] {
      for (const auto& [id, promise] : share) {
        // Caught per sound, so one failure does not keep the rest of the share from loading.
        try {
          promise->set_value(decode(id));
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
      }
    }));
  }
  return PendingLoad(std::move(waits));
}

std::shared_future<SharedBuffer> SoundStore::loadSoundOnDemand(std::string_view id) {
  if (buffer(id)) {
    return {};
  }
  const std::string_view one[] = {id};
  loadSounds(one);
  return loads_.find(id)->second;
}

void SoundStore::provide(std::string_view id, SharedBuffer buffer) {
  std::promise<SharedBuffer> done;
  done.set_value(std::move(buffer));
  // Replaces any entry for the id; holders of an earlier future still get that load's own result.
  loads_[std::string(id)] = done.get_future().share();
}

SharedBuffer SoundStore::buffer(std::string_view id) {
  const auto it = loads_.find(id);
  if (it == loads_.end() || !ready(it->second)) {
    return nullptr;
  }
  try {
    return it->second.get();
  } catch (...) {
    // Even this lookup, and so isLoaded, erases a failed load, which makes the next request start
    // afresh.
    loads_.erase(it);
    return nullptr;
  }
}

} // namespace vrw::sound
