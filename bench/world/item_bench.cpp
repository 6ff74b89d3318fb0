/*
 * Times small item and geometry helpers together with loading and saving single items. Most of the
 * benchmarks create a guard object after their setup; it notes the global allocation count, and
 * when it goes out of scope after the timed loop it reports the allocations made per iteration.
 * Hashes and vector helpers must make none, while item loading only reports its number.
 */
#include "counting_allocator.hpp"
#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/hashes.hpp"
#include "world/item_json.hpp"
#include "world/load_item.hpp"
#include "world/room_format.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace vrw::world;

// Reports allocations per iteration; a helper that must not allocate fails the run if it does.
class AllocationCheck {
public:
  // Create this after the setup and just before the loop: whatever is allocated between
  // construction and destruction is counted.
  explicit AllocationCheck(benchmark::State& state, bool mustBeZero)
      : state_(state), mustBeZero_(mustBeZero), start_(allocationCount()) {}
  ~AllocationCheck() {
    // Read before the counter is added, because inserting into the counters can itself allocate.
    const long made = allocationCount() - start_;
    // kAvgIterations divides the total by the iteration count, so 3000 allocations over 1000
    // iterations show as 3.
    state_.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (mustBeZero_ && made != 0) {
      state_.SkipWithError("allocated on a path that must not allocate");
    }
  }

private:
  benchmark::State& state_;
  bool mustBeZero_;
  long start_;
};

void positionHashOfABox(benchmark::State& state) {
  Box box{16.5, 32, 12, 16, 16, 12};
  AllocationCheck check(state, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(positionHash(box, {1234.5}));
    // Changes the input on every pass so that the hash cannot be computed once and reused. A step
    // of 0.125 is exact in binary.
    box.x += 0.125;
  }
}
BENCHMARK(positionHashOfABox);

void vectorHelpers(benchmark::State& state) {
  Xyz v{3, 4, 1};
  const Xyz w{0.5, -0.25, 0.125};
  Box box{3.99995, 2, 1.00002, 1, 1, 1};
  AllocationCheck check(state, true);
  for (auto _ : state) {
    addXyzInPlace(v, w, w);
    // Halving v on each pass stops the repeated additions from growing it without limit over a
    // long run.
    scaleXyzInPlace(v, 0.5);
    Xyz u = rotateByCameraAngle(v, quarterAngles[1]);
    unitVectorInPlace(u);
    benchmark::DoNotOptimize(eightWayDirection(u));
    benchmark::DoNotOptimize(fourWayIndex(u));
    benchmark::DoNotOptimize(rotateByInverseCameraAngle(u, quarterAngles[3]));
    benchmark::DoNotOptimize(snapNearIntegers(box));
    benchmark::DoNotOptimize(numberHash(v.x + v.y));
    benchmark::DoNotOptimize(stringHash("bubbles-12-3400"));
    v.z += 1;
  }
}
BENCHMARK(vectorHelpers);

void loadTypicalItem(benchmark::State& state, const JsonItem& item) {
  const ItemLoadContext context;
  std::vector<Item> out;
  // Together with clear(), which keeps the capacity, this keeps the growth of the vector out of
  // the count for up to four items.
  out.reserve(4);
  AllocationCheck check(state, false);
  for (auto _ : state) {
    out.clear();
    loadItemFromJson("b@2k9x1f", item, context, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void loadItemFromJsonBlock(benchmark::State& state) {
  loadTypicalItem(state, JsonItem{"block", {3, 4, 0}, {{"style", "artificial"}}});
}
BENCHMARK(loadItemFromJsonBlock);

void loadItemFromJsonMonster(benchmark::State& state) {
  loadTypicalItem(state, JsonItem{"monster",
                                  {2, 5, 1},
                                  {{"which", "cyberman"},
                                   {"movement", "towards-on-shortest-axis-xy4"},
                                   {"activated", "off"},
                                   {"startDirection", "towards"}}});
}
BENCHMARK(loadItemFromJsonMonster);

void savedItemRoundTrip(benchmark::State& state) {
  // front() refers into a temporary vector, so the item is copied here; a reference would dangle
  // after this statement.
  const Item item = loadItemFromJson("m",
                                     JsonItem{"monster",
                                              {2, 5, 1},
                                              {{"which", "dalek"},
                                               {"movement", "patrol-randomly-diagonal"},
                                               {"activated", "on"}}},
                                     {})
                        .front();
  for (auto _ : state) {
    benchmark::DoNotOptimize(inPlayItemFromJson(inPlayItemToJson(item)));
  }
}
BENCHMARK(savedItemRoundTrip);

} // namespace
