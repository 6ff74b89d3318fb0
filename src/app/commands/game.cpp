#include "app/commands.hpp"
#include "app/input_bridge.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "game/game_session.hpp"
#include "gfx/renderer.hpp"
#include "gfx/test_scene.hpp"
#include "gfx/ticker.hpp"
#include "host/host.hpp"
#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "state/start_parameters.hpp"
#include "state/user_settings.hpp"
#include "storage/data_dir.hpp"
#include "storage/key_value_storage.hpp"
#include "storage/persistence.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_types.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrw::app {

namespace {

constexpr std::string_view builtinCampaignPath = "/assets/campaign.json";

struct GameRun {
  state::StartParameters start;
  std::optional<double> maxFps; // the window's own option
};

// The game's options are the start parameters; --max-fps paces the window.
GameRun parseGameRun(Args args) {
  GameRun run;
  std::vector<std::string_view> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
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
    if (end == v.c_str() || *end != '\0' || !(fps > 0) || !std::isfinite(fps)) {
      throw core::Error("--max-fps needs a positive number, not \"" + v + "\"");
    }
    run.maxFps = fps;
  }
  run.start = state::parseStartParameters(rest);
  return run;
}

// The options this build cannot honour yet; empty when every given option works.
std::optional<std::string_view> unavailableOption(const state::StartParameters& start) {
  if (start.page) {
    return "--page";
  }
  if (start.campaignName) {
    return "--campaign-name";
  }
  if (start.campaignAuthorUserId) {
    return "--campaign-author-user-id";
  }
  return std::nullopt;
}

// The built-in campaign, played and saved as the player's own copy of it.
world::Campaign builtinCampaign() {
  world::Campaign campaign =
      world::decodeCampaignText(host::ResourceTable::embedded().readText(builtinCampaignPath));
  if (!campaign.locator) {
    campaign.locator = world::CampaignLocator{std::string(world::originalUserId),
                                              std::string(world::originalCampaignName), -1};
  }
  return campaign;
}

// Until rooms are drawn, the window runs the game session and shows the renderer's test scene.
class SessionWindow : public host::HostClient, public host::InputSink {
public:
  SessionWindow(game::GameSession& session, std::filesystem::path dataDir)
      : session_(session), dataDir_(std::move(dataDir)) {}

  void start(host::Host& host) override {
    renderer_ = std::make_unique<gfx::Renderer>();
    scene_ = std::make_unique<gfx::TestScene>();
    root_ = std::make_shared<gfx::Container>();
    root_->addChild(scene_->stagePointer());
    host::registerFullscreenShortcuts(host);
    host.shortcuts().registerShortcuts({"F12"}, [this](const std::string&) { shot_ = true; });
    host.shortcuts().registerShortcuts({"F9"}, [this](const std::string&) { toggleShowFps(); });
    host.shortcuts().registerShortcuts({"Escape"}, [this, &host](const std::string&) {
      // Until the menus exist, Escape leaves the game, saved.
      saveAndFlush();
      host.exit(0);
    });
    if (session_.start().cheats) {
      // Debug aid: lose the graphics context now and get it back 50 ms later.
      host.shortcuts().registerShortcuts({"Ctrl+F9"},
                                         [this](const std::string&) { loseContext_ = true; });
    }
    host.setInputSink(this);
    ticker_.add([this](const gfx::TickInfo& t) { scene_->animate(t.deltaMs); });
    ticker_.start();
  }

  void onInput(const host::InputEvent& event) override {
    forwardInput(event, session_.platformInput(), lastFrameMs_.value_or(0));
    if (const auto* v = std::get_if<host::VisibilityEvent>(&event); v && !v->visible) {
      saveAndFlush(); // a hidden window may never come back
    }
  }

  void frame(host::Host& host, double nowMs) override {
    const double elapsed = lastFrameMs_ ? nowMs - *lastFrameMs_ : 0;
    lastFrameMs_ = nowMs;
    session_.frame(nowMs, elapsed);

    host::Window& window = host.window();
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
    renderer_->resize(window.width(), window.height(), window.pixelWidth(), window.pixelHeight());
    fitScene(window.width(), window.height());
    ticker_.tick(nowMs);
    if (renderer_->contextLost()) {
      return;
    }
    scene_->prepare(*renderer_);
    renderer_->render(*root_);
    if (shot_) {
      shot_ = false;
      saveScreenshot();
    }
  }

  void stop(host::Host& host) override {
    saveAndFlush(); // closing the window waits for the disk
    host.setInputSink(nullptr);
    host::unregisterFullscreenShortcuts(host);
    host.shortcuts().unregisterShortcuts({"F12", "F9", "Escape"});
    if (session_.start().cheats) {
      host.shortcuts().unregisterShortcuts({"Ctrl+F9"});
    }
    root_.reset();
    scene_.reset();
    renderer_.reset();
  }

private:
  void saveAndFlush() {
    try {
      session_.save();
      session_.flush();
    } catch (...) {
      core::logError("could not save the game: " +
                     core::formatErrorChain(std::current_exception()));
    }
  }

  void toggleShowFps() {
    session_.store().dispatch(state::toggleUserSetting("showFps"));
    const bool on = state::effectiveSettings(session_.store().state().userSettings->userSettings,
                                             session_.start().deviceType())
                        .showFps;
    core::logInfo(on ? "showing the frame rate" : "hiding the frame rate");
  }

  // Whole-number upscaling keeps the pixel art crisp; smaller windows shrink to fit.
  void fitScene(int width, int height) {
    double s = std::min(width / scene_->width(), height / scene_->height());
    if (s >= 1) {
      s = std::floor(s);
    }
    root_->scale = {s, s};
    root_->position = {std::floor((width - scene_->width() * s) / 2),
                       std::floor((height - scene_->height() * s) / 2)};
  }

  void saveScreenshot() {
    try {
      std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
      auto path = dataDir_ / (std::string("screenshot-") + stamp + ".png");
      image::writePngFile(path.string(), renderer_->readScreen());
      core::logInfo("screenshot saved to " + path.string());
    } catch (...) {
      core::logError("cannot save a screenshot: " +
                     core::formatErrorChain(std::current_exception()));
    }
  }

  game::GameSession& session_;
  std::filesystem::path dataDir_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::unique_ptr<gfx::TestScene> scene_;
  std::shared_ptr<gfx::Container> root_;
  gfx::Ticker ticker_;
  std::optional<double> lastFrameMs_;
  bool shot_ = false;
  bool loseContext_ = false;
  std::optional<double> restoreAtMs_;
};

void startPlay(game::GameSession& session) {
  const state::StartParameters& start = session.start();
  // Asking to start as Dorl or in a chosen room asks for a new game.
  if (start.playAsDorl || (start.cheats && start.startRoom)) {
    session.announceGame();
    session.startNewGame();
  } else {
    session.startOrContinue();
  }
  const world::Room* room = session.currentRoom();
  core::logInfo("game session started: " + session.campaign().locator->campaignName + ", " +
                std::string(world::itemTypeName(session.gameState().currentCharacterName)) +
                " in " + (room ? room->id : std::string("no room")));
}

} // namespace

int runGame(Args args) {
  std::unique_ptr<storage::SqliteStorage> storage;
  std::unique_ptr<game::GameSession> session;
  std::filesystem::path dataDir;
  GameRun run;
  try {
    run = parseGameRun(args);
    if (const auto option = unavailableOption(run.start)) {
      return notYetAvailable(*option);
    }
    if (run.start.deployment) {
      core::logWarn("--deployment has no effect in this build yet");
    }
    dataDir = storage::prepareDataDir(run.start.dataDir);
    storage = std::make_unique<storage::SqliteStorage>(storage::storageFile(dataDir));
    static const world::Campaign campaign = builtinCampaign();
    game::SessionSetup setup;
    setup.start = run.start;
    setup.keepStore = [&storage](state::Store& store) {
      return std::make_unique<storage::Persistence>(store, *storage);
    };
    session = std::make_unique<game::GameSession>(campaign, std::move(setup));
    startPlay(*session);
  } catch (...) {
    return reportFailure(std::current_exception());
  }
  host::HostOptions hostOptions;
  for (auto a : args) {
    hostOptions.arguments.emplace_back(a);
  }
  hostOptions.maxFps = run.maxFps;
  int status = 0;
  {
    host::Host host;
    SessionWindow window(*session, dataDir);
    status = host.run(hostOptions, window);
  }
  session.reset(); // flushes before the storage closes
  return status;
}

} // namespace vrw::app
