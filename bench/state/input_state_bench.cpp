// The input tracker's share of a frame: the snapshot with its direction and look vectors, then
// the questions playable control and the menus ask of it.
#include "state/input_state.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vrw::state;

void inputFrame(benchmark::State& state) {
  InputStateTracker tracker;
  tracker.startTicking();
  for (int pad = 0; pad < 2; ++pad) {
    tracker.gamepadConnected(pad, 17, 4);
  }
  tracker.gamepadAxis(0, 0, 0.7);
  tracker.keyDown("ArrowUp", false);
  tracker.keyDown("ArrowLeft", false);
  tracker.keyDown(" ", false);
  tracker.subscribeActionTap({InputAction::menuOpenOrExit, InputAction::map, InputAction::hold},
                             [](InputAction) { return false; });
  double now = 0;
  for (auto _ : state) {
    tracker.tick(now);
    now += 1000.0 / 60;
    for (InputAction a : {InputAction::jump, InputAction::fire, InputAction::carry,
                          InputAction::swop, InputAction::swopQuib, InputAction::swopDorl}) {
      benchmark::DoNotOptimize(tracker.currentActionPress(a));
    }
    benchmark::DoNotOptimize(tracker.directionVector());
  }
}
BENCHMARK(inputFrame);

} // namespace
