/*
 * Turns a watched value into sounds. Each update compares the new value with the previous one: a
 * switch to on plays the start sound and the loop, a switch to off ends the loop and plays the
 * stop sound, and a change without a switch plays the change sound. A loop that waits for its
 * start sound is begun by a callback, which the generation counter can call off.
 */
#include "sound/behaviour.hpp"

#include <utility>

namespace vrw::sound {

bool isOn(const SoundValue& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    return false;
  }
  if (const bool* b = std::get_if<bool>(&v)) {
    return *b;
  }
  return true;
}

SoundBehaviour::SoundBehaviour(SoundPlayer& player, BehaviourSpec spec, audio::NodeId output)
    : player_(player), spec_(std::move(spec)), output_(output) {
  if (spec_.gain) {
    gainNode_ = player_.createGain(*spec_.gain, output_);
    // From here on play() connects to the gain node, which leads to the original output.
    output_ = gainNode_;
  }
}

SoundBehaviour::~SoundBehaviour() {
  // Going away (the item left, the room was left, play paused) fades the loop out but plays no
  // stop sound: leaving a room must not set off every toaster, button and belt in it at once.
  ++*generation_;
  player_.stopWithFade(loop_);
  if (gainNode_ != audio::noNode) {
    // The node has to outlast the loop's fade, hence the small margin.
    player_.releaseAfter(gainNode_, fadeSeconds + 0.05);
  }
}

PlayingSound SoundBehaviour::play(const SoundOptions& options, bool fadeIn) {
  SoundOptions o = options;
  o.connectTo = output_;
  return player_.playSound(o, fadeIn);
}

void SoundBehaviour::startLoop() {
  if (!player_.isPlaying(loop_)) {
    loop_ = play(*spec_.loop, spec_.loopAlwaysFadesIn);
  }
}

bool SoundBehaviour::loopPlaying() const { return player_.isPlaying(loop_); }

void SoundBehaviour::update(const SoundValue& value) {
  const bool wasFirst = first_;
  first_ = false;
  // previous_ holds the new value from here on, which is what the end callback tests.
  const SoundValue previous = std::exchange(previous_, value);
  const bool on = isOn(value);
  if (on == isOn(previous)) {
    if (value != previous && spec_.change) {
      play(*spec_.change, false);
    }
    return;
  }
  if (on) {
    // An item already on when first seen goes straight to its loop, without the start sound.
    const bool skipStart = wasFirst && spec_.noStartOnFirstFrame;
    if (spec_.start && !skipStart) {
      player_.stopWithFade(start_);
      player_.stopWithFade(loop_);
      player_.stopWithFade(stop_);
      loop_ = {};
      start_ = play(*spec_.start, false);
      if (spec_.loop) {
        if (spec_.startAndLoopTogether) {
          startLoop();
        } else {
          // On, off, on gives generations 1, 2 and 3: when the first start sound ends, its 1 no
          // longer matches and no loop begins. The weak pointer covers a behaviour destroyed
          // meanwhile, and is tested before any member is touched.
          const int generation = ++*generation_;
          std::weak_ptr<int> alive = generation_;
          player_.onEnded(start_, [this, alive, generation] {
            const auto g = alive.lock();
            if (g && *g == generation && isOn(previous_)) {
              startLoop();
            }
          });
          // With no start sound playing there is no end to wait for, so the loop begins now.
          if (!start_) {
            startLoop();
          }
        }
      }
    } else if (spec_.loop) {
      startLoop();
    }
    return;
  }
  // Calls off a loop still waiting for its start sound to end.
  ++*generation_;
  if (player_.isPlaying(loop_)) {
    player_.stopWithFade(loop_);
  }
  loop_ = {};
  if (spec_.stop) {
    stop_ = play(*spec_.stop, false);
  }
}

} // namespace vrw::sound
