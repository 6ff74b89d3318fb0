/*
 * Turns a Page into a tree of scene nodes and answers where its items, links and sprites lie under
 * a window point. update() runs layout() when the page or the input other than its time has
 * changed, or while the error border shows, then animate() applies scrolling and blinking. In
 * layout(), text() and plain() fetch cached, measured pieces and put() places them, gathering
 * steady text into a frame layer and a content layer that become textures. The hit tests read the
 * boxes, frame, area and scroll left by the last update, so they follow what is on screen.
 */
#include "ui/page_view.hpp"

#include "ui/font.hpp"
#include "ui/rich_text.hpp"
#include "ui/sprite_provider.hpp"
#include "ui/text_picture.hpp"
#include "ui/theme.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrw::ui {

namespace {

// These lengths are in layout units, before the root node's scale multiplies them by the total
// upscale.
constexpr double blockSize = 8;
constexpr double padding = 8;
constexpr double columnGap = 8;
constexpr double leaderGap = 4;
constexpr double halfRow = 5;
constexpr double blinkPeriodMs = 800;
// Time constant of the smooth scroll: after 90 ms about 63% of the distance is covered.
constexpr double smoothScrollMs = 90;
constexpr double borderWidth = 4;
// Layouts unused for this many re-layouts are dropped; focus moving back and forth keeps its own.
constexpr std::uint64_t keptLayouts = 30;

const std::string pointer = "\uE020";
const std::string pointerFocused = "\uE021";
const std::string pointerBack = "\uE022";

// Writes the style as a short part of the cache key. Double width and double height with the
// highlight tone and no colour give "3c-": 1 + 2 for the flags, the third letter for tone 2, a
// dash for the absent colour. The three flags add up to 7 at most, so they stay one digit.
void appendStyleKey(std::string& key, const TextStyle& s) {
  key += static_cast<char>('0' + (s.doubleWidth ? 1 : 0) + (s.doubleHeight ? 2 : 0) +
                           (s.outline ? 4 : 0));
  key += static_cast<char>('a' + static_cast<int>(s.tone));
  key += s.colour ? std::to_string(*s.colour) : "-";
  if (s.rainbow) {
    for (auto c : s.rainbow->colours) {
      key += ',' + std::to_string(c);
    }
  }
}

} // namespace

// A measured piece of text that put() has yet to place. The picture and layout pointers reach into
// the cache entry, so they hold only as long as that entry stays in the cache.
struct PageView::Placed {
  std::shared_ptr<gfx::Container> node; // the sprites, and the text when it blinks
  double width = 0;
  double height = 0;
  // Null for flashing text and for text without glyphs or boxes.
  const image::Image* picture = nullptr;
  bool merged = false; // the text goes into the layer's one picture
  const RichLayout* layout = nullptr;
};

// The tallest texture the renderer takes, and the strip of taller content uploaded at once.
constexpr int maxTextureSide = 8192;
// Must stay within maxTextureSide, as a strip is uploaded as one texture.
constexpr int contentStripHeight = 4096;

// All text of one layer (the frame's, or the scrolling content's) as one picture, so a page
// draws its text with one texture whatever it holds.
struct PageView::Layer {
  // The picture is borrowed from the cache and copied when the layer is composed.
  struct Blit {
    const image::Image* picture;
    int x;
    int y;
  };
  std::vector<Blit> blits;
  // Copied into the hit boxes, where it tells hitIn() to add the scroll offset.
  bool scrolls = false;
  // The right and bottom edges of the furthest blits, grown by put().
  int width = 0;
  int height = 0;
  bool empty() const { return blits.empty(); }
  // The rows [top, top + rows) of the layer; all of it by default.
  image::Image compose(int top = 0, int rows = -1) const {
    rows = rows < 0 ? height : rows;
    // At least one pixel each way, so an empty extent still gives a valid image.
    image::Image out(std::max(1, width), std::max(1, rows), 0);
    for (const auto& b : blits) {
      const image::Image& im = *b.picture;
      // Clips the picture to the output. With top 4096, a picture 20 rows high at y 4090 gives y0
      // 4096 and y1 4110: its rows 6 to 19 land in output rows 0 to 13.
      const int x0 = std::max(0, b.x), x1 = std::min(out.width, b.x + im.width);
      const int y0 = std::max(top, b.y), y1 = std::min(top + out.height, b.y + im.height);
      for (int y = y0; y < y1 && x1 > x0; ++y) {
        // Copies pixels without blending, so where two pictures overlap the later blit replaces
        // the earlier one, its transparent pixels included.
        std::copy_n(im.pixel(x0 - b.x, y - b.y), (x1 - x0) * 4, out.pixel(x0, y - top));
      }
    }
    return out;
  }
};

// Places a piece at `at` inside `parent`. `parentAt` must be the parent's own position in the
// layer, because links, sprites and blits are recorded in layer coordinates while the node's
// position is relative to its parent. A label at {12, 0} in an item at {100, 40} is recorded from
// {112, 40}.
void PageView::put(Placed& p, gfx::Container& parent, gfx::Vec2 parentAt, gfx::Vec2 at,
                   Layer& layer) {
  p.node->position = at;
  // A node without children has nothing to draw, its text being in the layer's picture, so it
  // stays out of the tree.
  if (!p.node->children().empty()) {
    parent.addChild(p.node);
  }
  if (p.layout != nullptr) {
    for (const auto& link : p.layout->links) {
      for (const auto& r : link.rects) {
        links_.push_back({link.url,
                          {r.x + parentAt.x + at.x, r.y + parentAt.y + at.y, r.width, r.height},
                          layer.scrolls,
                          true});
      }
    }
    for (const auto& sprite : p.layout->sprites) {
      // The texture name serves as the id, which is what spriteAt() returns and spriteCentre()
      // compares.
      textSprites_.push_back({sprite.sprite.texture,
                              {sprite.x + parentAt.x + at.x, sprite.y + parentAt.y + at.y,
                               sprite.width, sprite.height},
                              layer.scrolls,
                              true});
    }
  }
  if (!p.merged || p.picture == nullptr) {
    return;
  }
  // Blits sit on whole pixels, so the position is rounded after both parts are added.
  const int dx = static_cast<int>(std::round(parentAt.x + at.x));
  const int dy = static_cast<int>(std::round(parentAt.y + at.y));
  layer.blits.push_back({p.picture, dx, dy});
  layer.width = std::max(layer.width, dx + p.picture->width);
  layer.height = std::max(layer.height, dy + p.picture->height);
}

// One text laid out once, with as many nodes as a layout asks for: a node can hang in one place,
// and the same text may occur several times on a page.
struct PageView::CacheEntry {
  std::shared_ptr<RichLayout> layout;
  std::optional<image::Image> picture; // the layout's text, drawn once
  std::vector<std::shared_ptr<gfx::Container>> nodes;
  // Nodes handed out so far in the layout numbered `generation`.
  std::size_t used = 0;
  std::uint64_t generation = 0;
};

PageView::PageView(const Font& font, SpriteProvider& sprites)
    : font_(font), sprites_(sprites), root_(std::make_shared<gfx::Container>()) {
  root_->label = "page";
}

// Defined here because CacheEntry and Layer are complete types only in this file, and deleting
// them through their smart pointers needs that.
PageView::~PageView() = default;

// Centres a frame in the layout area `l`; `content` matters only for FrameSize::content. In 400 x
// 300, the standard frame lands at {72, 54} with 256 x 192, and the tall one is 284 high.
gfx::Rect PageView::frameRect(FrameSize size, gfx::Vec2 l, bool handheld, gfx::Vec2 content) {
  double w = 256, h = 192;
  if (handheld) {
    size = FrameSize::fill;
  }
  switch (size) {
  case FrameSize::standard: break;
  case FrameSize::tall: h = l.y - 2 * blockSize; break;
  case FrameSize::wide: w = l.x - 2 * blockSize; break;
  case FrameSize::tallWide:
    w = l.x - 2 * blockSize;
    h = l.y - 2 * blockSize;
    break;
  case FrameSize::fill:
    w = l.x;
    h = l.y;
    break;
  case FrameSize::content:
    w = content.x;
    h = content.y;
    break;
  }
  // A frame shrinks to the layout area when that is smaller, and an area under two blocks gives
  // zero instead of a negative size.
  w = std::max(0.0, std::min(w, l.x));
  h = std::max(0.0, std::min(h, l.y));
  return {std::floor((l.x - w) / 2), std::floor((l.y - h) / 2), w, h};
}

// Both texts are three cells wide, so switching doesn't change the width of the value.
std::string PageView::onOffText(bool on) { return on ? "ON " : "OFF"; }

// Shifts the label right by one cell per index and pads to a constant width, so the position hints
// at the index and the column keeps its width. For "A", "BB", "C" the total is 2 + 3 - 1 = 4
// cells: index 1 gives " BB " and index 2 gives "  C ".
std::string PageView::multiText(const MultiSwitch& s) {
  // Catches an index past the end as well as a negative one, before it is used to read a label.
  if (s.index < 0 || s.index >= static_cast<int>(s.labels.size())) {
    return s.unknownValue;
  }
  int widest = 0;
  for (const auto& l : s.labels) {
    widest = std::max(widest, Font().cells(l));
  }
  const int index = s.index;
  const std::string& label = s.labels[static_cast<std::size_t>(index)];
  const int total = widest + static_cast<int>(s.labels.size()) - 1;
  std::string out(static_cast<std::size_t>(index), ' ');
  out += label;
  out.append(static_cast<std::size_t>(std::max(0, total - index - Font().cells(label))), ' ');
  return out;
}

// Returns the measured text, laying it out only when no cache entry matches. Two calls with the
// same arguments in one layout share the layout and picture but get different nodes.
PageView::Placed PageView::text(const RichText& rich, double width, bool centred, bool dimmed) {
  std::string key = rich.markdown;
  key += '\x1f';
  appendStyleKey(key, rich.style);
  key += '|' + std::to_string(static_cast<int>(width)) + (centred ? "c" : "") + (dimmed ? "d" : "");
  auto& slot = cache_[key];
  if (!slot) {
    slot = std::make_unique<CacheEntry>();
    RichOptions o;
    o.width = width;
    o.style = rich.style;
    o.theme = theme_;
    o.centred = centred;
    o.dimmed = dimmed;
    slot->layout = std::make_shared<RichLayout>(layoutRichText(font_, &sprites_, rich.markdown, o));
  }
  // The first request in a new layout starts handing out nodes from the beginning. A text used
  // twice takes nodes 0 and 1, and the next layout reuses both instead of making new ones.
  if (slot->generation != generation_) {
    slot->generation = generation_;
    slot->used = 0;
  }
  if (slot->used == slot->nodes.size()) {
    slot->nodes.push_back(makeRichNode(font_, &sprites_, *slot->layout, rich.style.flashing));
  }
  auto node = slot->nodes[slot->used++];
  // The node may still hang in the previous layout's tree, and blinking may have left it hidden.
  node->removeFromParent();
  node->position = {};
  node->visible = true;
  if (rich.style.flashing) {
    blinking_.push_back(node);
  }
  const auto& pic = slot->layout->picture;
  // Flashing text stays out of the merged picture: a layer is composed once, while blinking shows
  // and hides the text's own node.
  if (!slot->picture && !rich.style.flashing && (!pic.glyphs.empty() || !pic.boxes.empty())) {
    slot->picture = rasterise(font_, pic);
  }
  return {node,
          slot->layout->width,
          slot->layout->height,
          slot->picture ? &*slot->picture : nullptr,
          !rich.style.flashing,
          slot->layout.get()};
}

// Shows a string literally and on one line, with its spaces kept: "a - b" has the hyphen escaped
// and both spaces made no-break.
PageView::Placed PageView::plain(std::string_view s, const TextStyle& style, bool dimmed) {
  // Plain texts go through Markdown too; escape what it would read as markup.
  std::string md;
  for (char c : s) {
    if (std::string_view("\\`*_{}[]()#+-.!<>~|").find(c) != std::string_view::npos) {
      md += '\\';
    }
    md += c == ' ' ? '\x01' : c;
  }
  // Runs of spaces matter in switch texts: keep them as no-break spaces.
  std::string out;
  for (char c : md) {
    if (c == '\x01') {
      out += "\u00A0";
    } else {
      out += c;
    }
  }
  // The width is far beyond a usual frame, so the text isn't wrapped.
  return text(RichText{out, style}, 10000, false, dimmed);
}

// Moves at once and drops a smooth scroll in progress, which would otherwise pull the text back to
// its target. With 500 of content in an area of 150 the range is 0 to 350.
void PageView::scrollBy(double dy) {
  scrollTarget_.reset();
  scroll_ = std::clamp(scroll_ + dy, 0.0, std::max(0.0, contentHeight_ - areaHeight_));
  PageViewInput still = lastInput_.value_or(PageViewInput{});
  // The stored input has its time zeroed. Putting the last time back makes the elapsed time zero
  // and keeps the blink phase.
  still.timeMs = lastTimeMs_;
  animate(still);
}

// Sets the target that animate() then approaches; nothing moves here.
void PageView::scroll(ScrollStep step) {
  constexpr double rows = 4 * Font::cellSize;
  const double maxScroll = std::max(0.0, contentHeight_ - areaHeight_);
  // Starts from the pending target, so quick repeated steps add up instead of restarting from the
  // half-way position.
  const double from = scrollTarget_.value_or(scroll_);
  // A page step leaves four cells of overlap: an area 20 cells high moves by 16. Low areas still
  // move by four cells.
  const double pageStep = std::max(rows, areaHeight_ - rows);
  double to = from;
  switch (step) {
  case ScrollStep::down: to = from + rows; break;
  case ScrollStep::up: to = from - rows; break;
  case ScrollStep::pageDown: to = from + pageStep; break;
  case ScrollStep::pageUp: to = from - pageStep; break;
  case ScrollStep::top: to = 0; break;
  case ScrollStep::bottom: to = maxScroll; break;
  }
  scrollTarget_ = std::clamp(to, 0.0, maxScroll);
}

void PageView::update(const Page& page, const PageViewInput& input) {
  PageViewInput stable = input;
  // Time is left out of the comparison, or each frame would cause a new layout.
  stable.timeMs = 0;
  const bool samePage = lastPage_ && *lastPage_ == page;
  // Another menu starts at the top, while a changed page of the same menu keeps its scroll
  // position. Taking over the time makes the first animation step zero.
  if (!lastPage_ || lastPage_->menuId != page.menuId) {
    scroll_ = 0;
    scrollTarget_.reset();
    scrolledFor_.reset();
    scrolledOnce_ = false;
    lastTimeMs_ = input.timeMs;
  }
  // The error border's stripes are drawn in layout() from the current time, so that page is laid
  // out on each update.
  if (!samePage || !lastInput_ || !(*lastInput_ == stable) || page.errorBorder) {
    layout(page, input);
    if (!samePage) {
      lastPage_ = page;
    }
    lastInput_ = stable;
  }
  animate(input);
}

// Keeps a texture strip that covers the visible rows of tall content. For a height of 10000, a
// visible part of 150 and a position of 5000, the strip starts at 5000 - 1973 = 3027 and ends at
// 7123, so it serves positions up to 6973.
void PageView::showContentStrip(double shown) {
  if (!tallContent_) {
    return;
  }
  const double stripHeight = std::min<double>(contentStripHeight, tallContent_->height);
  const double visible = std::min(areaHeight_, stripHeight);
  // A negative stripTop_ means no strip exists yet and forces the upload.
  if (stripTop_ >= 0 && shown >= stripTop_ && shown + visible <= stripTop_ + stripHeight) {
    return;
  }
  // Centred on what is shown, so scrolling either way goes on a while before the next upload.
  stripTop_ = std::clamp(std::round(shown - (stripHeight - visible) / 2), 0.0,
                         tallContent_->height - stripHeight);
  contentTexture_ = gfx::Texture::fromImage(
      tallContent_->compose(static_cast<int>(stripTop_), static_cast<int>(stripHeight)));
}

// Applies time-dependent state to the nodes of the last layout without measuring anything again.
void PageView::animate(const PageViewInput& input) {
  // A clock that runs backwards counts as no time passed.
  const double dt = std::max(0.0, input.timeMs - lastTimeMs_);
  lastTimeMs_ = input.timeMs;
  if (scrollTarget_) {
    // Exponential easing doesn't depend on the frame rate: two steps of 45 ms cover the same 63%
    // as one of 90 ms.
    const double k = 1 - std::exp(-dt / smoothScrollMs);
    scroll_ += (*scrollTarget_ - scroll_) * k;
    // The approach alone would not arrive, so the last half pixel is taken at once and the target
    // cleared.
    if (std::abs(*scrollTarget_ - scroll_) < 0.5) {
      scroll_ = *scrollTarget_;
      scrollTarget_.reset();
    }
  }
  // Sprites, text and hit tests use the same rounded position, which keeps them aligned.
  const double shown = std::round(scroll_);
  if (content_) {
    content_->position.y = -shown;
  }
  if (contentText_) {
    showContentStrip(shown);
    // Converts to a row of the uploaded texture; stripTop_ is 0 when the texture holds the whole
    // content.
    const double top = shown - stripTop_;
    const double h = std::min(areaHeight_, contentTexture_.height() - top);
    // Nothing is left to cut when the text ends above the visible part, as with sprites at the
    // bottom of the content.
    contentText_->visible = h > 0;
    if (h > 0) {
      contentText_->texture = contentTexture_.region({0, top, contentTexture_.width(), h});
    }
  }
  // Shown in the first half of each period: 1000 ms is 200 into it and on, 1300 ms is 500 into it
  // and off.
  const bool on = std::fmod(input.timeMs, blinkPeriodMs) < blinkPeriodMs / 2;
  for (auto& n : blinking_) {
    n->visible = on;
  }
}

// Rebuilds the whole tree. The content is placed first, relative to the scrolling area, because a
// content-sized frame, the area's height and the scroll limits all depend on its measured height.
void PageView::layout(const Page& page, const PageViewInput& input) {
  // Raised before text() is first called, so entries touched below count as used in this layout.
  ++generation_;
  theme_ = input.theme != nullptr ? input.theme : &Theme::plain();
  const Theme& theme = *theme_;
  blinking_.clear();
  hits_.clear();
  textSprites_.clear();
  boxes_.clear();
  root_->removeChildren();

  const gfx::Vec2 win = input.windowSize;
  // Turned by 90 degrees, the layout area has the window's sides swapped. The rotation moves it
  // left of the origin, and the shift by the window's width brings it back: layout {0, 0} is the
  // window's top right corner.
  layoutSize_ = input.rotate90 ? gfx::Vec2{win.y, win.x} : win;
  const double u = input.totalUpscale > 0 ? input.totalUpscale : 1;
  root_->scale = {u, u};
  root_->rotation = input.rotate90 ? std::numbers::pi / 2 : 0;
  root_->position = input.rotate90 ? gfx::Vec2{win.x * u, 0} : gfx::Vec2{};

  const std::string* focused = input.focusedItemId ? &*input.focusedItemId : nullptr;
  auto isFocused = [&](const std::string& id) { return focused != nullptr && *focused == id; };

  // Widths first: frames that follow their content are measured at the widest they may be.
  const FrameSize size = input.handheld ? FrameSize::fill : page.frame;
  gfx::Rect probe = frameRect(size == FrameSize::content ? FrameSize::tallWide : size, layoutSize_,
                              input.handheld);
  const double innerW = std::max(blockSize, probe.width - 2 * padding);

  // The title bar's back item is the page's own first item when that is a back item.
  std::size_t firstElement = 0;
  const MenuItem* titleBack = nullptr;
  // A leading back item moves from the grid to the title bar; without a title bar it stays an
  // ordinary row.
  if (page.titleBar && !page.elements.empty()) {
    if (const auto* m = std::get_if<MenuItem>(&page.elements.front()); m && m->isBack) {
      titleBack = m;
      firstElement = 1;
    }
  }

  Layer frameLayer, contentLayer;
  contentLayer.scrolls = true;
  links_.clear();
  auto frameNode = std::make_shared<gfx::Container>();
  auto background = std::make_shared<gfx::Graphics>();
  frameNode->addChild(background);

  // Title bar.
  double titleH = 0, titleRight = 0;
  if (page.titleBar) {
    const std::string backId = titleBack ? titleBack->id : std::string(titleBarBackId);
    const bool backFocused = isFocused(backId);
    TextStyle backStyle;
    backStyle.tone = backFocused ? Tone::highlight : Tone::normal;
    const bool tallTitle = !page.path.empty();
    const double rowH = tallTitle ? 2 * Font::lineHeight : Font::lineHeight;
    Placed back = plain(pointerBack + (titleBack ? titleBack->label.markdown : "Back"), backStyle);
    // Parts of the title bar are aligned at the bottom, so normal text stands on the lower line
    // beside the double-height title.
    put(back, *frameNode, {}, {padding, padding + rowH - back.height}, frameLayer);
    double x = padding + back.width + blockSize;
    for (std::size_t i = 0; i < page.path.size(); ++i) {
      const bool last = i + 1 == page.path.size();
      TextStyle s;
      s.tone = last ? Tone::highlight : Tone::dim;
      s.doubleHeight = last;
      Placed part = plain(last ? page.path[i] : page.path[i] + " ➡ ", s);
      put(part, *frameNode, {}, {x, padding + rowH - part.height}, frameLayer);
      x += part.width;
    }
    // Without the left padding, because the content-sized frame adds both paddings itself.
    titleRight = x - padding;
    hits_.push_back({backId, {padding, padding, back.width, rowH}, false, true});
    // Area -1 marks the title bar, as opposed to 0 for the scrolling content; its top is corrected
    // once the area's position is known.
    boxes_.push_back({backId, 0, rowH, -1, true});
    titleH = rowH + halfRow;
  }

  // The grid's column widths from every shown item.
  double leaderCol = 0, valueCol = 0;
  for (std::size_t i = firstElement; i < page.elements.size(); ++i) {
    const auto* m = std::get_if<MenuItem>(&page.elements[i]);
    if (m == nullptr || m->hidden) {
      continue;
    }
    double lw = Font::cellSize;
    if (m->leader) {
      // Measuring takes a node from the cache too, which isn't placed; the loop below asks again
      // for the one it puts in the tree.
      lw = text(*m->leader, innerW).width;
    }
    leaderCol = std::max(leaderCol, lw);
    double vw = 0;
    if (const auto* s = std::get_if<OnOffSwitch>(&m->value)) {
      vw = font_.cells(onOffText(s->on)) * Font::cellSize;
    } else if (const auto* ms = std::get_if<MultiSwitch>(&m->value)) {
      vw = font_.cells(multiText(*ms)) * Font::cellSize;
    } else if (const auto* v = std::get_if<ValueText>(&m->value)) {
      vw = text(v->text, innerW / 2).width;
    }
    valueCol = std::max(valueCol, vw);
  }
  leaderCol += leaderGap;
  // Values get at most half the width, so labels keep room.
  valueCol = std::min(valueCol, innerW / 2);
  const int columns = std::max(1, page.columns);
  // With an inner width of 240, two columns get (240 - 8) / 2 = 116 each.
  const double groupW = (innerW - (columns - 1) * columnGap) / columns;
  const double labelW =
      std::max(blockSize, groupW - leaderCol - (valueCol > 0 ? valueCol + columnGap : 0));
  const double hintW = std::max(blockSize, groupW - leaderCol);

  content_ = std::make_shared<gfx::Container>();
  double y = 0, rowH = 0;
  int column = 0;
  // Closes a partly filled row by moving y past its tallest item. It does nothing at the start of
  // a row, so blocks can call it unconditionally.
  auto endRow = [&] {
    if (column > 0) {
      y += rowH;
      rowH = 0;
      column = 0;
    }
  };
  for (std::size_t i = firstElement; i < page.elements.size(); ++i) {
    const PageElement& e = page.elements[i];
    if (const auto* block = std::get_if<TextBlock>(&e)) {
      endRow();
      Placed t = text(block->text, innerW, block->centred);
      put(t, *content_, {}, {0, y}, contentLayer);
      y += t.height + halfRow;
      continue;
    }
    if (const auto* sb = std::get_if<SpriteBlock>(&e)) {
      endRow();
      SpriteDirective d = parseSpriteDirective(sb->source);
      d.twoTone = theme.twoTone;
      // A sprite of unknown size is left out with its gap; one with a size but no node still takes
      // its space.
      if (auto sz = sprites_.size(d)) {
        if (auto node = sprites_.make(d)) {
          node->position = {std::floor((innerW - sz->x) / 2), y};
          content_->addChild(node);
        }
        y += sz->y + halfRow;
      }
      continue;
    }
    const MenuItem& m = std::get<MenuItem>(e);
    if (m.hidden) {
      continue;
    }
    if (m.gapBefore) {
      endRow();
      y += halfRow;
    }
    const bool focus = isFocused(m.id);
    const double gx = column * (groupW + columnGap);
    auto item = std::make_shared<gfx::Container>();
    item->position = {gx, y};

    TextStyle labelStyle = m.label.style;
    labelStyle.doubleHeight =
        labelStyle.doubleHeight || m.doubleHeight || (m.doubleHeightWhenFocused && focus);
    // Focus recolours only labels in the plain tone, leaving a colour or tone chosen by the page
    // as it is.
    if (!labelStyle.colour && labelStyle.tone == Tone::normal && focus) {
      labelStyle.tone = Tone::highlight;
    }
    Placed label = text({m.label.markdown, labelStyle}, labelW, false, m.disabled);
    const double firstLineH = labelStyle.doubleHeight ? 2 * Font::lineHeight : Font::lineHeight;
    // Moves the pointer and the value half a line down beside a double-height label, and by
    // nothing beside a normal one.
    const double midLine = std::floor((firstLineH - Font::lineHeight) / 2);
    put(label, *item, item->position, {leaderCol, 0}, contentLayer);

    Placed leader;
    gfx::Vec2 leaderAt;
    if (m.leader) {
      leader = text(*m.leader, innerW, false, m.disabled);
      leaderAt = {0, std::max(0.0, std::floor((firstLineH - leader.height) / 2))};
    } else {
      TextStyle ps;
      ps.tone = focus ? Tone::highlight : Tone::normal;
      leader = plain(focus ? (m.isBack ? pointerBack : pointerFocused) : pointer, ps, m.disabled);
      leaderAt = {0, midLine};
    }
    put(leader, *item, item->position, leaderAt, contentLayer);

    double valueH = 0;
    std::optional<Placed> value;
    if (const auto* s = std::get_if<OnOffSwitch>(&m.value)) {
      TextStyle vs;
      vs.tone = s->on ? Tone::on : Tone::off;
      value = plain(onOffText(s->on), vs, m.disabled);
    } else if (const auto* ms = std::get_if<MultiSwitch>(&m.value)) {
      TextStyle vs;
      const bool known = ms->index >= 0 && ms->index < static_cast<int>(ms->labels.size());
      // Relies on multi0 to multi3 being consecutive in Tone: index 5 gives 5 % 4 = 1, so multi1.
      vs.tone =
          known ? static_cast<Tone>(static_cast<int>(Tone::multi0) + ms->index % 4) : Tone::warning;
      value = plain(multiText(*ms), vs, m.disabled);
    } else if (const auto* v = std::get_if<ValueText>(&m.value)) {
      value = text(v->text, valueCol, false, m.disabled);
    }
    if (value) {
      put(*value, *item, item->position, {groupW - valueCol, midLine}, contentLayer);
      valueH = value->height + midLine;
    }

    // put() has already set the leader's position, which this reads, so the order of the two
    // matters.
    double h = std::max({label.height, leader.height + leader.node->position.y, valueH});
    for (const RichText& hint : m.hint) {
      RichText styled = hint;
      if (!styled.style.colour && styled.style.tone == Tone::normal) {
        styled.style.tone = Tone::dim;
      }
      Placed t = text(styled, hintW, false, m.disabled);
      put(t, *item, item->position, {leaderCol, h}, contentLayer);
      h += t.height;
    }
    if (!m.hint.empty()) {
      h += 2;
    }
    content_->addChild(item);
    const bool selectable = !m.disabled;
    // The whole cell reacts, hints included. Disabled items are recorded too but can't be hit.
    hits_.push_back({m.id, {gx, y, groupW, h}, true, selectable});
    boxes_.push_back({m.id, y, h, 0, selectable});
    rowH = std::max(rowH, h);
    if (++column == columns) {
      endRow();
    }
  }
  // Without this the height of a last, partly filled row would be missing from the content height.
  endRow();
  contentHeight_ = std::max(0.0, y);

  // The parts under the scrolling area.
  double bottomH = 0;
  std::optional<Placed> hint;
  if (page.focusedHint) {
    hint = text(*page.focusedHint, innerW);
    bottomH = hint->height + halfRow;
  }

  const double titleTop = padding;
  if (size == FrameSize::content) {
    // Uses the widest of title, text and nodes plus padding, but no more than the width the
    // content was wrapped for.
    frame_ = frameRect(
        size, layoutSize_, false,
        {std::min(probe.width,
                  std::max({titleRight, static_cast<double>(contentLayer.width),
                            content_->children().empty() ? 0.0 : content_->localBounds().right()}) +
                      2 * padding),
         titleH + contentHeight_ + bottomH + 2 * padding});
  } else {
    frame_ = frameRect(size, layoutSize_, input.handheld);
  }
  areaLeft_ = padding;
  areaTop_ = titleTop + titleH;
  areaWidth_ = frame_.width - 2 * padding;
  // What is left between the title bar and the hint, or zero when they fill the frame.
  areaHeight_ = std::max(0.0, frame_.height - areaTop_ - padding - bottomH);
  // Makes the title bar's box relative to the scrolling area like the others, so it gets a
  // negative top above the content's 0.
  for (auto& b : boxes_) {
    if (b.scrollArea < 0) {
      b.top -= areaTop_ - titleTop;
    }
  }

  // Scrolling the focused item into the middle of the area.
  const double maxScroll = std::max(0.0, contentHeight_ - areaHeight_);
  // Follows the focus once per focused item, so a new layout with the same focus doesn't undo the
  // user's scrolling. An item at 300, 20 high, in an area of 100 asks for 300 + 10 - 50 = 260. The
  // first time jumps there; later changes glide.
  if (focused != nullptr && input.scrollableSelection && scrolledFor_ != *focused) {
    for (const auto& b : boxes_) {
      if (b.id == *focused && b.scrollArea == 0) {
        const double target = std::clamp(b.top + b.height / 2 - areaHeight_ / 2, 0.0, maxScroll);
        if (scrolledOnce_) {
          scrollTarget_ = target;
        } else {
          scroll_ = target;
          scrollTarget_.reset();
        }
        scrolledOnce_ = true;
        break;
      }
    }
    scrolledFor_ = *focused;
  } else if (!input.scrollableSelection) {
    // Marks the item as handled, so enabling scrollable selection later doesn't jump to an item
    // already in focus.
    scrolledFor_ = focused != nullptr ? std::optional<std::string>(*focused) : std::nullopt;
  }
  // The content may have become shorter than the kept position allows.
  scroll_ = std::clamp(scroll_, 0.0, maxScroll);

  // Assemble: backdrop, frame, border, title, scrolling area, hint, bottom bar.
  if (page.backdrop == Backdrop::goesBack && size != FrameSize::fill) {
    auto backdrop = std::make_shared<gfx::Graphics>();
    backdrop->fillRect({0, 0, layoutSize_.x, layoutSize_.y}, theme.backdrop, theme.backdropAlpha);
    root_->addChild(backdrop);
  }
  frameNode->position = {frame_.x, frame_.y};
  const std::uint32_t bg = page.black ? 0x000000 : theme.background;
  background->fillRect({0, 0, frame_.width, frame_.height}, bg);
  if (!page.black && size != FrameSize::fill) {
    background->strokeRect({0.5, 0.5, frame_.width - 1, frame_.height - 1}, 1, theme.border);
  }
  if (page.errorBorder) {
    border_ = std::make_shared<gfx::Graphics>();
    // The stripes move on every 60 ms: at 600 ms the phase is 10, so the top stripe takes colour
    // 10 % 4 = 2.
    const int phase = static_cast<int>(input.timeMs / 60);
    const double stripe = 2;
    const double bx = -borderWidth, by = -borderWidth, bw = frame_.width + 2 * borderWidth,
                 bh = frame_.height + 2 * borderWidth;
    for (int k = 0; k * stripe < bh; ++k) {
      const std::uint32_t c = theme.stripes[static_cast<std::size_t>((k + phase) % 4)];
      const double sy = by + k * stripe, sh = std::min(stripe, by + bh - sy);
      // Stripes above and below the frame run its full width; beside it they are split in two,
      // leaving the inside uncovered.
      if (sy < 0 || sy >= frame_.height) {
        border_->fillRect({bx, sy, bw, sh}, c);
      } else {
        border_->fillRect({bx, sy, borderWidth, sh}, c);
        border_->fillRect({frame_.width, sy, borderWidth, sh}, c);
      }
    }
    frameNode->addChild(border_);
  }
  root_->addChild(frameNode);

  auto area = std::make_shared<gfx::Container>();
  area->position = {areaLeft_, areaTop_};
  // The content's text is one picture, cut to the visible part as it scrolls; only sprites
  // in the content need a mask.
  contentText_.reset();
  tallContent_.reset();
  stripTop_ = 0;
  if (!contentLayer.empty()) {
    if (contentLayer.height > maxTextureSide) {
      // The pictures it points at live in the cache until the next layout.
      tallContent_ = std::make_unique<Layer>(std::move(contentLayer));
      stripTop_ = -1; // nothing uploaded yet
      showContentStrip(0);
    } else {
      contentTexture_ = gfx::Texture::fromImage(contentLayer.compose());
    }
    // Gets its texture region in animate(), which update() calls right after layout().
    contentText_ = std::make_shared<gfx::Sprite>();
    area->addChild(contentText_);
  }
  if (!content_->children().empty()) {
    auto mask = std::make_shared<gfx::Graphics>();
    mask->fillRect({0, 0, areaWidth_, areaHeight_}, 0xFFFFFF);
    auto clip = std::make_shared<gfx::Container>();
    // The content moves inside a container that stands still, so the mask stays over the area
    // while scrolling.
    clip->addChild(content_);
    clip->setMask(mask);
    area->addChild(clip);
  }
  frameNode->addChild(area);

  if (hint) {
    put(*hint, *frameNode, {}, {padding, frame_.height - padding - hint->height}, frameLayer);
  }
  if (page.bottomBar) {
    Placed bar = text(*page.bottomBar, frame_.width - 2 * padding);
    auto barBg = std::make_shared<gfx::Graphics>();
    const double barH = bar.height + 2 * 2;
    barBg->fillRect({0, frame_.height - barH, frame_.width, barH}, theme.preBackground);
    // Added before the frame layer's sprite, which holds the bar's text and has to lie above it.
    frameNode->addChild(barBg);
    put(bar, *frameNode, {}, {padding, frame_.height - barH + 2}, frameLayer);
  }
  if (!frameLayer.empty()) {
    frameNode->addChild(
        std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(frameLayer.compose())));
  }

  // In layout 40, an entry last used in 9 goes and one from 10 stays. Running last, after the old
  // tall layer was replaced, it leaves the pictures of this layout in place because their entries
  // carry the current number.
  for (auto it = cache_.begin(); it != cache_.end();) {
    it = it->second->generation + keptLayouts < generation_ ? cache_.erase(it) : std::next(it);
  }
}

// Undoes the root node's scale, then its rotation. In a turned window of 400 x 300 at scale 1,
// {390, 20} becomes {20, 10}. windowSize is in unscaled units, so the division has to come first.
gfx::Vec2 PageView::toLayout(gfx::Vec2 p) const {
  const double u = lastInput_ && lastInput_->totalUpscale > 0 ? lastInput_->totalUpscale : 1;
  gfx::Vec2 g{p.x / u, p.y / u};
  if (lastInput_ && lastInput_->rotate90) {
    // The layer is turned clockwise and shifted right by the window's width.
    g = {g.y, lastInput_->windowSize.x - g.x};
  }
  return g;
}

bool PageView::outsideFrame(gfx::Vec2 windowPoint) const {
  const gfx::Vec2 p = toLayout(windowPoint);
  // The right and bottom edges count as outside, matching the half-open test in hitIn().
  return p.x < frame_.x || p.y < frame_.y || p.x >= frame_.right() || p.y >= frame_.bottom();
}

std::optional<std::string> PageView::itemAt(gfx::Vec2 windowPoint) const {
  return hitIn(hits_, windowPoint);
}

std::optional<std::string> PageView::linkAt(gfx::Vec2 windowPoint) const {
  return hitIn(links_, windowPoint);
}

// Takes the point from window to layout to frame coordinates, and for scrolling boxes on to
// content coordinates. The first selectable box that contains it wins.
std::optional<std::string> PageView::hitIn(const std::vector<HitBox>& hits,
                                           gfx::Vec2 windowPoint) const {
  const gfx::Vec2 l = toLayout(windowPoint);
  const gfx::Vec2 f{l.x - frame_.x, l.y - frame_.y};
  const bool inArea = f.x >= areaLeft_ && f.y >= areaTop_ && f.x < areaLeft_ + areaWidth_ &&
                      f.y < areaTop_ + areaHeight_;
  for (const auto& h : hits) {
    gfx::Vec2 p = f;
    if (h.scrolls) {
      // Content scrolled out of the area can't be hit through the title bar or the hint.
      if (!inArea) {
        continue;
      }
      p = {f.x - areaLeft_, f.y - areaTop_ + std::round(scroll_)};
    }
    if (h.selectable && p.x >= h.rect.x && p.y >= h.rect.y && p.x < h.rect.right() &&
        p.y < h.rect.bottom()) {
      return h.id;
    }
  }
  return std::nullopt;
}

std::vector<ItemBox> PageView::itemBoxes() const { return boxes_; }

std::optional<std::string> PageView::spriteAt(gfx::Vec2 windowPoint) const {
  return hitIn(textSprites_, windowPoint);
}

// The inverse of toLayout(): turns first and scales last, so {20, 10} in the same turned window
// gives {390, 20} again.
gfx::Vec2 PageView::toWindow(gfx::Vec2 l) const {
  const double u = lastInput_ && lastInput_->totalUpscale > 0 ? lastInput_->totalUpscale : 1;
  gfx::Vec2 g = l;
  if (lastInput_ && lastInput_->rotate90) {
    g = {lastInput_->windowSize.x - l.y, l.x};
  }
  return {g.x * u, g.y * u};
}

// Finds the first text sprite with this name and reverses the steps of hitIn(). Visibility isn't
// checked, so a sprite scrolled out of view gives a point outside the area.
std::optional<gfx::Vec2> PageView::spriteCentre(std::string_view source) const {
  for (const auto& h : textSprites_) {
    if (h.id != source) {
      continue;
    }
    gfx::Vec2 c{frame_.x + h.rect.x + h.rect.width / 2, frame_.y + h.rect.y + h.rect.height / 2};
    if (h.scrolls) {
      c = {c.x + areaLeft_, c.y + areaTop_ - std::round(scroll_)};
    }
    return toWindow(c);
  }
  return std::nullopt;
}

} // namespace vrw::ui
