/*
 * Records named phases with their times and keeps the lengths of recent frames. The phase calls
 * append to or update the frame under way; frameDone hands those phases over as the last frame's
 * and measures the time since its previous call. The rate is worked out on demand from the kept
 * lengths.
 */
#include "render/frame_timing.hpp"

#include <chrono>
#include <numeric>

namespace vrw::render {

namespace {

double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

FrameTimingRecord::FrameTimingRecord(Clock clock, std::size_t framesKept)
    : clock_(clock ? std::move(clock) : Clock(steadyMs)), framesKept_(framesKept) {}

FrameTimingRecord::Phase* FrameTimingRecord::find(std::string_view phase) {
  // Searching backwards lets end close the latest phase of that name, even with others started
  // after it.
  for (auto it = current_.rbegin(); it != current_.rend(); ++it) {
    if (it->name == phase) {
      return &*it;
    }
  }
  return nullptr;
}

void FrameTimingRecord::start(std::string_view phase) {
  const double t = now();
  current_.push_back({std::string(phase), t, t});
}

void FrameTimingRecord::end(std::string_view phase) {
  const double t = now();
  if (Phase* p = find(phase)) {
    p->endMs = t;
  } else {
    current_.push_back({std::string(phase), t, t});
  }
}

void FrameTimingRecord::record(std::string_view phase, double durationMs) {
  const double t = now();
  current_.push_back({std::string(phase), t - durationMs, t});
}

void FrameTimingRecord::frameDone() {
  const double t = now();
  // The first call has no earlier one to measure from, so it adds no length.
  if (anyFrameDone_) {
    lengths_.push_back(t - lastFrameDoneMs_);
    while (lengths_.size() > framesKept_) {
      lengths_.pop_front();
    }
  }
  anyFrameDone_ = true;
  lastFrameDoneMs_ = t;
  last_ = std::move(current_);
  current_.clear();
}

double FrameTimingRecord::framesPerSecond() const {
  if (lengths_.empty()) {
    return 0;
  }
  // Lengths of 10 and 30 ms give 1000 × 2 / 40 = 50.
  const double total = std::accumulate(lengths_.begin(), lengths_.end(), 0.0);
  return total > 0 ? 1000.0 * static_cast<double>(lengths_.size()) / total : 0;
}

} // namespace vrw::render
