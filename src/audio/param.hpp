#pragma once

#include <array>
#include <cstddef>

namespace vrw::audio {

// A value with automation on the audio clock (seconds), evaluated sample by sample. A ramp runs
// from the event before it (its time and value) to its own time and value.
class Param {
public:
  enum class Kind : unsigned char { set, linear, exponential };
  struct Event {
    Kind kind = Kind::set;
    double time = 0;
    double value = 0;
  };
  static constexpr std::size_t maxEvents = 16;

  Param() : Param(1) {}
  explicit Param(double value) : value_(value), lastValue_(value) {}

  void reset(double value);
  // `issuedAt` is where a ramp starts when no event precedes it.
  void insert(const Event& event, double issuedAt);
  // Drops the events from `time` on; a ramp in progress is held at its value at `time`.
  void cancelAndHold(double time);
  // Advances to time t (non-decreasing across calls) and gives the value there.
  double advance(double t);
  bool idle() const { return count_ == 0; }
  double value() const { return value_; }
  // advance() for n frames from `startFrame` at `rate` frames a second, into `out`.
  void fill(double startFrame, double rate, float* out, std::size_t n);
  // The value at t given the events so far, without consuming any.
  double peek(double t) const;

private:
  double rampValue(const Event& e, double t) const;
  void popFront();

  std::array<Event, maxEvents> events_{};
  std::size_t count_ = 0;
  double value_;
  double lastTime_ = 0;
  double lastValue_;
};

} // namespace vrw::audio
