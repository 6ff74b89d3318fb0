/*
 * Turns a sound's text definition into samples and packs them as Opus or WAV. The parser splits
 * each line into words and fills a Definition, keeping track of the layer or voice that later
 * lines refine. Rendering adds layers directly and voices note by note, each note as a temporary
 * layer, into one buffer of doubles. Echo, loop folding, DC removal and loudness scaling then
 * follow in that order, because each works on the result of the one before. The encoders take the
 * finished mono floats and share no state with the synthesis.
 */
#include "synth.hpp"

#include <opus/opusenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace vrw::synth {

namespace {

constexpr double pi = std::numbers::pi;

// Being noreturn, it lets callers end on it without a return value. It throws a runtime_error,
// which the logic_error handler in number does not catch, so a message raised there passes through
// unchanged.
[[noreturn]] void fail(std::string_view name, int line, const std::string& what) {
  throw std::runtime_error(std::string(name) + ":" + std::to_string(line) + ": " + what);
}

// Reads a plain number or a fraction: "3/4" gives 0.75. Both exceptions of std::stod, for no
// number and for out of range, are logic_errors and become a failure with the line number.
double number(const std::string& token, std::string_view name, int line) {
  // Fractions such as 1/2 are note lengths in beats.
  const auto slash = token.find('/');
  try {
    std::size_t used = 0;
    if (slash != std::string::npos) {
      const double a = std::stod(token.substr(0, slash));
      const double b = std::stod(token.substr(slash + 1), &used);
      return a / b;
    }
    const double v = std::stod(token, &used);
    // Rejects trailing characters: in "12x" stod uses 2 of 3 characters.
    if (used != token.size()) {
      fail(name, line, "not a number: " + token);
    }
    return v;
  } catch (const std::logic_error&) {
    fail(name, line, "not a number: " + token);
  }
}

// Names must match exactly, in lower case. An empty name, which layerOptions passes when the wave
// is left out, fails here too.
Wave waveNamed(const std::string& w, std::string_view name, int line) {
  static const std::map<std::string, Wave> waves{{"sine", Wave::sine},
                                                 {"square", Wave::square},
                                                 {"triangle", Wave::triangle},
                                                 {"saw", Wave::saw},
                                                 {"noise", Wave::noise}};
  const auto it = waves.find(w);
  if (it == waves.end()) {
    fail(name, line, "unknown wave '" + w + "' (sine, square, triangle, saw, noise)");
  }
  return it->second;
}

// "c4" is MIDI 60; sharps '#', flats 'b'.
double noteNumber(const std::string& text, std::string_view name, int line) {
  static const std::map<char, int> steps{{'c', 0}, {'d', 2}, {'e', 4}, {'f', 5},
                                         {'g', 7}, {'a', 9}, {'b', 11}};
  if (text.empty() || !steps.contains(static_cast<char>(std::tolower(text[0])))) {
    fail(name, line, "not a note: " + text);
  }
  int semitone = steps.at(static_cast<char>(std::tolower(text[0])));
  std::size_t i = 1;
  // Only the second character can be an accidental, so "b4" is a plain B, 12 * 5 + 11 = 71, while
  // "bb3" is B flat, 12 * 4 + 10 = 58. "f#4" gives 12 * 5 + 6 = 66.
  if (i < text.size() && text[i] == '#') {
    ++semitone;
    ++i;
  } else if (i < text.size() && text[i] == 'b' && i + 1 < text.size()) {
    --semitone;
    ++i;
  }
  // The rest must be a number, so a note without an octave fails here.
  const double octave = number(text.substr(i), name, line);
  return 12 * (octave + 1) + semitone;
}

// Reads the words from index from on; args[0] must be the keyword, as the error message names it.
// "pitch 440" gives one point at time 0, and "pitch 0 440 0.5 220" gives two. Pairs stay in the
// order written, and Curve::at relies on their times rising.
Curve curve(const std::vector<std::string>& args, std::size_t from, std::string_view name,
            int line) {
  Curve c;
  const std::size_t n = args.size() - from;
  if (n == 1) {
    c.points.push_back({0, number(args[from], name, line)});
  } else if (n >= 2 && n % 2 == 0) {
    for (std::size_t i = from; i < args.size(); i += 2) {
      c.points.push_back({number(args[i], name, line), number(args[i + 1], name, line)});
    }
  } else {
    fail(name, line, args[0] + " takes a value or time-value pairs");
  }
  return c;
}

std::vector<std::string> tokens(const std::string& line) {
  // A comment starts with '#' at the start of a word, so sharps (f#4) stay notes.
  std::size_t comment = 0;
  // In "notes f#4 # end" the first '#' follows an f and is skipped, while the second follows a
  // space and cuts the line. A line that starts with '#' gives no words, and with no comment at
  // all substr keeps the whole line.
  while ((comment = line.find('#', comment)) != std::string::npos && comment > 0 &&
         !std::isspace(static_cast<unsigned char>(line[comment - 1]))) {
    ++comment;
  }
  std::istringstream in(line.substr(0, comment));
  std::vector<std::string> out;
  for (std::string t; in >> t;) {
    out.push_back(t);
  }
  return out;
}

// Options after the wave on a "layer" or "voice" line.
void layerOptions(Layer& l, const std::vector<std::string>& a, std::string_view name, int line,
                  double* octave) {
  // A missing wave name is passed on as an empty one, so waveNamed reports it.
  l.wave = waveNamed(a.size() > 1 ? a[1] : "", name, line);
  // Options are name and value pairs from the third word on. For a layer octave is null, so the
  // option "octave" is then refused as unknown.
  for (std::size_t i = 2; i < a.size(); i += 2) {
    if (i + 1 >= a.size()) {
      fail(name, line, "option " + a[i] + " needs a value");
    }
    const double v = number(a[i + 1], name, line);
    if (a[i] == "at") {
      l.at = v;
    } else if (a[i] == "for") {
      l.length = v;
    } else if (a[i] == "gain") {
      l.gain = v;
    } else if (a[i] == "duty") {
      l.duty = v;
    } else if (a[i] == "seed") {
      l.seed = static_cast<std::uint64_t>(v);
    } else if (a[i] == "octave" && octave != nullptr) {
      *octave = v;
    } else {
      fail(name, line, "unknown option " + a[i]);
    }
  }
}

// Handles the lines that refine a sound, for a layer as well as for the sound inside a voice. It
// returns false only for a keyword it does not know, so the caller can report it; a known keyword
// with bad values throws.
bool layerLine(Layer& l, const std::vector<std::string>& a, std::string_view name, int line) {
  const std::string& k = a[0];
  // Counts the values without the keyword itself, hence n + 1 words.
  auto need = [&](std::size_t n) {
    if (a.size() != n + 1) {
      fail(name, line, k + " takes " + std::to_string(n) + " values");
    }
  };
  if (k == "pitch") {
    l.pitch = curve(a, 1, name, line);
  } else if (k == "amp") {
    l.amp = curve(a, 1, name, line);
  } else if (k == "lowpass") {
    l.lowpass = curve(a, 1, name, line);
  } else if (k == "highpass") {
    l.highpass = curve(a, 1, name, line);
  } else if (k == "decay") {
    need(1);
    l.decay = number(a[1], name, line);
  } else if (k == "resonance") {
    need(1);
    l.resonance = number(a[1], name, line);
  } else if (k == "vibrato") {
    need(2);
    l.vibratoRate = number(a[1], name, line);
    l.vibratoDepth = number(a[2], name, line);
  } else if (k == "tremolo") {
    need(2);
    l.tremoloRate = number(a[1], name, line);
    l.tremoloDepth = number(a[2], name, line);
  } else if (k == "fm") {
    if (a.size() != 3 && a.size() != 4) {
      fail(name, line, "fm takes a ratio, an index and an optional decay");
    }
    l.fmRatio = number(a[1], name, line);
    l.fmIndex = number(a[2], name, line);
    // A decay of 0 makes renderLayer keep the index constant.
    l.fmDecay = a.size() == 4 ? number(a[3], name, line) : 0;
  } else if (k == "arp") {
    if (a.size() < 3) {
      fail(name, line, "arp takes a step time and semitone offsets");
    }
    l.arpStep = number(a[1], name, line);
    // Offsets are appended, so a second arp line extends the list but replaces the step time.
    // Curve lines replace the whole curve.
    for (std::size_t i = 2; i < a.size(); ++i) {
      l.arp.push_back(number(a[i], name, line));
    }
  } else {
    return false;
  }
  return true;
}

} // namespace

// Holds the first value before the first point and the last value after the last, and interpolates
// between. From 440 at 0 s to 110 at 1 s, the value at 0.5 s is 220 on the logarithmic path and
// 275 on the linear one. The logarithmic path needs both values above zero and otherwise falls
// back to linear. An empty curve gives 0, so callers wanting another default test empty() first.
double Curve::at(double t, bool logarithmic) const {
  if (points.empty()) {
    return 0;
  }
  if (t <= points.front().first) {
    return points.front().second;
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [t1, v1] = points[i];
    // The strict comparison lets two later points at the same time form a step: at exactly that
    // time the search moves on to the segment that starts from the second value.
    if (t < t1) {
      const auto [t0, v0] = points[i - 1];
      const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
      if (logarithmic && v0 > 0 && v1 > 0) {
        return v0 * std::pow(v1 / v0, f);
      }
      return v0 + (v1 - v0) * f;
    }
  }
  return points.back().second;
}

Definition parseDefinition(std::string_view text, std::string_view name) {
  Definition def;
  std::istringstream in{std::string(text)};
  // Both point into def's vectors, whose growth may move the elements, so they are set again right
  // after each emplace_back.
  Layer* layer = nullptr;
  Voice* voice = nullptr;
  int lineNo = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++lineNo;
    const auto a = tokens(raw);
    if (a.empty()) {
      continue;
    }
    const std::string& k = a[0];
    auto one = [&] {
      if (a.size() != 2) {
        fail(name, lineNo, k + " takes one value");
      }
      return number(a[1], name, lineNo);
    };
    if (k == "layer") {
      def.layers.emplace_back();
      layer = &def.layers.back();
      // Clearing voice makes adsr and notes lines invalid until the next voice starts.
      voice = nullptr;
      layerOptions(*layer, a, name, lineNo, nullptr);
    } else if (k == "voice") {
      def.voices.emplace_back();
      voice = &def.voices.back();
      // Lets the layer keywords that follow apply to the voice's own sound.
      layer = &voice->sound;
      layerOptions(*layer, a, name, lineNo, &voice->octave);
    } else if (k == "duration") {
      def.duration = one();
    } else if (k == "loop") {
      def.loop = true;
    } else if (k == "level") {
      def.level = one();
    } else if (k == "tempo") {
      def.tempo = one();
    } else if (k == "echo") {
      if (a.size() != 4) {
        fail(name, lineNo, "echo takes a delay, a feedback and a mix");
      }
      def.echoDelay = number(a[1], name, lineNo);
      def.echoFeedback = number(a[2], name, lineNo);
      def.echoMix = number(a[3], name, lineNo);
    } else if (voice != nullptr && k == "adsr") {
      if (a.size() != 5) {
        fail(name, lineNo, "adsr takes attack, decay, sustain and release");
      }
      voice->attack = number(a[1], name, lineNo);
      voice->decayTime = number(a[2], name, lineNo);
      voice->sustain = number(a[3], name, lineNo);
      voice->release = number(a[4], name, lineNo);
    } else if (voice != nullptr && k == "notes") {
      // "c4:1/2" is half a beat, "r:2" is a rest of two beats, and a note without a colon lasts
      // one beat. Further notes lines add to the same voice.
      for (std::size_t i = 1; i < a.size(); ++i) {
        const auto colon = a[i].find(':');
        const std::string pitch = a[i].substr(0, colon);
        Note note;
        note.beats = colon == std::string::npos ? 1 : number(a[i].substr(colon + 1), name, lineNo);
        note.semitone = pitch == "r" ? std::numeric_limits<double>::quiet_NaN()
                                     : noteNumber(pitch, name, lineNo);
        voice->notes.push_back(note);
      }
    } else if (layer == nullptr || !layerLine(*layer, a, name, lineNo)) {
      // Reached by an unknown word, by a layer keyword before any layer or voice, and by adsr or
      // notes outside a voice.
      fail(name, lineNo, "unknown line '" + k + "'");
    }
  }
  if (def.layers.empty() && def.voices.empty()) {
    fail(name, lineNo, "no layer or voice");
  }
  return def;
}

namespace {

// An xorshift generator: the same seed repeats the same noise in every build. The + 1 keeps seed 0
// from giving an all-zero state, which xorshift could never leave.
struct Noise {
  std::uint64_t state;
  explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits fit a double exactly; dividing gives 0 up to but not including 1, which is
    // then stretched to -1 up to 1.
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
  }
};

// Correction that rounds off a waveform's jump within one sample either side of the phase wrap, to
// reduce aliasing; elsewhere it is 0. t is the phase from 0 to 1 and dt the phase step per sample.
// At t = 0 it returns -1, so the saw gives -1 + 1 = 0, the middle of its jump.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// A state-variable filter (trapezoidal), one per lowpass or highpass.
struct Svf {
  // Filter memory carried from sample to sample, so each object must see a single signal in order.
  double ic1 = 0, ic2 = 0;
  double run(double x, double cutoff, double q, bool high) {
    // The tangent grows without bound towards half the sample rate, so the cutoff is held between
    // 10 Hz and 21600 Hz.
    const double g = std::tan(pi * std::clamp(cutoff, 10.0, rate * 0.45) / rate);
    const double k = 1 / q;
    const double a1 = 1 / (1 + g * (g + k));
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + g * a1 * v3;
    const double v2 = ic2 + g * v1;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    return high ? x - k * v1 - v2 : v2;
  }
};

// Adds one layer into `out`, with `env` (if given) as an extra amplitude curve.
void renderLayer(const Layer& l, double length, std::vector<double>& out,
                 const std::vector<double>* env = nullptr) {
  // Start and length become sample counts: 0.25 s is 12000 samples.
  const auto first = static_cast<std::size_t>(std::llround(l.at * rate));
  // A negative length means up to the end: with length 2 and a start at 0.5, the layer lasts 1.5
  // s.
  const double len = l.length >= 0 ? l.length : length - l.at;
  const auto frames = static_cast<std::size_t>(std::llround(len * rate));
  Noise noise(l.seed);
  Svf low, high;
  double phase = 0, fmPhase = 0;
  const double fadeEdge = 0.002;
  // The second test drops whatever would run past the buffer, such as a release beyond a fixed
  // duration.
  for (std::size_t i = 0; i < frames && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double f = l.pitch.empty() ? 440 : l.pitch.at(t, true);
    if (!l.arp.empty()) {
      // The offset follows elapsed time and wraps round: with steps of 0.1 s and offsets 0 4 7, t
      // = 0.25 picks index 2, seven semitones up.
      const auto step = static_cast<std::size_t>(t / l.arpStep) % l.arp.size();
      f *= std::pow(2.0, l.arp[step] / 12);
    }
    if (l.vibratoDepth != 0) {
      // The depth is in semitones to either side of the pitch.
      f *= std::pow(2.0, l.vibratoDepth * std::sin(2 * pi * l.vibratoRate * t) / 12);
    }
    const double dt = f / rate;
    double fm = 0;
    if (l.fmIndex != 0) {
      const double index = l.fmDecay > 0 ? l.fmIndex * std::exp(-t / l.fmDecay) : l.fmIndex;
      // The modulator runs at the current pitch times fmRatio, and its output shifts the carrier's
      // phase by up to index radians.
      fm = index * std::sin(2 * pi * fmPhase);
      fmPhase = std::fmod(fmPhase + dt * l.fmRatio, 1.0);
    }
    // fm is turned from radians into cycles. Adding 16 keeps the sum positive for an index up to
    // about 100; fmod would otherwise return a negative phase, while the code below expects 0 to
    // 1.
    const double p = std::fmod(phase + fm / (2 * pi) + 16, 1.0);
    double s = 0;
    switch (l.wave) {
    case Wave::sine: s = std::sin(2 * pi * p); break;
    case Wave::square:
      // A square has two jumps, one at phase 0 and one at the duty point. The second correction
      // shifts the phase so that the falling edge lands on 0.
      s = (p < l.duty ? 1 : -1) + polyBlep(p, dt) - polyBlep(std::fmod(p + 1 - l.duty, 1.0), dt);
      break;
    case Wave::triangle: s = 4 * std::abs(p - 0.5) - 1; break;
    case Wave::saw: s = 2 * p - 1 - polyBlep(p, dt); break;
    case Wave::noise: s = noise.next(); break;
    }
    // Accumulating the phase, instead of multiplying frequency by time, keeps the wave continuous
    // while the pitch changes.
    phase = std::fmod(phase + dt, 1.0);
    if (!l.lowpass.empty()) {
      s = low.run(s, l.lowpass.at(t, true), l.resonance, false);
    }
    if (!l.highpass.empty()) {
      s = high.run(s, l.highpass.at(t, true), l.resonance, true);
    }
    double a = l.amp.empty() ? 1 : l.amp.at(t);
    if (l.decay > 0) {
      // decay is the time in seconds to fall to 1/e, about 37 percent.
      a *= std::exp(-t / l.decay);
    }
    if (l.tremoloDepth != 0) {
      // Swings between 1 and 1 - tremoloDepth, starting at 1.
      a *= 1 - l.tremoloDepth * 0.5 * (1 - std::cos(2 * pi * l.tremoloRate * t));
    }
    if (env != nullptr) {
      a *= (*env)[i];
    }
    // Every layer starts and ends on a 2 ms edge so nothing clicks.
    a *= std::min({1.0, t / fadeEdge, (len - t) / fadeEdge});
    out[first + i] += s * a * l.gain;
  }
}

// Plays the notes one after another, each as a copy of the voice's sound with its own start,
// length, pitch and envelope.
void renderVoice(const Voice& v, double tempo, std::vector<double>& out) {
  const double beat = 60 / tempo;
  double at = v.sound.at;
  for (const Note& n : v.notes) {
    const double held = n.beats * beat;
    if (!std::isnan(n.semitone)) {
      Layer l = v.sound;
      l.at = at;
      // The release comes on top of the held time, while at advances by the held time alone, so a
      // note's tail overlaps the next note.
      l.length = held + v.release;
      // Note 69 is 440 Hz, so c4, number 60, is about 261.6 Hz; each octave adds 12.
      const double hz = 440 * std::pow(2.0, (n.semitone + 12 * v.octave - 69) / 12);
      l.pitch.points = {{0, hz}};
      // One beat at tempo 120 with the default envelope gives points at 0, 0.005, 0.085, 0.5 and
      // 0.56 s. The max handles short notes: one held 0.0625 s still finishes its decay at 0.085 s
      // and then fades until 0.1225 s.
      l.amp.points = {{0, 0},
                      {v.attack, 1},
                      {v.attack + v.decayTime, v.sustain},
                      {std::max(held, v.attack + v.decayTime), v.sustain},
                      {held + v.release, 0}};
      renderLayer(l, 0, out);
    }
    at += held;
  }
}

// Rests count as well: four beats at tempo 120 starting at 0 end at 2 s plus the release.
double voiceEnd(const Voice& v, double tempo) {
  double beats = 0;
  for (const Note& n : v.notes) {
    beats += n.beats;
  }
  return v.sound.at + beats * 60 / tempo + v.release;
}

// Amplitude decibels: -20 gives 0.1.
double dbToGain(double db) { return std::pow(10.0, db / 20); }

} // namespace

std::vector<float> render(const Definition& def) {
  double length = def.duration;
  // Without a positive duration the length is that of the latest ending voice or layer. A layer
  // without a length of its own counts only up to its start.
  if (length <= 0) {
    for (const Voice& v : def.voices) {
      length = std::max(length, voiceEnd(v, def.tempo));
    }
    for (const Layer& l : def.layers) {
      length = std::max(length, l.at + std::max(l.length, 0.0));
    }
  }
  // A loop is rendered past its end and folded back over its start.
  const double fold = def.loop ? std::min(0.1, length / 4) : 0;
  // The extra sample covers rounding. Body and fold are rounded separately below, and together
  // they can exceed the rounded sum by one: 100.5 and 20.5 samples give 101 + 21 = 122, but their
  // sum gives 121.
  std::vector<double> mix(static_cast<std::size_t>(std::llround((length + fold) * rate)) + 1);
  for (Layer l : def.layers) {
    if (def.loop && l.length < 0) {
      l.length = length + fold - l.at;
    }
    renderLayer(l, length + fold, mix);
  }
  for (const Voice& v : def.voices) {
    renderVoice(v, def.tempo, mix);
  }
  if (def.echoDelay > 0) {
    const auto d = static_cast<std::size_t>(def.echoDelay * rate);
    // The echoes build up in their own buffer so that mix stays dry while it is read. With
    // feedback 0.5 and mix 0.4, a click of 1 returns as 0.4 after one delay and 0.2 after two.
    // Echoes past the end of the buffer are cut.
    std::vector<double> wet(mix.size());
    for (std::size_t i = d; i < mix.size(); ++i) {
      wet[i] = mix[i - d] + wet[i - d] * def.echoFeedback;
    }
    for (std::size_t i = 0; i < mix.size(); ++i) {
      mix[i] += wet[i] * def.echoMix;
    }
  }
  std::vector<double> body;
  if (def.loop) {
    const auto n = static_cast<std::size_t>(std::llround(length * rate));
    const auto x = static_cast<std::size_t>(std::llround(fold * rate));
    body.assign(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < x; ++i) {
      const double w = static_cast<double>(i) / static_cast<double>(x) * pi / 2;
      // At i = 0 the result is mix[n], the sample that directly follows the body's last one, so
      // the seam is continuous. The sine and cosine weights then hand over to the start; their
      // squares add up to 1, which keeps the power of unrelated signals steady.
      body[i] = mix[i] * std::sin(w) + mix[n + i] * std::cos(w);
    }
  } else {
    // Drops the extra rounding sample.
    body.assign(mix.begin(), mix.end() - 1);
  }
  // No DC: the codec filters it out gradually, which would bend a loop's ends apart. A loop
  // loses its exact mean (staying periodic); anything else goes through a 10 Hz high-pass.
  if (def.loop) {
    double mean = 0;
    for (double v : body) {
      mean += v;
    }
    mean /= static_cast<double>(body.size());
    for (double& v : body) {
      v -= mean;
    }
  } else {
    // The coefficient comes to about 0.9987.
    const double r = 1 - 2 * pi * 10 / rate;
    double x1 = 0, y1 = 0;
    for (double& v : body) {
      const double y = v - x1 + r * y1;
      x1 = v;
      y1 = y;
      v = y;
    }
  }
  // Loudness: the loudest 50 ms window.
  double loudest = 0, peak = 0;
  // 50 ms is 2400 samples.
  const std::size_t window = rate / 20;
  double sum = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    sum += body[i] * body[i];
    // Keeps a running sum by taking out the sample that leaves the window. Rounding can push the
    // sum slightly below zero, hence the max before the square root.
    if (i >= window) {
      sum -= body[i - window] * body[i - window];
    }
    loudest = std::max(loudest, std::sqrt(std::max(sum, 0.0) / window));
    peak = std::max(peak, std::abs(body[i]));
  }
  // Silence gets scale 0 and avoids a division by zero. At level -16 a loudest window of 0.5 gives
  // 0.158 / 0.5 = 0.317. With a peak of 4 that would reach 1.27, above the limit of 0.841, so the
  // scale drops to 0.21 and the sound ends up below its level.
  double scale = loudest > 0 ? dbToGain(def.level) / loudest : 0;
  if (peak * scale > dbToGain(-1.5)) {
    scale = dbToGain(-1.5) / peak;
  }
  std::vector<float> out;
  // A loop becomes its last pad samples, the body and its first pad samples, so the body starts at
  // index pad. A body shorter than loopPadFrames is padded by its own length.
  const std::size_t pad = def.loop ? std::min<std::size_t>(loopPadFrames, body.size()) : 0;
  out.reserve(body.size() + 2 * pad);
  for (std::size_t i = body.size() - pad; i < body.size(); ++i) {
    out.push_back(static_cast<float>(body[i] * scale));
  }
  for (double v : body) {
    out.push_back(static_cast<float>(v * scale));
  }
  for (std::size_t i = 0; i < pad; ++i) {
    out.push_back(static_cast<float>(body[i] * scale));
  }
  return out;
}

// The encoder hands its output to the first callback, which appends it to bytes through the user
// pointer; bytes must therefore outlive the encoder. Returning 0 tells the library that the write
// succeeded.
std::vector<unsigned char> encodeOpus(const std::vector<float>& samples) {
  std::vector<unsigned char> bytes;
  OpusEncCallbacks callbacks{[](void* user, const unsigned char* ptr, opus_int32 len) {
                               auto* out = static_cast<std::vector<unsigned char>*>(user);
                               out->insert(out->end(), ptr, ptr + len);
                               return 0;
                             },
                             [](void*) { return 0; }};
  OggOpusComments* comments = ope_comments_create();
  int error = 0;
  OggOpusEnc* enc = ope_encoder_create_callbacks(&callbacks, &bytes, comments, rate, 1, 0, &error);
  ope_comments_destroy(comments);
  if (enc == nullptr) {
    throw std::runtime_error(std::string("opus encoder: ") + ope_strerror(error));
  }
  // A fixed stream serial keeps the files the same from build to build.
  ope_encoder_ctl(enc, OPE_SET_SERIALNO(0x56525753));
  ope_encoder_ctl(enc, OPE_SET_COMMENT_PADDING(0));
  ope_encoder_ctl(enc, OPUS_SET_BITRATE(128000));
  ope_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC));
  ope_encoder_ctl(enc, OPUS_SET_COMPLEXITY(8));
  error = ope_encoder_write_float(enc, samples.data(), static_cast<int>(samples.size()));
  if (error == OPE_OK) {
    // Draining pushes out the audio still buffered in the encoder, so the stream is incomplete
    // without it.
    error = ope_encoder_drain(enc);
  }
  // Destroyed before the error check, so the throw below does not leak the encoder.
  ope_encoder_destroy(enc);
  if (error != OPE_OK) {
    throw std::runtime_error(std::string("opus encoder: ") + ope_strerror(error));
  }
  return bytes;
}

// Builds a 44-byte header followed by 16-bit mono PCM. Writing the numbers byte by byte gives
// little-endian order on every host: 48000 becomes 80 BB 00 00.
std::vector<unsigned char> encodeWav(const std::vector<float>& samples) {
  std::vector<unsigned char> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The size field counts everything after itself: 36 remaining header bytes plus the samples.
  u32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second, then below it bytes per frame and bits per sample; all three must agree with
  // the two bytes written per sample.
  u32(rate * 2);
  u16(2);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (float s : samples) {
    // Clamping first keeps the value within 16 bits: 1.0 becomes 32767 and -1.0 becomes -32767.
    u16(static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
  }
  return out;
}

} // namespace vrw::synth
