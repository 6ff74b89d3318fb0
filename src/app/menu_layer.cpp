#include "app/menu_layer.hpp"

#include "render/ui_theme.hpp"

#include <string_view>
#include <variant>

namespace vrw::app {

namespace {

// Key names such as "Shift+*" must reach the page as they are, not as Markdown.
std::string escapeMarkdown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_[]()!#<>~|").find(c) != std::string_view::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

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

} // namespace

MenuLayer::MenuLayer(const ui::Font& font, render::SheetFetcher fetch)
    : sprites_(std::move(fetch)), view_(font, sprites_),
      holder_(std::make_shared<gfx::Container>()) {
  holder_->addChild(view_.rootPointer());
  holder_->visible = false;
}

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
      v->inputs.clear();
    }
    if (v->cursor) {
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
    return;
  }
  // What the mouse is over is read from the last drawing: the page it will be drawn on next.
  hovered_.reset();
  if (f.pointer && page.heading && heading_) {
    if (const auto sprite = view_.spriteAt(*f.pointer)) {
      for (const char* who : {"quib", "dorl"}) {
        if (*sprite == textureOf(*heading_, who)) {
          hovered_ = who;
        }
      }
    }
  }
  if (themeFor_ != f.spriteOption) {
    themeFor_ = f.spriteOption;
    theme_ = render::uiTheme(f.spriteOption);
    sprites_.setOption(f.spriteOption);
  }
  sprites_.advance(f.elapsedMs);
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
  if (heading_ && hovered_) {
    (*hovered_ == "quib" ? heading_->quibSprite : heading_->dorlSprite) =
        *hovered_ == "quib" ? heading_->quibWalkingSprite : heading_->dorlWalkingSprite;
  }
}

std::string MenuLayer::textureOf(const ui::TitleHeading& h, std::string_view character) {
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
  for (const ui::ItemBox& b : view_.itemBoxes()) {
    out.items.push_back({b.id, b.top, b.height, b.scrollArea, b.selectable});
  }
  out.scrollAreaHeight = view_.scrollAreaHeight();
  out.windowHeight = windowHeight_;
  return out;
}

std::optional<std::string> MenuLayer::itemAt(gfx::Vec2 windowPoint) const {
  return shown() ? view_.itemAt(windowPoint) : std::nullopt;
}

bool MenuLayer::outsideFrame(gfx::Vec2 windowPoint) const {
  return shown() && view_.outsideFrame(windowPoint);
}

} // namespace vrw::app
