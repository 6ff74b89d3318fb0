#include "sim/simulation.hpp"

#include "core/error.hpp"
#include "mechanics/frame_driver.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/living_world.hpp"
#include "shell/app_store.hpp"
#include "shell/game_slices.hpp"
#include "shell/start_parameters.hpp"
#include "sim/state_hash.hpp"
#include "world/item.hpp"
#include "world/room_structure.hpp"
#include "world/saved_game.hpp"

#include <memory>
#include <nlohmann/json.hpp>

namespace vrw::sim {

namespace {

using world::ItemType;

// Headless runs behave as a desktop.
constexpr std::string_view deviceType = "desktop";

world::RoomLoadInputs newGameInputs(const shell::EffectiveSettings& settings) {
  static const world::FlagMap none;
  world::RoomLoadInputs inputs;
  inputs.pickupsCollected = &none;
  inputs.scrollsRead = &none;
  inputs.planetsLiberated = &none;
  inputs.newGame = true;
  inputs.settings.mute = settings.mute;
  inputs.settings.roomEntryTunes = std::string(shell::toName(settings.roomEntryTunes));
  inputs.settings.cheats = {settings.infiniteLives, settings.infiniteDoughnuts};
  return inputs;
}

std::string nameOf(world::CharacterName c) { return std::string(world::itemTypeName(c)); }

std::unique_ptr<shell::Store> storeWithSettings(const shell::UserSettings& settings) {
  const shell::StartParameters start;
  shell::AppState state = shell::initialAppState(start);
  state.userSettings = std::make_shared<const shell::UserSettingsSlice>(
      shell::UserSettingsSlice{settings, std::nullopt});
  return shell::createAppStore(start, std::move(state));
}

} // namespace

mechanics::MechanicTable simulationMechanicTable() { return mechanics::gameMechanicTable(); }

Simulation::Simulation(const world::Campaign& campaign, SimulationSetup setup)
    : setup_(std::move(setup)), store_(storeWithSettings(setup_.settings)),
      saver_(*store_, false, [] { return 0.0; }), host_(campaign, *store_, &saver_),
      physics_(simulationMechanicTable()) {
  mechanics::connectHost(host_);
  const shell::EffectiveSettings settings = shell::effectiveSettings(setup_.settings, deviceType);
  gameSpeed_ = settings.gameSpeed;
  tracker_.setSettings(shell::inputStateSettings(setup_.settings, deviceType));
  store_->dispatch(shell::gameStarted(setup_.locator));
  mechanics::attachHost(gameState_, &host_); // kept when a save is restored into the state
  if (setup_.startingSave) {
    world::restoreSavedGame(*setup_.startingSave, gameState_);
    if (setup_.startingSave->contains("gameInPlay")) {
      shell::restoreProgressFromSave(*store_, *setup_.startingSave);
    }
  } else {
    startNewGame(campaign, settings);
  }
  chooseCharacter();
  gameState_.inputStateTracker = &tracker_;
  store_->listen(shell::ActionMatch::type(shell::actionTypes::lostAllLives),
                 [this](const shell::Action&, shell::Store&) { allLivesLost_ = true; });
  store_->listen(shell::ActionMatch::type(shell::actionTypes::gameOver),
                 [this](const shell::Action&, shell::Store&) { gameOver_ = true; });
}

void Simulation::startNewGame(const world::Campaign& campaign,
                              const shell::EffectiveSettings& settings) {
  if (setup_.roomId.empty()) {
    world::GameStartOptions options;
    options.playAsDorl = setup_.as == ItemType::dorl;
    options.roomLoadSettings = newGameInputs(settings).settings;
    options.castLampBeams = host_.castLampBeams;
    options.levelSelect = mechanics::levelSelectStart;
    if (setup_.levelSelect) {
      if (!campaign.rooms.contains(*setup_.levelSelect)) {
        throw core::Error("no room " + *setup_.levelSelect + " in the campaign");
      }
      options.cheatsEnabled = true;
      options.roomId = setup_.levelSelect;
    }
    world::createGameState(campaign, nullptr, nullptr, gameState_, options);
    return;
  }
  const auto found = campaign.rooms.find(setup_.roomId);
  if (found == campaign.rooms.end()) {
    throw core::Error("no room " + setup_.roomId + " in the campaign");
  }
  world::RoomLoadInputs inputs = newGameInputs(settings);
  inputs.castLampBeams = host_.castLampBeams;
  auto room = std::make_shared<world::Room>(world::loadRoom(found->second, inputs));
  for (world::CharacterName c : {ItemType::quib, ItemType::dorl}) {
    if (const world::Item* playable = room->items.find(world::itemTypeName(c))) {
      gameState_.characterRooms[c] = room;
      gameState_.entryState[c] = world::entryStateOf(*playable);
    }
  }
  if (gameState_.characterRooms.quib) {
    gameState_.currentCharacterName = ItemType::quib;
  } else if (gameState_.characterRooms.dorl) {
    gameState_.currentCharacterName = ItemType::dorl;
  } else {
    throw core::Error("room " + setup_.roomId + " has a start for neither quib nor dorl");
  }
}

void Simulation::chooseCharacter() {
  if (setup_.as) {
    if (!gameState_.characterRooms[*setup_.as]) {
      throw core::Error(setup_.startingSave
                            ? "the save has no room for " + nameOf(*setup_.as)
                            : "room " + setup_.roomId + " has no start for " + nameOf(*setup_.as));
    }
    gameState_.currentCharacterName = *setup_.as;
  }
  startingCharacter_ = gameState_.currentCharacterName;
  if (setup_.startingSave) {
    const world::Room* room = world::currentRoom(gameState_);
    if (!room) {
      throw core::Error("the save has no room for " + nameOf(startingCharacter_));
    }
    setup_.roomId = room->id;
  }
}

void Simulation::frame(const shell::InputSnapshot& input, double elapsedMs) {
  ++frames_;
  try {
    tracker_.update(input);
    tracker_.runSubscriptions();
    mechanics::advanceFrame(physics_, gameState_, {elapsedMs, gameSpeed_});
    endGameIfAllLivesLost();
  } catch (...) {
    core::rethrowWithContext("frame " + std::to_string(frames_) + " failed");
  }
}

void Simulation::endGameIfAllLivesLost() {
  // The game would offer the reincarnation point here; a headless run declines it.
  if (!allLivesLost_ || gameOver_) {
    return;
  }
  allLivesLost_ = false;
  store_->dispatch(shell::gameOver(progress().reincarnationPoint != nullptr));
}

nlohmann::json Simulation::savedGame() const {
  return world::buildSave(gameState_, shell::progressToJson(progress()), 0);
}

std::uint64_t Simulation::stateHash() const { return fnv1a64(savedGame().dump()); }

std::string traceHeader() { return "frame,gameTime,roomTime,character,roomId,x,y,z,action"; }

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
    line += ",,,";
  }
  return line;
}

} // namespace vrw::sim
