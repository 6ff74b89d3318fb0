/*
 * Ties a game's state to the application store and drives both one frame at a time. The
 * constructor wires the parts together and listens to the store; its listeners for lost lives and
 * game over only raise flags, which play(), save() and the reincarnation calls consult later. The
 * game state has to be set up by a start call or by the caller before frames are run. A frame then
 * updates the tracker, runs its subscriptions, reads the menus, advances the mechanics and settles
 * a game whose lives are gone. Settings travel from the store to the tracker and the game speed
 * through applySettings.
 */
#include "game/game_session.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/living_world.hpp"
#include "state/app_store.hpp"
#include "state/game_slices.hpp"
#include "state/menu_slice.hpp"
#include "state/user_settings.hpp"
#include "world/saved_game.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vrw::game {

namespace {

std::unique_ptr<state::Store> makeStore(const SessionSetup& setup) {
  return setup.initialState ? state::createAppStore(setup.start, *setup.initialState)
                            : state::createAppStore(setup.start);
}

} // namespace

// Only the top entry decides, so a map opened over the death dialog gives map, not deathMenu.
mechanics::MenuState menuStateOf(const state::GameMenusSlice& menus) {
  const state::MenuEntry* top = state::topMenu(menus);
  if (!top) {
    return mechanics::MenuState::none;
  }
  if (top->menuId == "map") {
    return mechanics::MenuState::map;
  }
  return top->menuId == "death" ? mechanics::MenuState::deathMenu : mechanics::MenuState::otherMenu;
}

// The keeper is made straight after the store, so slices it restores are there before the settings
// are first applied. The listeners capture this, which works because the session owns the store
// and can be neither copied nor moved.
GameSession::GameSession(const world::Campaign& campaign, SessionSetup setup)
    : campaign_(campaign), start_(std::move(setup.start)), options_(std::move(setup.options)),
      store_(makeStore(setup)), keeper_(setup.keepStore ? setup.keepStore(*store_) : nullptr),
      saver_(*store_, start_.inlineCampaign(), options_.clock),
      host_(campaign_, *store_, &saver_, start_.deviceType()),
      physics_(mechanics::gameMechanicTable()) {
  mechanics::connectPlayHost(host_);
  physics_.setInput(&tracker_);
  // Needed once by hand, as the listener below runs only on later actions.
  applySettings();
  // Settings change by their own actions, by being restored and by clearing all data.
  store_->listen(state::ActionMatch::any(), [this](const state::Action&, state::Store& s) {
    // Compares the slice pointers, not their contents, so the check is cheap enough to run on
    // every action.
    if (s.state().userSettings != appliedSettings_) {
      applySettings();
    }
  });
  // Play may still be in the middle of a frame when this arrives, so the flag is acted on only
  // after the mechanics have returned.
  store_->listen(state::ActionMatch::type(state::actionTypes::lostAllLives),
                 [this](const state::Action&, state::Store&) { allLivesLost_ = true; });
  store_->listen(state::ActionMatch::type(state::actionTypes::gameOver),
                 [this](const state::Action&, state::Store&) { gameOver_ = true; });
  mechanics::attachPlayHost(gameState_, &host_); // kept when a save is restored into the state
}

// An exception leaving a destructor would end the program, so a failed write is logged and
// dropped.
GameSession::~GameSession() {
  try {
    flush();
  } catch (...) {
    core::logError("could not write the settings and saves: " +
                   core::formatErrorChain(std::current_exception()));
  }
}

void GameSession::applySettings() {
  // Holding the slice keeps the reference below alive and records which settings are in force, for
  // the listener's comparison.
  appliedSettings_ = store_->state().userSettings;
  const state::UserSettings& settings = appliedSettings_->userSettings;
  gameSpeed_ = state::effectiveSettings(settings, start_.deviceType()).gameSpeed;
  tracker_.setSettings(state::inputStateSettings(settings, start_.deviceType()));
}

// A given locator wins over the campaign's own. With neither, this throws before the store hears
// of a game.
void GameSession::announceGame(std::optional<world::CampaignLocator> locator) {
  if (!locator && !campaign_.locator) {
    throw core::Error("the campaign has no locator to play it under");
  }
  store_->dispatch(state::gameStarted(locator ? *locator : *campaign_.locator));
}

// Reads the settings at the time of the call, so options built earlier do not follow later changes
// to mute, tunes or the infinite lives and doughnuts.
world::GameStartOptions GameSession::newGameOptions() const {
  const state::EffectiveSettings settings =
      state::effectiveSettings(store_->state().userSettings->userSettings, start_.deviceType());
  world::GameStartOptions options;
  options.playAsDorl = start_.playAsDorl;
  options.cheatsEnabled = start_.cheats;
  options.roomId = start_.startRoom;
  options.roomLoadSettings.mute = settings.mute;
  options.roomLoadSettings.roomEntryTunes = std::string(state::toName(settings.roomEntryTunes));
  options.roomLoadSettings.cheats = {settings.infiniteLives, settings.infiniteDoughnuts};
  options.soundExists = host_.soundExists;
  options.castLampBeams = host_.castLampBeams;
  options.levelSelect = mechanics::levelSelectStart;
  return options;
}

void GameSession::startNewGame(world::GameStartOptions options) {
  // The null argument means there is no save to build from; rebuildFromSave passes one in its
  // place.
  world::createGameState(campaign_, nullptr, gameState_, options);
  // A window plays one game after another in the same session.
  gameOver_ = false;
  allLivesLost_ = false;
  // The rooms the characters start in count as explored from the first frame.
  for (const auto& room : {gameState_.characterRooms.quib, gameState_.characterRooms.dorl}) {
    // A character may have no room. When both start in one room, it is reported twice with the
    // same id.
    if (room) {
      store_->dispatch(state::roomExplored(room->id));
    }
  }
}

void GameSession::startNewGame() { startNewGame(newGameOptions()); }

// The restore comes first, so if it throws, the flags and the store's progress are not yet
// touched. A save without "gameInPlay" leaves the store's progress as it was.
void GameSession::continueGame(const nlohmann::json& save) {
  world::restoreSavedGame(save, gameState_);
  gameOver_ = false;
  allLivesLost_ = false;
  if (save.contains("gameInPlay")) {
    state::restoreProgressFromSave(*store_, save);
  }
}

void GameSession::startOrContinue() {
  announceGame();
  // announceGame has already thrown if the campaign has no locator, so it can be dereferenced
  // here.
  const state::SavedGame save = state::saveFor(*store_->state().savedGames, *campaign_.locator);
  if (!save) {
    startNewGame();
    return;
  }
  try {
    continueGame(save->value());
  } catch (...) {
    core::logWarn("could not continue the saved game, starting a new one: " +
                  core::formatErrorChain(std::current_exception()));
    // The failed attempt may have filled part of the state, so it is replaced whole. That also
    // drops the attached host, which has to be hung on again before the new game is created.
    gameState_ = world::GameState{};
    mechanics::attachPlayHost(gameState_, &host_);
    // The failed attempt may have put progress into the store already, so the start is announced
    // again.
    announceGame();
    startNewGame();
  }
}

void GameSession::frame(const state::InputSnapshot& input, double elapsedMs) {
  // Counted before the work, so a failure in the first frame is reported as frame 1.
  ++frames_;
  try {
    tracker_.update(input);
    play(elapsedMs);
  } catch (...) {
    core::rethrowWithContext("frame " + std::to_string(frames_) + " failed");
  }
}

void GameSession::frame(double nowMs, double elapsedMs) {
  ++frames_;
  try {
    tracker_.update(nowMs);
    play(elapsedMs);
  } catch (...) {
    core::rethrowWithContext("frame " + std::to_string(frames_) + " failed");
  }
}

void GameSession::play(double elapsedMs) {
  // Subscriptions run before the menus are read, so a dialog they open or close in the store
  // already counts in this frame.
  tracker_.runSubscriptions();
  mechanics::MenuState menus = options_.menus ? options_.menus() : mechanics::MenuState::none;
  if (options_.menusFromStore) {
    const state::GameMenusSlice& stack = *store_->state().gameMenus;
    // Worked out anew each frame, so play resumes on the first frame after the error has left the
    // stack.
    frozen_ = state::selectHasError(stack);
    if (frozen_) {
      // Replaces the last outcome, so lastFrame() does not go on reporting an earlier frame's
      // speed and time while play stands still.
      lastFrame_ = {0, 0, true};
      return;
    }
    menus = menuStateOf(stack);
  }
  // An override replaces the setting's speed and is held at zero or above: -1 plays at 0, while no
  // override plays at gameSpeed_.
  lastFrame_ = mechanics::advanceFrame(
      physics_, gameState_,
      {elapsedMs, speedOverride_ ? std::max(0.0, *speedOverride_) : gameSpeed_, menus}, hooks_);
  endGameIfAllLivesLost();
}

void GameSession::endGameIfAllLivesLost() {
  // Reached after every frame that is not frozen; declineReincarnation itself returns at once
  // unless all lives are lost.
  if (options_.declineReincarnationAtOnce) {
    declineReincarnation();
  }
}

void GameSession::declineReincarnation() {
  if (!awaitingReincarnation()) {
    return;
  }
  // Lowered before the dispatch, so a listener that calls back in finds nothing awaiting. The
  // action carries true when there was a reincarnation point to decline, and gameOver_ is set by
  // the constructor's listener for that action.
  allLivesLost_ = false;
  store_->dispatch(state::gameOver(progress().reincarnationPoint != nullptr));
}

void GameSession::acceptReincarnation() {
  if (!awaitingReincarnation()) {
    return;
  }
  // Lowered first, so that a new loss of all lives reported during the call below would not be
  // wiped out.
  allLivesLost_ = false;
  mechanics::acceptReincarnation(gameState_);
}

void GameSession::rebuildFromSave(const nlohmann::json& save) {
  world::createGameState(campaign_, &save, gameState_);
  // Ends the wait for an answer, so a later declineReincarnation does not end the rebuilt game.
  allLivesLost_ = false;
}

void GameSession::goToRoom(const std::string& roomId) {
  if (!campaign_.rooms.contains(roomId)) {
    throw core::Error("no room " + roomId + " in the campaign");
  }
  mechanics::levelSelectStart(gameState_, gameState_.currentCharacterName, roomId);
}

void GameSession::save() {
  // Without a current room, as before any game is set up, there is nothing to save.
  if (!gameOver_ && world::currentRoom(gameState_)) {
    saver_.saveGame(gameState_);
  }
}

void GameSession::flush() {
  if (keeper_) {
    keeper_->flush();
  }
}

// The wrapper drops the store argument, so listeners get just the action. The returned id is the
// store's own, which removeListener hands back to it.
GameSession::ListenerId GameSession::on(std::string_view actionType,
                                        std::function<void(const state::Action&)> listener) {
  return store_->listen(state::ActionMatch::type(actionType),
                        [l = std::move(listener)](const state::Action& a, state::Store&) { l(a); });
}

GameSession::ListenerId
GameSession::onLostLife(std::function<void(const mechanics::LostLife&)> listener) {
  // Like the typed listeners below, this unpacks the payload itself; the type named in get has to
  // match what the action carries.
  return on(state::actionTypes::lostLife,
            [l = std::move(listener)](const state::Action& a) { l(a.get<mechanics::LostLife>()); });
}

GameSession::ListenerId GameSession::onLostAllLives(std::function<void()> listener) {
  return on(state::actionTypes::lostAllLives,
            [l = std::move(listener)](const state::Action&) { l(); });
}

GameSession::ListenerId
GameSession::onGameOver(std::function<void(bool reincarnationDeclined)> listener) {
  return on(state::actionTypes::gameOver, [l = std::move(listener)](const state::Action& a) {
    l(a.get<state::GameOver>().reincarnationDeclined);
  });
}

GameSession::ListenerId GameSession::onCharacterRoomChange(
    std::function<void(const mechanics::CharacterRoomChange&)> listener) {
  return on(state::actionTypes::characterRoomChange,
            [l = std::move(listener)](const state::Action& a) {
              l(a.get<mechanics::CharacterRoomChange>());
            });
}

GameSession::ListenerId
GameSession::onCrownCollected(std::function<void(const std::string& planet)> listener) {
  // The payload is a plain string, the planet, rather than a struct as for most of the others.
  return on(state::actionTypes::crownCollected,
            [l = std::move(listener)](const state::Action& a) { l(a.get<std::string>()); });
}

GameSession::ListenerId
GameSession::onScrollRead(std::function<void(const state::ScrollRead&)> listener) {
  return on(state::actionTypes::scrollRead,
            [l = std::move(listener)](const state::Action& a) { l(a.get<state::ScrollRead>()); });
}

void GameSession::removeListener(ListenerId id) { store_->unlisten(id); }

} // namespace vrw::game
