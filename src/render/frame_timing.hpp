#pragma once

// What the FPS display shows: the named phases of each frame with their start and end times,
// read from an injected clock, and the lengths of the last frames.
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

class FrameTimingRecord {
public:
  // Milliseconds from any fixed origin.
  using Clock = std::function<double()>;
  struct Phase {
    std::string name;
    double startMs = 0;
    double endMs = 0;
    double durationMs() const { return endMs - startMs; }
  };

  // The steady clock when none is given.
  explicit FrameTimingRecord(Clock clock = {}, std::size_t framesKept = 120);

  double now() const { return clock_(); }
  // A phase begins or ends now; an end without a start is a phase of zero length.
  void start(std::string_view phase);
  void end(std::string_view phase);
  // A phase whose length was measured elsewhere (the sheet rebuild).
  void record(std::string_view phase, double durationMs);
  // The frame is complete: its phases become the last frame's and a new frame begins.
  void frameDone();

  // The phases of the frame under way, in the order they started.
  const std::vector<Phase>& currentFrame() const { return current_; }
  const std::vector<Phase>& lastFrame() const { return last_; }
  // The time from one frameDone to the next, newest last.
  const std::deque<double>& frameLengths() const { return lengths_; }
  // Frames per second over the kept frame lengths; 0 before two frames are done.
  double framesPerSecond() const;

private:
  Phase* find(std::string_view phase);

  Clock clock_;
  std::size_t framesKept_;
  std::vector<Phase> current_;
  std::vector<Phase> last_;
  std::deque<double> lengths_;
  double lastFrameDoneMs_ = 0;
  bool anyFrameDone_ = false;
};

} // namespace vrw::render
