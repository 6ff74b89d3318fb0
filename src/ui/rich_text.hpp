#pragma once

// Markdown (the game's dialect) laid out in the bitmap font: paragraphs, emphasis, strong (also
// between pairs of tildes), headings, lists, quotes, rules, preformatted blocks and game
// sprites floated into the text, word-wrapped to a width.
#include "gfx/scene.hpp"
#include "ui/page.hpp"
#include "ui/sprite_provider.hpp"
#include "ui/text_picture.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::ui {

class Font;
struct Theme;

struct RichOptions {
  double width = 256; // wrap width in pixels
  TextStyle style;    // the base style of every run
  const Theme* theme = nullptr;
  // A dialog's own colours for strong and emphasised text.
  std::optional<std::uint32_t> strongColour;
  std::optional<std::uint32_t> emphasisColour;
  bool centred = false; // each line centred in the width
  bool dimmed = false;  // every colour dimmed (disabled items)
};

struct PlacedSprite {
  SpriteDirective sprite;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A link's address and where its text lies, one rectangle per line.
struct RichLink {
  std::string url;
  std::vector<gfx::Rect> rects;
};

struct RichLayout {
  TextPicture picture; // glyphs and boxes, in the layout's own pixels
  std::vector<PlacedSprite> sprites;
  std::vector<RichLink> links;
  double width = 0;  // right edge of what was placed
  double height = 0; // bottom of the last line or float, whichever is lower
  int lines = 0;
};

// The dialect's fixes before CommonMark reads the text: spaces inside a sprite directive's
// source are dropped, so "![](texture-bag ?float-left)" is a sprite.
std::string normaliseMarkdown(std::string_view markdown);

// Sprites are measured through the provider; without one (or for an unknown sprite) the
// directive's source is shown as text in brackets.
RichLayout layoutRichText(const Font& font, SpriteProvider* sprites, std::string_view markdown,
                          const RichOptions& options);

// The layout as nodes: one picture for all its text (unless the caller draws the text itself,
// merged with other text), plus a node per sprite.
std::shared_ptr<gfx::Container> makeRichNode(const Font& font, SpriteProvider* sprites,
                                             const RichLayout& layout, bool withText = true);

} // namespace vrw::ui
