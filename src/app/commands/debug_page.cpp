/*
 * Shows one scrollable debug page, the LUTs or the sprites, in a window. Keys either scroll or
 * change the page's options and set a dirty flag; the next frame rebuilds the page when the flag
 * is set or the window's width changed. The frame then clamps the scroll to the page's size, moves
 * the page's root container and renders it. A page that fails to build is logged and leaves the
 * previous one in place.
 */
#include "app/commands.hpp"
#include "app/debug_pages.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "gfx/renderer.hpp"
#include "host/host.hpp"
#include "host/resource_table.hpp"
#include "ui/font.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrw::app {

namespace {

render::FetchedImage fetchResource(const std::string& source) {
  return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
}

// A debug page in the window: scrolled with the wheel and the arrow and page keys; the sprites
// page also takes F10 (the next skin), 1 to 8 (the upscale), "/" (type a filter) and x (clear it).
class DebugPageWindow : public host::HostClient, public host::InputSink {
public:
  explicit DebugPageWindow(std::string page) : page_(std::move(page)) {}

  void start(host::Host& host) override {
    host_ = &host;
    renderer_ = std::make_unique<gfx::Renderer>();
    font_ = std::make_unique<ui::Font>(
        ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath)));
    host.window().setTitle(page_ == "lut" ? "Varrowind - LUTs" : "Varrowind - Sprites");
    host::registerFullscreenShortcuts(host);
    host.setInputSink(this);
  }

  void onInput(const host::InputEvent& event) override {
    if (const auto* w = std::get_if<host::WheelEvent>(&event)) {
      // One wheel step moves 40 units, and the sign is turned round because a positive delta means
      // towards the top.
      scrollBy(-w->deltaX * 40, -w->deltaY * 40);
    } else if (const auto* k = std::get_if<host::KeyEvent>(&event); k && k->down) {
      key(k->key);
    }
  }

  void frame(host::Host& host, double) override {
    host::Window& window = host.window();
    renderer_->resize(window.width(), window.height(), window.pixelWidth(), window.pixelHeight());
    windowSize_ = {static_cast<double>(window.width()), static_cast<double>(window.height())};
    // The page builders take the width alone, so a change of height needs no rebuild.
    if (dirty_ || windowSize_.x != builtWidth_) {
      rebuild();
    }
    // Moves nowhere but clamps again, since a rebuild or a resize may have shortened the scroll
    // range.
    scrollBy(0, 0);
    page_root()->position = {-scroll_.x, -scroll_.y};
    renderer_->render(*page_root());
  }

  void stop(host::Host& host) override {
    // Input is cut off before anything is destroyed. The page goes before the font it was built
    // with, and the renderer goes last.
    host.setInputSink(nullptr);
    host::unregisterFullscreenShortcuts(host);
    built_ = {};
    font_.reset();
    renderer_.reset();
  }

private:
  const std::shared_ptr<gfx::Container>& page_root() const { return built_.root; }

  void rebuild() {
    try {
      if (page_ == "lut") {
        built_ = buildLutPage(*font_, windowSize_.x);
      } else {
        // Typing in the filter rebuilds the page at every key, so the sheet is kept and made again
        // just when the skin changes.
        if (!sheet_ || sheetFor_ != options_.option) {
          sheet_ = spritesPageSheet(options_.option, fetchResource);
          sheetFor_ = options_.option;
        }
        built_ = buildSpritesPage(*font_, *sheet_, options_, windowSize_.x);
      }
    } catch (...) {
      core::logError(core::formatErrorChain(std::current_exception()));
      // frame() dereferences the root, so a failure on the first build needs an empty container.
      if (!built_.root) {
        built_.root = std::make_shared<gfx::Container>();
      }
    }
    // Recorded after a failure too; otherwise the same failing build would run and be logged on
    // every frame.
    builtWidth_ = windowSize_.x;
    dirty_ = false;
  }

  void scrollBy(double dx, double dy) {
    // std::clamp needs its upper bound to be no less than its lower one, hence the inner maximum
    // for pages smaller than the window. A page 2000 high in a 600-high window scrolls from 0 to
    // 1400.
    scroll_.x = std::clamp(scroll_.x + dx, 0.0, std::max(0.0, built_.width - windowSize_.x));
    scroll_.y = std::clamp(scroll_.y + dy, 0.0, std::max(0.0, built_.height - windowSize_.y));
  }

  void key(const std::string& k) {
    // A page step keeps 40 units of the old view in sight: 560 in a 600-high window. In a very low
    // window it is still 40.
    const double pageStep = std::max(40.0, windowSize_.y - 40);
    if (k == "ArrowDown") {
      scrollBy(0, 40);
    } else if (k == "ArrowUp") {
      scrollBy(0, -40);
    } else if (k == "ArrowLeft") {
      scrollBy(-40, 0);
    } else if (k == "ArrowRight") {
      scrollBy(40, 0);
    } else if (k == "PageDown") {
      scrollBy(0, pageStep);
    } else if (k == "PageUp") {
      scrollBy(0, -pageStep);
    } else if (k == "Home") {
      scroll_ = {0, 0}; // "Top"
    } else if (k == "End") {
      // Adding the whole height overshoots, and the clamp brings the scroll back to the last
      // position.
      scrollBy(0, built_.height);
    } else if (page_ == "sprites") {
      spritesKey(k);
    }
  }

  void spritesKey(const std::string& k) {
    // While the filter has the focus, digits, X and F10 lose their usual meaning. The arrow and
    // page keys do not get here, as key() handles them first.
    if (options_.filterFocused) {
      if (k == "Escape" || k == "Enter") {
        options_.filterFocused = false;
      } else if (k == "Backspace" && !options_.filter.empty()) {
        // One byte is one whole character here, because the branch below adds single-byte keys
        // alone.
        options_.filter.pop_back();
      } else if (k.size() == 1 && k != "/") {
        options_.filter += static_cast<char>(std::tolower(static_cast<unsigned char>(k[0])));
      }
      dirty_ = true;
      return;
    }
    if (k == "F10") {
      options_.option = nextSpritesPageOption(options_.option);
    } else if (k == "/") {
      options_.filterFocused = true;
    } else if (k == "X") {
      options_.filter.clear();
    } else if (k.size() == 1 && k[0] >= '1' && k[0] <= '8') {
      options_.upscale = k[0] - '0';
    } else {
      return;
    }
    dirty_ = true;
  }

  std::string page_;
  host::Host* host_ = nullptr;
  std::unique_ptr<gfx::Renderer> renderer_;
  std::unique_ptr<ui::Font> font_;
  SpritesPageOptions options_;
  std::optional<render::Spritesheet> sheet_;
  // The skin that sheet_ was made for; it has no meaning while sheet_ is empty.
  render::SpriteOption sheetFor_;
  DebugPage built_;
  gfx::Vec2 windowSize_{800, 600};
  gfx::Vec2 scroll_;
  // No window has this width, so the first frame counts as a change of width.
  double builtWidth_ = -1;
  bool dirty_ = true;
};

} // namespace

int runDebugPage(const std::string& page, const std::vector<std::string>& arguments) {
  host::HostOptions options;
  options.arguments = arguments;
  int status = 0;
  try {
    host::Host host;
    DebugPageWindow window(page);
    status = host.run(options, window);
  } catch (...) {
    status = reportFailure(std::current_exception());
  }
  return status;
}

} // namespace vrw::app
