#pragma once

// The run's frame-timing recorder: per phase the total, count and longest of measured
// durations, reported every interval (2 s unless set) to whoever listens, then started afresh.
// The frame loop measures the four main phases with start/end pairs and hands over the
// sub-phases and sheet rebuilds as finished durations.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

enum class TimedPhaseName { physics, hudUpdate, updateSceneGraph, render };
inline constexpr std::size_t timedPhaseCount = 4;
std::string_view timedPhaseName(TimedPhaseName phase);

// The scene-update parts, in the order the report lists them.
inline constexpr std::array<std::string_view, 5> sceneSubPhases = {
    "reconcileRenderBoxes", "updateBroadPhase", "updateZEdges", "toposort", "tickItems"};

struct PhaseReport {
  double avgMs = 0;
  double maxMs = 0;
  double percentage = 0;
};

struct FrameTimingReport {
  int frameCount = 0;
  double elapsedMs = 0;
  double fps = 0;
  double theoreticalFps = 0;
  std::array<PhaseReport, timedPhaseCount> phases;
  std::map<std::string, PhaseReport, std::less<>> subPhases;
  PhaseReport spritesheetRebuild;
  PhaseReport total; // the summed average, the longest frame and 100
  const PhaseReport& phase(TimedPhaseName p) const { return phases[static_cast<std::size_t>(p)]; }
};

class FrameTimingStats {
public:
  using Clock = std::function<double()>; // ms from any fixed origin
  using Listener = std::function<void(const FrameTimingReport&)>;
  static constexpr double defaultIntervalMs = 2000;

  // The steady clock when none is given.
  explicit FrameTimingStats(Clock clock = {});

  void start(TimedPhaseName phase);
  // Logs "end<Phase> called without start<Phase>" and counts nothing when not started.
  void end(TimedPhaseName phase);
  // A main phase measured elsewhere, as a finished duration.
  void add(TimedPhaseName phase, double ms);
  void recordSubPhase(std::string_view name, double ms);
  void recordSpritesheetRebuild(double ms);
  // The end of a frame: reports when the interval has passed and anything was measured.
  void tickDone();

  // Resets the recorder, starting a new interval.
  void setInterval(double ms);
  double interval() const { return intervalMs_; }
  void reset();

  int listen(Listener listener);
  void unlisten(int id);
  const std::optional<FrameTimingReport>& lastReport() const { return last_; }

private:
  struct Accumulator {
    double total = 0;
    int count = 0;
    double max = 0;
    void add(double ms);
    PhaseReport report(double sumOfAverages) const;
  };
  FrameTimingReport buildReport(double now) const;

  Clock clock_;
  double intervalMs_ = defaultIntervalMs;
  double intervalStart_ = 0;
  std::array<std::optional<double>, timedPhaseCount> started_;
  std::array<Accumulator, timedPhaseCount> phases_;
  std::map<std::string, Accumulator, std::less<>> subPhases_;
  Accumulator rebuilds_;
  double frameTotal_ = 0;
  double longestFrame_ = 0;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  std::optional<FrameTimingReport> last_;
};

// The overlay's lines: the rate, then each main phase's average, slowest and share.
std::string timingOverlayText(const FrameTimingReport& report);
// The detailed log's text of a report: the heading line and the table.
std::string detailedTimingLog(const FrameTimingReport& report);

} // namespace vrw::render
