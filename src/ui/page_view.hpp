#pragma once

// Draws a Page into a scene: the dialog frame, title bar, the grid of items, text and sprite
// blocks, switches, the scrolling area and the bottom bar. Layout is in game pixels; the root
// is scaled by the total upscale (and turned with the picture when rotate90), so the root can
// be drawn straight over the window.
#include "gfx/scene.hpp"
#include "gfx/texture.hpp"
#include "ui/page.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrw::ui {

class Font;
class SpriteProvider;
struct Theme;
struct RichLayout;

// The id of the back item a title bar shows when the page's first element is not a back item.
inline constexpr std::string_view titleBarBackId = "back";

struct PageViewInput {
  std::optional<std::string> focusedItemId;
  bool scrollableSelection = false;
  // The window in game pixels (window units ÷ total upscale), as the window is: portrait when
  // the picture is turned.
  gfx::Vec2 windowSize{256, 192};
  double totalUpscale = 1;
  bool handheld = false;
  bool rotate90 = false;
  const Theme* theme = nullptr; // Theme::plain() when absent
  double timeMs = 0;
  bool operator==(const PageViewInput&) const = default;
};

struct ItemBox {
  std::string id;
  // Relative to the top of the scrolling area's content (before scrolling); items above the
  // area (the title bar's back item) have negative tops.
  double top = 0;
  double height = 0;
  int scrollArea = 0; // -1 outside any scrolling area
  bool selectable = true;
};

class PageView {
public:
  PageView(const Font& font, SpriteProvider& sprites);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Re-lays the page out when it or the input changed; otherwise only moves scrolling and
  // blinking on.
  void update(const Page& page, const PageViewInput& input);

  gfx::Container& root() { return *root_; }
  const std::shared_ptr<gfx::Container>& rootPointer() const { return root_; }

  // Hit tests, in window units (the root's parent space). itemAt finds shown items that can be
  // selected (not disabled).
  std::optional<std::string> itemAt(gfx::Vec2 windowPoint) const;
  bool outsideFrame(gfx::Vec2 windowPoint) const;
  // The address of a Markdown link under the point (opened through the host's URL service).
  std::optional<std::string> linkAt(gfx::Vec2 windowPoint) const;

  std::vector<ItemBox> itemBoxes() const;
  // Sprites set into text: the source of the one under the point, and where one is drawn
  // (its centre in window units), for pictures that react to the pointer.
  std::optional<std::string> spriteAt(gfx::Vec2 windowPoint) const;
  std::optional<gfx::Vec2> spriteCentre(std::string_view source) const;
  double scrollAreaHeight() const { return areaHeight_; }
  double scrollOffset() const { return scroll_; }
  double contentHeight() const { return contentHeight_; }
  // Mouse wheel and scrolling actions; stops any smooth scroll in progress.
  void scrollBy(double dy);
  // Four rows, a page less four rows, or to an end, gliding there.
  void scroll(ScrollStep step);
  // The frame in layout pixels (game pixels, the picture's orientation).
  gfx::Rect frame() const { return frame_; }
  // The scrolling area in layout pixels.
  gfx::Rect scrollAreaRect() const {
    return {frame_.x + areaLeft_, frame_.y + areaTop_, areaWidth_, areaHeight_};
  }

  // The frame for a page in a layout of the given size (landscape when rotate90).
  static gfx::Rect frameRect(FrameSize size, gfx::Vec2 layoutSize, bool handheld,
                             gfx::Vec2 contentSize = {});
  // Switch texts as drawn: "ON " / "OFF"; multi-value labels padded to step diagonally.
  static std::string onOffText(bool on);
  static std::string multiText(const MultiSwitch& s);

private:
  struct Placed;
  struct Layer;
  struct CacheEntry;
  void put(Placed& p, gfx::Container& parent, gfx::Vec2 parentAt, gfx::Vec2 at, Layer& layer);
  void layout(const Page& page, const PageViewInput& input);
  void animate(const PageViewInput& input);
  gfx::Vec2 toLayout(gfx::Vec2 windowPoint) const;
  Placed text(const RichText& rich, double width, bool centred = false, bool dimmed = false);
  Placed plain(std::string_view text, const TextStyle& style, bool dimmed = false);

  const Font& font_;
  SpriteProvider& sprites_;
  std::shared_ptr<gfx::Container> root_;
  std::shared_ptr<gfx::Container> content_; // sprites and blinking text of the scrolling area
  std::shared_ptr<gfx::Sprite> contentText_;
  gfx::Texture contentTexture_;
  // Content taller than a texture may be (a long directory): its text is drawn and uploaded a
  // strip at a time, the strip around what is shown; null otherwise.
  std::unique_ptr<Layer> tallContent_;
  double stripTop_ = 0;
  void showContentStrip(double shown);
  std::shared_ptr<gfx::Graphics> border_;
  std::vector<std::shared_ptr<gfx::Container>> blinking_;

  std::optional<Page> lastPage_;
  std::optional<PageViewInput> lastInput_;
  const Theme* theme_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<CacheEntry>> cache_;
  std::uint64_t generation_ = 0;

  gfx::Rect frame_;
  gfx::Vec2 layoutSize_;
  double areaTop_ = 0; // in frame pixels
  double areaLeft_ = 0;
  double areaWidth_ = 0;
  double areaHeight_ = 0;
  double contentHeight_ = 0;
  double scroll_ = 0;
  std::optional<double> scrollTarget_;
  std::optional<std::string> scrolledFor_;
  bool scrolledOnce_ = false;
  double lastTimeMs_ = 0;

  struct HitBox {
    std::string id;
    gfx::Rect rect; // frame pixels; scrolling ones in content pixels
    bool scrolls = false;
    bool selectable = true;
  };
  std::optional<std::string> hitIn(const std::vector<HitBox>& hits, gfx::Vec2 windowPoint) const;
  std::vector<HitBox> hits_;
  std::vector<HitBox> links_;
  std::vector<HitBox> textSprites_;
  gfx::Vec2 toWindow(gfx::Vec2 layoutPoint) const;
  std::vector<ItemBox> boxes_;
};

} // namespace vrw::ui
