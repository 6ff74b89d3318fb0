/*
 * Plays decoded sounds as pairs of graph nodes, a source feeding its own gain, which feeds the
 * master gain or a node the caller chose. playSound records each pair in playing_, and the pair
 * stays there until the graph reports the source's end, even while it fades out. update must keep
 * being called, since it dispatches the graph's events and carries out the delayed releases.
 */
#include "sound/player.hpp"

#include "core/error.hpp"

#include <algorithm>

namespace vrw::sound {

double SoundRandom::next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // A double holds 53 bits exactly, so the top 53 are kept; the largest result is 1 - 2^-53, which
  // keeps 1 itself out of the range.
  return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
}

SoundPlayer::SoundPlayer(audio::Graph& graph, SoundStore& store, std::uint64_t seed)
    : graph_(graph), store_(store), random_(seed), master_(graph.createGain(1)) {
  graph_.connect(master_, graph_.destination());
}

SoundPlayer::~SoundPlayer() {
  for (const auto& [source, p] : playing_) {
    graph_.destroy(source);
    graph_.destroy(p.gain);
  }
  for (const auto& [node, at] : releases_) {
    graph_.destroy(node);
  }
  graph_.destroy(master_);
}

PlayingSound SoundPlayer::playSound(const SoundOptions& options, bool fadeIn) {
  if (muted_) {
    return {};
  }
  const SharedBuffer buffer = store_.buffer(options.soundId);
  if (!buffer) {
    throw core::Error("sound \"" + options.soundId + "\" is not loaded");
  }
  const double duration = buffer->duration();
  // The margin trims 20 ms off both ends of a looped sound: one of 1 s gets the bounds 0.02 and
  // 0.98. At 0.04 s or less the trimmed range would be empty, so the margin is 0.
  const double m = duration > 0.04 ? 0.02 : 0;
  double rate = options.playbackRate;
  if (options.varyPlaybackRate) {
    rate = rate - 0.05 + random_.next() * 0.1;
  }
  audio::SourceParams params{rate, options.loop, m, duration - m};
  const audio::NodeId source = graph_.createSource(buffer, params);
  const double now = graph_.currentTime();
  const double when =
      options.randomDelayMaxMs > 0 ? now + random_.next() * options.randomDelayMaxMs / 1000 : now;
  double offset = 0;
  if (options.loop) {
    // A random start stays inside the trimmed range: for a 1 s sound it is 0.02 plus up to 0.96.
    offset = options.randomiseStartPoint ? m + random_.next() * (duration - 2 * m) : m;
  }
  const audio::NodeId output = options.connectTo == audio::noNode ? master_ : options.connectTo;
  const audio::NodeId gain = attachGain(source, options, output, fadeIn);
  graph_.start(source, when, offset);
  playing_[source] = Playing{gain, options.soundId, {}};
  if (listener_) {
    listener_("+" + options.soundId);
  }
  graph_.onEnded(source, [this, source] { ended(source); });
  return {source, gain, options.loop};
}

audio::NodeId SoundPlayer::attachGain(audio::NodeId source, const SoundOptions& options,
                                      audio::NodeId output, bool fadeIn) {
  const double target = options.gain.value_or(1);
  const bool ramp = options.randomiseStartPoint || fadeIn;
  const audio::NodeId gain = graph_.createGain(ramp ? 0 : target);
  // A random start point fades in even without fadeIn, as it can land in the middle of the
  // waveform. The value set at the current time anchors the ramp at 0.
  if (ramp) {
    const double now = graph_.currentTime();
    graph_.setValueAtTime(gain, 0, now);
    graph_.linearRampToValueAtTime(gain, target, now + fadeSeconds);
  }
  graph_.connect(source, gain);
  graph_.connect(gain, output);
  return gain;
}

void SoundPlayer::stopWithFade(const PlayingSound& sound) {
  if (!isPlaying(sound)) {
    return;
  }
  if (listener_) {
    listener_("-" + playing_.at(sound.source).soundId);
  }
  const double now = graph_.currentTime();
  // Holding the present value first lets a sound still fading in go down from where it is instead
  // of jumping. The stop is timed for the end of the ramp.
  graph_.cancelAndHoldAtTime(sound.gain, now);
  graph_.linearRampToValueAtTime(sound.gain, 0, now + fadeSeconds);
  graph_.stop(sound.source, now + fadeSeconds);
}

void SoundPlayer::onEnded(const PlayingSound& sound, std::function<void()> callback) {
  const auto it = playing_.find(sound.source);
  if (it != playing_.end() && it->second.gain == sound.gain) {
    it->second.ended.push_back(std::move(callback));
  }
}

bool SoundPlayer::isPlaying(const PlayingSound& sound) const {
  const auto it = playing_.find(sound.source);
  return it != playing_.end() && it->second.gain == sound.gain;
}

void SoundPlayer::ended(audio::NodeId source) {
  const auto it = playing_.find(source);
  if (it == playing_.end()) {
    return;
  }
  // The entry is moved out and erased before the callbacks run, so a callback may start another
  // sound or change playing_ without upsetting this one, and isPlaying is already false for it.
  Playing p = std::move(it->second);
  playing_.erase(it);
  graph_.destroy(source);
  graph_.destroy(p.gain);
  for (auto& callback : p.ended) {
    callback();
  }
}

void SoundPlayer::setMuted(bool muted) {
  // Only the change to muted starts fades, so muting twice does not restart them. The loop is
  // sound because stopWithFade leaves playing_ unchanged.
  if (muted && !muted_) {
    for (const auto& [source, p] : playing_) {
      stopWithFade({source, p.gain});
    }
  }
  muted_ = muted;
}

audio::NodeId SoundPlayer::createGain(double gain, audio::NodeId output) {
  const audio::NodeId node = graph_.createGain(gain);
  graph_.connect(node, output);
  return node;
}

void SoundPlayer::releaseAfter(audio::NodeId node, double seconds) {
  releases_.emplace_back(node, graph_.currentTime() + seconds);
}

void SoundPlayer::update() {
  graph_.dispatchEvents();
  const double now = graph_.currentTime();
  std::erase_if(releases_, [&](const auto& r) {
    if (r.second > now) {
      return false;
    }
    graph_.destroy(r.first);
    return true;
  });
}

} // namespace vrw::sound
