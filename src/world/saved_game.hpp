#pragma once

// Saved games: {saveTime, gameState, gameInPlay}, where gameState is a deep copy of the saved
// fields of the game state and gameInPlay the progress record. This is the one place that
// writes and reads the saved form of the game state; docs/save-format.md describes it.
#include "world/game_state.hpp"

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::world {

// The pickup whose taking the save is made for: the reincarnation point leaves it out.
struct PickupBeingTaken {
  CharacterName character = ItemType::quib;
  std::string pickupId;
};

inline constexpr std::array<std::string_view, 3> reincarnationRestoredLines{"REINCARNATION",
                                                                            "POINT", "RESTORED"};

// The whole saved game. `progressRecord` is the progress record as JSON; `saveTime` is ms since
// 1970 (the caller's clock). With a pickup named, every saved room with the taker's room id
// loses that pickup and any text it showed, and shows "REINCARNATION POINT RESTORED" instead.
// Fails with "how are we saving from a pickup if the character picking up is not in any
// room?" when the taker has no room.
nlohmann::json buildSave(const GameState& gameState, const nlohmann::json& progressRecord,
                         double saveTime,
                         const std::optional<PickupBeingTaken>& pickup = std::nullopt);

// The same save as JSON text, written straight out (for storing, where building the value first
// would cost several times as much). `progressRecordText` is the progress record's JSON text.
std::string buildSaveText(const GameState& gameState, std::string_view progressRecordText,
                          double saveTime,
                          const std::optional<PickupBeingTaken>& pickup = std::nullopt);

// Just the gameState member of a save.
nlohmann::json savedGameStateToJson(const GameState& gameState,
                                    const std::optional<PickupBeingTaken>& pickup = std::nullopt);

// Rewrites `into` from the save's gameState: its rooms read (older forms upgraded), rooms of the
// same id shared by Quib and Dorl, every room indexed. The input state and nothing else of
// `into` is kept. On failure `into` is left as it was.
void restoreSavedGame(const nlohmann::json& savedGame, GameState& into);

// A room in its saved form: the room's JSON with its items as a list, in room order.
// `collected`: the room's entry of pickupsCollected; pickups it marks are left out (a save made
// as a pickup is taken must not bring it back when restored).
nlohmann::json savedRoomToJson(const Room& room, const FlagMap* collected = nullptr);
// Reads a saved room, upgrading what older saves wrote; items may also be given as an object
// keyed by id. The room has no index.
Room savedRoomFromJson(const nlohmann::json& json);

// Brings one saved item of a room up to the current form, in place: a box from the older
// position and aabb, wall tiles from times (the room's planet picks them), floor
// doorExpandedSides computed when missing. Direction names the item reader turns into vectors.
void upgradeSavedItem(nlohmann::json& item, std::string_view roomId, std::string_view planet);

} // namespace vrw::world
