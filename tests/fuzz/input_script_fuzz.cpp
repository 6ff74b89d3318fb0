// Input scripts of the simulator, read and played into snapshots.
#include "fuzz_target.hpp"

#include "sim/input_script.hpp"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vrw::sim::ScriptInput input(vrw::sim::parseInputScript(vrw::fuzz::textOf(data, size)));
    for (int frame = 1; frame <= 120; ++frame) {
      input.snapshotAt(frame * 16.667);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
