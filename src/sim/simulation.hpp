#pragma once

// The game without a window: a game session played from given input snapshots, frame by frame,
// starting in one room and following the characters from room to room, with the saved-game
// record and its hash at hand. The session's store is the game's own (progress, saves, the
// events of play) without persistence, and the session keeps its headless choices: there are no
// dialogs, so a death completes at once and when every life is lost the game is over, declining
// any reincarnation point.
#include "game/game_session.hpp"
#include "state/input_state.hpp"
#include "state/store.hpp"
#include "state/user_settings.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vrw::sim {

inline constexpr double defaultFrameMs = 16.667;

struct SimulationSetup {
  world::CampaignLocator locator; // goes into the progress record of the saved game
  // The room whose starts place Quib and Dorl; empty (without a save): the campaign's new game
  // from its starting rooms.
  std::string roomId;
  // Absent: Quib when the room has his start, else Dorl; from a save, the one it plays.
  std::optional<world::CharacterName> as;
  state::UserSettings settings; // game speed, direction mode, what loading reads
  // A saved-game record to start from instead of a new game in the room; the room id then
  // becomes the current character's.
  std::shared_ptr<const nlohmann::json> startingSave;
  // With an empty room id: after the new game starts, its character goes to this room as by
  // the level select of the cheats (through a door of the room when it has one).
  std::optional<std::string> levelSelect;
};

class Simulation {
public:
  // The room is loaded as for a new game, so the starts in it place Quib and Dorl. Fails with
  // "no room <id> in the campaign" or when the character has no start in the room (or, from a
  // save, no room). The campaign must outlive the simulation.
  Simulation(const world::Campaign& campaign, SimulationSetup setup);
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // One displayed frame: the snapshot taken, then the frame's play. Fails with "frame N
  // failed" and the cause.
  void frame(const state::InputSnapshot& input, double elapsedMs) {
    session_.frame(input, elapsedMs);
  }

  int framesRun() const { return session_.framesRun(); }
  const SimulationSetup& setup() const { return setup_; }
  world::CharacterName startingCharacter() const { return startingCharacter_; }
  world::GameState& gameState() { return session_.gameState(); }
  const world::GameState& gameState() const { return session_.gameState(); }

  // The saved-game record, with saveTime 0 so that it depends on play alone.
  nlohmann::json savedGame() const;
  std::uint64_t stateHash() const;

  state::Store& store() { return session_.store(); }
  const state::ProgressRecord& progress() const { return session_.progress(); }
  // Whether the game has ended (every character out of lives or free).
  bool gameOver() const { return session_.gameOver(); }

private:
  void startNewGame();
  void chooseCharacter();

  SimulationSetup setup_;
  game::GameSession session_;
  world::CharacterName startingCharacter_ = world::ItemType::quib;
};

// The trace's column names, and one line per frame: frame, game time, room time, current
// character, its room id, its box x, y, z and its action (empty when it has no item).
std::string traceHeader();
std::string traceLine(const Simulation& simulation);

} // namespace vrw::sim
