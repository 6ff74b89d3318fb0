#pragma once

#include "sound/player.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vrw::sound {

// The value a behaviour watches: absent, a flag, a number or a text. It is "on" unless absent
// or false (0 is on).
using SoundValue = std::variant<std::monostate, bool, double, std::string>;
bool isOn(const SoundValue& v);

struct BehaviourSpec {
  std::optional<SoundOptions> start = std::nullopt;
  std::optional<SoundOptions> change = std::nullopt;
  std::optional<SoundOptions> loop = std::nullopt;
  std::optional<SoundOptions> stop = std::nullopt;
  bool loopAlwaysFadesIn = false;
  bool startAndLoopTogether = false;
  bool noStartOnFirstFrame = true;
  // A gain node between the samples and the output ("behind a gain of ...").
  std::optional<double> gain = std::nullopt;
};

// The on/off state machine every item sound is made of: fed the watched value once a frame,
// it plays start, change, loop and stop sounds. Destroying it fades its loop out, silently.
class SoundBehaviour {
public:
  SoundBehaviour(SoundPlayer& player, BehaviourSpec spec, audio::NodeId output);
  ~SoundBehaviour();
  SoundBehaviour(const SoundBehaviour&) = delete;
  SoundBehaviour& operator=(const SoundBehaviour&) = delete;

  void update(const SoundValue& value);
  bool loopPlaying() const;

private:
  PlayingSound play(const SoundOptions& options, bool fadeIn);
  void startLoop();

  SoundPlayer& player_;
  BehaviourSpec spec_;
  audio::NodeId output_;
  audio::NodeId gainNode_ = audio::noNode;
  SoundValue previous_;
  bool first_ = true;
  PlayingSound start_;
  PlayingSound loop_;
  PlayingSound stop_;
  // Lets a start sound's end callback see whether this behaviour (and that start) still stand.
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

} // namespace vrw::sound
