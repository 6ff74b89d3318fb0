// Replay files: the header and the frames.
#include "fuzz_target.hpp"

#include "sim/replay.hpp"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vrw::sim::parseReplay(vrw::fuzz::textOf(data, size));
  } catch (const std::exception&) {
  }
  return 0;
}
