/*
 * Runs the game in its window. The entry function turns arguments into start parameters, opens the
 * storage, builds the session over one shared campaign object and passes both to a window client.
 * In a frame that client polls queries, loads or drops a game as the store asks, runs the menus
 * and steps the session, then updates and renders room, dialogs, top bar and cheats. Input is
 * offered to the cheats panel first, then forwarded to the session, and pointer events go on to
 * the top bar, dialogs and HUD. Failures in loading and play are reported to the store, failures
 * in drawing to the log.
 */
#include "app/cheats_layer.hpp"
#include "app/commands.hpp"
#include "app/community_setup.hpp"
#include "app/debug_pages.hpp"
#include "app/game_audio.hpp"
#include "app/hud_font.hpp"
#include "app/input_bridge.hpp"
#include "app/manual_pages.hpp"
#include "app/menu_layer.hpp"
#include "app/output_file.hpp"
#include "app/top_bar.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "game/game_session.hpp"
#include "gfx/renderer.hpp"
#include "host/host.hpp"
#include "host/resource_table.hpp"
#include "host/url_opener.hpp"
#include "host/window.hpp"
#include "image/png.hpp"
#include "map/map_data.hpp"
#include "mechanics/lives_and_rooms.hpp"
#include "mechanics/playable_control.hpp"
#include "menus/cheats_panel.hpp"
#include "menus/game_flow.hpp"
#include "menus/menu_controller.hpp"
#include "menus/pages.hpp"
#include "menus/session_game.hpp"
#include "remote/release_check.hpp"
#include "remote/remote_queries.hpp"
#include "render/debug_overlay.hpp"
#include "render/frame_timing_stats.hpp"
#include "render/game_view.hpp"
#include "render/ui_theme.hpp"
#include "sim/replay.hpp"
#include "sim/state_hash.hpp"
#include "state/app_store.hpp"
#include "state/campaign_directory.hpp"
#include "state/menu_slice.hpp"
#include "state/query_cache.hpp"
#include "state/start_parameters.hpp"
#include "state/user_settings.hpp"
#include "storage/data_dir.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"
#include "ui/font.hpp"
#include "ui/text_node.hpp"
#include "world/campaign_codec.hpp"
#include "world/campaign_data_name.hpp"
#include "world/item_types.hpp"
#include "world/saved_game.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vrw::app {

namespace {

constexpr std::string_view builtinCampaignPath = "/assets/campaign.json";

struct GameRun {
  state::StartParameters start;
  // The window's own options.
  std::optional<double> maxFps;
  std::optional<std::string> record;
  std::optional<std::string> campaignFile; // played as an inline campaign
};

// The game's options are the start parameters; --max-fps paces the window.
GameRun parseGameRun(Args args) {
  GameRun run;
  // What is left after the window's own options are taken out goes to parseStartParameters() in
  // its original order, so that parser does not meet --record, --campaign-file or --max-fps.
  std::vector<std::string_view> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--record") {
      if (i + 1 >= args.size()) {
        throw core::Error("option --record needs a value");
      }
      run.record = std::string(args[++i]);
      continue;
    }
    if (args[i] == "--campaign-file") {
      if (i + 1 >= args.size()) {
        throw core::Error("option --campaign-file needs a value");
      }
      run.campaignFile = std::string(args[++i]);
      continue;
    }
    if (args[i] != "--max-fps") {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) {
      throw core::Error("option --max-fps needs a value");
    }
    const std::string v(args[++i]);
    char* end = nullptr;
    const double fps = std::strtod(v.c_str(), &end);
    // The tests refuse, in turn, text with no number, trailing text as in "60fps", values that are
    // not positive, and infinity. Writing !(fps > 0) instead of fps <= 0 also catches "nan", for
    // which both comparisons are false.
    if (end == v.c_str() || *end != '\0' || !(fps > 0) || !std::isfinite(fps)) {
      throw core::Error("--max-fps needs a positive number, not \"" + v + "\"");
    }
    run.maxFps = fps;
  }
  run.start = state::parseStartParameters(rest);
  return run;
}

// A community campaign is named by its author and its name together; empty when the options
// given make sense.
std::optional<std::string> unavailableOption(const state::StartParameters& start) {
  // An inline campaign carries its whole content in the name, so it needs no author.
  if (start.campaignName && !start.campaignAuthorUserId && !start.inlineCampaign()) {
    return "--campaign-name needs --campaign-author-user-id (the campaign's author in the "
           "community store)";
  }
  if (start.campaignAuthorUserId && !start.campaignName) {
    return "--campaign-author-user-id needs --campaign-name";
  }
  return std::nullopt;
}

// A data: name carries a whole campaign: the log gets its start.
std::string shortName(const std::string& campaignName) {
  return campaignName.size() > 60 ? campaignName.substr(0, 60) + "…" : campaignName;
}

// The built-in campaign, played and saved as the player's own copy of it.
world::Campaign builtinCampaign() {
  world::Campaign campaign =
      world::decodeCampaignText(host::ResourceTable::embedded().readText(builtinCampaignPath));
  // Saves are looked up by locator and followGameRunning() refuses to load a game without one, so
  // a campaign that names none is given the original's user id and name.
  if (!campaign.locator) {
    campaign.locator = world::CampaignLocator{std::string(world::originalUserId),
                                              std::string(world::originalCampaignName), -1};
  }
  return campaign;
}

// Records the live session in the replay form the simulator reads, so a session seen in the
// window can be played again headless to the same state.
class LiveRecorder {
public:
  // Construct this once the starting state has been reached: the header captures the session as it
  // is now, and frame() then adds the frames that follow. finish() is what commits the output, so
  // a recording that is dropped without it has not been committed.
  LiveRecorder(const std::string& path, const game::GameSession& session) : out_(path) {
    sim::ReplayHeader header;
    header.campaign = session.campaign().locator.value_or(world::CampaignLocator{});
    const world::Room* room = session.currentRoom();
    header.roomId = room ? room->id : std::string();
    header.character = session.gameState().currentCharacterName;
    header.settings = session.userSettings();
    // The state play starts from, however it was reached (a new game, a save, a cheat start).
    header.startingSave = std::make_shared<const nlohmann::json>(savedGameOf(session));
    // The recorder is optional because its header must be filled in before it can be made.
    recorder_.emplace(out_.stream(), header);
  }

  void frame(const game::GameSession& session, double elapsedMs) {
    const state::InputSnapshot* snapshot = session.lastSnapshot();
    sim::ReplayFrame record;
    record.elapsedMs = elapsedMs;
    // A session that has no snapshot yet is recorded as having no input.
    record.input = snapshot ? *snapshot : state::InputSnapshot{};
    // A checkpoint writes out and hashes the whole saved state, too much work for each frame, so
    // it is done at fixed intervals. The counter goes up first, so the first recorded frame has
    // number 1.
    if (++frames_ % sim::replayCheckpointFrames == 0) {
      record.stateHash = sim::hashToHex(sim::fnv1a64(savedGameOf(session).dump()));
    }
    recorder_->frame(frames_, record);
  }

  void finish(const game::GameSession& session) {
    // The last state too, so a replay says whether it ended where the window did.
    core::logInfo("recorded " + std::to_string(frames_) + " frames, state hash " +
                  sim::hashToHex(sim::fnv1a64(savedGameOf(session).dump())));
    out_.commit();
  }

private:
  static nlohmann::json savedGameOf(const game::GameSession& session) {
    // The last argument is a fixed 0 and not something from this run, so the text and its hash
    // depend on the game state and progress alone and can be compared between runs.
    return world::buildSave(session.gameState(), state::progressToJson(session.progress()), 0);
  }

  OutputFile out_;
  std::optional<sim::ReplayRecorder> recorder_;
  int frames_ = 0;
};

// When the program started, for the time to the first frame of play.
std::chrono::steady_clock::time_point processStart() {
  // Set on the first call and kept from then on. That is why runGame() calls this before doing
  // anything else; a later first call would make the logged times too short.
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

void logSinceStart(const std::string& what) {
  const auto since = std::chrono::steady_clock::now() - processStart();
  core::logInfo(
      what + " " +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) +
      " ms after start");
}

// The HUD takes presses of the main mouse button and of fingers.
std::optional<render::HudPointerEvent> hudPointerEvent(const host::PointerEvent& p, double atMs) {
  using host::PointerPhase;
  const bool mouse = p.type == host::PointerType::mouse;
  // Presses and releases of other mouse buttons are dropped here. Moves pass without a look at the
  // button, and touches are not filtered by button at all.
  if ((p.phase == PointerPhase::down || p.phase == PointerPhase::up) && mouse && p.button != 0) {
    return std::nullopt;
  }
  render::HudPointerEvent e;
  // Whatever is not a press, a release or a move becomes a cancel, including the mouse leaving the
  // window.
  e.phase = p.phase == PointerPhase::down   ? render::HudPointerPhase::press
            : p.phase == PointerPhase::up   ? render::HudPointerPhase::release
            : p.phase == PointerPhase::move ? render::HudPointerPhase::move
                                            : render::HudPointerPhase::cancel;
  // The mouse has the one id -1 whatever the host reports, while a finger keeps its own id so that
  // several can be followed at once.
  e.pointerId = mouse ? -1 : p.pointerId;
  e.mouse = mouse;
  e.position = {p.x, p.y};
  e.atMs = atMs;
  return e;
}

render::SpriteOption spriteOptionOf(const state::SpriteOption& o) {
  return {std::string(state::toName(o.name)), o.uncolourised};
}

// The game in its window: the menus open over it, the session plays, the view draws the room.
class GameWindow : public host::HostClient, public host::InputSink {
public:
  // The session, campaign and community are held by reference and must outlive the window.
  // runGame() ensures this by creating the window in an inner block.
  GameWindow(game::GameSession& session, world::Campaign& campaign, Community& community,
             std::filesystem::path dataDir, std::optional<std::string> recordPath)
      : session_(session), campaign_(campaign), community_(community),
        queries_(session.store(), community.client), dataDir_(std::move(dataDir)),
        recordPath_(std::move(recordPath)), running_(session) {
    loadedLocator_ = campaign_.locator;
    // A game the store restored is continued from its save; any later one starts anew.
    continueSave_ = session_.store().state().gameInPlay->gameRunning;
  }

  // The order matters. The audio comes first because the room options take their sound builder
  // from it, and the renderer comes before the view, which keeps a pointer to it. The font comes
  // before the HUD factory, the dialogs and the top bar that draw with it. stop() must take these
  // apart with the users going before what they use.
  void start(host::Host& host) override {
    host_ = &host;
    audio_ = std::make_unique<GameAudio>();
    audio_->startLoading(); // the menus show while the sounds decode; play waits for its own
    renderer_ = std::make_unique<gfx::Renderer>();
    render::RoomRendererOptions roomOptions;
    roomOptions.roomSound = audio_->roomSoundBuilder();
    view_ = std::make_unique<render::GameView>(session_.campaign(), fetchSheet, renderer_.get(),
                                               render::CrtClock{}, std::move(roomOptions));
    font_ = loadFont();
    view_->setHudTextFactory(std::make_shared<FontHudTextFactory>(font_.get()));
    root_ = std::make_shared<gfx::Container>();
    root_->addChild(view_->stage());
    top_ = std::make_shared<gfx::Container>();
    // Children added later lie over earlier ones: the room picture, the dialogs, the top bar, then
    // the cheats with their hover text, and last the timing text.
    top_->addChild(root_);
    if (font_) {
      layer_ = std::make_unique<MenuLayer>(*font_, fetchSheet);
      top_->addChild(layer_->root());
      topBar_ = std::make_unique<TopBar>(*font_, VRW_VERSION);
      top_->addChild(topBar_->root());
    }
    startMenus(host);
    // The callback uses view_, so stop() removes this listener before it destroys the view.
    restoredListener_ = renderer_->addContextListener(gfx::ContextEvent::restored,
                                                      [this] { view_->contextRestored(); });
    host::registerFullscreenShortcuts(host);
    // The key just sets a flag. The picture is read at the end of a frame, when there is a
    // finished drawing to read.
    host.shortcuts().registerShortcuts({"F12"}, [this](const std::string&) { shot_ = true; });
    if (session_.start().cheats) {
      // Debug aid: lose the graphics context now and get it back 50 ms later.
      host.shortcuts().registerShortcuts({"Ctrl+F9"},
                                         [this](const std::string&) { loseContext_ = true; });
      startCheats(host);
    }
    timingListener_ = stats_.listen([this](const render::FrameTimingReport& r) {
      if (timingText_) {
        timingText_->setText(render::timingOverlayText(r));
      }
    });
    if (font_) {
      ui::TextStyle style;
      style.outline = true;
      timingText_ = std::make_shared<ui::TextNode>(font_.get(), "", style);
      timingText_->position = {4, 4};
      timingText_->visible = false;
      top_->addChild(timingText_);
    }
    host.setInputSink(this);
    // A campaign named on the command line starts at once (or continues its save).
    const state::StartParameters& start = session_.start();
    // Two cases start play without a menu: an inline campaign when no game is running yet, and a
    // community campaign given by both name and author. An inline campaign whose game is already
    // marked as running is left to followGameRunning().
    if ((start.inlineCampaign() && !session_.store().state().gameInPlay->gameRunning) ||
        (!start.inlineCampaign() && start.campaignName && start.campaignAuthorUserId)) {
      state::restoreLastGame(session_.store(), start);
    }
    if (community_.settings.releaseFeedUrl) {
      const std::string feed = *community_.settings.releaseFeedUrl;
      // The feed address is captured by value because the query can outlast this function. The
      // result must be a std::string inside the any, since followReleaseCheck() casts it back to
      // that type.
      queries_.fetch(
          std::string(state::githubApi), std::string(state::latestReleaseQueryKey),
          [this, feed] { return std::any(remote::fetchLatestReleaseTag(community_.http, feed)); });
    }
  }

  void onInput(const host::InputEvent& event) override {
    // An event the cheats panel takes stops here, so text typed into its fields does not reach the
    // session as game input.
    if (cheatsInput(event)) {
      return;
    }
    // This comes before the top bar and the dialogs are asked, so the session's input hears of
    // presses that they use as well. Before the first frame the time is given as 0.
    forwardInput(event, session_.platformInput(), lastFrameMs_.value_or(0));
    if (const auto* p = std::get_if<host::PointerEvent>(&event); p && view_) {
      if (topBarPointer(*p)) {
        return;
      }
      if (dialogPointer(*p)) {
        return;
      }
      if (auto hud = hudPointerEvent(*p, lastFrameMs_.value_or(0))) {
        view_->pointer(*hud);
      }
    }
    if (const auto* w = std::get_if<host::WheelEvent>(&event); w && layer_ && layer_->shown()) {
      // A wheel notch scrolls two lines of text.
      layer_->scrollBy(-w->deltaY * 2 * ui::Font::lineHeight,
                       -w->deltaX * 2 * ui::Font::lineHeight);
    }
    if (const auto* v = std::get_if<host::VisibilityEvent>(&event); v && !v->visible) {
      saveAndFlush(); // a hidden window may never come back
    }
  }

  void frame(host::Host& host, double nowMs) override {
    // The first frame has no predecessor and so passes no time, instead of a jump from zero to the
    // host's clock.
    const double elapsed = lastFrameMs_ ? nowMs - *lastFrameMs_ : 0;
    lastFrameMs_ = nowMs;
    urls_.reap();
    // Polled before followGameRunning(), so a campaign that has just arrived can be loaded in this
    // same frame.
    queries_.poll();
    followMenusForQueries();
    followReleaseCheck();
    guarded([&] { followGameRunning(); });
    if (menus_) {
      // The menus read these values from their context, so they are refreshed before the menus'
      // own frame runs.
      menus_->context().fullscreen = host.window().isFullscreen();
      menus_->context().nowSeconds =
          std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
              .count();
      menus_->frame(nowMs);
    }
    try {
      if (gameLoaded_) {
        if (timing_) {
          stats_.start(render::TimedPhaseName::physics);
        }
        session_.frame(nowMs, elapsed);
        if (timing_) {
          stats_.end(render::TimedPhaseName::physics);
        }
        // The replay plays only the frames the game itself played, from the state the first
        // of them left (dialogs before it may already have moved the game on).
        if (recordPath_ && !session_.lastFrame().paused && !session_.frozen()) {
          if (recorder_) {
            recorder_->frame(session_, elapsed);
          } else {
            recorder_.emplace(*recordPath_, session_);
          }
        }
      } else {
        // No game: the menus still hear the input.
        session_.inputTracker().update(nowMs);
        session_.inputTracker().runSubscriptions();
      }
    } catch (...) {
      menus::reportFailure(session_.store(), std::current_exception());
    }
    if (!firstFrameLogged_ && gameLoaded_ && session_.currentRoom()) {
      firstFrameLogged_ = true;
      logSinceStart("first-gameplay");
    }
    followDialogMusic();

    host::Window& window = host.window();
    // Handled before resizing and drawing. While the context is lost the frame ends at the test
    // below, which leaves a requested screenshot pending until a frame can be drawn.
    handleContextLoss(window, nowMs);
    renderer_->resize(window.width(), window.height(), window.pixelWidth(), window.pixelHeight());
    if (renderer_->contextLost()) {
      return;
    }
    try {
      // Built after the session has stepped, since it reads that step's outcome, look direction
      // and HUD state.
      render::ViewFrame f = viewFrame(window, nowMs, elapsed);
      // This may change timing_, so it must come before the next line decides whether the view
      // gets a record to fill.
      followFpsSetting(f.showFps);
      f.timing = timing_ ? &record_ : nullptr;
      audio_->frame(f.soundSettings.mute);
      // With no game loaded, or with the session frozen, the room picture is hidden and its view
      // is not updated; dialogs and the top bar are still drawn.
      root_->visible = gameLoaded_ && !session_.frozen();
      if (root_->visible) {
        view_->tick(session_.gameState(), f);
      }
      drawDialogs(window, f, nowMs, elapsed);
      drawTopBar(window, f, elapsed);
      drawCheats(window);
    } catch (...) {
      // A failure here skips the rest of the updates, but the scene as it stands is still rendered
      // below.
      core::logError(core::formatErrorChain(std::current_exception()));
    }
    if (timing_) {
      stats_.start(render::TimedPhaseName::render);
    }
    renderer_->render(*top_);
    if (timing_) {
      stats_.end(render::TimedPhaseName::render);
      // The view's phases must be added before tickDone() closes the frame's figures.
      takeSceneTimings();
      stats_.tickDone();
    }
    // Drawing a first frame compiles the programs it needs: the cost of an empty shader cache.
    if (!firstWindowFrameLogged_) {
      firstWindowFrameLogged_ = true;
      logSinceStart("first frame drawn");
    }
    if (firstFrameLogged_ && !firstDrawLogged_) {
      firstDrawLogged_ = true;
      logSinceStart("first-gameplay drawn");
    }
    // Comes after render(), because readScreen() returns what has been drawn.
    if (shot_) {
      shot_ = false;
      saveScreenshot();
    }
  }

  void stop(host::Host& host) override {
    // Done first, while the session, menus and audio are still whole.
    saveAndFlush(); // closing the window waits for the disk
    if (recorder_) {
      // The recorder exists just when an unpaused frame was played, so a run that never got past
      // the menus commits no recording.
      recorder_->finish(session_);
    }
    host.setInputSink(nullptr);
    host::unregisterFullscreenShortcuts(host);
    host.shortcuts().unregisterShortcuts({"F12"});
    if (session_.start().cheats) {
      host.shortcuts().unregisterShortcuts({"Ctrl+F9", cheatsPanelKey});
    }
    stats_.unlisten(timingListener_);
    // The layer holds a reference to the panel's model, so it goes first.
    cheatsLayer_.reset();
    cheats_.reset();
    hoverText_.reset();
    timingText_.reset();
    if (menus_) {
      // The menus are subscribed to the session's tracker, which outlives them, so the
      // subscription has to end before they are destroyed.
      menus_->unsubscribe(session_.inputTracker());
      menus_.reset();
    }
    audio_->stopIntroLoop();
    renderer_->removeContextListener(restoredListener_);
    // The scene containers and the view are released before the renderer, to which the view holds
    // a pointer.
    top_.reset();
    layer_.reset();
    root_.reset();
    view_.reset();
    renderer_.reset();
    audio_.reset();
    host_ = nullptr;
  }

private:
  static render::FetchedImage fetchSheet(const std::string& source) {
    return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
  }

  // Missing: the HUD's texts fail in their own words and no dialog can be drawn.
  static std::unique_ptr<ui::Font> loadFont() {
    try {
      return std::make_unique<ui::Font>(
          ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath)));
    } catch (...) {
      core::logError("the font could not be loaded: " +
                     core::formatErrorChain(std::current_exception()));
      return nullptr;
    }
  }

  void startMenus(host::Host& host) {
    menus::MenuCallbacks callbacks;
    // The callbacks hold this window and the host by reference. That is sound because stop()
    // destroys the menus while both still exist.
    callbacks.openLink = [this](const std::string& address) { openLink(address); };
    callbacks.playSound = audio_->menuSoundPlayer();
    callbacks.copyToClipboard = [](const std::string& text) { return host::copyToClipboard(text); };
    callbacks.toggleFullscreen = [&host] { host::toggleFullscreen(host.window()); };
    callbacks.saveFlushAndExit = [this, &host] {
      saveAndFlush();
      host.exit(0);
    };
    callbacks.closeWindow = [&host] { host.exit(0); };
    callbacks.scrollText = [this](ui::ScrollStep step) {
      // There is no dialog layer when the font could not be loaded, though the menus themselves
      // still run.
      if (layer_) {
        layer_->scrollText(step);
      }
    };
    menus_ = std::make_unique<menus::MenuController>(session_.store(), std::move(callbacks));
    // A reference to the menus' own context: the values set here stay as they are, while the
    // full-screen state and the clock are written again in frame().
    menus::MenuContext& c = menus_->context();
    c.deviceType = session_.start().deviceType();
    c.links.sequelUserId = community_.settings.sequelUserId;
    c.communityStore = community_.settings.store.has_value();
    try {
      c.creditNames = menus::creditNamesFromText(
          host::ResourceTable::embedded().readText("/assets/credits.txt"));
    } catch (...) {
      // Without the credits text the menus still start; the failure is logged as a warning.
      core::logWarn("no credits: " + core::formatErrorChain(std::current_exception()));
    }
    c.manual = loadManual(host::ResourceTable::embedded());
    c.campaignRoomCount = static_cast<int>(session_.campaign().rooms.size());
    c.errorReport.userAgent = "Varrowind desktop";
    menus_->subscribe(session_.inputTracker());
  }

  // Loads the game while the store says one runs, and drops it when it stops.
  void followGameRunning() {
    // This compares the store's wish with gameLoaded_. If no game should run, a loaded one is
    // dropped; if one is loaded already, nothing happens; otherwise a load is tried. It is called
    // on each frame, so a load that has to wait for its campaign is simply tried again.
    const state::GameInPlaySlice& inPlay = *session_.store().state().gameInPlay;
    if (!inPlay.gameRunning) {
      if (gameLoaded_) {
        gameLoaded_ = false;
        // The menus hold a pointer to the running game, so they are told as soon as it stops.
        menus_->setRunningGame(nullptr);
      }
      return;
    }
    if (gameLoaded_) {
      return;
    }
    gameLoaded_ = true; // a failed load is reported once, not every frame
    try {
      audio_->loadForPlay();
      // A copy: starting the game replaces the slice the record lives in.
      const std::optional<world::CampaignLocator> locator = inPlay.gameInPlay.campaignLocator;
      if (!locator) {
        throw core::Error("game is marked as running, but we have no campaign locator, no way "
                          "to know which campaign to load");
      }
      // A campaign that is already in memory, such as the built-in one at startup, is used without
      // a query.
      if (!(loadedLocator_ && state::sameCampaign(*loadedLocator_, *locator))) {
        if (!takeFetchedCampaign(*locator)) {
          // Taking the flag back lets the next frame try again. continueSave_ is still untouched
          // at this point, so waiting for the campaign does not lose the save to be continued.
          gameLoaded_ = false; // still on its way
          return;
        }
      }
      const state::SavedGame save =
          continueSave_ ? state::saveFor(*session_.store().state().savedGames, *locator)
                        : state::SavedGame{};
      // Cleared at its first use: the restored game takes its save, and a game started later from
      // the menus gets the empty SavedGame and begins anew.
      continueSave_ = false;
      if (save) {
        session_.continueGame(save->value());
      } else {
        session_.startNewGame();
      }
      // Given to the menus after the session has started, so they do not act on a game that failed
      // to load.
      menus_->setRunningGame(&running_);
      const world::Room* room = session_.currentRoom();
      core::logInfo("game session started: " + shortName(locator->campaignName) + ", " +
                    std::string(world::itemTypeName(session_.gameState().currentCharacterName)) +
                    " in " + (room ? room->id : std::string("no room")));
    } catch (...) {
      menus::reportFailure(session_.store(), std::current_exception(),
                           "error in loading game assets or state");
    }
  }

  // The campaign for a locator once getCampaign has it: true when it is now the one in play.
  // Fails with "could not load campaign " + the locator when the query failed.
  bool takeFetchedCampaign(const world::CampaignLocator& locator) {
    const std::string key = state::campaignQueryKey(locator);
    const state::QueryEntry* entry = state::findQuery(*session_.store().state().campaignsApi, key);
    // The first call for a key asks the store and returns false, and calls while the answer is
    // pending return false too. When it has come, the key is in fetchedOnce_ and the entry is
    // used. A finished entry whose key is not in the set is left from an earlier load, so it is
    // asked for again.
    if (!entry || (entry->status != state::QueryStatus::pending && !fetchedOnce_.contains(key))) {
      fetchedOnce_.insert(key); // a new game asks again; the same load does not
      queries_.fetchCampaign(locator);
      return false;
    }
    if (entry->status == state::QueryStatus::pending) {
      return false;
    }
    fetchedOnce_.erase(key);
    if (entry->status == state::QueryStatus::rejected) {
      std::exception_ptr chain;
      // The chain is built from the last message to the first, so each error gets the following
      // one as its cause. For the messages A and B, B is made first without a cause, then A around
      // it; the locator's error goes around both.
      for (auto it = entry->failure.rbegin(); it != entry->failure.rend(); ++it) {
        chain = std::make_exception_ptr(core::Error(it->message, chain));
      }
      throw core::Error("could not load campaign " + state::locatorJsonText(locator), chain);
    }
    const auto fetched = std::any_cast<remote::CampaignPtr>(entry->data);
    // The session, the play host and the view read the campaign through one object: it is
    // replaced only here, while no game is loaded.
    campaign_ = *fetched;
    loadedLocator_ = locator;
    core::logInfo("campaign loaded: " + shortName(locator.campaignName) + ", " +
                  std::to_string(campaign_.rooms.size()) + " rooms");
    return true;
  }

  // The main menu and the community dialog want the directory fresh each time they open.
  void followMenusForQueries() {
    const state::MenuEntry* top = state::topMenu(*session_.store().state().gameMenus);
    const std::string shown = top ? top->menuId : "";
    // Compared with the menu of the previous frame, so the directory is asked for once per
    // opening. With all menus closed the name is empty, so opening the main menu again counts as a
    // change.
    if (shown != lastShownMenu_ && (shown == "mainMenu" || shown == "communityGames")) {
      queries_.fetchDirectory(true);
    }
    lastShownMenu_ = shown;
  }

  void followReleaseCheck() {
    if (releaseChecked_) {
      return;
    }
    const state::QueryEntry* entry = state::findQuery(*session_.store().state().githubApi,
                                                      std::string(state::latestReleaseQueryKey));
    // Without a configured feed there is no entry, and this returns on each frame at little cost.
    if (!entry || entry->status == state::QueryStatus::pending) {
      return;
    }
    // Set before the outcome is looked at, so a failed check is logged once and not repeated.
    releaseChecked_ = true;
    if (entry->status == state::QueryStatus::rejected) {
      core::logInfo("no release check: " +
                    (entry->failure.empty() ? std::string() : entry->failure.back().message));
      return;
    }
    if (const auto warning =
            remote::newerReleaseWarning(VRW_VERSION, std::any_cast<std::string>(entry->data))) {
      core::logWarn(*warning);
      newerRelease_ = true;
    }
  }

  void followDialogMusic() {
    // What the menus want is compared with what is playing, so the loop is started or stopped at a
    // change and not again on each frame.
    const bool wanted = menus::dialogMusic(session_.store().state()).has_value();
    if (wanted && !audio_->introPlaying()) {
      audio_->startIntroLoop();
    } else if (!wanted && audio_->introPlaying()) {
      audio_->stopIntroLoop();
    }
  }

  void guarded(const std::function<void()>& work) {
    // Turns an exception from a menu action or a load into a report to the store, so one failed
    // action does not end the frame loop.
    try {
      work();
    } catch (...) {
      menus::reportFailure(session_.store(), std::current_exception());
    }
  }

  // A click on the top bar's version or source link opens it (nothing while unset).
  bool topBarPointer(const host::PointerEvent& p) {
    // Reacts to the press alone. Fingers have no button to test, so the button matters for the
    // mouse only.
    if (!topBar_ || !menus_ || p.phase != host::PointerPhase::down ||
        (p.type == host::PointerType::mouse && p.button != 0)) {
      return false;
    }
    const auto link = topBar_->linkAt({p.x, p.y});
    if (!link) {
      return false;
    }
    const menus::MenuLinks& links = menus_->context().links;
    const std::string& address = *link == "releases" ? links.releases : links.sourceRepository;
    if (!address.empty()) {
      openLink(address);
    }
    // A press on a link without an address is still used up, so it does not also land on a dialog
    // behind the bar.
    return true;
  }

  void drawTopBar(const host::Window& window, const render::ViewFrame& f, double elapsedMs) {
    if (!topBar_) {
      return;
    }
    // The theme is derived from the skin and made again just when the skin changes.
    if (!topTheme_ || topThemeFor_ != f.spriteOption) {
      topThemeFor_ = f.spriteOption;
      topTheme_ = render::uiTheme(f.spriteOption);
    }
    TopBarFrame tf;
    tf.windowSize = {static_cast<double>(window.width()), static_cast<double>(window.height())};
    // An upscale of zero, as before a size has been worked out, would make the bar vanish, so 1
    // stands in for it.
    tf.totalUpscale = f.totalUpscale > 0 ? f.totalUpscale : 1;
    tf.handheld = session_.store().state().upscale->request.emulatedResolutionName ==
                  state::EmulatedResolution::handheld;
    tf.shown = session_.inputTracker().pointerIdle().active() || f.onScreenControls;
    tf.newerRelease = newerRelease_;
    tf.elapsedMs = elapsedMs;
    // Points at this window's own copy, which must not be replaced before the update below has
    // read it.
    tf.theme = &*topTheme_;
    topBar_->update(tf);
  }

  void openLink(const std::string& address) {
    try {
      urls_.open(address);
    } catch (...) {
      core::logError(core::formatErrorChain(std::current_exception()));
    }
  }

  // Clicks and moves over an open dialog go to the menus, not to the HUD.
  bool dialogPointer(const host::PointerEvent& p) {
    // Returns true for each pointer event while a dialog is shown, whether or not something was
    // hit, which keeps the HUD beneath from reacting. Without a dialog it returns false and mouse_
    // is left as it was.
    if (!layer_ || !layer_->shown() || !menus_) {
      return false;
    }
    const gfx::Vec2 at{p.x, p.y};
    // Fingers are left out: a touch should not leave a hover position behind.
    if (p.type == host::PointerType::mouse) {
      if (p.phase == host::PointerPhase::leave) {
        mouse_.reset();
      } else {
        mouse_ = at;
      }
    }
    // The map is asked first, and what it does not use goes on to the dialog around it.
    if (layer_->mapShown() && mapPointer(p, at)) {
      return true;
    }
    const std::optional<std::string> item = layer_->itemAt(at);
    if (p.phase == host::PointerPhase::move && item) {
      menus_->pointerOver(*item);
    }
    const bool press = p.phase == host::PointerPhase::down &&
                       (p.type != host::PointerType::mouse || p.button == 0);
    if (press) {
      guarded([&] {
        // A link wins over the menu item it stands in. After those, a press outside the frame goes
        // to the backdrop and one inside to the dialog as a whole.
        if (const auto link = layer_->linkAt(at)) {
          openLink(*link);
        } else if (item) {
          menus_->clickItem(*item);
        } else if (layer_->outsideFrame(at)) {
          menus_->clickBackdrop();
        } else {
          menus_->clickDialog();
        }
      });
    }
    return true;
  }

  // With cheats, the map names the room under the pointer, and a click moves the current
  // character there. Returns whether the event was used.
  bool mapPointer(const host::PointerEvent& p, gfx::Vec2 at) {
    if (!gameLoaded_) {
      return false;
    }
    const bool press = p.phase == host::PointerPhase::down &&
                       (p.type != host::PointerType::mouse || p.button == 0);
    // Changing the character by a press on the map works without cheats; the room tip and the move
    // further down need them.
    if (const auto who = layer_->mapCharacterAt(at); who && press) {
      guarded([&] { swopFromMap(world::characterNameOf(*who)); });
      return true;
    }
    if (!session_.start().cheats) {
      return false;
    }
    const std::optional<std::string> room = layer_->mapRoomAt(at);
    layer_->setMapTip(room, at);
    if (!press || !room) {
      // A move is used even with no room under it, but a press that misses the rooms returns
      // false, so the dialog can still handle it.
      return p.phase == host::PointerPhase::move;
    }
    guarded([&] { moveToRoomFromMap(*room); });
    return true;
  }

  // Clicking a character on the map makes it the current one, as the swop keys do.
  void swopFromMap(world::CharacterName who) {
    world::GameState& gs = session_.gameState();
    if (gs.currentCharacterName == who) {
      return;
    }
    mechanics::SwopServices services;
    // The mechanics code asks for a save through this callback. The session saves itself as a
    // whole, so the state passed in is not needed.
    services.saveGame = [this](const world::GameState&) { session_.save(); };
    mechanics::swopPlayables(gs, who, services);
  }

  // The cheats' click-to-move: the room change a level select makes.
  void moveToRoomFromMap(const std::string& roomId) {
    world::GameState& gs = session_.gameState();
    // Choosing the room the character is already in does nothing, where a room change would enter
    // it afresh.
    if (const world::Room* here = world::currentRoom(gs); here && here->id == roomId) {
      return;
    }
    mechanics::changeCharacterRoom(gs, roomId, mechanics::RoomChangeType::levelSelect, nullptr);
    core::logInfo("cheats: moved to " + roomId + " from the map");
  }

  void drawDialogs(const host::Window& window, const render::ViewFrame& f, double nowMs,
                   double elapsedMs) {
    if (!layer_ || !menus_) {
      return;
    }
    MenuLayerFrame lf;
    lf.windowSize = {static_cast<double>(window.width()), static_cast<double>(window.height())};
    lf.totalUpscale = f.totalUpscale > 0 ? f.totalUpscale : 1;
    lf.rotate90 = f.rotate90;
    lf.handheld = session_.store().state().upscale->request.emulatedResolutionName ==
                  state::EmulatedResolution::handheld;
    lf.spriteOption = f.spriteOption;
    lf.nowMs = nowMs;
    lf.elapsedMs = elapsedMs;
    lf.pointer = mouse_;
    map::MapInputs mapInputs;
    mapInputs.campaign = &session_.campaign();
    // Null while no game is loaded, so the map has to manage without a game state.
    mapInputs.gameState = gameLoaded_ ? &session_.gameState() : nullptr;
    mapInputs.roomsExplored = &session_.store().state().gameInPlay->gameInPlay.roomsExplored;
    // A pointer to a local, valid until this function returns; the layer's update below is where
    // it is meant to be read.
    lf.map = &mapInputs;
    // The title's characters turn to face the mouse where the last frame drew them.
    menus::HeadingPointer& heading = menus_->context().heading;
    // Cleared on each frame, so the characters stop following a mouse that has left the window.
    heading.pointer.reset();
    if (mouse_) {
      heading.pointer = core::Vec2{mouse_->x, mouse_->y};
    }
    if (auto c = layer_->headingCentre("quib")) {
      heading.quibCentre = {c->x, c->y};
    }
    if (auto c = layer_->headingCentre("dorl")) {
      heading.dorlCentre = {c->x, c->y};
    }
    ui::Page page = menus_->page();
    // Until the menus' sounds are in, a loading indicator stands in for the dialog.
    const bool loading = !page.menuId.empty() && !audio_->menuSoundsReady();
    if (loading) {
      page = menus::loadingPage(menus_->context(), {lf.windowSize.x / 2, lf.windowSize.y / 2});
    }
    // Dispatched when the state changes and not on each frame, so the store gets one start and one
    // finish per wait.
    if (loading != loadingShown_) {
      loadingShown_ = loading;
      session_.store().dispatch(loading ? state::assetsLoadingStarted()
                                        : state::assetsLoadingFinished());
    }
    layer_->update(page, *session_.store().state().gameMenus, lf);
    // The menus work with positions from the layout, which the update above has just made, so
    // these two calls must keep their order.
    menus_->setLayout(layer_->layout());
    if (std::exception_ptr failure = layer_->takeMapFailure()) {
      menus::reportFailure(session_.store(), failure);
    }
    const auto walker = layer_->hoveredCharacter();
    // The sound's name is the character's name with "Walk" after it: dorl gives dorlWalk. The name
    // is empty when no character is under the pointer.
    audio_->setMenuLoop(walker ? *walker + "Walk" : std::string(), 0.8);
  }

  // The picture for this window: whole game pixels of the chosen resolution, stretched to fill
  // the window and centred; recomputed whenever the window's size changes.
  render::ViewFrame viewFrame(const host::Window& window, double nowMs, double elapsedMs) {
    state::Store& store = session_.store();
    const std::string& device = session_.start().deviceType();
    const state::UserSettings& settings = store.state().userSettings->userSettings;
    const state::EffectiveSettings e = state::effectiveSettings(settings, device);
    // A copy of the last request with the window's values written over it. It is dispatched just
    // when something differs, so a steady window causes no store changes.
    state::UpscaleRequest request = store.state().upscale->request;
    request.renderAreaSize = {static_cast<double>(window.width()),
                              static_cast<double>(window.height())};
    // Pixels per window unit: 1600 pixels across 800 units give 2. A window of zero width would
    // divide by zero and gets 1.
    request.devicePixelRatio =
        window.width() > 0 ? static_cast<double>(window.pixelWidth()) / window.width() : 1;
    request.deviceType = device;
    request.emulatedResolutionName = e.emulatedResolution;
    request.maximumCanvasUpscale = state::maximumEngineUpscale(e.crtFilter);
    if (!(request == store.state().upscale->request)) {
      store.dispatch(state::upscaleToWindow(request));
    }
    // Read after the dispatch above, which may have replaced the value.
    const state::Upscale& upscale = store.state().upscale->upscale;
    root_->scale = {upscale.cssUpscale, upscale.cssUpscale};
    const double total = upscale.total();
    // Centres the picture on a whole unit. A picture 256 wide at a total of 3 takes 768 of 1001
    // units; half the remainder is 116.5, floored to 116.
    root_->position = {std::floor((window.width() - upscale.gameEngineScreenSize.x * total) / 2),
                       std::floor((window.height() - upscale.gameEngineScreenSize.y * total) / 2)};

    render::ViewFrame f;
    const mechanics::FrameOutcome& played = session_.lastFrame();
    f.screenSize = {upscale.gameEngineScreenSize.x, upscale.gameEngineScreenSize.y};
    f.deltaMS = played.frameMs;
    f.speedCoefficient = played.speedCoefficient;
    f.paused = played.paused;
    if (const state::MenuEntry* top = state::topMenu(*store.state().gameMenus)) {
      f.deathMenuOpen = top->menuId == "death";
    }
    f.spriteOption = spriteOptionOf(e.sprites);
    if (const std::string* own =
            state::spritesheetOverride(*store.state().spritesheetOverride, f.spriteOption.name)) {
      f.spriteOverrideDataUrl = *own;
    }
    f.displaySettings.crtFilter = e.crtFilter;
    f.displaySettings.showShadowMasks = e.showShadowMasks;
    f.displaySettings.showRoomScrollBounds = e.showRoomScrollBounds;
    f.displaySettings.showSubrooms = e.showSubrooms;
    f.displaySettings.showBoundingBoxTypes = e.showBoundingBoxTypes;
    f.soundSettings.mute = e.mute;
    f.soundSettings.noFootsteps = e.noFootsteps;
    f.upscale = upscale.gameEngineUpscale;
    f.rotate90 = upscale.rotate90;
    f.onScreenControls = e.onScreenControls;
    f.keyboardLook = session_.input().lookVector();
    // The touch drag is taken now, so what the HUD adds this frame waits for the next one.
    f.touchLook = std::exchange(session_.hudInputState().lookVector, world::Xy{});
    f.showHud = true;
    f.showFps = e.showFps;
    f.inputDirectionMode = e.inputDirectionMode;
    // The frame points into the session and captures this window, so it is good for the current
    // frame and must not be kept.
    f.hudInput = &session_.hudInputState();
    f.actionPressed = [this](state::InputAction a) {
      return session_.input().currentActionPress(a) != state::ActionPress::released;
    };
    f.directionVector = session_.input().directionVector();
    f.freeCharacters = &session_.progress().freeCharacters;
    f.nowMs = nowMs;
    f.frameMs = elapsedMs;
    f.pictureOrigin = {root_->position.x, root_->position.y};
    f.totalUpscale = total;
    // A path that fails to resolve, or whose value is not a boolean, gives no answer instead of
    // ending the drawing of the frame.
    f.userSettingFlag = [this](std::string_view path) -> std::optional<bool> {
      try {
        const nlohmann::json v =
            state::effectiveSettingValue(session_.store().state().userSettings->userSettings, path,
                                         session_.start().deviceType());
        return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
      } catch (...) {
        return std::nullopt;
      }
    };
    f.progressFlag = [this](std::string_view path) { return session_.progressFlag(path); };
    return f;
  }

  void handleContextLoss(host::Window& window, double nowMs) {
    // The flag defers the loss from the key handler to the frame. Lost at 1000 ms, the context
    // comes back in the first frame at or after 1050 ms. The window's context has to be made anew
    // before the renderer restores itself into it.
    if (loseContext_) {
      loseContext_ = false;
      core::logInfo("losing the graphics context");
      renderer_->loseContext();
      restoreAtMs_ = nowMs + 50;
    }
    if (restoreAtMs_ && nowMs >= *restoreAtMs_) {
      restoreAtMs_.reset();
      window.recreateGlContext();
      renderer_->restoreContext();
      core::logInfo("graphics context restored");
    }
  }

  void startCheats(host::Host& host) {
    // Without a font there is no panel. cheatsLayer_ then stays null, and the input and drawing
    // code for cheats tests for that.
    if (!font_) {
      return;
    }
    menus::CheatCallbacks callbacks;
    callbacks.log = [](const std::string& line) { core::logInfo(line); };
    callbacks.copyToClipboard = [](const std::string& text) { return host::copyToClipboard(text); };
    callbacks.loseContext = [this] { loseContext_ = true; };
    cheats_ = std::make_unique<menus::CheatsPanel>(session_, std::move(callbacks));
    cheatsLayer_ = std::make_unique<CheatsLayer>(*font_, *cheats_);
    ui::TextStyle outlined;
    outlined.outline = true;
    hoverText_ = std::make_shared<ui::TextNode>(font_.get(), "", outlined);
    hoverText_->visible = false;
    // Added before the panel, so the panel covers the hover text where they meet.
    top_->addChild(hoverText_);
    top_->addChild(cheatsLayer_->root());
    host.shortcuts().registerShortcuts({cheatsPanelKey},
                                       [this](const std::string&) { cheatsLayer_->toggle(); });
  }

  // The panel takes the keys its fields type and the pointer over it.
  bool cheatsInput(const host::InputEvent& event) {
    if (!cheatsLayer_) {
      return false;
    }
    if (const auto* k = std::get_if<host::KeyEvent>(&event); k && k->down) {
      // Only presses can be taken. Releases fall through to the end and reach the session, so a
      // key held while a field gets the focus is still seen to go up.
      return cheatsLayer_->key(k->key);
    }
    if (const auto* p = std::get_if<host::PointerEvent>(&event)) {
      // Stored for each pointer event, because the wheel code below and the hover test in
      // drawCheats() need the last position.
      lastPointer_ = {p->x, p->y};
      if (!cheatsLayer_->covers(lastPointer_)) {
        const bool press = p->phase == host::PointerPhase::down &&
                           (p->type != host::PointerType::mouse || p->button == 0);
        // Away from the panel a main press on an outlined item is used here; moves and releases go
        // on to the game.
        return press && tapOutlinedItem();
      }
      const bool press = p->phase == host::PointerPhase::down &&
                         (p->type != host::PointerType::mouse || p->button == 0);
      if (press) {
        cheatsLayer_->press(lastPointer_);
      }
      // Moves and releases over the panel are used as well, so they do not act on what lies
      // beneath it.
      return true;
    }
    if (const auto* w = std::get_if<host::WheelEvent>(&event);
        w && cheatsLayer_->open() && cheatsLayer_->covers(lastPointer_)) {
      cheatsLayer_->scrollBy(-w->deltaY * 2 * ui::Font::lineHeight);
      return true;
    }
    return false;
  }

  // The outlined item under the pointer, in the room's drawing space; null for none.
  const world::Item* outlinedItemUnderPointer() const {
    const render::RoomRenderer* room = view_ ? view_->roomRenderer() : nullptr;
    const bool dialogShown = layer_ && layer_->shown();
    // An open dialog hides the room, so items behind it must not be named or take a tap.
    if (!gameLoaded_ || !room || dialogShown) {
      return nullptr;
    }
    const gfx::Matrix m = room->itemsContainer()->worldTransform();
    const double det = m.a * m.d - m.b * m.c;
    // A matrix with determinant 0 cannot be inverted, so no item can be found through it.
    if (det == 0) {
      return nullptr;
    }
    const double x = lastPointer_.x - m.tx, y = lastPointer_.y - m.ty;
    // This inverts the container's transform. With a = d = 3, b = c = 0 and tx = 116, ty = 0, the
    // pointer (146, 60) becomes (30, 60) after the shift; det is 9, so the result is (90 / 9, 180
    // / 9) = (10, 20) in the room's space.
    const gfx::Vec2 local{(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
    const render::RenderContext& c = view_->renderContext();
    return render::boundingBoxItemAt(room->room(), c.displaySettings, c.cameraAngle, local);
  }

  // A tap on an outlined door or teleporter goes where it leads; every tapped item is logged.
  bool tapOutlinedItem() {
    const world::Item* item = outlinedItemUnderPointer();
    if (!item) {
      return false;
    }
    core::logInfo(item->id + ": " + render::boundingBoxLabel(*item));
    if (const auto to = render::boundingBoxDestination(*item)) {
      // The name is copied into its own string, so it does not depend on the item once the room
      // changes.
      const std::string room = *to;
      guarded([&] { session_.goToRoom(room); });
    }
    return true;
  }

  void drawCheats(host::Window& window) {
    if (!cheatsLayer_) {
      return;
    }
    const world::Item* hovered = outlinedItemUnderPointer();
    hoverText_->visible = hovered != nullptr;
    if (hovered) {
      hoverText_->setText(render::boundingBoxLabel(*hovered));
      // The offset keeps the text clear of the pointer.
      hoverText_->position = {lastPointer_.x + 12, lastPointer_.y + 12};
    }
    cheatsLayer_->update(
        {static_cast<double>(window.width()), static_cast<double>(window.height())});
    // While cheats are on, the title says where the current character is.
    const world::Room* room = gameLoaded_ ? session_.currentRoom() : nullptr;
    const std::string title = room ? "Varrowind - " + room->id : "Varrowind";
    // The title is set when it changes, not once per frame.
    if (title != shownTitle_) {
      window.setTitle(title);
      shownTitle_ = title;
    }
  }

  // Every change of the FPS display starts the recorder afresh.
  void followFpsSetting(bool showFps) {
    if (showFps != timing_) {
      // The new state is stored before the reset, so the switch is acted on once however long the
      // setting then stays the same.
      timing_ = showFps;
      stats_.reset();
    }
    if (timingText_) {
      timingText_->visible = timing_;
      if (!timing_) {
        // Emptied so that old figures do not show when the display is turned on again, before a
        // new report arrives.
        timingText_->setText("");
      }
    }
  }

  // The view's phases of this frame, as the recorder counts them.
  void takeSceneTimings() {
    // The HUD's time is part of the scene's, so it is taken out before the two are recorded: a
    // scene update of 5 ms with 2 ms of HUD is stored as 3 and 2. Durations are summed because a
    // phase can occur more than once in a frame.
    double scene = 0, hud = 0;
    for (const auto& phase : record_.currentFrame()) {
      const double d = phase.durationMs();
      if (phase.name == "sceneUpdate") {
        scene += d;
      } else if (phase.name == "hudUpdate") {
        hud += d;
      } else if (phase.name == "sheetRebuild") {
        stats_.recordSpritesheetRebuild(d);
      } else {
        stats_.recordSubPhase(phase.name, d);
      }
    }
    stats_.add(render::TimedPhaseName::hudUpdate, hud);
    stats_.add(render::TimedPhaseName::updateSceneGraph, scene - hud);
    record_.frameDone();
  }

  void saveAndFlush() {
    try {
      // Without a game there is nothing to save, but the flush still runs, so that changes already
      // handed to the session's store get written.
      if (gameLoaded_) {
        session_.save();
      }
      session_.flush();
    } catch (...) {
      core::logError("could not save the game: " +
                     core::formatErrorChain(std::current_exception()));
    }
  }

  void saveScreenshot() {
    try {
      std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
      auto path = dataDir_ / (std::string("screenshot-") + stamp + ".png");
      // Several in one second keep their own files.
      for (int n = 2; std::filesystem::exists(path); ++n) {
        path = dataDir_ / (std::string("screenshot-") + stamp + "-" + std::to_string(n) + ".png");
      }
      image::writePngFile(path.string(), renderer_->readScreen());
      core::logInfo("screenshot saved to " + path.string());
    } catch (...) {
      core::logError("cannot save a screenshot: " +
                     core::formatErrorChain(std::current_exception()));
    }
  }

  game::GameSession& session_;
  world::Campaign& campaign_;
  Community& community_;
  remote::RemoteQueries queries_;
  // Names what campaign_ holds now, and must change together with it: followGameRunning() skips
  // the query when it matches the wanted campaign.
  std::optional<world::CampaignLocator> loadedLocator_;
  // Keys of campaign queries made for a load in progress; takeFetchedCampaign() removes a key when
  // its answer is used.
  std::set<std::string> fetchedOnce_;
  std::string lastShownMenu_;
  bool releaseChecked_ = false;
  bool newerRelease_ = false; // a release with a higher major version is out
  std::unique_ptr<TopBar> topBar_;
  std::optional<ui::Theme> topTheme_;
  render::SpriteOption topThemeFor_;
  std::filesystem::path dataDir_;
  std::optional<std::string> recordPath_;
  // Empty until the first unpaused frame of a recorded run.
  std::optional<LiveRecorder> recorder_;
  menus::SessionGame running_;
  std::unique_ptr<menus::MenuController> menus_;
  // Null when the font could not be loaded; then layer_, topBar_, timingText_ and the cheats are
  // null too.
  std::unique_ptr<ui::Font> font_;
  std::unique_ptr<MenuLayer> layer_;
  std::shared_ptr<gfx::Container> top_;
  host::UrlOpener urls_;
  host::Host* host_ = nullptr;
  // Also true after a load that failed, until the store says that no game is running.
  bool gameLoaded_ = false;
  bool continueSave_ = false;
  std::unique_ptr<GameAudio> audio_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::unique_ptr<render::GameView> view_;
  std::shared_ptr<gfx::Container> root_;
  int restoredListener_ = 0;
  std::optional<double> lastFrameMs_;
  bool firstFrameLogged_ = false;
  bool firstDrawLogged_ = false;
  bool firstWindowFrameLogged_ = false;
  std::optional<gfx::Vec2> mouse_; // over the window, in window units
  bool loadingShown_ = false;
  bool shot_ = false;
  bool loseContext_ = false;
  std::optional<double> restoreAtMs_;
  std::unique_ptr<menus::CheatsPanel> cheats_;
  std::unique_ptr<CheatsLayer> cheatsLayer_;
  std::shared_ptr<ui::TextNode> hoverText_;
  // In window units, and updated just while the cheats panel exists.
  gfx::Vec2 lastPointer_;
  std::string shownTitle_;
  // Filled by the view while timing_ is on, then emptied by takeSceneTimings() after each drawn
  // frame.
  render::FrameTimingRecord record_;
  render::FrameTimingStats stats_;
  int timingListener_ = 0;
  bool timing_ = false;
  std::shared_ptr<ui::TextNode> timingText_;
};

} // namespace

int runGame(Args args) {
  processStart();
  // Declared before the session, which writes through it, and the community, which holds a pointer
  // to it, so it is destroyed after both.
  std::unique_ptr<storage::KeyValueStorage> storage;
  std::unique_ptr<game::GameSession> session;
  std::unique_ptr<Community> community;
  // The campaign in play; the window replaces it when another is chosen.
  static world::Campaign campaign;
  std::filesystem::path dataDir;
  GameRun run;
  try {
    run = parseGameRun(args);
    if (run.start.page) {
      // The debug pages need no game, no storage and no campaign.
      std::vector<std::string> arguments(args.begin(), args.end());
      // Returns before the storage is opened, so a debug page can run without touching the saves.
      return runDebugPage(*run.start.page, arguments);
    }
    if (const auto problem = unavailableOption(run.start)) {
      std::cerr << "varrowind: " << *problem << "\n";
      // The same status that reportFailure() gives for bad input.
      return 2;
    }
    if (run.start.deployment) {
      core::logWarn("--deployment has no effect in this build yet");
    }
    // Play goes on whatever the storage can do; the notices say what will not be kept.
    auto opened = storage::openDataStorage(run.start.dataDir);
    for (const auto& notice : opened.notices) {
      core::logWarn(notice);
    }
    dataDir = opened.dataDir;
    storage = std::move(opened.storage);
    if (run.record) {
      // A recording over the database would destroy the saves it plays from.
      InputFiles inputs;
      const std::string database = storage::storageFile(dataDir).string();
      // The two suffixes name SQLite's write-ahead log and shared-memory files, which belong to
      // the database as much as the main file does.
      inputs.add({database, database + "-wal", database + "-shm"});
      inputs.refuseAsOutput(*run.record);
    }
    if (run.campaignFile) {
      // Played as a campaign handed over inline: started at once, never saved.
      run.start.campaignName =
          world::encodeDataCampaignName(world::decodeCampaignText(readTextFile(*run.campaignFile)));
    }
    campaign = builtinCampaign();
    community = std::make_unique<Community>(storage.get());
    game::SessionSetup setup;
    setup.start = run.start;
    // The persistence works on the storage by reference, which is why the session is reset at the
    // end of this function while the storage is still open.
    setup.keepStore = [&storage](state::Store& store) {
      return std::make_unique<storage::Persistence>(store, *storage);
    };
    setup.options.menusFromStore = true;
    setup.options.declineReincarnationAtOnce = false; // the dialogs offer it
    session = std::make_unique<game::GameSession>(campaign, std::move(setup));
    // Registered before the window exists, so that what start() dispatches is already heard.
    menus::registerGameFlowListeners(session->store());
  } catch (...) {
    return reportFailure(std::current_exception());
  }
  host::HostOptions hostOptions;
  for (auto a : args) {
    hostOptions.arguments.emplace_back(a);
  }
  hostOptions.maxFps = run.maxFps;
  int status = 0;
  try {
    // Host and window live in this block alone. The window refers to the session, so both must be
    // gone before the session is reset below.
    host::Host host;
    GameWindow window(*session, campaign, *community, dataDir, run.record);
    status = host.run(hostOptions, window);
  } catch (...) {
    status = reportFailure(std::current_exception());
  }
  session.reset(); // flushes before the storage closes
  return status;
}

} // namespace vrw::app
