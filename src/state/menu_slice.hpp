#pragma once

// The menu stack's actions: opening and closing dialogs, focus, pause and map, and the stacks
// the game itself brings up (death, crowns, score, reincarnation, errors, scrolls).
#include "state/game_slices.hpp"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

class Store;
struct Action;

inline constexpr double infiniteLives = std::numeric_limits<double>::infinity();

struct MenuOpenOrExitPressed {
  bool openMainIfEmpty = false;
};
struct SetFocussedMenuItemId {
  std::optional<std::string> focussedItemId;
  bool scrollableSelection = false;
};
enum class HoldRequest { hold, unhold, toggle };

// Taken at the moment of death, before the life is taken away; infiniteLives for "infinite".
struct DeathParams {
  std::string dyingCharacterName = "quib"; // "quib", "dorl" or "quibdorl"
  double quibLives = 0;
  double dorlLives = 0;
  bool operator==(const DeathParams&) const = default;
};
struct CrownsMenuShown {
  bool playMusic = false;
  bool allCrowns = false;
};
struct GameStartedMenusOpened {
  bool showCrowns = false;
};
struct GameEndedMenusOpened {
  bool offerReincarnation = false;
  bool scoreAlreadyShown = false;
};
// One error of a chain, outermost first in the dialog's parameters.
struct CaughtError {
  std::string message;
  std::string stack;
  bool operator==(const CaughtError&) const = default;
};

namespace actionTypes {
inline constexpr std::string_view menuOpenOrExitPressed = "gameMenus/menuOpenOrExitPressed";
inline constexpr std::string_view goToSubmenu = "gameMenus/goToSubmenu";
inline constexpr std::string_view backToParentMenu = "gameMenus/backToParentMenu";
inline constexpr std::string_view closeAllMenus = "gameMenus/closeAllMenus";
inline constexpr std::string_view setFocussedMenuItemId = "gameMenus/setFocussedMenuItemId";
inline constexpr std::string_view holdPressed = "gameMenus/holdPressed";
inline constexpr std::string_view mapPressed = "gameMenus/mapPressed";
inline constexpr std::string_view errorCaught = "gameMenus/errorCaught";
inline constexpr std::string_view errorDismissed = "gameMenus/errorDismissed";
inline constexpr std::string_view deathDialogShown = "gameMenus/deathDialogShown";
inline constexpr std::string_view crownsMenuShown = "gameMenus/crownsMenuShown";
inline constexpr std::string_view gameStartedMenusOpened = "gameMenus/gameStartedMenusOpened";
inline constexpr std::string_view gameEndedMenusOpened = "gameMenus/gameEndedMenusOpened";
inline constexpr std::string_view scrollContentMenuShown = "gameMenus/scrollContentMenuShown";
inline constexpr std::string_view reincarnationRestartMenuShown =
    "gameMenus/reincarnationRestartMenuShown";
} // namespace actionTypes

Action menuOpenOrExitPressed(bool openMainIfEmpty);
Action goToSubmenu(std::string menuId);
Action backToParentMenu();
Action closeAllMenus();
Action setFocussedMenuItemId(std::optional<std::string> itemId, bool scrollableSelection);
Action holdPressed(HoldRequest request);
Action mapPressed();
Action errorCaught(std::vector<CaughtError> chain);
Action errorDismissed();
Action deathDialogShown(DeathParams params);
Action crownsMenuShown(bool playMusic, bool allCrowns);
Action gameStartedMenusOpened(bool showCrowns);
Action gameEndedMenusOpened(bool offerReincarnation, bool scoreAlreadyShown);
Action scrollContentMenuShown(ScrollRead scroll);
Action reincarnationRestartMenuShown();

// The dialogs' parameters as kept in the stack entry.
nlohmann::json deathParamsToJson(const DeathParams& params);
// Fails naming the member at fault.
DeathParams deathParamsFromJson(const nlohmann::json& param);
std::vector<CaughtError> caughtErrorsFromJson(const nlohmann::json& param);

// Null when the stack is empty.
const MenuEntry* topMenu(const GameMenusSlice& menus);
// Whether an error dialog is anywhere in the stack.
bool selectHasError(const GameMenusSlice& menus);

// The stack's reducers, the reset on clearing all data and the pause on a game restored at start.
void addMenuReducers(Store& store);

} // namespace vrw::state
