#pragma once

#include "audio/graph.hpp"
#include "sound/sound_store.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrw::sound {

// What a play request carries.
struct SoundOptions {
  std::string soundId = {};
  double playbackRate = 1;
  std::optional<double> gain = std::nullopt;
  bool loop = false;
  bool varyPlaybackRate = false;
  bool randomiseStartPoint = false;
  double randomDelayMaxMs = 0;
  // The node to feed; the master gain when none.
  audio::NodeId connectTo = audio::noNode;
};

// A started sample: its source and its own gain node. Empty when nothing was played (muted).
struct PlayingSound {
  audio::NodeId source = audio::noNode;
  audio::NodeId gain = audio::noNode;
  bool loop = false;
  explicit operator bool() const { return source != audio::noNode; }
  bool operator==(const PlayingSound&) const = default;
};

// Uniform values in [0, 1) from a seed: every "random" choice of the sounds comes from here,
// so a seeded run plays the same.
class SoundRandom {
public:
  explicit SoundRandom(std::uint64_t seed) : state_(seed) {}
  double next();

private:
  std::uint64_t state_;
};

inline constexpr double fadeSeconds = 0.1;

// Plays samples into the graph through the master gain; owns every node it creates and frees
// it when its sample has ended.
class SoundPlayer {
public:
  SoundPlayer(audio::Graph& graph, SoundStore& store, std::uint64_t seed);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  audio::Graph& graph() { return graph_; }
  SoundStore& store() { return store_; }
  audio::NodeId masterGain() const { return master_; }
  double now() const { return graph_.currentTime(); }

  // Fails with "sound "<id>" is not loaded"; plays nothing while muted.
  PlayingSound playSound(const SoundOptions& options, bool fadeIn = false);
  audio::NodeId attachGain(audio::NodeId source, const SoundOptions& options, audio::NodeId output,
                           bool fadeIn);
  // Fades out over 0.1 s, stops the source then and frees both nodes once it has ended.
  void stopWithFade(const PlayingSound& sound);
  // Called (on the game thread) when the sample has ended, before its nodes are freed.
  void onEnded(const PlayingSound& sound, std::function<void()> callback);
  bool isPlaying(const PlayingSound& sound) const;
  std::size_t playingCount() const { return playing_.size(); }

  // Muting fades out everything that plays and refuses new sounds until unmuted.
  void setMuted(bool muted);
  bool muted() const { return muted_; }

  // A gain node the caller owns; release it with releaseAfter so fades through it complete.
  audio::NodeId createGain(double gain, audio::NodeId output);
  void releaseAfter(audio::NodeId node, double seconds);

  // Hears every sample started ("+id") and every fade-out asked for ("-id"): for tests and
  // debug pages.
  void setListener(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }

  // Once per frame: end notifications and delayed releases.
  void update();

private:
  struct Playing {
    audio::NodeId gain;
    std::string soundId;
    std::vector<std::function<void()>> ended;
  };
  void ended(audio::NodeId source);

  audio::Graph& graph_;
  SoundStore& store_;
  SoundRandom random_;
  audio::NodeId master_;
  bool muted_ = false;
  std::map<audio::NodeId, Playing> playing_;
  std::vector<std::pair<audio::NodeId, double>> releases_;
  std::function<void(const std::string&)> listener_;
};

} // namespace vrw::sound
