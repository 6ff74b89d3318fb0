/*
 * Lists the community store's campaigns, or fetches one and writes it to a file as JSON. The
 * arguments are judged as a whole before the storage is opened; the storage then goes to the
 * Community object, whose client answers both actions. Storage notices and an unconfigured store
 * are logged as warnings and do not end the command.
 */
#include "app/commands.hpp"
#include "app/community_setup.hpp"
#include "app/output_file.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "menus/relative_time.hpp"
#include "storage/data_dir.hpp"
#include "world/room_format.hpp"

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr const char* usage =
    "usage: varrowind community list [--all] [--data-dir DIR]\n"
    "       varrowind community get USER NAME [--version N] --out FILE [--data-dir DIR]";

struct Options {
  std::string action;
  std::vector<std::string> positional;
  bool all = false;
  // -1 means that no version was asked for, which is why parseVersion() refuses negative numbers.
  int version = -1;
  std::optional<std::string> out;
  std::optional<std::filesystem::path> dataDir;
};

int parseVersion(const std::string& text) {
  std::size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stoi stops at the first character that does not belong to the number, so "3x" uses one
  // character of two and is refused.
  if (used != text.size() || v < 0) {
    throw core::Error("--version needs a whole number of 0 or more, not \"" + text + "\"");
  }
  return v;
}

Options parse(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The error names args[i] before the index moves, so it shows the option and not its value.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(args[i]) + " needs a value\n" + usage);
      }
      return std::string(args[++i]);
    };
    if (args[i] == "--all") {
      o.all = true;
    } else if (args[i] == "--version") {
      o.version = parseVersion(value());
    } else if (args[i] == "--out") {
      o.out = value();
    } else if (args[i] == "--data-dir") {
      o.dataDir = value();
    } else if (args[i].starts_with("-")) {
      throw core::Error("unknown option " + std::string(args[i]) + "\n" + usage);
    } else if (o.action.empty()) {
      o.action = args[i];
    } else {
      o.positional.emplace_back(args[i]);
    }
  }
  // Both forms are tested after the loop, so options may stand before or after the action and its
  // names.
  const bool list = o.action == "list" && o.positional.empty() && !o.out;
  const bool get = o.action == "get" && o.positional.size() == 2 && o.out && !o.all;
  if (!list && !get) {
    throw core::Error(usage);
  }
  return o;
}

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// One line per campaign, tab-separated, for reading and for scripts.
int list(Community& community, bool all) {
  const auto directory = community.client.getAllUsersLatestCampaigns(!all);
  const double now = nowSeconds();
  for (const auto& user : directory->users) {
    for (const auto& campaign : user.campaigns) {
      const auto at = menus::parseTimestamp(campaign.createdAt);
      // A time that cannot be parsed leaves the last column empty, but its tab is still written,
      // so scripts find five columns on each line. The difference is negative for past times: two
      // hours ago gives -7200.
      std::cout << user.id << '\t' << user.username << '\t' << campaign.name << '\t'
                << campaign.createdAt << '\t'
                << (at ? "updated " + menus::relativeTimeText(*at - now) : "") << '\n';
    }
  }
  return 0;
}

int get(Community& community, const Options& o) {
  const world::CampaignLocator locator{o.positional[0], o.positional[1], o.version};
  const auto campaign = community.client.getCampaign(locator);
  writeOutputFile(*o.out, world::campaignToJson(*campaign).dump(2) + "\n");
  std::cout << "wrote " << *o.out << " (" << campaign->rooms.size() << " rooms";
  // The version comes from the fetched campaign and not from the request, which may have named
  // none.
  if (campaign->locator) {
    std::cout << ", version " << campaign->locator->version;
  }
  std::cout << ")\n";
  return 0;
}

} // namespace

int runCommunity(Args args) {
  const Options o = parse(args);
  auto opened = storage::openDataStorage(o.dataDir);
  for (const auto& notice : opened.notices) {
    core::logWarn(notice);
  }
  // Community receives a plain pointer to the storage. As opened is declared earlier, it is
  // destroyed later, so the pointer stays valid for as long as the Community exists.
  Community community(opened.storage.get());
  if (!community.settings.store) {
    core::logWarn(remote::noStoreConfigured); // the offline copies may still serve
  }
  return o.action == "list" ? list(community, o.all) : get(community, o);
}

} // namespace vrw::app
