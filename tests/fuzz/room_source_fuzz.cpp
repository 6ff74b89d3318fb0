// The room source compiler.
#include "fuzz_target.hpp"

#include "campaign/room_source.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    std::string question;
    // The result is dropped: a run counts only how the compiler ends, and an input it rejects with
    // an exception passes.
    vrw::campaign::compileRoomSource(vrw::fuzz::textOf(data, size), "fuzz.room", &question);
  } catch (const std::exception&) {
  }
  return 0;
}
