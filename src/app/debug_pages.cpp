/*
 * Lays out two tall scenes of text, rectangles and pictures. A Column keeps the y of the next free
 * place: its rows move y themselves, while code that places things freely draws from y and then
 * adds the height it used, so sections must be built in the order they appear. The page's height
 * is read from the column at the end. Nothing is kept between calls, so a change of option, filter
 * or window width takes a new page.
 */
#include "app/debug_pages.hpp"

#include "render/colour_rules.hpp"
#include "render/lut.hpp"
#include "render/palette.hpp"
#include "ui/font.hpp"
#include "ui/text_node.hpp"
#include "ui/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vrw::app {

namespace {

constexpr double margin = 8;
constexpr double line = 10;
constexpr gfx::Colour headingColour = 0xFFD700;
constexpr gfx::Colour dimColour = 0x9B9B9B;
constexpr gfx::Colour highlightColour = 0x40FF80;

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string hex(std::uint32_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", rgb);
  return buf;
}

// Lays texts and pictures out top to bottom.
class Column {
public:
  Column(const ui::Font& font, gfx::Container& root) : font_(font), root_(root) {}

  // Leaves y alone, so callers that place texts side by side must move it themselves.
  std::shared_ptr<ui::TextNode> text(const std::string& s, gfx::Colour colour, double x, double at,
                                     double scale = 1, bool doubleHeight = false) {
    ui::TextStyle style;
    style.colour = colour;
    style.doubleHeight = doubleHeight;
    auto node = std::make_shared<ui::TextNode>(&font_, s, style);
    node->position = {x, at};
    node->scale = {scale, scale};
    root_.addChild(node);
    return node;
  }
  // A line of text at the left margin; y moves below it.
  std::shared_ptr<ui::TextNode> row(const std::string& s, gfx::Colour colour = 0xFFFFFF,
                                    double scale = 1, bool doubleHeight = false) {
    auto node = text(s, colour, margin, y, scale, doubleHeight);
    // The node's height is taken before scaling, so it is multiplied here: a height of 10 at scale
    // 2 moves y by 22.
    y += node->height() * scale + 2;
    return node;
  }
  // Long lists as a few tall texts rather than thousands of small ones.
  void rows(const std::vector<std::string>& lines, gfx::Colour colour = 0xFFFFFF) {
    constexpr std::size_t chunk = 100;
    for (std::size_t i = 0; i < lines.size(); i += chunk) {
      std::string joined;
      for (std::size_t j = i; j < std::min(lines.size(), i + chunk); ++j) {
        joined += (j > i ? "\n" : "") + lines[j];
      }
      // No space is added between chunks, so 250 lines make three texts (100, 100 and 50) that
      // read as one list; the 2 comes once, after the last.
      auto node = text(joined, colour, margin, y);
      y += node->height();
    }
    y += 2;
  }
  void gap(double h = line) { y += h; }

  double y = margin;

private:
  const ui::Font& font_;
  gfx::Container& root_;
};

// The tile holds two 8-pixel squares each way, so it repeats without a seam. Pixel (8, 0) gives 1,
// the darker grey; (8, 8) gives 2, the lighter.
gfx::Texture checkerboard() {
  image::Image im(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      im.setPixel(x, y, (x / 8 + y / 8) % 2 ? 0x404040FF : 0x606060FF);
    }
  }
  return gfx::Texture::fromImage(im);
}

bool isSwopColour(const std::string& name) {
  return name.starts_with("swop_") || name.starts_with("shadow_");
}

void swatches(Column& c, gfx::Container& root, const render::Palette& palette, double width) {
  std::vector<const render::NamedColour*> ordered;
  // Two passes put the swop and shadow colours after the others while keeping the palette's order
  // within each group; the four names tested below are left out of both.
  for (bool swops : {false, true}) {
    for (const auto& n : palette.colours()) {
      if (n.name == "replaceLight" || n.name == "replaceDark" || n.name == "ss_alphaKey" ||
          n.name == "ss_background" || isSwopColour(n.name) != swops) {
        continue;
      }
      ordered.push_back(&n);
    }
  }
  // Each swatch: the colour, its name, its hex and Display-P3 values.
  constexpr double swatchWidth = 392;
  // At least one, since perRow is a divisor below. A width of 1200 gives 1184 / 392, so 3.
  const int perRow = std::max(1, static_cast<int>((width - 2 * margin) / swatchWidth));
  auto fills = std::make_shared<gfx::Graphics>();
  root.addChild(fills);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // With 3 per row, swatch 7 falls in column 1 of row 2, so 48 below the start.
    const double x = margin + static_cast<double>(i % perRow) * swatchWidth;
    const double y = c.y + static_cast<double>(i / perRow) * 24;
    const auto& n = *ordered[i];
    const std::uint32_t rgb = render::toHex(n.colour);
    fills->fillRect({x, y, 20, 20}, rgb);
    fills->strokeRect({x, y, 20, 20}, 1, 0x606060);
    c.text(n.name, 0xFFFFFF, x + 24, y);
    c.text(hex(rgb) + " color(display-p3 " + fixed(n.colour.r / 255, 3) + " " +
               fixed(n.colour.g / 255, 3) + " " + fixed(n.colour.b / 255, 3) + ")",
           dimColour, x + 24, y + 10);
  }
  // Rounds up so that a part-filled last row counts: 7 swatches at 3 per row take 3 rows, 72, plus
  // 4 of space.
  c.y += std::ceil(static_cast<double>(ordered.size()) / perRow) * 24 + 4;
}

// The symbols come from the font's own list of code points, so a glyph added to the font turns up
// here without a change.
void fontSpecimen(Column& c, const ui::Font& font, double width) {
  const std::string lower = "pack my box with five dozen liquor jugs";
  std::string upper = "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS 0123456789";
  std::u32string symbols;
  for (char32_t cp : font.codePoints()) {
    const bool alnum = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                       (cp >= '0' && cp <= '9') || cp == ' ';
    if (!alnum) {
      symbols += cp;
    }
  }
  const auto cellsPerLine = static_cast<std::size_t>((width - 2 * margin) / ui::Font::cellSize);
  std::vector<std::string> upperLines = {upper};
  for (std::size_t i = 0; i < symbols.size(); i += cellsPerLine) {
    // Cutting by code point before encoding keeps multi-byte characters whole; substr shortens the
    // last piece.
    upperLines.push_back(ui::encodeUtf8(symbols.substr(i, cellsPerLine)));
  }
  for (double scale : {1.0, 2.0}) {
    for (bool tall : {false, true}) {
      c.row(lower, 0xFFFFFF, scale, tall);
      for (const std::string& l : upperLines) {
        // At scale 2, lines too wide for the window are skipped, counting 16 units a cell: a line
        // of 50 cells needs a width above 800.
        if (scale == 1 || font.cells(l) * 16 < width) {
          c.row(l, 0xFFFFFF, scale, tall);
        }
      }
    }
  }
  auto fox = c.row("The Quick Brown Fox Jumps Over The Lazy Dog");
  auto underline = std::make_shared<gfx::Graphics>();
  underline->fillRect({0, 9, fox->width(), 1}, 0xFFFFFF);
  fox->addChild(underline);
}

// The checkerboard goes in first, to show through the sheet's transparent parts, then the picture,
// then the outlines. The holder carries all three to the column's place, so frame positions need
// only the upscale.
void sheetPicture(Column& c, gfx::Container& root, const render::Spritesheet& sheet,
                  const SpritesPageOptions& o) {
  const double s = o.upscale;
  const double w = sheet.image.width * s, h = sheet.image.height * s;
  auto holder = std::make_shared<gfx::Container>();
  holder->position = {margin, c.y};
  root.addChild(holder);
  holder->addChild(std::make_shared<gfx::TilingSprite>(checkerboard(), w, h));
  auto picture = std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(sheet.image));
  picture->scale = {s, s};
  holder->addChild(picture);
  auto outlines = std::make_shared<gfx::Graphics>();
  holder->addChild(outlines);
  for (const auto& [id, f] : sheet.data.frames) {
    // The rectangles are scaled here rather than by the node, so outlines stay 1 or 2 wide at any
    // upscale: at 2, a frame at x 10 and 16 wide becomes x 20 and 32 wide.
    const gfx::Rect r{f.x * s, f.y * s, f.w * s, f.h * s};
    // A case-sensitive search anywhere in the id. With no filter nothing matches and nothing is
    // dimmed, so each frame gets the thin outline.
    const bool matches = !o.filter.empty() && id.find(o.filter) != std::string::npos;
    if (!o.filter.empty() && !matches) {
      outlines->fillRect(r, 0x000000, 0.6); // dimmed
    }
    outlines->strokeRect(r, matches ? 2 : 1, matches ? highlightColour : 0xFF00FF,
                         matches ? 1 : 0.5);
  }
  c.y += h + margin;
}

// Looks up each animation's frames in the sheet and stops at the first absent one, whose id then
// replaces the speed in the line.
std::vector<std::string> animationLines(const render::Spritesheet& sheet) {
  std::vector<std::string> lines;
  for (const auto& [name, a] : sheet.data.animations) {
    std::string missing;
    for (const std::string& f : a.frames) {
      if (!sheet.hasFrame(f)) {
        missing = f;
        break;
      }
    }
    std::string l = name + "  " + std::to_string(a.frames.size()) + "\u00A0frames  ";
    l += missing.empty() ? "speed:\u00A0" + fixed(a.animationSpeed, 2) : "missingFrame: " + missing;
    lines.push_back(std::move(l));
  }
  return lines;
}

// Applies the same filter test as sheetPicture, so the list holds the ids highlighted there; an
// empty filter lists them all.
std::vector<std::string> spriteLines(const render::Spritesheet& sheet, const std::string& filter) {
  std::vector<std::string> lines;
  for (const auto& [id, f] : sheet.data.frames) {
    if (!filter.empty() && id.find(filter) == std::string::npos) {
      continue;
    }
    std::string l = id + "  " + std::to_string(f.w) + "\u00A0x\u00A0" + std::to_string(f.h) + "  ";
    l += f.pivot ? "pivot: (" + std::to_string(f.pivot->x) + ",\u00A0" +
                       std::to_string(f.pivot->y) + ")"
                 : std::string("no pivot");
    l += "  @(" + std::to_string(f.x) + ",\u00A0" + std::to_string(f.y) + ")";
    lines.push_back(std::move(l));
  }
  return lines;
}

// With no slash, find_last_of gives npos and adding 1 wraps to 0, so the whole path is returned.
std::string sheetFileName(const render::SpriteOption& option) {
  const std::string path = render::sheetResourcePath(option.name);
  return path.substr(path.find_last_of('/') + 1);
}

} // namespace

std::string spritesPageOptionName(const render::SpriteOption& option) {
  return option.uncolourised ? "Two-Tone" : option.name;
}

// Pellish and any option outside the cycle go back to the first one. The chooser in
// buildSpritesPage ends its loop on meeting that option again, so a cycle that never came back to
// it would not end.
render::SpriteOption nextSpritesPageOption(const render::SpriteOption& option) {
  if (option.name == "Tessarel" && !option.uncolourised) {
    return {"Tessarel", true};
  }
  if (option.name == "Tessarel") {
    return {"Pellish", false};
  }
  return {"Tessarel", false};
}

render::Spritesheet spritesPageSheet(const render::SpriteOption& option,
                                     const render::SheetFetcher& fetch) {
  const std::string path = render::sheetResourcePath(option.name);
  render::Spritesheet base = render::prepareBaseSheet(option.name, fetch(path));
  if (!option.uncolourised) {
    return base;
  }
  return render::bakeRoomSheet(base, option, "jail", render::RoomColour{});
}

// The sheet must be the one made for o.option: the picture and lists come from the sheet, but the
// palette and file name come from the option.
DebugPage buildSpritesPage(const ui::Font& font, const render::Spritesheet& sheet,
                           const SpritesPageOptions& o, double windowWidth) {
  DebugPage page;
  page.root = std::make_shared<gfx::Container>();
  // Wide enough for the upscaled sheet and both margins: 600 wide at 2 needs 1216, which wins over
  // a window of 1000.
  page.width = std::max(windowWidth, sheet.image.width * o.upscale + 2 * margin);
  Column c(font, *page.root);

  c.row("Sprites", headingColour, 1, true);
  std::string skins = "F10 to cycle skins, or choose:";
  for (render::SpriteOption opt = {"Tessarel", false};;) {
    const std::string name = spritesPageOptionName(opt);
    skins += " " + (opt == o.option ? "[" + name + "]" : name);
    opt = nextSpritesPageOption(opt);
    if (opt == render::SpriteOption{"Tessarel", false}) {
      break;
    }
  }
  c.row(skins);
  c.row(std::to_string(sheet.data.frames.size()) + " sprites, " +
        std::to_string(sheet.data.animations.size()) + " animations");
  // The hint shows just when the field is empty and unfocused. When focused, an underscore stands
  // for the cursor, so "head" shows as "head_".
  const std::string filterShown = o.filter.empty() && !o.filterFocused
                                      ? "texture id..."
                                      : o.filter + (o.filterFocused ? "_" : "");
  c.row("Filter: " + filterShown + "   (/ to type, x clears)",
        o.filter.empty() && !o.filterFocused ? dimColour : 0xFFFFFF);
  std::string upscale = "Upscale:";
  for (int i = 1; i <= 8; ++i) {
    upscale += " " + (i == o.upscale ? "[" + std::to_string(i) + "x]" : std::to_string(i) + "x");
  }
  c.row(upscale + "   (keys 1-8)");
  c.row(sheetFileName(o.option), dimColour);
  c.gap();

  const render::SpritesheetMetaData& meta = render::metaForOption(o.option);
  swatches(c, *page.root, meta.palette, windowWidth);
  c.gap();
  fontSpecimen(c, font, windowWidth);
  c.gap();
  sheetPicture(c, *page.root, sheet, o);

  c.row("Animations", headingColour, 1, true);
  c.rows(animationLines(sheet));
  c.gap();
  c.row("Sprites", headingColour, 1, true);
  c.rows(spriteLines(sheet, o.filter));
  page.height = c.y + margin;
  return page;
}

DebugPage buildLutPage(const ui::Font& font, double windowWidth) {
  using render::SpriteOption;
  DebugPage page;
  page.root = std::make_shared<gfx::Container>();
  Column c(font, *page.root);
  c.row("LUTs", headingColour, 1, true);
  c.gap();

  // Each colour is paired with itself, so the first table shows the nearest of these thirteen
  // colours with no change of colour.
  std::vector<std::pair<render::Colour, render::Colour>> swops;
  for (const char* name :
       {"pureBlack", "shadow", "midGrey", "lightGrey", "white", "pastelBlue", "metallicBlue",
        "pink", "moss", "redShadow", "midRed", "lightBeige", "highlightBeige"}) {
    const render::Colour& colour = render::tessarelPalette().at(name);
    swops.emplace_back(colour, colour);
  }
  struct Shown {
    std::string label;
    render::Lut lut;
  };
  std::vector<Shown> luts;
  luts.push_back({"nearest colour", render::buildVoronoiLut(swops)});
  luts.push_back({"teleport Tessarel", render::lutForTeleport(SpriteOption{"Tessarel", false})});
  luts.push_back({"teleport Pellish", render::lutForTeleport(SpriteOption{"Pellish", false})});
  luts.push_back({"teleport two-tone", render::lutForTeleport(SpriteOption{"Tessarel", true})});
  luts.push_back({"death Tessarel", render::lutForDeath(SpriteOption{"Tessarel", false})});
  luts.push_back({"death Pellish", render::lutForDeath(SpriteOption{"Pellish", false})});
  luts.push_back({"death two-tone", render::lutForDeath(SpriteOption{"Tessarel", true})});

  constexpr double size = render::Lut::size;
  page.width = std::max(windowWidth, luts.size() * (size + margin) + margin);
  // Added to the root before the labels and tables so that it lies behind them. Its height is the
  // same sum that moves y at the end.
  auto black = std::make_shared<gfx::Graphics>();
  black->fillRect({0, c.y, page.width, size + 2 * line + margin}, 0x000000);
  page.root->addChild(black);
  for (std::size_t i = 0; i < luts.size(); ++i) {
    const double x = margin + static_cast<double>(i) * (size + margin);
    c.text(luts[i].label, 0xFFFFFF, x, c.y);
    image::Image im(render::Lut::size, render::Lut::size);
    // The image is made at the table's size because std::copy does no bounds check.
    std::copy(luts[i].lut.rgba().begin(), luts[i].lut.rgba().end(), im.pixels.begin());
    // Unset cells are transparent; show them as black.
    for (std::size_t p = 3; p < im.pixels.size(); p += 4) {
      im.pixels[p] = 255;
    }
    auto sprite = std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(im));
    sprite->position = {x, c.y + 2 * line};
    page.root->addChild(sprite);
  }
  c.y += size + 2 * line + margin;
  page.height = c.y;
  return page;
}

} // namespace vrw::app
