#pragma once

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrw::world {
struct Campaign;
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

// The game itself (no subcommand).
int runGame(Args args);

// Shared by commands: prints the error chain to stderr and returns the bad-input status 2.
int reportFailure(const std::exception_ptr& failure);
int notYetAvailable(std::string_view command);
// The whole file; fails with "could not open <path>: <reason>" or "could not read <path>".
std::string readTextFile(const std::string& path);
// The campaign in a file, else the built-in one; fails when this build has none built in.
world::Campaign readCampaign(const std::optional<std::string>& path);

} // namespace vrw::app
