#pragma once

#include <functional>
#include <vector>

namespace vrw::gfx {

struct TickInfo {
  double nowMs = 0;     // the frame clock's time of this frame
  double elapsedMs = 0; // since the previous frame, as measured
  double deltaMs = 0;   // elapsed, capped by the minimum frame rate, times the speed factor
  double speed = 1;
};

// Calls its callbacks once per displayed frame, higher priorities first and equal ones in the
// order they were added. It never reads a clock itself: the frame loop hands it the time.
class Ticker {
public:
  using Callback = std::function<void(const TickInfo&)>;

  static constexpr int interaction = 50; // input snapshots, before everything else
  static constexpr int high = 25;
  static constexpr int normal = 0;
  static constexpr int low = -25;
  static constexpr int utility = -50;

  int add(Callback callback, int priority = normal);
  void remove(int id);
  std::size_t size() const;

  // The first frame after start() reports no elapsed time.
  void start();
  void stop();
  bool started() const { return started_; }

  // Runs one frame at `nowMs`; nothing while stopped. A callback added during a frame first
  // runs on the next one; one removed during a frame is not called again.
  void tick(double nowMs);

  double speed = 1;
  // A frame never counts for more than 1000 / minFps milliseconds.
  double minFps = 10;
  double maxElapsedMs() const { return minFps > 0 ? 1000 / minFps : 0; }

private:
  struct Entry {
    int id;
    int priority;
    Callback callback;
    bool removed = false;
  };

  std::vector<Entry> entries_;
  int nextId_ = 1;
  bool started_ = false;
  bool haveLast_ = false;
  bool ticking_ = false;
  double lastMs_ = 0;
};

} // namespace vrw::gfx
