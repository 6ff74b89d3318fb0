#pragma once

// The rules that tie events of play to the menu stack, and the sums the flow dialogs show:
// what a death means for the two characters, the score and rank, the error report.
#include "state/app_state.hpp"
#include "state/game_slices.hpp"
#include "state/menu_slice.hpp"

#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vrw::state {
class Store;
}

namespace vrw::menus {

// ---- death

enum class DeathOutcomeKind { respawn, donate, carryOnAlone, gameOver };

struct DeathOutcome {
  DeathOutcomeKind kind = DeathOutcomeKind::respawn;
  std::string dying;    // "quib" or "dorl"; for respawn of the joined character "quibdorl"
  std::string other;    // the other character (the donor, or the one carrying on)
  int livesDonated = 0; // donate only: 1 or 2
};

DeathOutcome deathOutcome(const state::DeathParams& params);

// ---- score

struct Score {
  double score = 0;
  double maximum = 0;
  std::string rank;
  int roomsExplored = 0;
  int roomCount = 0;
  int planetsLiberated = 0;
  std::vector<std::string> freeCharacters; // "quib", "dorl" in that order
};

// The first rank whose bound the proportion is below, else "completionist".
std::string rankFor(double proportion);
Score computeScore(const state::ProgressRecord& progress, int campaignRoomCount);
// 44000 -> "44,000".
std::string groupDigits(double value);

// ---- errors

// A failure and its causes, outermost first, as the error dialog's parameters.
std::vector<state::CaughtError> caughtErrorChain(const std::exception_ptr& failure);

// Strips the error-type prefix and the message the stack repeats; trims, drops empty lines.
std::string cleanStack(const std::string& message, const std::string& stack);

struct ErrorReportContext {
  std::string deployment = "desktop";
  std::string userAgent;                                // the platform's description
  std::optional<world::CampaignLocator> loadedCampaign; // absent: no game loaded
};

// The text for nerds: the platform, the campaign, the errors innermost first.
std::string errorReport(const std::vector<state::CaughtError>& chainOutermostFirst,
                        const ErrorReportContext& context);

// Opens the error dialog for a failure of the interface or of loading the game, its chain as
// the parameters; with `context`, the failure is first wrapped in an error of that message
// ("error in loading game assets or state").
void reportFailure(state::Store& store, const std::exception_ptr& failure,
                   const std::optional<std::string>& context = std::nullopt);

// The tune the shown dialog loops ("intro" for the crowns when asked for and not muted).
std::optional<std::string> dialogMusic(const state::AppState& state);

// ---- listeners and reincarnation

// Opens the flow dialogs from the events of play. Register once, right after the store is made.
void registerGameFlowListeners(state::Store& store);

// The window's side of reincarnating: put the running game back as the saved game was.
class RunningGame {
public:
  virtual ~RunningGame() = default;
  virtual void rebuildFromSave(const nlohmann::json& savedGame) = 0;
};

// Back to the reincarnation point: the game rebuilt, the point's own progress record restored,
// reincarnationAccepted announced. Fails when there is no point.
void reincarnate(state::Store& store, RunningGame& game);

} // namespace vrw::menus
