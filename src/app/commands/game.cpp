#include "app/commands.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "gfx/renderer.hpp"
#include "gfx/test_scene.hpp"
#include "gfx/ticker.hpp"
#include "host/host.hpp"
#include "image/png.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

struct GameOptions {
  std::optional<double> maxFps;
  std::string dataDir;
};

// Options of the game proper that this build does not use yet are accepted and skipped.
GameOptions parseGameOptions(Args args) {
  static constexpr std::string_view withValue[] = {"--campaign-name", "--campaign-author-user-id",
                                                   "--start-room",    "--device",
                                                   "--deployment",    "--page"};
  static constexpr std::string_view flags[] = {"--play-as-dorl", "--cheats"};
  GameOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(a) + " needs a value");
      }
      return std::string(args[++i]);
    };
    if (a == "--max-fps") {
      std::string v = value();
      char* end = nullptr;
      double fps = std::strtod(v.c_str(), &end);
      if (end == v.c_str() || *end != '\0' || !(fps > 0) || !std::isfinite(fps)) {
        throw core::Error("--max-fps needs a positive number, not \"" + v + "\"");
      }
      o.maxFps = fps;
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (std::find(std::begin(withValue), std::end(withValue), a) != std::end(withValue)) {
      value();
    } else if (std::find(std::begin(flags), std::end(flags), a) == std::end(flags)) {
      core::logWarn("ignoring unknown option " + std::string(a));
    }
  }
  return o;
}

std::filesystem::path dataDirectory(const std::string& given) {
  if (!given.empty()) {
    return given;
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "varrowind";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "varrowind";
}

// Until rooms are drawn, the game window shows the renderer's test scene.
class TestSceneGame : public host::HostClient {
public:
  explicit TestSceneGame(GameOptions options) : options_(std::move(options)) {}

  void start(host::Host& host) override {
    renderer_ = std::make_unique<gfx::Renderer>();
    scene_ = std::make_unique<gfx::TestScene>();
    root_ = std::make_shared<gfx::Container>();
    root_->addChild(scene_->stagePointer());
    host::registerFullscreenShortcuts(host);
    host.shortcuts().registerShortcuts({"F12"}, [this](const std::string&) { shot_ = true; });
    // Debug aid: lose the graphics context now and get it back 50 ms later.
    host.shortcuts().registerShortcuts({"F9"}, [this](const std::string&) { loseContext_ = true; });
    ticker_.add([this](const gfx::TickInfo& t) { scene_->animate(t.deltaMs); });
    ticker_.start();
  }

  void frame(host::Host& host, double nowMs) override {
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
    host::unregisterFullscreenShortcuts(host);
    host.shortcuts().unregisterShortcuts({"F12", "F9"});
    root_.reset();
    scene_.reset();
    renderer_.reset();
  }

private:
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
      auto dir = dataDirectory(options_.dataDir);
      std::filesystem::create_directories(dir);
      std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
      auto path = dir / (std::string("screenshot-") + stamp + ".png");
      image::writePngFile(path.string(), renderer_->readScreen());
      core::logInfo("screenshot saved to " + path.string());
    } catch (...) {
      core::logError("cannot save a screenshot: " +
                     core::formatErrorChain(std::current_exception()));
    }
  }

  GameOptions options_;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::unique_ptr<gfx::TestScene> scene_;
  std::shared_ptr<gfx::Container> root_;
  gfx::Ticker ticker_;
  bool shot_ = false;
  bool loseContext_ = false;
  std::optional<double> restoreAtMs_;
};

} // namespace

int runGame(Args args) {
  try {
    GameOptions options = parseGameOptions(args);
    host::HostOptions hostOptions;
    for (auto a : args) {
      hostOptions.arguments.emplace_back(a);
    }
    hostOptions.maxFps = options.maxFps;
    host::Host host;
    TestSceneGame game(std::move(options));
    return host.run(hostOptions, game);
  } catch (...) {
    return reportFailure(std::current_exception());
  }
}

} // namespace vrw::app
