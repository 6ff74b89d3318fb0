/*
 * Keeps a page view and a map view under one holder and shows at most one of them. Each update
 * first works out which title character the mouse is over from the previous drawing, then
 * refreshes theme and sprites, and finally either rebuilds the map if its key changed or rewrites
 * the page into simpler elements for the page view. Hit tests, scrolling and layout answer from
 * the last drawing, so they follow update by a frame when the page changes.
 */
#include "app/menu_layer.hpp"

#include "core/log.hpp"
#include "map/map_data.hpp"
#include "render/map_view.hpp"
#include "render/ui_theme.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

namespace vrw::app {

namespace {

// Key names such as "Shift+*" must reach the page as they are, not as Markdown.
std::string escapeMarkdown(std::string_view text) {
  // Each listed character gets a backslash in front: "Shift+*" becomes "Shift+\*", the plus not
  // being in the set. The set is pure ASCII, so the bytes of multi-byte UTF-8 characters pass
  // unchanged.
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_[]()!#<>~|").find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// Joins the runs of one input directly and separates inputs with a space: the inputs "A" and
// "Shift" followed by "+" give "A Shift+". The result has room for one style, so the first run of
// the first input decides it for the whole text.
ui::RichText inputsText(const ui::ValueText& v) {
  ui::RichText r;
  if (!v.inputs.empty() && !v.inputs.front().empty()) {
    r.style = v.inputs.front().front().style;
  }
  std::string md;
  for (const auto& input : v.inputs) {
    if (!md.empty()) {
      md += ' ';
    }
    for (const auto& run : input) {
      md += escapeMarkdown(run.text);
    }
  }
  r.markdown = md;
  return r;
}

// What the map shows changes only with these: building it every frame would lay out its text again.
std::string mapKey(const map::MapInputs& in, gfx::Vec2 layout, const render::SpriteOption& o) {
  // Explored rooms and collected pickups enter the key by count, not by name, which tells two
  // states apart as long as those sets only grow.
  std::string key = o.name + (o.uncolourised ? "/u" : "") + "/" + std::to_string(layout.x) + "x" +
                    std::to_string(layout.y) + "/" + in.startRoomId.value_or("");
  if (in.roomsExplored) {
    key += "/e" + std::to_string(in.roomsExplored->size());
  }
  if (const world::GameState* gs = in.gameState) {
    key += "/c" + std::string(world::itemTypeName(gs->currentCharacterName));
    for (const auto& [room, items] : gs->pickupsCollected) {
      key += "/" + room + ":" + std::to_string(items.size());
    }
    for (world::CharacterName c :
         {world::ItemType::quib, world::ItemType::dorl, world::ItemType::quibdorl}) {
      // A character that is not in the game at present has no item and adds nothing, so its
      // appearing or vanishing changes the key too.
      if (const world::Item* p = world::playableItemOf(*gs, c)) {
        const world::Room* room = world::roomOf(*gs, c);
        // Dividing by 4 and truncating makes positions coarse: x from 8 up to just under 12 gives
        // 2, so a walking character triggers a rebuild only every four units.
        key += "/" + (room ? room->id : std::string()) + "@" +
               std::to_string(static_cast<int>(p->state.box.x / 4)) + "," +
               std::to_string(static_cast<int>(p->state.box.y / 4));
      }
    }
  }
  return key;
}

// The uncolourised flag wins over the name: an uncolourised "Pellish" is drawn in two tones.
render::MapTheme mapTheme(const render::SpriteOption& o) {
  if (o.uncolourised) {
    return render::MapTheme::twoTone;
  }
  return o.name == "Pellish" ? render::MapTheme::pellish : render::MapTheme::colour;
}

} // namespace

// The sprites are declared before both views in the class, so they exist when the views receive
// them and are destroyed after them. Everything starts hidden until an update brings a page.
MenuLayer::MenuLayer(const ui::Font& font, render::SheetFetcher fetch)
    : sprites_(std::move(fetch)), view_(font, sprites_),
      map_(std::make_unique<render::MapView>(&font, sprites_)),
      holder_(std::make_shared<gfx::Container>()) {
  holder_->addChild(view_.rootPointer());
  holder_->addChild(map_->root());
  map_->root()->visible = false;
  holder_->visible = false;
}

MenuLayer::~MenuLayer() = default;

// The map gets both deltas negated and the page view gets dy as it is, so callers can use one sign
// convention for either.
void MenuLayer::scrollBy(double dy, double dx) {
  if (mapShown()) {
    map_->scrollBy(-dy, -dx);
  } else {
    view_.scrollBy(dy);
  }
}

bool MenuLayer::mapShown() const { return shown() && map_->root()->visible; }

std::optional<std::string> MenuLayer::mapRoomAt(gfx::Vec2 windowPoint) const {
  return mapShown() ? map_->roomAt(windowPoint) : std::nullopt;
}

std::optional<std::string> MenuLayer::mapCharacterAt(gfx::Vec2 windowPoint) const {
  const auto c = mapShown() ? map_->characterAt(windowPoint) : std::nullopt;
  return c ? std::optional<std::string>(world::itemTypeName(*c)) : std::nullopt;
}

void MenuLayer::setMapTip(const std::optional<std::string>& text, gfx::Vec2 windowPoint) {
  map_->setTip(text, windowPoint);
}

void MenuLayer::updateMap(const MenuLayerFrame& f) {
  // The map is drawn in window pixels, not the game's big ones, so it shows a useful stretch of
  // the world; tall windows draw it larger.
  const double scale = std::max(1.0, std::floor(f.windowSize.y / 600));
  // A window 1300 high gives a scale of 2 and a layout 650 high; below 1200 the scale stays 1.
  const gfx::Vec2 layoutSize{f.windowSize.x / scale, f.windowSize.y / scale};
  map::MapInputs in = f.map ? *f.map : map::MapInputs{};
  in.availableWidth = layoutSize.x;
  const std::string key = mapKey(in, layoutSize, f.spriteOption);
  if (key == mapKey_) {
    return;
  }
  // Stored before the build, so inputs that make it throw are tried once and not again on every
  // frame; the next attempt waits for a changed key.
  mapKey_ = key;
  try {
    render::MapDrawingStyle style;
    style.theme = mapTheme(f.spriteOption);
    map_->show(render::buildMapDrawing(map::buildMapData(in), style), layoutSize, scale);
  } catch (...) {
    mapFailure_ = std::current_exception();
  }
}

// Works on a copy and leaves the caller's page alone. The heading becomes one or two text blocks
// at the front, and key inputs and text cursors become plain markdown, so the view needs no
// special case for them.
ui::Page MenuLayer::drawable(const ui::Page& page, std::string_view hovered) {
  ui::Page out = page;
  if (page.heading) {
    ui::TitleHeading h = *page.heading;
    if (hovered == "quib") {
      h.quibSprite = h.quibWalkingSprite;
    } else if (hovered == "dorl") {
      h.dorlSprite = h.dorlWalkingSprite;
    }
    std::vector<ui::PageElement> top;
    ui::TextBlock title;
    title.centred = true;
    title.text.style.doubleHeight = true;
    title.text.style.tone = ui::Tone::highlight;
    // Both characters are markdown images floated to the sides, inside the same block as the title
    // they flank.
    title.text.markdown =
        "![](" + h.quibSprite + "?float-left)![](" + h.dorlSprite + "?float-right)" + h.title;
    top.emplace_back(title);
    if (h.subtitle) {
      top.emplace_back(ui::TextBlock{*h.subtitle, true});
    }
    out.elements.insert(out.elements.begin(), top.begin(), top.end());
    out.heading.reset();
  }
  for (auto& element : out.elements) {
    auto* m = std::get_if<ui::MenuItem>(&element);
    auto* v = m ? std::get_if<ui::ValueText>(&m->value) : nullptr;
    if (!v) {
      continue;
    }
    if (!v->inputs.empty()) {
      v->text = inputsText(*v);
      // Emptied because the text now carries them.
      v->inputs.clear();
    }
    if (v->cursor) {
      // The underscore is escaped so that it shows as a cursor instead of starting emphasis: "ab"
      // becomes "ab \_", and an empty value shows the cursor alone. Flashing is a style of the
      // whole text, so the value blinks with it.
      v->text.markdown += v->text.markdown.empty() ? "\\_" : " \\_";
      v->text.style.flashing = true;
      v->cursor = false;
    }
  }
  return out;
}

void MenuLayer::update(const ui::Page& page, const state::GameMenusSlice& menus,
                       const MenuLayerFrame& f) {
  holder_->visible = !page.menuId.empty();
  windowHeight_ = f.totalUpscale > 0 ? f.windowSize.y / f.totalUpscale : f.windowSize.y;
  if (!holder_->visible) {
    heading_.reset();
    hovered_.reset();
    map_->root()->visible = false; // opening it again centres it afresh
    return;
  }
  // What the mouse is over is read from the last drawing: the page it will be drawn on next.
  hovered_.reset();
  // Needs the heading of the previous drawing as well as this page's, so a title's first frame has
  // nobody hovered.
  if (f.pointer && page.heading && heading_) {
    if (const auto sprite = view_.spriteAt(*f.pointer)) {
      for (const char* who : {"quib", "dorl"}) {
        if (*sprite == textureOf(*heading_, who)) {
          hovered_ = who;
        }
      }
    }
  }
  // themeFor_ starts empty, so the first shown page also comes through here and sets the theme.
  if (themeFor_ != f.spriteOption) {
    themeFor_ = f.spriteOption;
    theme_ = render::uiTheme(f.spriteOption);
    sprites_.setOption(f.spriteOption);
  }
  sprites_.advance(f.elapsedMs);
  const bool isMap = page.menuId == "map";
  view_.root().visible = !isMap;
  // Runs on entering and on leaving the map. Clearing the key makes updateMap rebuild for the view
  // that was just reset, even if the inputs are the same as last time.
  if (map_->root()->visible != isMap) {
    map_->root()->visible = isMap;
    map_->reset();
    mapKey_.clear();
    if (isMap) {
      core::logInfo("open map");
    }
  }
  if (isMap) {
    updateMap(f);
    return;
  }
  ui::PageViewInput in;
  if (const state::MenuEntry* top = state::topMenu(menus)) {
    in.focusedItemId = top->focussedItemId;
    in.scrollableSelection = top->scrollableSelection;
  }
  in.windowSize = {f.windowSize.x / f.totalUpscale, f.windowSize.y / f.totalUpscale};
  in.totalUpscale = f.totalUpscale;
  in.handheld = f.handheld;
  in.rotate90 = f.rotate90;
  in.theme = &theme_;
  in.timeMs = f.nowMs;
  const ui::Page shown = drawable(page, hovered_.value_or(""));
  view_.update(shown, in);
  heading_ = page.heading;
  // Remembers the walking sprite as the one drawn. Otherwise the next frame would compare the
  // texture under the mouse with the standing one, lose the hover and make the character flicker
  // between the two.
  if (heading_ && hovered_) {
    (*hovered_ == "quib" ? heading_->quibSprite : heading_->dorlSprite) =
        *hovered_ == "quib" ? heading_->quibWalkingSprite : heading_->dorlWalkingSprite;
  }
}

std::string MenuLayer::textureOf(const ui::TitleHeading& h, std::string_view character) {
  // The view's sprite queries work with texture names, while the heading holds whole directives,
  // so the texture is parsed out.
  return ui::parseSpriteDirective(character == "quib" ? h.quibSprite : h.dorlSprite).texture;
}

std::optional<gfx::Vec2> MenuLayer::headingCentre(std::string_view character) const {
  if (!heading_ || !shown()) {
    return std::nullopt;
  }
  return view_.spriteCentre(textureOf(*heading_, character));
}

menus::PageLayout MenuLayer::layout() const {
  menus::PageLayout out;
  // The page view is hidden behind the map, so its item boxes must not steer paging here; only the
  // window height is given.
  if (mapShown()) {
    out.windowHeight = windowHeight_;
    return out;
  }
  for (const ui::ItemBox& b : view_.itemBoxes()) {
    out.items.push_back({b.id, b.top, b.height, b.scrollArea, b.selectable});
  }
  out.scrollAreaHeight = view_.scrollAreaHeight();
  out.windowHeight = windowHeight_;
  return out;
}

std::optional<std::string> MenuLayer::itemAt(gfx::Vec2 windowPoint) const {
  return shown() && !mapShown() ? view_.itemAt(windowPoint) : std::nullopt;
}

// The map is all background: a click anywhere on it goes back.
bool MenuLayer::outsideFrame(gfx::Vec2 windowPoint) const {
  return shown() && (mapShown() || view_.outsideFrame(windowPoint));
}

} // namespace vrw::app
