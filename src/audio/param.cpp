/*
 * Evaluates a value over time from a short list of events kept in time order. The current segment
 * starts at lastTime_ and lastValue_ and heads for events_[0]; once time reaches that event,
 * advance makes it the new start and removes it. fill does the same in runs of samples, and peek
 * works on a copy so that the events stay queued.
 */
#include "audio/param.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::audio {

void Param::reset(double value) {
  count_ = 0;
  value_ = lastValue_ = value;
}

void Param::insert(const Event& event, double issuedAt) {
  // With nothing queued, the ramp would otherwise count from the last passed event, which may be
  // long ago. Moving the start to issuedAt lets it begin at the current value.
  if (count_ == 0 && event.kind != Kind::set && issuedAt > lastTime_) {
    lastTime_ = issuedAt;
    lastValue_ = value_;
  }
  if (count_ == maxEvents) {
    return;
  }
  std::size_t at = count_;
  // Stops at an equal time, so events with the same time keep their order of insertion and the
  // last one decides the value.
  while (at > 0 && events_[at - 1].time > event.time) {
    events_[at] = events_[at - 1];
    --at;
  }
  events_[at] = event;
  ++count_;
}

double Param::rampValue(const Event& e, double t) const {
  const double span = e.time - lastTime_;
  if (span <= 0 || t >= e.time) {
    return e.value;
  }
  const double f = (t - lastTime_) / span;
  if (e.kind == Kind::linear) {
    return lastValue_ + (e.value - lastValue_) * f;
  }
  // An exponential ramp needs both ends on the same side of zero; otherwise it holds.
  if (lastValue_ * e.value <= 0) {
    return lastValue_;
  }
  return lastValue_ * std::pow(e.value / lastValue_, f);
}

void Param::popFront() {
  for (std::size_t i = 1; i < count_; ++i) {
    events_[i - 1] = events_[i];
  }
  --count_;
}

double Param::advance(double t) {
  while (count_ > 0 && events_[0].time <= t) {
    value_ = lastValue_ = events_[0].value;
    lastTime_ = events_[0].time;
    popFront();
  }
  if (count_ > 0 && events_[0].kind != Kind::set) {
    value_ = rampValue(events_[0], t);
  }
  return value_;
}

void Param::fill(double startFrame, double rate, float* out, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const double t = (startFrame + static_cast<double>(i)) / rate;
    advance(t);
    if (count_ == 0) {
      std::fill(out + i, out + n, static_cast<float>(value_));
      return;
    }
    const Event& e = events_[0];
    // The samples before the next event's time.
    const double ahead = std::ceil(e.time * rate - startFrame);
    std::size_t until = ahead >= static_cast<double>(n) ? n : static_cast<std::size_t>(ahead);
    // Takes at least one frame, so the loop moves on even when the event rounds to frame i.
    until = std::max(until, i + 1);
    if (e.kind == Kind::set) {
      std::fill(out + i, out + until, static_cast<float>(value_));
    } else if (e.kind == Kind::linear) {
      // v = lastValue + slope × (t − lastTime), with t = (startFrame + j) / rate.
      const double slope = (e.value - lastValue_) / (e.time - lastTime_);
      const double base = lastValue_ + slope * (startFrame / rate - lastTime_);
      const double perFrame = slope / rate;
      for (std::size_t j = i; j < until; ++j) {
        out[j] = static_cast<float>(base + perFrame * static_cast<double>(j));
      }
    } else if (lastValue_ * e.value <= 0) {
      std::fill(out + i, out + until, static_cast<float>(lastValue_));
    } else {
      // Exponential: each sample is the last times a constant factor.
      const double factor = std::pow(e.value / lastValue_, 1 / (rate * (e.time - lastTime_)));
      // Starts from the computed ramp value, so rounding from repeated multiplication does not
      // carry over between calls.
      double v = rampValue(e, t);
      for (std::size_t j = i; j < until; ++j) {
        out[j] = static_cast<float>(v);
        v *= factor;
      }
    }
    value_ = out[until - 1];
    i = until;
  }
}

double Param::peek(double t) const {
  Param copy = *this;
  return copy.advance(t);
}

void Param::cancelAndHold(double time) {
  // Read before the events change, since it depends on the ramp's full length.
  const double held = peek(time);
  std::size_t keep = 0;
  while (keep < count_ && events_[keep].time < time) {
    ++keep;
  }
  // A ramp that ends after `time` is cut there.
  if (keep < count_ && events_[keep].kind != Kind::set && (keep > 0 || lastTime_ < time)) {
    // The cut ramp keeps its curve: 0 to 10 over 2 s, cut at 1 s, becomes 0 to 5 over 1 s.
    events_[keep] = {events_[keep].kind == Kind::exponential ? Kind::exponential : Kind::linear,
                     time, held};
    ++keep;
  }
  count_ = keep;
}

} // namespace vrw::audio
