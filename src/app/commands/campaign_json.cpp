/*
 * Reads one campaign from a file, a folder, standard input, a data text or the embedded resource
 * and prints it as indented JSON. The argument loop settles which source applies, one branch
 * decodes it, and normalising is an optional last step. Bad arguments and failed reads leave as
 * exceptions before any JSON is printed.
 */
#include "app/commands.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "world/campaign_codec.hpp"
#include "world/campaign_data_name.hpp"
#include "world/campaign_normalise.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view builtinCampaignPath = "/assets/campaign.json";
constexpr std::string_view usage =
    "usage: varrowind campaign-json FILE|DIR|ROOM.room|- [--normalise] | --data TEXT|- | "
    "--builtin [--normalise]";

std::string readAll(std::istream& in) {
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readSource(std::string_view source) {
  if (source == "-") {
    return readAll(std::cin);
  }
  return readTextFile(std::string(source));
}

// A data text pasted or piped in may carry surrounding white space and may omit "data:".
std::string asDataCampaignName(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // For text of white space alone both searches return npos, and substr(npos) would throw, so that
  // case becomes an empty text.
  text =
      first == std::string_view::npos ? std::string_view{} : text.substr(first, last - first + 1);
  return world::isDataCampaignName(text)
             ? std::string(text)
             : std::string(world::dataCampaignPrefix) + std::string(text);
}

} // namespace

int runCampaignJson(Args args) {
  bool data = false;
  bool normalise = false;
  bool builtin = false;
  std::optional<std::string_view> source;
  for (const auto arg : args) {
    if (arg == "--data") {
      data = true;
    } else if (arg == "--normalise") {
      normalise = true;
    } else if (arg == "--builtin") {
      builtin = true;
    } else if (arg.starts_with("-") && arg != "-") {
      // A lone "-" passes this test because it stands for standard input.
      throw core::Error("unknown option " + std::string(arg) + "\n" + std::string(usage));
    } else if (source) {
      throw core::Error("campaign-json reads one campaign\n" + std::string(usage));
    } else {
      source = arg;
    }
  }
  // The first comparison is true when both or neither of --builtin and a source were given, so
  // exactly one is required. Past this point source is set whenever builtin is false, which the
  // dereferences below rely on.
  if (builtin == source.has_value() || (builtin && data)) {
    throw core::Error(std::string(usage));
  }

  world::Campaign campaign;
  if (builtin) {
    campaign =
        world::decodeCampaignText(host::ResourceTable::embedded().readText(builtinCampaignPath));
  } else if (data) {
    // Decoding a data: name normalises it, as the game does before playing it.
    const std::string text = *source == "-" ? readAll(std::cin) : std::string(*source);
    campaign = world::decodeDataCampaignName(asDataCampaignName(text));
  } else if (*source != "-" &&
             (std::filesystem::is_directory(std::string(*source)) || source->ends_with(".room"))) {
    campaign = readCampaign(std::string(*source));
  } else {
    // Reading stays outside the try block: readTextFile() already names the path in its errors,
    // while a decoding error needs the source added.
    const std::string text = readSource(*source);
    try {
      campaign = world::decodeCampaignText(text);
    } catch (const std::exception&) {
      core::rethrowWithContext("could not decode campaign " + std::string(*source));
    }
  }
  if (normalise) {
    world::normaliseCampaign(campaign);
  }
  std::cout << world::campaignToJson(campaign).dump(2) << "\n";
  return 0;
}

} // namespace vrw::app
