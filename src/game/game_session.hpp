#pragma once

// One game being played: the application store (kept in storage when the caller supplies a
// keeper), the input tracker, the play host, the mechanics and the game state, and the order in
// which one displayed frame runs them. The window and the headless simulator each run one.
//
//   game::GameSession session(campaign, {.start = start, .keepStore = keeper});
//   session.startOrContinue();
//   every frame: session.frame(nowMs, elapsedMs);  // live input from session.platformInput()
#include "game/session_play_host.hpp"
#include "mechanics/frame_driver.hpp"
#include "mechanics/play_host.hpp"
#include "mechanics/room_step.hpp"
#include "state/app_state.hpp"
#include "state/game_saver.hpp"
#include "state/game_slices.hpp"
#include "state/input_state.hpp"
#include "state/start_parameters.hpp"
#include "state/store.hpp"
#include "state/store_keeper.hpp"
#include "state/user_settings.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::game {

// What the session does where the window will have dialogs; the defaults are the headless ones.
struct SessionOptions {
  // What the menus show each frame. Unset: no dialog is ever open, so a death completes at once.
  std::function<mechanics::MenuState()> menus;
  // The window's dialogs: the session reads its own store's menu stack every frame instead of
  // `menus`, and while an error dialog is anywhere in the stack play neither advances nor draws.
  bool menusFromStore = false;
  // When every life is lost: true declines any reincarnation point at once and the game is over;
  // false waits for acceptReincarnation() or declineReincarnation(), the dialog's answer.
  bool declineReincarnationAtOnce = true;
  // The time a save records.
  std::function<double()> clock = state::wallClockMs;
};

struct SessionSetup {
  state::StartParameters start; // device type, cheats, the campaign named on the command line
  // The store's state to begin with; absent, the application's initial state.
  std::optional<state::AppState> initialState;
  // Keeps the store's persisted slices (restoring them first); empty, nothing is kept.
  state::StoreKeeperFactory keepStore;
  SessionOptions options;
};

// What the menu stack means for play: an empty stack plays, the death dialog on top lets a
// death run out in slow motion, any other dialog pauses.
mechanics::MenuState menuStateOf(const state::GameMenusSlice& menus);

class GameSession {
public:
  // The campaign must outlive the session. Play starts with one of the start calls below.
  GameSession(const world::Campaign& campaign, SessionSetup setup);
  ~GameSession(); // flushes the keeper
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // ---- starting play (once)

  // Announces the game of `locator` (default: the campaign's own) to the store.
  void announceGame(std::optional<world::CampaignLocator> locator = std::nullopt);
  // A new game from the campaign's starting rooms, with these options (start from
  // newGameOptions()); without, as the start parameters say (play as Dorl, a cheat start).
  void startNewGame(world::GameStartOptions options);
  void startNewGame();
  // The game of a saved-game record, its progress record put back when it has one.
  void continueGame(const nlohmann::json& save);
  // The campaign's saved game when the store has one, else a new game.
  void startOrContinue();
  // For starts of a caller's own (the simulator's room start): the state to set up, the host
  // hung on it.
  world::GameState& gameStateToSetUp() { return gameState_; }
  // The options of a new game that the session fills in (lamps, level select, room settings).
  world::GameStartOptions newGameOptions() const;

  // ---- play

  // One displayed frame from a recorded snapshot: the snapshot taken, the input subscriptions,
  // the frame's play, then the end of a game whose lives are all lost. Fails with "frame N
  // failed" and the cause.
  void frame(const state::InputSnapshot& input, double elapsedMs);
  // The same from the live input the platform fed in (platformInput()) at clock time `nowMs`.
  void frame(double nowMs, double elapsedMs);

  // Where the platform's input events go.
  state::PlatformInputSink& platformInput() { return tracker_; }
  // What the last frame played: its speed coefficient and game time.
  const mechanics::FrameOutcome& lastFrame() const { return lastFrame_; }
  // The last frame stood still for an error dialog: nothing to draw either.
  bool frozen() const { return frozen_; }
  // The input snapshot the last frame was played with (what a replay records), if any.
  const state::InputSnapshot* lastSnapshot() const { return tracker_.newestSnapshot(); }
  const state::InputStateTracker& input() const { return tracker_; }
  // For the menus' subscriptions, which run inside frame() before play.
  state::InputStateTracker& inputTracker() { return tracker_; }
  // Where the HUD's on-screen controls write.
  state::HudInputState& hudInputState() { return tracker_.hudInputState(); }
  // The camera turn's parts of a frame (the game's own camera unless changed).
  void setFrameHooks(const mechanics::FrameHooks& hooks) { hooks_ = hooks; }

  // The dialog's answer after lostAllLives (with declineReincarnationAtOnce false).
  bool awaitingReincarnation() const { return allLivesLost_ && !gameOver_; }
  void acceptReincarnation();
  void declineReincarnation();
  // Puts the running game back as a saved game has it (reincarnating from the menus); the
  // progress record is the caller's to restore.
  void rebuildFromSave(const nlohmann::json& save);

  // Moves the current character to the room as the level select does (the cheats' room select
  // and the map's click-to-move); nothing when it is there already. Fails with "no room <id> in
  // the campaign" and changes nothing.
  void goToRoom(const std::string& roomId);

  // The cheats' speeds below the setting's range (0 and −1): play at this speed for the rest of
  // the run, never stored, so a later start cannot find its game frozen. Below zero play stands
  // still as at 0. Nothing: the setting's speed again.
  void setSpeedOverride(std::optional<double> speed) { speedOverride_ = speed; }
  const std::optional<double>& speedOverride() const { return speedOverride_; }

  // Saves the game as it is (as a swop does); nothing for an inline campaign or once it is over.
  void save();
  // Writes what the keeper has queued and waits for it; nothing without a keeper.
  void flush();

  // ---- events (the store's actions of play)

  using ListenerId = state::Store::ListenerId;
  ListenerId on(std::string_view actionType, std::function<void(const state::Action&)> listener);
  ListenerId onLostLife(std::function<void(const mechanics::LostLife&)> listener);
  ListenerId onLostAllLives(std::function<void()> listener);
  ListenerId onGameOver(std::function<void(bool reincarnationDeclined)> listener);
  ListenerId onCharacterRoomChange(std::function<void(const mechanics::CharacterRoomChange&)> l);
  ListenerId onCrownCollected(std::function<void(const std::string& planet)> listener);
  ListenerId onScrollRead(std::function<void(const state::ScrollRead&)> listener);
  void removeListener(ListenerId id);

  // ---- reading

  const world::Campaign& campaign() const { return campaign_; }
  const world::GameState& gameState() const { return gameState_; }
  world::GameState& gameState() { return gameState_; }
  const world::Room* currentRoom() const { return world::currentRoom(gameState_); }
  const state::ProgressRecord& progress() const { return host_.progress(); }
  const state::StartParameters& start() const { return start_; }
  // The progress record's truth at a dotted path ("planetsLiberated.safari").
  bool progressFlag(std::string_view path) const { return host_.progressFlag(path); }
  const state::UserSettings& userSettings() const {
    return store_->state().userSettings->userSettings;
  }
  state::Store& store() { return *store_; }
  int framesRun() const { return frames_; }
  // Whether the game has ended (every character out of lives or free).
  bool gameOver() const { return gameOver_; }

private:
  void applySettings();
  void play(double elapsedMs);
  void endGameIfAllLivesLost();

  const world::Campaign& campaign_;
  state::StartParameters start_;
  SessionOptions options_;
  std::unique_ptr<state::Store> store_;
  std::unique_ptr<state::StoreKeeper> keeper_;
  state::GameSaver saver_;
  SessionPlayHost host_;
  state::InputStateTracker tracker_;
  mechanics::Physics physics_;
  mechanics::FrameHooks hooks_ = mechanics::cameraFrameHooks();
  mechanics::FrameOutcome lastFrame_;
  world::GameState gameState_;
  std::shared_ptr<const state::UserSettingsSlice> appliedSettings_;
  double gameSpeed_ = mechanics::defaultGameSpeed;
  std::optional<double> speedOverride_;
  bool allLivesLost_ = false;
  bool gameOver_ = false;
  bool frozen_ = false;
  int frames_ = 0;
};

} // namespace vrw::game
