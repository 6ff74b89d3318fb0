#pragma once

// The slices about the game being played: the progress record, saved games, the loading
// counter, the debug flag and the menu stack.
#include "world/room_format.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::state {

class Store;
struct Action;
struct StartParameters;

using world::CampaignLocator;

// A saved game ({saveTime, gameState, gameInPlay}), shared and never changed once recorded, so
// that copying the slice or writing it out copies no rooms. It is kept as its JSON text: the game
// saves often, and building the value costs many times writing the text. The value is parsed
// when first asked for (restoring a game from it), on whichever thread asks.
class SavedGameRecord {
public:
  // Made by savedGameFromText and savedGameFromValue.
  SavedGameRecord(std::string text, std::optional<nlohmann::json> value);
  SavedGameRecord(const SavedGameRecord&) = delete;
  SavedGameRecord& operator=(const SavedGameRecord&) = delete;

  const std::string& text() const { return text_; }
  // Parsed once. Fails when the text is not JSON, and tries again when asked again.
  const nlohmann::json& value() const;

private:
  std::string text_;
  mutable std::once_flag parsed_;
  mutable nlohmann::json value_;
};
using SavedGame = std::shared_ptr<const SavedGameRecord>;

SavedGame savedGameFromText(std::string text);
// The text is jsonText(value) (state/json_text.hpp), so a save read back from storage is
// written out again as it was stored.
SavedGame savedGameFromValue(nlohmann::json value);
// Saves are the same when their texts are: comparing values would parse them on the game thread.
bool sameSave(const SavedGame& a, const SavedGame& b);

struct PlanetsLiberated {
  bool roduvidodi = false, viduradez = false, zazudev = false, penitentiary = false, safari = false;
  bool operator==(const PlanetsLiberated&) const = default;
};

// The player's progress through the current campaign.
struct ProgressRecord {
  PlanetsLiberated planetsLiberated;
  std::map<std::string, bool> roomsExplored;
  std::map<std::string, bool> scrollsRead;
  SavedGame reincarnationPoint; // null when absent
  std::map<std::string, bool> freeCharacters;
  std::optional<CampaignLocator> campaignLocator;
  bool operator==(const ProgressRecord& o) const;
};

struct GameInPlaySlice {
  ProgressRecord gameInPlay;
  bool gameRunning = false;
  bool operator==(const GameInPlaySlice&) const = default;
};

struct SavedGamesSlice {
  std::map<std::string, SavedGame> saves; // by campaign key
  std::optional<CampaignLocator> lastSavedCampaignLocator;
  bool operator==(const SavedGamesSlice& o) const;
};

struct AssetsLoadingSlice {
  int count = 0;
  bool operator==(const AssetsLoadingSlice&) const = default;
};

struct DebugSlice {
  bool cheatsOn = false;
  bool operator==(const DebugSlice&) const = default;
};

struct MenuEntry {
  std::string menuId;
  bool scrollableSelection = false;
  nlohmann::json menuParam = nlohmann::json::object();
  std::optional<std::string> focussedItemId;
  bool operator==(const MenuEntry&) const = default;
};

struct GameMenusSlice {
  std::vector<MenuEntry> openMenus; // topmost first
  bool operator==(const GameMenusSlice&) const = default;
};

// The main menu alone, not closable: the stack at start and after clearing all data.
GameMenusSlice initialGameMenus();

// The canonical JSON text of {userId, campaignName}: sorted, no white space. The version is left
// out so that a save outlives new versions of its campaign.
std::string campaignKey(const CampaignLocator& locator);
bool sameCampaign(const CampaignLocator& a, const CampaignLocator& b);

nlohmann::json progressToJson(const ProgressRecord& progress);
// jsonText(progressToJson(progress)), the reincarnation point's text put in as it is: the same
// text whenever the point's is its value's jsonText (a point read back from storage).
std::string progressToText(const ProgressRecord& progress);
// Members it lacks take their initial values; a member of the wrong type fails.
ProgressRecord progressFromJson(const nlohmann::json& json);
// The progress record inside a saved game; fails when it has none.
ProgressRecord progressOfSave(const nlohmann::json& save);

// Payloads.
struct ScrollRead {
  std::string source; // "manual" marks the page read
  std::optional<std::string> page;
  std::optional<std::string> markdown;
};
struct GameStarted {
  CampaignLocator campaignLocator;
  bool noShowCrowns = false;
};
struct GameOver {
  bool reincarnationDeclined = false;
};
struct SaveGameRecorded {
  SavedGame save;
  CampaignLocator campaignLocator;
};

namespace actionTypes {
inline constexpr std::string_view roomExplored = "gameInPlay/roomExplored";
inline constexpr std::string_view reincarnationFishEaten = "gameInPlay/reincarnationFishEaten";
inline constexpr std::string_view gameRestoreFromSave = "gameInPlay/gameRestoreFromSave";
inline constexpr std::string_view scrollRead = "gameInPlay/scrollRead";
inline constexpr std::string_view crownCollected = "gameInPlay/crownCollected";
inline constexpr std::string_view characterReachesFreedom = "gameInPlay/characterReachesFreedom";
inline constexpr std::string_view gameStarted = "gameInPlay/gameStarted";
inline constexpr std::string_view gameOver = "gameInPlay/gameOver";
// Events without a reducer, for the game-flow listeners.
inline constexpr std::string_view lostLife = "gameInPlay/lostLife";
inline constexpr std::string_view characterRoomChange = "gameInPlay/characterRoomChange";
inline constexpr std::string_view reincarnationAccepted = "gameInPlay/reincarnationAccepted";
inline constexpr std::string_view lostAllLives = "gameInPlay/lostAllLives";
inline constexpr std::string_view saveGameRecorded = "savedGames/saveGameRecorded";
inline constexpr std::string_view savedGameRemoved = "savedGames/savedGameRemoved";
inline constexpr std::string_view savedGameLoadedOnAppLoad = "savedGames/savedGameLoadedOnAppLoad";
inline constexpr std::string_view assetsLoadingStarted = "assetsLoading/assetsLoadingStarted";
inline constexpr std::string_view assetsLoadingFinished = "assetsLoading/assetsLoadingFinished";
inline constexpr std::string_view clearAllData = "global/clearAllData";
} // namespace actionTypes

Action roomExplored(std::string roomId);
Action reincarnationFishEaten(SavedGame save);
Action gameRestoreFromSave(ProgressRecord progress);
Action scrollRead(ScrollRead scroll);
Action crownCollected(std::string planet);
Action characterReachesFreedom(std::string character);
Action gameStarted(CampaignLocator locator, bool noShowCrowns = false);
Action gameOver(bool reincarnationDeclined = false);
Action saveGameRecorded(SavedGame save, CampaignLocator locator);
Action savedGameRemoved(CampaignLocator locator);
Action savedGameLoadedOnAppLoad(ProgressRecord progress);
Action assetsLoadingStarted();
Action assetsLoadingFinished();
Action clearAllData();

// Selectors.
SavedGame saveFor(const SavedGamesSlice& saves, const CampaignLocator& locator); // null if none

// Loading-counted work: the counter is raised for the work however it ends.
void runLoadingCounted(Store& store, const std::function<void()>& work);

void addGameReducers(Store& store, const StartParameters& start);

} // namespace vrw::state
