/*
 * Lays Markdown out as glyphs, boxes, sprites and link areas at pixel positions, and builds a
 * scene node from the result. layoutRichText parses the normalised source with cmark and hands the
 * tree to Walker, which has an InlineCollector turn each text block into tokens and passes them to
 * Flow. Flow keeps the running y, the current line and the floats at both sides, so blocks must
 * reach it in reading order, each between beginBlock and endBlock. A link's number is its index in
 * Walker's address list; tokens and glyphs carry it until Flow::finish gathers their cells into
 * clickable areas.
 */
#include "ui/rich_text.hpp"

#include "ui/font.hpp"
#include "ui/theme.hpp"
#include "ui/utf8.hpp"

#include <algorithm>
#include <cmark.h>
#include <cmath>

namespace vrw::ui {

namespace {

// Least layout width, and the gap kept beside and under a floated sprite; a thematic break is half
// of this thick.
constexpr double blockSize = 8;

// One step of a line. Only words carry text, with colours kept at the same length because
// placeWord indexes both together. A hyphenBreak comes only from markHyphenBreaks(), and link is
// -1 outside links.
struct Token {
  enum class Kind : std::uint8_t { word, space, hyphenBreak, lineBreak, sprite };
  Kind kind = Kind::word;
  std::u32string text;
  std::vector<std::uint32_t> colours; // one per code point
  SpriteDirective sprite;
  int link = -1;
};

// The space a float takes up, margins and gap included, in layout pixels.
struct Rect {
  double x, y, w, h;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

// Digits do not count, so in "1- 2" the hyphen and the space stay as written.
bool isLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F);
}

// Collects the inline content of a block as words, spaces and sprites with their colours.
class InlineCollector {
public:
  InlineCollector(const RichOptions& o, const Theme& t, std::uint32_t base)
      : options_(o), theme_(t), base_(base) {}

  std::vector<Token> tokens;
  std::vector<std::string>* links = nullptr; // where link addresses are collected

  void walk(cmark_node* node) {
    for (cmark_node* n = cmark_node_first_child(node); n != nullptr; n = cmark_node_next(n)) {
      visit(n);
    }
  }
  // A colour given here overrides bold, spans and rainbow, and does not use up a rainbow colour,
  // since current() is not called.
  void text(std::string_view utf8, std::optional<std::uint32_t> colour = std::nullopt) {
    const std::u32string cps = decodeUtf8(utf8);
    for (std::size_t i = 0; i < cps.size(); ++i) {
      const char32_t c = cps[i];
      // The state outlives this call, so bold opened in one text node can close in a later one of
      // the same block. A single tilde is an ordinary character.
      if (c == '~' && i + 1 < cps.size() && cps[i + 1] == '~' && !inCode_) {
        tildeStrong_ = !tildeStrong_;
        ++i;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n') {
        space();
        continue;
      }
      if (zeroWidth(c)) {
        continue;
      }
      // A change of link starts a new token even without a space. The pieces are drawn side by
      // side, but Flow measures them one by one, so a line may break between them.
      if (tokens.empty() || tokens.back().kind != Token::Kind::word ||
          tokens.back().link != link_) {
        tokens.push_back({});
        tokens.back().link = link_;
      }
      tokens.back().text.push_back(c);
      tokens.back().colours.push_back(colour ? *colour : current());
    }
  }
  void space() {
    // Leading spaces are dropped and runs collapse to one token.
    if (!tokens.empty() && tokens.back().kind != Token::Kind::space) {
      tokens.push_back({Token::Kind::space, {}, {}, {}});
    }
  }
  void lineBreak() { tokens.push_back({Token::Kind::lineBreak, {}, {}, {}}); }

  // "dough- nuts": the hyphen and space are a place to break, gone when the line does not.
  void markHyphenBreaks() {
    // Adding 2 to i, rather than subtracting it from the size, keeps a list of fewer than two
    // tokens from wrapping round.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      Token& w = tokens[i];
      // The length test leaves at least one letter in the word once its hyphen is removed.
      if (w.kind == Token::Kind::word && w.text.size() > 1 && w.text.back() == '-' &&
          isLetter(w.text[w.text.size() - 2]) && tokens[i + 1].kind == Token::Kind::space &&
          tokens[i + 2].kind == Token::Kind::word && isLetter(tokens[i + 2].text.front())) {
        w.text.pop_back();
        w.colours.pop_back();
        tokens[i + 1].kind = Token::Kind::hyphenBreak;
      }
    }
  }

private:
  std::uint32_t current() {
    // Order of precedence: tilde bold, then the innermost open node or span, then rainbow, then
    // the base colour.
    if (tildeStrong_) {
      return strongColour();
    }
    if (!stack_.empty()) {
      return stack_.back();
    }
    // The index moves on once per rainbow-coloured code point, so spaces and bold letters use up
    // no colour. With three colours and letters = 4 the first four letters get colours 0, 1, 2, 0
    // and the rest the base colour. Each block has its own collector and so starts again at 0.
    if (const auto& r = options_.style.rainbow;
        r && !r->colours.empty() && (!r->letters || rainbowIndex_ < *r->letters)) {
      return r->colours[rainbowIndex_++ % r->colours.size()];
    }
    return base_;
  }
  std::uint32_t strongColour() const { return options_.strongColour.value_or(theme_.strong); }

  // The one tag of the dialect: <span class="quib"> … </span> colours a character's name in
  // its own colour. Any other markup shows as written.
  void inlineTag(const char* literal) {
    const std::string_view tag = literal != nullptr ? literal : "";
    static constexpr std::pair<std::string_view, Tone> classes[] = {
        {"<span class=\"quib\">", Tone::quib},
        {"<span class=\"dorl\">", Tone::dorl},
        {"<span class=\"highlight\">", Tone::highlight},
        {"<span class=\"warning\">", Tone::warning}};
    for (const auto& [open, tone] : classes) {
      // The whole tag is compared, so other quotes or an extra space make it show as text.
      if (tag == open) {
        stack_.push_back(theme_.tone(tone));
        ++spans_;
        return;
      }
    }
    // Counting open spans keeps a stray closing tag from popping a colour that bold or a link
    // pushed; it is shown as text instead.
    if (tag == "</span>" && spans_ > 0) {
      stack_.pop_back();
      --spans_;
      return;
    }
    text(literal);
  }

  void visit(cmark_node* n) {
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT: text(cmark_node_get_literal(n)); break;
    case CMARK_NODE_HTML_INLINE: inlineTag(cmark_node_get_literal(n)); break;
    case CMARK_NODE_CODE:
      // Keeps "~~" literal inside a code span.
      inCode_ = true;
      text(cmark_node_get_literal(n));
      inCode_ = false;
      break;
    case CMARK_NODE_SOFTBREAK: space(); break;
    case CMARK_NODE_LINEBREAK: lineBreak(); break;
    case CMARK_NODE_STRONG:
      stack_.push_back(strongColour());
      walk(n);
      stack_.pop_back();
      break;
    case CMARK_NODE_EMPH:
      stack_.push_back(options_.emphasisColour.value_or(theme_.emphasis));
      walk(n);
      stack_.pop_back();
      break;
    case CMARK_NODE_LINK: {
      const int outer = link_;
      if (links != nullptr) {
        const char* url = cmark_node_get_url(n);
        // The number is the index the address is about to take, so it must be read before the
        // push. An absent address still gets an entry, which keeps later numbers in step.
        link_ = static_cast<int>(links->size());
        links->push_back(url != nullptr ? url : "");
      }
      stack_.push_back(theme_.tone(Tone::highlight));
      walk(n);
      stack_.pop_back();
      link_ = outer;
      break;
    }
    // The image's address is the sprite directive; its alternative text is not walked and so not
    // shown.
    case CMARK_NODE_IMAGE: {
      const char* url = cmark_node_get_url(n);
      Token t{Token::Kind::sprite, {}, {}, parseSpriteDirective(url != nullptr ? url : "")};
      t.sprite.twoTone = theme_.twoTone;
      tokens.push_back(std::move(t));
      break;
    }
    default: walk(n); break;
    }
  }

  const RichOptions& options_;
  const Theme& theme_;
  std::uint32_t base_;
  std::vector<std::uint32_t> stack_;
  bool tildeStrong_ = false;
  bool inCode_ = false;
  int link_ = -1;
  std::size_t rainbowIndex_ = 0;
  int spans_ = 0; // open <span> tags
};

// Places blocks one below the other, lines within them, and floats at the sides.
class Flow {
public:
  // The options are held by reference and must outlive this object.
  Flow(const Font& /*font*/, SpriteProvider* sprites, const RichOptions& options)
      : sprites_(sprites), options_(options), width_(std::max(blockSize, options.width)) {
    scaleX_ = options.style.doubleWidth ? 2 : 1;
    scaleY_ = options.style.doubleHeight ? 2 : 1;
  }

  RichLayout out;

  void beginBlock(bool clearFloats, double marginAbove = 0) {
    if (started_) {
      // The margin below a block is added only when another block follows, so the last one does
      // not add to the layout's height.
      y_ += pendingMargin_;
    }
    pendingMargin_ = 0;
    started_ = true;
    y_ += marginAbove;
    if (clearFloats) {
      // Margins are added before the floats are cleared, so a float can swallow them: with y at
      // 40, a margin of 8 and a float ending at 60, the block starts at 60, not 68.
      y_ = std::max({y_, bottom(left_), bottom(right_)});
    }
  }
  // Replaces the pending margin rather than adding to it, which lets a list call this again to
  // take away an item's own margin.
  void endBlock(double marginBelow) { pendingMargin_ = marginBelow; }

  // Lays out words; `prefix` starts the first line and later lines hang under its end.
  void paragraph(const std::vector<Token>& tokens, int scaleY, const std::vector<Token>& prefix,
                 bool centred) {
    // The two scales multiply: a level 2 heading in double-height style is four times the normal
    // height.
    lineScaleY_ = scaleY_ * scaleY;
    centred_ = centred;
    // The last block's hanging indent (a list item's) must not carry over into this one.
    hanging_ = 0;
    startLine();
    for (const Token& t : prefix) {
      if (t.kind == Token::Kind::space) {
        x_ += cellW();
      } else {
        placeWord(t);
      }
    }
    // Later lines start where the prefix ended: "•" and its space make 2 cells, "10." and its
    // space 4.
    hanging_ = x_ - lineLeft_;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      switch (t.kind) {
      // A space is only remembered, and dropped at the start of a line, so neither line ends nor
      // line starts carry blank cells.
      case Token::Kind::space: pendingSpace = !lineGlyphs_.empty(); break;
      case Token::Kind::lineBreak:
        newLine();
        // The extra line height leaves an empty line, so a hard break looks like a paragraph
        // break.
        y_ += lineH();
        startLine();
        pendingSpace = false;
        break;
      case Token::Kind::hyphenBreak: {
        // Asks whether the second half still fits on this line. For "dough- nuts" with 9 cells
        // free from the line's start, 5 + 4 fits and the halves join as "doughnuts"; with 8,
        // "dough-" ends the line and "nuts" starts the next.
        const double next = i + 1 < tokens.size() ? wordWidth(tokens[i + 1]) : 0;
        if (x_ + next > lineRight_ + 0.001) {
          Token dash{Token::Kind::word, U"-", {lineColour()}, {}};
          placeWord(dash);
          newLine();
        }
        pendingSpace = false;
        break;
      }
      case Token::Kind::sprite: placeSprite(t.sprite); break;
      case Token::Kind::word: {
        const double w = wordWidth(t) + (pendingSpace ? cellW() : 0);
        // The pending space counts towards the width and is dropped when the word wraps. The 0.001
        // lets a word that fits exactly stay despite rounding.
        if (!lineGlyphs_.empty() && x_ + w > lineRight_ + 0.001) {
          newLine();
          pendingSpace = false;
        }
        if (pendingSpace) {
          x_ += cellW();
        }
        pendingSpace = false;
        placeWord(t);
        break;
      }
      }
    }
    // Closes the last line, centring it if asked; does nothing when that line is empty.
    newLine();
  }

  // One box across the width with lines of literal text on it, wrapped by character.
  void preformatted(std::string_view text, std::uint32_t ink, std::uint32_t paper) {
    std::vector<std::u32string> lines{{}};
    for (char32_t c : decodeUtf8(text)) {
      if (c == '\n') {
        lines.emplace_back();
      } else if (!zeroWidth(c)) {
        lines.back().push_back(c == '\t' ? U' ' : c);
      }
    }
    // Trailing empty lines go, but one line is kept, so an empty block still shows a box.
    while (lines.size() > 1 && lines.back().empty()) {
      lines.pop_back();
    }
    // Two pixels stay free at each side. If a cell were 8 wide, a width of 100 would give (100 -
    // 4) / 8 = 12 characters a row.
    const int perLine = std::max(1, static_cast<int>((width_ - 4) / cellW()));
    const double top = y_;
    y_ += 2;
    for (const auto& line : lines) {
      std::size_t i = 0;
      // The body runs at least once, so an empty line still takes up a row.
      do {
        for (int k = 0; k < perLine && i < line.size(); ++k, ++i) {
          out.picture.glyphs.push_back({line[i], static_cast<int>(2 + k * cellW()),
                                        static_cast<int>(y_), colour(ink), scaleX_, scaleY_});
        }
        y_ += Font::lineHeight * scaleY_;
        ++out.lines;
      } while (i < line.size());
    }
    y_ += 2;
    // Added after the glyphs because its height is known only once the lines have been placed.
    out.picture.boxes.push_back({0, static_cast<int>(top), static_cast<int>(width_),
                                 static_cast<int>(y_ - top), colour(paper)});
    out.width = std::max(out.width, width_);
  }

  void bar(double height, std::uint32_t c) {
    out.picture.boxes.push_back(
        {0, static_cast<int>(y_), static_cast<int>(width_), static_cast<int>(height), colour(c)});
    y_ += height;
    out.width = std::max(out.width, width_);
  }

  RichLayout finish(std::vector<std::string> urls) {
    // Must come before the glyph loop, which looks links up by their number.
    for (auto& url : urls) {
      out.links.push_back({std::move(url), {}});
    }
    for (const auto& g : out.picture.glyphs) {
      if (g.link < 0 || g.link >= static_cast<int>(out.links.size())) {
        continue;
      }
      auto& rects = out.links[static_cast<std::size_t>(g.link)].rects;
      const gfx::Rect cell{static_cast<double>(g.x), static_cast<double>(g.y),
                           static_cast<double>(Font::cellSize * g.scaleX),
                           static_cast<double>(Font::lineHeight * g.scaleY)};
      // Cells on one row join when the gap is at most one cell, so the space between two words of
      // a link is clickable too. A wrapped link gets a new rectangle on each row.
      if (!rects.empty() && rects.back().y == cell.y &&
          rects.back().right() >= cell.x - cell.width) {
        rects.back() = rects.back().united(cell);
      } else {
        rects.push_back(cell);
      }
    }
    out.height = std::max({y_, bottom(left_), bottom(right_), out.height});
    for (const auto& s : out.sprites) {
      out.height = std::max(out.height, s.y + s.height);
    }
    out.picture.width = static_cast<int>(std::ceil(out.width));
    out.picture.height = static_cast<int>(std::ceil(out.height));
    // Moves the result out, so this can be called only once per Flow.
    return std::move(out);
  }

  std::uint32_t colour(std::uint32_t c) const {
    return options_.dimmed && options_.theme != nullptr ? options_.theme->dimmed(c) : c;
  }

private:
  double cellW() const { return Font::cellSize * scaleX_; }
  double lineH() const { return Font::lineHeight * lineScaleY_; }
  double wordWidth(const Token& t) const {
    return t.kind == Token::Kind::word ? static_cast<double>(t.text.size()) * cellW() : 0;
  }
  std::uint32_t lineColour() const {
    return lineGlyphs_.empty() ? 0xFFFFFF : out.picture.glyphs[lineGlyphs_.back()].colour;
  }

  static double bottom(const std::vector<Rect>& floats) {
    double b = 0;
    for (const auto& f : floats) {
      b = std::max(b, f.bottom());
    }
    return b;
  }
  // The free span across [y, y + h) between the floats.
  std::pair<double, double> span(double y, double h) const {
    double l = 0, r = width_;
    for (const auto& f : left_) {
      // Touching edges do not overlap: a float ending at 40 leaves a line that starts at 40 its
      // full width.
      if (f.y < y + h && f.bottom() > y) {
        l = std::max(l, f.right());
      }
    }
    for (const auto& f : right_) {
      if (f.y < y + h && f.bottom() > y) {
        r = std::min(r, f.x);
      }
    }
    return {l, r};
  }
  // The first y from `y` down where a span of `need` pixels is free.
  double fitBelow(double y, double h, double need) const {
    // Steps y down to the nearest float bottom until the span is wide enough. With width 100, a
    // left float reaching x = 80 down to y = 40 and a need of 32, y = 0 offers only 20, so the
    // answer is 40. Callers cap need at the full width, so a row clear of floats is wide enough.
    for (int guard = 0; guard < 1000; ++guard) {
      const auto [l, r] = span(y, h);
      if (r - l >= need) {
        return y;
      }
      double next = 1e300;
      for (const auto* list : {&left_, &right_}) {
        for (const auto& f : *list) {
          if (f.bottom() > y) {
            next = std::min(next, f.bottom());
          }
        }
      }
      if (next == 1e300) {
        return y;
      }
      y = next;
    }
    return y;
  }

  void startLine() {
    // A line is not squeezed into less than four cells beside floats; it moves below them instead.
    y_ = fitBelow(y_, lineH(), std::min(width_, 4 * cellW()));
    const auto [l, r] = span(y_, lineH());
    lineLeft_ = l;
    lineRight_ = r;
    x_ = l + hanging_;
    lineGlyphs_.clear();
    lineHasContent_ = false;
  }
  void newLine() {
    // An empty line takes no height, so closing a line twice does no harm.
    if (lineGlyphs_.empty() && !lineHasContent_) {
      return;
    }
    if (centred_ && !lineGlyphs_.empty()) {
      const double used = x_ - lineLeft_;
      // Rounded down to keep glyphs on whole pixels: a span of 100 with 37 used shifts by 31.
      const int shift = static_cast<int>(std::floor((lineRight_ - lineLeft_ - used) / 2));
      for (std::size_t i : lineGlyphs_) {
        out.picture.glyphs[i].x += shift;
      }
      out.width = std::max(out.width, x_ + shift);
    }
    y_ += lineH();
    ++out.lines;
    startLine();
  }
  void placeWord(const Token& t) {
    const double avail = lineRight_ - lineLeft_ - hanging_;
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      // Splits only a word wider than a whole line; a shorter one was moved to the next line by
      // the caller. In a 10-cell line free of floats, a 25-cell word becomes rows of 10, 10 and 5.
      // Requiring a glyph on the line guarantees progress when not even one cell fits.
      if (x_ + cellW() > lineRight_ + 0.001 && !lineGlyphs_.empty() &&
          wordWidth(t) > avail + 0.001) {
        newLine();
      }
      lineGlyphs_.push_back(out.picture.glyphs.size());
      out.picture.glyphs.push_back({t.text[i], static_cast<int>(x_), static_cast<int>(y_),
                                    colour(t.colours[i]), scaleX_, lineScaleY_, t.link});
      x_ += cellW();
      out.width = std::max(out.width, x_);
    }
  }

  void placeSprite(const SpriteDirective& d) {
    std::optional<gfx::Vec2> size;
    if (sprites_ != nullptr) {
      size = sprites_->size(d);
    }
    // Without a provider, or when it gives no size, the texture's name is shown in brackets in
    // place of the sprite.
    if (!size) {
      placeWord(missingSprite(d));
      return;
    }
    const double w = size->x, h = size->y;
    if (d.stacked && stack_) {
      // Standing on the float before it: the float grows by the sprite's height and what
      // stood there moves down, so the pair never reaches over text laid out already.
      Rect& rect = (stack_->left ? left_ : right_)[stack_->rect];
      const PlacedSprite& base = out.sprites[stack_->first];
      // Centred on the sprite it stands on: a base at x = 10, 40 wide, puts a 16-wide sprite at
      // 22.
      const double x = std::round(base.x + (base.width - w) / 2);
      const double top = base.y;
      for (std::size_t i = stack_->first; i < out.sprites.size(); ++i) {
        out.sprites[i].y += h;
      }
      rect.h += h;
      out.sprites.push_back({d, x, top, w, h});
      return;
    }
    // Text already on the line was set against the old span, so the float goes below that line; on
    // an empty line it starts level with it.
    double top = lineGlyphs_.empty() ? y_ : y_ + lineH();
    using C = SpriteDirective::Clear;
    if (d.clear == C::left || d.clear == C::both) {
      top = std::max(top, bottom(left_));
    }
    if (d.clear == C::right || d.clear == C::both) {
      top = std::max(top, bottom(right_));
    }
    // A 32-pixel sprite without margins takes 40 pixels of width, so at the left edge text beside
    // it starts at x = 40.
    const double occupiedW = d.marginLeft + w + blockSize + d.marginRight;
    top = fitBelow(top, h, std::min(occupiedW, width_));
    const auto [l, r] = span(top, h);
    const bool leftSide = d.floatSide == SpriteDirective::Float::left;
    const double boxX = leftSide ? l : r - occupiedW;
    const Rect occupied{boxX, top, occupiedW, h + blockSize};
    auto& floats = leftSide ? left_ : right_;
    floats.push_back(occupied);
    // The sprite count is read before the push below, so it is this sprite's own index. Indices
    // are used because both lists may move in memory as they grow.
    stack_ = Stack{leftSide, floats.size() - 1, out.sprites.size()};
    out.sprites.push_back({d, boxX + d.marginLeft, top, w, h});
    out.width = std::max(out.width, std::min(width_, occupied.right()));
    if (lineGlyphs_.empty()) {
      // Starts the empty line again so that it takes the narrower span beside the new float.
      startLine();
    }
  }
  Token missingSprite(const SpriteDirective& d) const {
    Token t{Token::Kind::word, decodeUtf8("[" + d.texture + "]"), {}, {}};
    t.colours.assign(t.text.size(),
                     options_.theme != nullptr ? options_.theme->tone(Tone::warning) : 0xFF8000);
    return t;
  }

  SpriteProvider* sprites_;
  const RichOptions& options_;
  double width_;
  int scaleX_ = 1;
  int scaleY_ = 1;
  int lineScaleY_ = 1;
  bool centred_ = false;
  bool started_ = false;
  double pendingMargin_ = 0;
  double y_ = 0;
  double x_ = 0;
  double lineLeft_ = 0;
  double lineRight_ = 0;
  double hanging_ = 0;
  bool lineHasContent_ = false;
  // Indices into out.picture.glyphs for the current line, used to shift it when centring.
  std::vector<std::size_t> lineGlyphs_;
  std::vector<Rect> left_;
  std::vector<Rect> right_;
  // The last float placed, which a stacked sprite stands on.
  struct Stack {
    bool left;
    std::size_t rect;
    std::size_t first; // its first sprite in out.sprites
  };
  std::optional<Stack> stack_;
};

// Maps each block node to Flow calls and hands down what nested blocks inherit: the marker for the
// first child, whether floats must be cleared, and a base colour such as the quote's.
class Walker {
public:
  Walker(const Font& font, SpriteProvider* sprites, const RichOptions& options)
      : options_(options), theme_(options.theme != nullptr ? *options.theme : Theme::plain()),
        flow_(font, sprites, options) {
    // An explicit colour wins over the tone.
    base_ = options.style.colour ? *options.style.colour : theme_.tone(options.style.tone);
  }

  RichLayout run(cmark_node* doc) {
    blocks(doc, {});
    return flow_.finish(std::move(urls_));
  }

private:
  std::vector<Token> inlines(cmark_node* n, std::uint32_t base) {
    InlineCollector c(options_, theme_, base);
    // The blocks share one address list, so link numbers run on through the document.
    c.links = &urls_;
    c.walk(n);
    c.markHyphenBreaks();
    return std::move(c.tokens);
  }
  std::vector<Token> prefixOf(std::string_view text, std::uint32_t colour) {
    InlineCollector c(options_, theme_, colour);
    c.text(text, colour);
    // The trailing space makes the one-cell gap after a marker and becomes part of the hanging
    // indent.
    c.space();
    return std::move(c.tokens);
  }

  void blocks(cmark_node* parent, std::vector<Token> prefix, bool clear = false,
              std::optional<std::uint32_t> colour = std::nullopt) {
    for (cmark_node* n = cmark_node_first_child(parent); n != nullptr; n = cmark_node_next(n)) {
      block(n, prefix, clear, colour);
      // Only the first child carries the marker.
      prefix.clear();
    }
  }

  void block(cmark_node* n, const std::vector<Token>& prefix, bool clear,
             std::optional<std::uint32_t> colour) {
    const std::uint32_t base = colour.value_or(base_);
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH: {
      auto tokens = inlines(n, base);
      // A paragraph with nothing to show adds neither a line nor a margin, but a marker is still
      // drawn on its own.
      if (tokens.empty() && prefix.empty()) {
        return;
      }
      flow_.beginBlock(clear);
      flow_.paragraph(tokens, 1, prefix, options_.centred);
      flow_.endBlock(Font::lineHeight);
      break;
    }
    case CMARK_NODE_HEADING: {
      // An underlined line is a heading of level 1 in our dialect, whatever the underline.
      const bool underlined = cmark_node_get_start_line(n) != cmark_node_get_end_line(n);
      const int level = underlined ? 1 : cmark_node_get_heading_level(n);
      // Only levels 2 and 3 get the heading colour and clear the floats; the others are set like a
      // paragraph.
      if (level == 2 || level == 3) {
        flow_.beginBlock(true, level == 3 ? 4 : 0);
        flow_.paragraph(inlines(n, theme_.heading), level == 2 ? 2 : 1, prefix, options_.centred);
        flow_.endBlock(level == 3 ? 4 : Font::lineHeight / 2);
      } else {
        flow_.beginBlock(clear);
        flow_.paragraph(inlines(n, base), 1, prefix, options_.centred);
        flow_.endBlock(Font::lineHeight);
      }
      break;
    }
    case CMARK_NODE_BLOCK_QUOTE: blocks(n, prefixOf(">", theme_.quote), true, theme_.quote); break;
    case CMARK_NODE_LIST: {
      const bool bullet = cmark_node_get_list_type(n) == CMARK_BULLET_LIST;
      int number = cmark_node_get_list_start(n);
      for (cmark_node* item = cmark_node_first_child(n); item != nullptr;
           item = cmark_node_next(item)) {
        auto marker =
            bullet ? prefixOf("•", theme_.bullet) : prefixOf(std::to_string(number++) + ".", base);
        // Bullet items start below any float, while numbered ones may run beside it unless an
        // enclosing block asked to clear.
        blocks(item, marker, bullet || clear, colour);
        // An item's text is the last of its own, so items follow each other with no gap;
        // the list as a whole keeps its margin below.
        if (cmark_node_next(item) != nullptr) {
          flow_.endBlock(0);
        }
      }
      break;
    }
    case CMARK_NODE_CODE_BLOCK:
      flow_.beginBlock(true);
      flow_.preformatted(cmark_node_get_literal(n), theme_.preText, theme_.preBackground);
      flow_.endBlock(Font::lineHeight);
      break;
    case CMARK_NODE_HTML_BLOCK: {
      InlineCollector c(options_, theme_, base);
      // The block goes straight to text(), so even the span tags known to inlineTag() show as
      // written here.
      c.text(cmark_node_get_literal(n));
      flow_.beginBlock(clear);
      flow_.paragraph(c.tokens, 1, prefix, options_.centred);
      flow_.endBlock(Font::lineHeight);
      break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
      flow_.beginBlock(true, 3);
      flow_.bar(blockSize / 2, theme_.rule);
      flow_.endBlock(3 + Font::lineHeight);
      break;
    default: blocks(n, prefix, clear, colour); break;
    }
  }

  const RichOptions& options_;
  const Theme& theme_;
  Flow flow_;
  std::uint32_t base_ = 0xFFFFFF;
  std::vector<std::string> urls_;
};

} // namespace

// Takes the whitespace out of sprite addresses, which cmark would otherwise not accept as an
// image: "![x](a b)" becomes "![x](ab)". The address ends at the first closing bracket, and text
// outside such addresses is copied unchanged.
std::string normaliseMarkdown(std::string_view md) {
  std::string out;
  out.reserve(md.size());
  std::size_t i = 0;
  while (i < md.size()) {
    const std::size_t open = md.find("![", i);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t mid = md.find("](", open + 2);
    const std::size_t close = mid == std::string_view::npos ? mid : md.find(')', mid + 2);
    // An unfinished image, or one whose alternative text spans lines, is left alone. Copying just
    // the "![" moves the scan past it, so the loop goes on and a later image is still found.
    if (close == std::string_view::npos ||
        md.substr(open, mid - open).find('\n') != std::string_view::npos) {
      out.append(md.substr(i, open + 2 - i));
      i = open + 2;
      continue;
    }
    out.append(md.substr(i, mid + 2 - i));
    for (char c : md.substr(mid + 2, close - mid - 2)) {
      if (c != ' ' && c != '\t' && c != '\n') {
        out.push_back(c);
      }
    }
    out.push_back(')');
    i = close + 1;
  }
  out.append(md.substr(std::min(i, md.size())));
  return out;
}

RichLayout layoutRichText(const Font& font, SpriteProvider* sprites, std::string_view markdown,
                          const RichOptions& options) {
  const std::string text = normaliseMarkdown(markdown);
  cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  Walker walker(font, sprites, options);
  RichLayout layout = walker.run(doc);
  // The walk reads strings owned by the tree, so it is freed only after run() has returned.
  cmark_node_free(doc);
  return layout;
}

std::shared_ptr<gfx::Container> makeRichNode(const Font& font, SpriteProvider* sprites,
                                             const RichLayout& layout, bool withText) {
  auto node = std::make_shared<gfx::Container>();
  // Callers that draw the text themselves pass false and get the sprites alone. The test for
  // content avoids making a texture out of nothing.
  if (withText && (!layout.picture.glyphs.empty() || !layout.picture.boxes.empty())) {
    node->addChild(
        std::make_shared<gfx::Sprite>(gfx::Texture::fromImage(rasterise(font, layout.picture))));
  }
  if (sprites == nullptr) {
    return node;
  }
  for (const auto& s : layout.sprites) {
    if (s.sprite.blackBackground) {
      auto bg = std::make_shared<gfx::Graphics>();
      bg->fillRect({s.x, s.y, s.width, s.height}, 0x000000);
      node->addChild(bg);
    }
    auto sprite = sprites->make(s.sprite);
    if (!sprite) {
      continue;
    }
    // Added to the position the sprite came with, so an offset set by the provider is kept.
    sprite->position = sprite->position + gfx::Vec2{s.x, s.y};
    if (s.sprite.onTop) {
      sprite->setZIndex(1);
    }
    node->addChild(sprite);
  }
  return node;
}

} // namespace vrw::ui
