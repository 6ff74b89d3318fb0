/*
 * Turns command-line arguments into one StartParameters record and picks the fallback folder for
 * saved data. Parsing walks the arguments once, with flags standing alone and other options
 * consuming the argument after them, and checks the page name at the end. The folder choice reads
 * no environment itself; the caller passes in both variables.
 */
#include "state/start_parameters.hpp"

#include "core/error.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace vrw::state {

bool StartParameters::inlineCampaign() const {
  return campaignName && campaignName->starts_with("data:");
}

StartParameters parseStartParameters(std::span<const std::string_view> args) {
  StartParameters p;
  const std::vector<std::pair<std::string_view, std::optional<std::string> StartParameters::*>>
      textOptions{
          {"--campaign-name", &StartParameters::campaignName},
          {"--campaign-author-user-id", &StartParameters::campaignAuthorUserId},
          {"--start-room", &StartParameters::startRoom},
          {"--device", &StartParameters::device},
          {"--deployment", &StartParameters::deployment},
          {"--page", &StartParameters::page},
      };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    // Takes the next argument and moves i onto it, so the loop does not read it again as an
    // option. For --device tablet at i = 0, it returns tablet and leaves i at 1.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error("option " + std::string(arg) + " needs a value");
      }
      return std::string(args[++i]);
    };
    if (arg == "--play-as-dorl") {
      p.playAsDorl = true;
      continue;
    }
    if (arg == "--cheats") {
      p.cheats = true;
      continue;
    }
    if (arg == "--data-dir") {
      p.dataDir = value();
      continue;
    }
    bool known = false;
    for (const auto& [name, member] : textOptions) {
      if (arg == name) {
        p.*member = value();
        known = true;
      }
    }
    if (!known) {
      throw core::Error("unknown option '" + std::string(arg) + "' (see --help)");
    }
  }
  if (p.page && *p.page != "sprites" && *p.page != "lut") {
    throw core::Error("--page takes sprites or lut, not '" + *p.page + "'");
  }
  return p;
}

std::filesystem::path defaultDataDir(const char* xdgDataHome, const char* home) {
  // An empty or relative XDG_DATA_HOME counts as unset: with data and /home/u the result is
  // /home/u/.local/share/varrowind.
  if (xdgDataHome && *xdgDataHome && std::filesystem::path(xdgDataHome).is_absolute()) {
    return std::filesystem::path(xdgDataHome) / "varrowind";
  }
  if (home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "varrowind";
  }
  throw core::Error("cannot tell where to keep settings and saves: give --data-dir, or set "
                    "XDG_DATA_HOME or HOME");
}

} // namespace vrw::state
