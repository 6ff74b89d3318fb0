#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::synth {

inline constexpr int rate = 48000;
// Loops carry this much of their own other end on each side, so a player looping between
// these points hears an unbroken wave, codec smearing included.
inline constexpr int loopPadFrames = 960;

enum class Wave { sine, square, triangle, saw, noise };

// (time, value) pairs; a single pair or a bare value is a constant.
struct Curve {
  std::vector<std::pair<double, double>> points;
  bool empty() const { return points.empty(); }
  double at(double t, bool logarithmic = false) const;
};

struct Layer {
  Wave wave = Wave::sine;
  double at = 0;
  double length = -1; // to the end of the sound
  double gain = 1;
  double duty = 0.5;
  std::uint64_t seed = 1;
  Curve pitch;
  Curve amp;
  double decay = 0;
  double vibratoRate = 0, vibratoDepth = 0;
  double tremoloRate = 0, tremoloDepth = 0;
  double arpStep = 0;
  std::vector<double> arp;
  Curve lowpass, highpass;
  double resonance = 0.707;
  double fmRatio = 0, fmIndex = 0, fmDecay = 0;
};

struct Note {
  double semitone = 0; // MIDI number; NaN for a rest
  double beats = 1;
};

struct Voice {
  Layer sound; // wave, gain, filters, vibrato; pitch and amp come from the notes
  double attack = 0.005, decayTime = 0.08, sustain = 0.6, release = 0.06;
  double octave = 0;
  std::vector<Note> notes;
};

struct Definition {
  std::string id;
  double duration = 0;
  bool loop = false;
  double level = -16; // loudest 50 ms, dBFS
  double tempo = 120;
  double echoDelay = 0, echoFeedback = 0, echoMix = 0;
  std::vector<Layer> layers;
  std::vector<Voice> voices;
};

// Fails with "<name>:<line>: <what>" for a line it does not understand.
Definition parseDefinition(std::string_view text, std::string_view name);
// Mono samples at `rate`, normalised to the definition's level with the peak at most −1.5 dBFS;
// loops come padded by loopPadFrames on each side.
std::vector<float> render(const Definition& def);
std::vector<unsigned char> encodeOpus(const std::vector<float>& samples);
std::vector<unsigned char> encodeWav(const std::vector<float>& samples);

} // namespace vrw::synth
