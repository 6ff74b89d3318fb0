/*
 * Sets up a game session without a window and reports on its state. The constructor announces the
 * campaign, then continues a save or starts a new game, and only then settles who is played, since
 * that needs the rooms already in the game state. After that the session does the playing, while
 * savedGame, stateHash and traceLine read its state.
 */
#include "sim/simulation.hpp"

#include "core/error.hpp"
#include "sim/state_hash.hpp"
#include "state/app_store.hpp"
#include "state/game_slices.hpp"
#include "state/json_text.hpp"
#include "state/start_parameters.hpp"
#include "world/item.hpp"
#include "world/room_structure.hpp"
#include "world/saved_game.hpp"

#include <memory>
#include <nlohmann/json.hpp>

namespace vrw::sim {

namespace {

using world::ItemType;

std::string nameOf(world::CharacterName c) { return std::string(world::itemTypeName(c)); }

game::SessionSetup sessionSetup(const state::UserSettings& settings) {
  // Headless runs behave as a desktop, with the settings given and saves taken at time 0.
  game::SessionSetup s;
  state::AppState initial = state::initialAppState(s.start);
  initial.userSettings = std::make_shared<const state::UserSettingsSlice>(
      state::UserSettingsSlice{settings, std::nullopt});
  s.initialState = std::move(initial);
  s.options.clock = [] { return 0.0; };
  return s;
}

} // namespace

// setup_ is declared before session_, so it is filled first; the session has to read
// setup_.settings, because `setup` has been moved from by then.
Simulation::Simulation(const world::Campaign& campaign, SimulationSetup setup)
    : setup_(std::move(setup)), session_(campaign, sessionSetup(setup_.settings)) {
  session_.announceGame(setup_.locator);
  if (setup_.startingSave) {
    session_.continueGame(*setup_.startingSave);
  } else {
    startNewGame();
  }
  chooseCharacter();
}

void Simulation::startNewGame() {
  const world::Campaign& campaign = session_.campaign();
  world::GameStartOptions options = session_.newGameOptions();
  if (setup_.roomId.empty()) {
    // An absent `as` compares unequal to dorl, so the new game is then not asked to start as dorl.
    options.playAsDorl = setup_.as == ItemType::dorl;
    if (setup_.levelSelect) {
      // Checked before the session starts, so an unknown room fails with its name.
      if (!campaign.rooms.contains(*setup_.levelSelect)) {
        throw core::Error("no room " + *setup_.levelSelect + " in the campaign");
      }
      options.cheatsEnabled = true;
      options.roomId = setup_.levelSelect;
    }
    session_.startNewGame(options);
    return;
  }
  const auto found = campaign.rooms.find(setup_.roomId);
  if (found == campaign.rooms.end()) {
    throw core::Error("no room " + setup_.roomId + " in the campaign");
  }
  // The inputs hold pointers to this map, and being static it outlives them. One empty map serves
  // all three: nothing counts as collected, read or liberated yet.
  static const world::FlagMap none;
  world::RoomLoadInputs inputs;
  inputs.pickupsCollected = &none;
  inputs.scrollsRead = &none;
  inputs.planetsLiberated = &none;
  inputs.newGame = true;
  inputs.settings = options.roomLoadSettings;
  inputs.castLampBeams = options.castLampBeams;
  world::GameState& gameState = session_.gameStateToSetUp();
  auto room = std::make_shared<world::Room>(world::loadRoom(found->second, inputs));
  // Both characters share the one Room object when the room has a start for each, so what one
  // changes there the other meets too. A character without a start keeps no room.
  for (world::CharacterName c : {ItemType::quib, ItemType::dorl}) {
    if (const world::Item* playable = room->items.find(world::itemTypeName(c))) {
      gameState.characterRooms[c] = room;
      gameState.entryState[c] = world::entryStateOf(*playable);
    }
  }
  // Quib comes first when both have a start; chooseCharacter can still switch to the one asked
  // for. A room with neither start fails here, before `as` is looked at.
  if (gameState.characterRooms.quib) {
    gameState.currentCharacterName = ItemType::quib;
  } else if (gameState.characterRooms.dorl) {
    gameState.currentCharacterName = ItemType::dorl;
  } else {
    throw core::Error("room " + setup_.roomId + " has a start for neither quib nor dorl");
  }
}

void Simulation::chooseCharacter() {
  world::GameState& gameState = session_.gameStateToSetUp();
  if (setup_.as) {
    // Switching to a character without a room would leave nothing to play, so it fails, with a
    // message that fits a save or a room.
    if (!gameState.characterRooms[*setup_.as]) {
      throw core::Error(setup_.startingSave
                            ? "the save has no room for " + nameOf(*setup_.as)
                            : "room " + setup_.roomId + " has no start for " + nameOf(*setup_.as));
    }
    gameState.currentCharacterName = *setup_.as;
  }
  // Kept because the current character can change during play, while a recording's header needs
  // the one at the start.
  startingCharacter_ = gameState.currentCharacterName;
  if (setup_.startingSave) {
    const world::Room* room = world::currentRoom(gameState);
    if (!room) {
      throw core::Error("the save has no room for " + nameOf(startingCharacter_));
    }
    // Only a save rewrites the room id. After a campaign's new game it stays empty, so a replay
    // made from this setup takes the same path through startNewGame.
    setup_.roomId = room->id;
  }
}

nlohmann::json Simulation::savedGame() const {
  return world::buildSave(gameState(), state::progressToJson(progress()), 0);
}

// Recorded replays hold these hashes, so a change to what the save text contains or how it is
// written makes older recordings diverge even when play is the same.
std::uint64_t Simulation::stateHash() const {
  // The hash is of savedGame().dump(); the text writer and a sort of its members give the same
  // bytes at a fraction of the cost of building the value.
  return fnv1a64(state::canonicalJsonText(
      world::buildSaveText(gameState(), state::progressToText(progress()), 0)));
}

std::string traceHeader() { return "frame,gameTime,roomTime,character,roomId,x,y,z,action"; }

// The fields must keep the order of traceHeader. Missing values leave their commas in place, so a
// line has nine columns even without a room or an item.
std::string traceLine(const Simulation& simulation) {
  using world::formatNumber;
  const world::GameState& g = simulation.gameState();
  const world::Room* room = world::currentRoom(g);
  const world::Item* item = world::currentPlayableItem(g);
  std::string line = std::to_string(simulation.framesRun()) + "," + formatNumber(g.gameTime) + ",";
  line += (room ? formatNumber(room->roomTime) : "") + "," + nameOf(g.currentCharacterName) + ",";
  line += (room ? room->id : "") + ",";
  if (item) {
    const auto& box = item->state.box;
    const auto* playable = world::playableState(*item);
    line += formatNumber(box.x) + "," + formatNumber(box.y) + "," + formatNumber(box.z) + ",";
    line += playable ? world::toName(playable->action) : "";
  } else {
    // Three commas make four empty fields: x, y, z and action.
    line += ",,,";
  }
  return line;
}

} // namespace vrw::sim
