#pragma once

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::world {
struct Campaign;
}
namespace vrw::campaign {
struct SourceMap;
}

namespace vrw::app {

// Arguments after the subcommand name.
using Args = std::span<const std::string_view>;

// Each tool subcommand lives in commands/<name>.cpp and returns the process exit status.
int runCampaignJson(Args args);
int runCheckCampaign(Args args);
int runRoomDump(Args args);
int runSettings(Args args);
int runSimulate(Args args);
int runScreenshot(Args args);
int runSheet(Args args);
int runRender(Args args);
int runSound(Args args);
int runFont(Args args);
int runManual(Args args);
int runCommunity(Args args);

// The game itself (no subcommand).
int runGame(Args args);
// "--page sprites|lut": a debug page in a window of its own.
int runDebugPage(const std::string& page, const std::vector<std::string>& arguments);

// Shared by commands: prints the error chain to stderr and returns the bad-input status 2.
int reportFailure(const std::exception_ptr& failure);
// The whole file; fails with "could not open <path>: <reason>" or "could not read <path>".
std::string readTextFile(const std::string& path);
// Rooms compiled from an author's own sources carry the locator of their folder (or file) under
// this user id.
inline constexpr std::string_view localUserId = "@@local";
// The campaign in a file (plain or columnar JSON), a folder of room sources or one .room file,
// else the built-in one; fails when this build has none built in.
// `origins`, when given and the campaign is read from room sources, receives where each room
// and item was written.
world::Campaign readCampaign(const std::optional<std::string>& path,
                             campaign::SourceMap* origins = nullptr);

} // namespace vrw::app
