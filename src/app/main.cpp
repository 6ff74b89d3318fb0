/*
 * Entry point of the program: the first argument either asks for help or the version, names a tool
 * command, or is left with the rest for the game. Commands sit in one table that serves both
 * dispatch and the help text. The remaining functions are shared helpers for reading text files
 * and campaigns and for printing a failure; they signal trouble by throwing, and main turns what a
 * command throws into a message on stderr and exit status 2.
 */
#include "app/commands.hpp"
#include "campaign/campaign_sources.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "world/campaign_codec.hpp"
#include "world/room_format.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vrw::app {

namespace {

// The string views and the plain function pointer let the table be constexpr. What run returns
// becomes the exit status of the process, and its arguments begin after the command's own name.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(Args);
};

// The array deduces its length, so a new command needs only an entry here. The help lists the
// entries in this order, and main compares names exactly, without abbreviations.
constexpr std::array commands{
    Command{"campaign-json",
            "FILE|DIR|ROOM.room|- [--data] [--normalise] | --builtin   print as JSON",
            runCampaignJson},
    Command{"check-campaign", "[FILE|DIR] [--routes DIR]   check a campaign, play its routes",
            runCheckCampaign},
    Command{"room-dump",
            "[--campaign FILE|DIR] --room ID [--json] [--new-game]   print a loaded room",
            runRoomDump},
    Command{"settings", "get PATH | set PATH VALUE | reset PATH | list   read and write settings",
            runSettings},
    Command{"simulate",
            "--campaign FILE|DIR --room ID --input SCRIPT --frames N ...   run headless",
            runSimulate},
    Command{"screenshot",
            "--scene test | --menu ID [--param JSON] --out FILE.png   draw a scene or a dialog",
            runScreenshot},
    Command{"sheet", "--name Tessarel|Pellish|Debug --out FILE.png | --missing   sprite sheets",
            runSheet},
    Command{"render", "[--campaign FILE|DIR] --room ID [--quarter 0-3] [--crt] ... --out FILE.png",
            runRender},
    Command{"sound", "--list | --export ID --out FILE.wav   list the sounds or write one as WAV",
            runSound},
    Command{"community",
            "list [--all] | get USER NAME [--version N] --out FILE   community campaigns",
            runCommunity},
    Command{"font", "--out FILE.png | --missing [--text TEXT] [--file FILE]   the bitmap font",
            runFont},
    Command{"manual", "[PAGE] [--width N]   print a page of the game's manual, or the list",
            runManual},
};

void printHelp() {
  // VRW_VERSION is joined to its neighbours by literal concatenation, so it must stay a macro that
  // expands to a string literal.
  std::cout << "Varrowind " VRW_VERSION " - an isometric arcade adventure for Quib and Dorl\n\n"
               "Usage: varrowind [OPTIONS]          play the game\n"
               "       varrowind COMMAND [ARGS]     run a tool\n\n"
               "Options:\n"
               "  --campaign-name NAME            start or continue this campaign\n"
               "  --campaign-author-user-id ID    author of that campaign (remote store)\n"
               "  --campaign-file FILE            play a campaign file (plain or columnar JSON)\n"
               "                                  as an inline campaign, never saved\n"
               "  --play-as-dorl                  start a new game as Dorl\n"
               "  --cheats                        show the cheats panel\n"
               "  --start-room ID                 with --cheats: start in this room\n"
               "  --device NAME                   device type (default desktop)\n"
               "  --deployment NAME               deployment name\n"
               "  --page sprites|lut              open a debug page instead of the game\n"
               "  --data-dir DIR                  where settings and saves are kept\n"
               "                                  (default $XDG_DATA_HOME/varrowind)\n"
               "  --help                          show this help\n"
               "  --version                       print the version\n\n"
               "Commands:\n";
  for (const auto& c : commands) {
    std::cout << "  " << c.name << " " << c.usage << "\n";
  }
}

} // namespace

// Prints to stderr so that a command's regular output on stdout stays usable in a pipe. The status
// 2 is also what main returns for an unknown command.
int reportFailure(const std::exception_ptr& failure) {
  std::cerr << core::formatErrorChain(failure) << "\n";
  return 2;
}

std::string readTextFile(const std::string& path) {
  // A folder opens as a stream that reads nothing, which would pass for an empty file.
  if (std::filesystem::is_directory(path)) {
    throw core::Error(path + " is a directory");
  }
  // Binary mode hands the bytes on as stored, with no line-ending translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw core::Error("could not open " + path + ": " + std::strerror(errno));
  }
  std::ostringstream text;
  // An empty file makes this insertion set failbit on text, not on file, so it comes back as an
  // empty string rather than as an error.
  text << file.rdbuf();
  if (file.bad()) {
    throw core::Error("could not read " + path);
  }
  return text.str();
}

// Takes a campaign from one of three places: room sources (a folder or a single .room file), which
// are compiled first; any other path, decoded as campaign text; or, without a path, the built-in
// resource. Only the first case passes origins on, so in the other two the caller's map is left as
// it was.
world::Campaign readCampaign(const std::optional<std::string>& path, campaign::SourceMap* origins) {
  if (path && (std::filesystem::is_directory(*path) || path->ends_with(".room"))) {
    std::vector<campaign::SourceFile> sources;
    // Asked again because a folder may itself be named something.room; being a folder wins over
    // the extension.
    if (std::filesystem::is_directory(*path)) {
      sources = campaign::readRoomSources(*path);
    } else {
      sources.push_back({*path, readTextFile(*path)});
    }
    // Named after its own folder, so its saves and replays are never taken for the built-in
    // campaign's.
    const std::filesystem::path where = std::filesystem::absolute(*path).lexically_normal();
    // A trailing slash leaves the path without a filename, so the parent is used: in /work,
    // "rooms/" becomes "/work/rooms/" and yields "rooms", while "rooms/attic.room" yields "attic"
    // because stem drops the extension.
    const std::string name = (where.has_filename() ? where : where.parent_path()).stem().string();
    return world::campaignFromJson(campaign::compileCampaign(
        sources, nullptr, world::CampaignLocator{std::string(localUserId), name, -1}, origins));
  }
  if (path) {
    return world::decodeCampaignText(readTextFile(*path));
  }
  const auto& resources = host::ResourceTable::embedded();
  // Checked before reading so that the message can tell the user which option supplies a campaign
  // instead.
  if (!resources.contains("/assets/campaign.json")) {
    throw core::Error("this build has no built-in campaign; give one with --campaign FILE");
  }
  return world::decodeCampaignText(resources.readText("/assets/campaign.json"));
}

} // namespace vrw::app

int main(int argc, char** argv) {
  using namespace vrw::app;
  // Skips the program name. The views point into argv, which stays valid for the whole run, so
  // nothing needs copying.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty()) {
    if (args[0] == "--help" || args[0] == "-h") {
      printHelp();
      return 0;
    }
    if (args[0] == "--version") {
      std::cout << VRW_VERSION << "\n";
      return 0;
    }
    // A command is recognised only as the first argument; the same word after an option is left to
    // the game's own argument handling.
    for (const auto& c : commands) {
      if (args[0] == c.name) {
        try {
          // Passes everything after the name: "sheet --missing" reaches runSheet as just
          // "--missing".
          return c.run(Args(args).subspan(1));
        } catch (...) {
          return reportFailure(std::current_exception());
        }
      }
    }
    // A leading dash means an option for the game, so it falls through to runGame; any other word
    // left at this point is a mistyped command.
    if (!args[0].starts_with("-")) {
      std::cerr << "varrowind: unknown command '" << args[0] << "' (see --help)\n";
      return 2;
    }
  }
  return runGame(Args(args));
}
