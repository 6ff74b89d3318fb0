/*
 * Sums measured durations per phase and turns them into a periodic report and two text forms of
 * it. Durations arrive through start/end pairs or as finished values and gather in accumulators;
 * tickDone closes a frame and, once the interval has passed, builds a report, clears the
 * accumulators and calls the listeners. A frame's end calls must come before tickDone, since a
 * report also forgets open starts. The text functions work on a finished report alone and share no
 * state with the recorder.
 */
#include "render/frame_timing_stats.hpp"

#include "core/log.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vrw::render {

namespace {

double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// "Physics" for "physics": the start/end messages name the phase in capitals.
std::string capitalised(std::string_view name) {
  std::string s(name);
  if (!s.empty()) {
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
  }
  return s;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string grouped(long long v) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the number of digits left is a multiple of three: in 1234567 at i = 1
    // (six left) and i = 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

std::string ms(double v) { return v == 0 ? "-" : fixed(v, 2); }
// v is a duration in milliseconds: 16 gives 62.5, shown as 63. Zero gives a dash, which also
// avoids dividing by it.
std::string hz(double v) { return v == 0 ? "-" : grouped(std::llround(1000 / v)); }
std::string percent(double v) { return v == 0 ? "-" : fixed(v, 1) + "%"; }

// The k-th of n sorted values takes colour round(k / (n - 1) × 3).
std::vector<std::string> ranks(const std::vector<double>& values,
                               const std::array<const char*, 4>& marks) {
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // Sorting indices leaves the values in place, so each mark can go back to its value's position.
  // Equal values keep their order yet may get different marks.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<std::string> out(values.size());
  const double n = static_cast<double>(values.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Five values get marks 0, 1, 2, 2 and 3, as 0.75, 1.5 and 2.25 round to 1, 2 and 2. A single
    // value takes the first mark, since n - 1 would be zero.
    const auto colour =
        n > 1 ? static_cast<std::size_t>(std::lround(static_cast<double>(k) / (n - 1) * 3)) : 0;
    out[order[k]] = marks[colour];
  }
  return out;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so that "↳", three bytes
// long, counts as one.
std::size_t displayWidth(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    n += (c & 0xC0) != 0x80;
  }
  return n;
}

std::string padded(const std::string& s, std::size_t width) {
  return s + std::string(width > displayWidth(s) ? width - displayWidth(s) : 0, ' ');
}

} // namespace

std::string_view timedPhaseName(TimedPhaseName phase) {
  switch (phase) {
  case TimedPhaseName::physics: return "physics";
  case TimedPhaseName::hudUpdate: return "hudUpdate";
  case TimedPhaseName::updateSceneGraph: return "updateSceneGraph";
  case TimedPhaseName::render: return "render";
  }
  return "render";
}

void FrameTimingStats::Accumulator::add(double v) {
  total += v;
  ++count;
  max = std::max(max, v);
}

PhaseReport FrameTimingStats::Accumulator::report(double sumOfAverages) const {
  PhaseReport r;
  r.avgMs = count ? total / count : 0;
  r.maxMs = max;
  // Shares are of the summed main-phase averages, for sub-phases and rebuilds too: 2 ms of 8 is
  // 25.
  r.percentage = sumOfAverages > 0 ? r.avgMs / sumOfAverages * 100 : 0;
  return r;
}

FrameTimingStats::FrameTimingStats(Clock clock) : clock_(clock ? std::move(clock) : steadyMs) {
  intervalStart_ = clock_();
}

void FrameTimingStats::start(TimedPhaseName phase) {
  // A second start before the end replaces the first, so the time runs from the later one.
  started_[static_cast<std::size_t>(phase)] = clock_();
}

void FrameTimingStats::end(TimedPhaseName phase) {
  auto& started = started_[static_cast<std::size_t>(phase)];
  if (!started) {
    const std::string name = capitalised(timedPhaseName(phase));
    core::logWarn("end" + name + " called without start" + name);
    return;
  }
  const double d = clock_() - *started;
  // Clearing the start makes a repeated end warn instead of counting the phase twice.
  started.reset();
  add(phase, d);
}

void FrameTimingStats::add(TimedPhaseName phase, double v) {
  phases_[static_cast<std::size_t>(phase)].add(v);
  // Main phases build up the frame's total; sub-phases, being parts of the scene update, would
  // count twice and stay out.
  frameTotal_ += v;
}

void FrameTimingStats::recordSubPhase(std::string_view name, double v) {
  auto it = subPhases_.find(name);
  if (it == subPhases_.end()) {
    it = subPhases_.emplace(std::string(name), Accumulator{}).first;
  }
  it->second.add(v);
}

void FrameTimingStats::recordSpritesheetRebuild(double v) { rebuilds_.add(v); }

void FrameTimingStats::tickDone() {
  // Settled before the early returns, so that frames inside the interval count towards the longest
  // one too.
  longestFrame_ = std::max(longestFrame_, frameTotal_);
  frameTotal_ = 0;
  const double now = clock_();
  if (now - intervalStart_ < intervalMs_) {
    return;
  }
  const bool measured =
      std::any_of(phases_.begin(), phases_.end(), [](const Accumulator& a) { return a.count > 0; });
  // With no main phase measured the interval stays open, and the first later frame that has one
  // reports at once over the whole time.
  if (!measured) {
    return;
  }
  last_ = buildReport(now);
  reset();
  // reset read the clock again; going back to now leaves no gap between the reported interval and
  // the next.
  intervalStart_ = now;
  // A copy: a listener may unsubscribe.
  const auto listeners = listeners_;
  for (const auto& [id, l] : listeners) {
    l(*last_);
  }
}

FrameTimingReport FrameTimingStats::buildReport(double now) const {
  FrameTimingReport r;
  r.elapsedMs = now - intervalStart_;
  double sum = 0;
  for (const Accumulator& a : phases_) {
    // Phases may have been measured in different numbers of frames. The highest count stands for
    // the frames, which holds while a phase is measured at most once per frame.
    r.frameCount = std::max(r.frameCount, a.count);
    sum += a.count ? a.total / a.count : 0;
  }
  r.fps = r.elapsedMs > 0 ? r.frameCount / r.elapsedMs * 1000 : 0;
  r.theoreticalFps = sum > 0 ? 1000 / sum : 0;
  for (std::size_t i = 0; i < timedPhaseCount; ++i) {
    r.phases[i] = phases_[i].report(sum);
  }
  for (const auto& [name, a] : subPhases_) {
    r.subPhases[name] = a.report(sum);
  }
  r.spritesheetRebuild = rebuilds_.report(sum);
  // The maximum is the largest total of a single frame, not the sum of the phases' maxima, which
  // may come from different frames.
  r.total = {sum, longestFrame_, 100};
  return r;
}

void FrameTimingStats::setInterval(double v) {
  intervalMs_ = v;
  reset();
  intervalStart_ = clock_();
}

// The last report, the interval length and the listeners survive a reset.
void FrameTimingStats::reset() {
  started_ = {};
  phases_ = {};
  subPhases_.clear();
  rebuilds_ = {};
  frameTotal_ = 0;
  longestFrame_ = 0;
  intervalStart_ = clock_();
}

int FrameTimingStats::listen(Listener listener) {
  // Ids only count up, so the map calls listeners in the order they subscribed.
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void FrameTimingStats::unlisten(int id) { listeners_.erase(id); }

std::string timingOverlayText(const FrameTimingReport& r) {
  std::string out = fixed(r.fps, 1) + " fps, max " + fixed(r.theoreticalFps, 1) + "\n";
  static constexpr std::pair<TimedPhaseName, const char*> rows[] = {
      {TimedPhaseName::physics, "physics"},
      {TimedPhaseName::updateSceneGraph, "scene  "},
      {TimedPhaseName::hudUpdate, "hud    "},
      {TimedPhaseName::render, "render "}};
  for (const auto& [phase, label] : rows) {
    const PhaseReport& p = r.phase(phase);
    out += std::string(label) + " " + fixed(p.avgMs, 2) + " ms (" + fixed(p.maxMs, 2) + ") " +
           fixed(p.percentage, 0) + "%\n";
  }
  out += "frame   " + fixed(r.total.avgMs, 2) + " ms (" + fixed(r.total.maxMs, 2) + ")";
  return out;
}

std::string detailedTimingLog(const FrameTimingReport& r) {
  std::string out = "Frame timing (" + std::to_string(r.frameCount) + " frames in " +
                    fixed(r.elapsedMs / 1000, 3) + "s, " + fixed(r.fps, 1) +
                    " fps, theoretical max: " + fixed(r.theoreticalFps, 1) + " fps):\n";

  std::vector<double> avgs, maxes;
  for (const PhaseReport& p : r.phases) {
    avgs.push_back(p.avgMs);
    maxes.push_back(p.maxMs);
  }
  static constexpr std::array<const char*, 4> squares = {"🟩", "🟨", "🟧", "🟥"};
  static constexpr std::array<const char*, 4> circles = {"🟢", "🟡", "🟠", "🔴"};
  // Averages and maxima are ranked apart, so a phase may be green in one column and red in the
  // other.
  const auto avgRanks = ranks(avgs, squares), maxRanks = ranks(maxes, squares);
  std::vector<double> subAvgs, subMaxes;
  for (std::string_view name : sceneSubPhases) {
    const auto it = r.subPhases.find(name);
    subAvgs.push_back(it == r.subPhases.end() ? 0 : it->second.avgMs);
    subMaxes.push_back(it == r.subPhases.end() ? 0 : it->second.maxMs);
  }
  const auto subAvgRanks = ranks(subAvgs, circles), subMaxRanks = ranks(subMaxes, circles);

  // A row must not have more cells than this heading, as the column widths are sized from it and
  // indexed by cell.
  std::vector<std::vector<std::string>> rows = {
      {"", "average (ms)", "slowest (ms)", "percentage", "hz", "hz (min)"}};
  const auto mainRow = [&](std::string label, std::size_t i) {
    const PhaseReport& p = r.phases[i];
    rows.push_back({std::move(label), avgRanks[i] + " " + ms(p.avgMs),
                    maxRanks[i] + " " + ms(p.maxMs), percent(p.percentage), hz(p.avgMs),
                    hz(p.maxMs)});
  };
  mainRow("physics", 0);
  mainRow("hudUpdateSceneGraph", 1);
  mainRow("updateSceneGraph", 2);
  for (std::size_t i = 0; i < sceneSubPhases.size(); ++i) {
    const auto it = r.subPhases.find(sceneSubPhases[i]);
    const PhaseReport p = it == r.subPhases.end() ? PhaseReport{} : it->second;
    rows.push_back({"  ↳ " + std::string(sceneSubPhases[i]),
                    "↳ " + subAvgRanks[i] + " " + ms(p.avgMs),
                    "↳ " + subMaxRanks[i] + " " + ms(p.maxMs), percent(p.percentage), hz(p.avgMs),
                    hz(p.maxMs)});
  }
  rows.push_back({"spritesheet rebuild", "", ms(r.spritesheetRebuild.maxMs), "", "",
                  hz(r.spritesheetRebuild.maxMs)});
  mainRow("render", 3);
  rows.push_back({"", "", "", "", "", ""});
  rows.push_back({"TOTAL", ms(r.total.avgMs), ms(r.total.maxMs), percent(r.total.percentage),
                  hz(r.total.avgMs), hz(r.total.maxMs)});

  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += padded(row[c], widths[c] + 2);
    }
    // Trimming turns the row of empty cells into a blank line.
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    out += line + "\n";
  }
  return out;
}

} // namespace vrw::render
