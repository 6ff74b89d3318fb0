// Build step: room sources -> the columnar built-in campaign. Stops the build when a source is
// malformed or the world does not hang together.
#include "campaign/campaign_checks.hpp"
#include "campaign/campaign_sources.hpp"
#include "campaign/load_checks.hpp"
#include "core/error.hpp"
#include "world/campaign_codec.hpp"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  using namespace vrw::campaign;
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: campaign_compiler SOURCE_DIR OUT.json [PLAIN_OUT.json]\n";
    return 2;
  }
  try {
    nlohmann::json campaign = compileCampaign(readRoomSources(argv[1]));
    // The decoded campaign serves both the loaded-room checks and the columnar output, so the
    // rooms checked are the rooms written.
    vrw::world::Campaign decoded = vrw::world::campaignFromJson(campaign);
    auto problems = checkCampaign(campaign);
    auto loaded = checkLoadedRooms(decoded);
    problems.insert(problems.end(), loaded.begin(), loaded.end());
    // Problems from both checks are printed together, so one run shows them all.
    for (const auto& p : problems) {
      std::cerr << "campaign: " << formatProblem(p) << "\n";
    }
    // Returning before the first write leaves earlier output files untouched. Status 1 means the
    // campaign has problems, 2 a wrong call or an exception.
    if (!problems.empty()) {
      std::cerr << "campaign: " << problems.size() << " problems\n";
      return 1;
    }
    auto write = [](const char* path, const nlohmann::json& j) {
      std::ofstream out(path, std::ios::binary);
      out << j.dump() << "\n";
      // This also catches a path that could not be opened, since the stream stays failed through
      // the writes.
      if (!out) {
        throw vrw::core::Error(std::string("cannot write ") + path);
      }
    };
    write(argv[2], vrw::world::encodeColumnar(decoded));
    if (argc == 4) {
      write(argv[3], campaign);
    }
  } catch (...) {
    std::cerr << vrw::core::formatErrorChain(std::current_exception()) << "\n";
    return 2;
  }
  return 0;
}
