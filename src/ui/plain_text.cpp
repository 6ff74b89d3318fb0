/*
 * Turns Markdown into wrapped text, counting one column per visible code point. The source is
 * normalised and parsed by cmark; Writer walks the block nodes, and Inlines gathers the words of
 * one block's inline nodes, which Writer::fill sets into lines. Two prefixes travel down through
 * the nesting, one for a block's first line and one for the lines after it, so a list marker shows
 * once and wrapped text hangs under its end. Empty lines are put before a block, by gap(), not
 * after it.
 */
#include "ui/plain_text.hpp"

#include "ui/rich_text.hpp"
#include "ui/utf8.hpp"

#include <algorithm>
#include <cmark.h>
#include <vector>

namespace vrw::ui {

namespace {

constexpr char32_t noBreakSpace = 0x00A0;

int cells(std::u32string_view s) {
  return static_cast<int>(
      std::count_if(s.begin(), s.end(), [](char32_t c) { return !zeroWidth(c); }));
}

// Inline content as words; a hard break ends a paragraph, as it does in the game.
class Inlines {
public:
  // Starts with one empty paragraph, so back() is valid before the first word. Writer passes over
  // paragraphs that stay empty.
  std::vector<std::vector<std::u32string>> paragraphs{{}};

  void walk(cmark_node* node) {
    for (cmark_node* n = cmark_node_first_child(node); n != nullptr; n = cmark_node_next(n)) {
      visit(n);
    }
  }

private:
  void text(std::string_view utf8) {
    for (char32_t c : decodeUtf8(utf8)) {
      if (c == ' ' || c == '\t' || c == '\n') {
        space();
      } else if (c == '~' && lastWasTilde_) {
        // "~~" marks bold text in the dialect; a terminal shows the words alone.
        lastWasTilde_ = false;
        current().pop_back();
      } else {
        lastWasTilde_ = c == '~';
        // A no-break space becomes a plain space inside the word, so it prints as a gap but fill()
        // cannot break there: "10", no-break space, "km" is one word of 5 cells.
        current().push_back(c == noBreakSpace ? U' ' : c);
      }
    }
  }
  std::u32string& current() {
    auto& words = paragraphs.back();
    // A space only sets a flag, and the new word begins with the next character. A run of spaces
    // thus makes one boundary, and a trailing space leaves no empty word behind.
    if (words.empty() || pendingSpace_) {
      words.emplace_back();
      pendingSpace_ = false;
    }
    return words.back();
  }
  void space() {
    pendingSpace_ = !paragraphs.back().empty();
    // Without this, "~ ~" would be taken for the bold mark.
    lastWasTilde_ = false;
  }
  void visit(cmark_node* n) {
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE: text(cmark_node_get_literal(n)); break;
    case CMARK_NODE_SOFTBREAK: space(); break;
    case CMARK_NODE_LINEBREAK:
      paragraphs.emplace_back();
      pendingSpace_ = false;
      break;
    case CMARK_NODE_IMAGE: break;
    case CMARK_NODE_LINK: {
      walk(n);
      const char* url = cmark_node_get_url(n);
      if (url != nullptr && *url != '\0') {
        // The address is a word of its own, so a line may break between the link's text and its
        // address.
        space();
        text("<" + std::string(url) + ">");
      }
      break;
    }
    default: walk(n); break;
    }
  }
  bool pendingSpace_ = false;
  bool lastWasTilde_ = false;
};

class Writer {
public:
  // Widths below 20, zero and negative ones included, are taken as 20.
  explicit Writer(int width) : width_(std::max(20, width)) {}

  std::string out;

  void blocks(cmark_node* parent, const std::u32string& first, const std::u32string& rest) {
    bool isFirst = true;
    for (cmark_node* n = cmark_node_first_child(parent); n != nullptr; n = cmark_node_next(n)) {
      // Only the first child gets the marker; a second paragraph of a list item gets blanks of the
      // same length and lines up under the first.
      block(n, isFirst ? first : rest, rest);
      isFirst = false;
    }
  }

private:
  void gap() {
    // Set by a tight list for its next item and used up by a single call.
    if (noGap_) {
      noGap_ = false;
      return;
    }
    // Each line already ends in a newline, so one more makes an empty line. The test keeps the
    // output from starting with one and avoids doubling it.
    if (!out.empty() && !out.ends_with("\n\n")) {
      out += '\n';
    }
  }
  void line(const std::u32string& prefix, std::u32string_view text) {
    std::u32string l = prefix;
    l += text;
    while (!l.empty() && l.back() == U' ') {
      l.pop_back();
    }
    out += encodeUtf8(l) + '\n';
  }
  // Words filled into lines; returns the widest line's width.
  int fill(const std::vector<std::u32string>& words, std::u32string first,
           const std::u32string& rest) {
    std::u32string prefix = std::move(first);
    std::u32string text;
    int widest = 0;
    const auto flush = [&] {
      line(prefix, text);
      widest = std::max(widest, cells(text));
      prefix = rest;
      text.clear();
    };
    for (const auto& w : words) {
      if (w.empty()) {
        continue;
      }
      // Columns left beside the prefix. With width 20 and the prefix "• " that is 18: after
      // "hello" a 12-letter word still fits (5 + 1 + 12), while a 13-letter one flushes first. A
      // word wider than the room is not split; it runs over on a line of its own.
      const int room = width_ - cells(prefix);
      if (!text.empty() && cells(text) + 1 + cells(w) > room) {
        flush();
      }
      if (!text.empty()) {
        text += U' ';
      }
      text += w;
    }
    if (!text.empty()) {
      flush();
    }
    // Measured without the prefix, because the heading's rule is drawn after the prefix too; 0
    // when there were no words.
    return widest;
  }
  bool paragraph(cmark_node* n, const std::u32string& first, const std::u32string& rest) {
    Inlines in;
    in.walk(n);
    bool wrote = false;
    for (const auto& words : in.paragraphs) {
      if (words.empty()) {
        continue;
      }
      gap();
      fill(words, wrote ? rest : first, rest);
      wrote = true;
    }
    return wrote;
  }
  void block(cmark_node* n, const std::u32string& first, const std::u32string& rest) {
    switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH: paragraph(n, first, rest); break;
    case CMARK_NODE_HEADING: {
      // A heading that spans more than one source line was written with an underline. It counts as
      // level 1 and gets no rule beneath it here.
      const bool underlined = cmark_node_get_start_line(n) != cmark_node_get_end_line(n);
      const int level = underlined ? 1 : cmark_node_get_heading_level(n);
      Inlines in;
      in.walk(n);
      gap();
      std::vector<std::u32string> words;
      for (const auto& p : in.paragraphs) {
        // Hard breaks do not split a heading: its paragraphs are joined, so it is filled as one
        // run with one rule below.
        words.insert(words.end(), p.begin(), p.end());
      }
      const int w = fill(words, first, rest);
      if (level == 2 || level == 3) {
        line(rest, std::u32string(static_cast<std::size_t>(w), level == 2 ? U'=' : U'-'));
      }
      break;
    }
    case CMARK_NODE_BLOCK_QUOTE: blocks(n, first + U"> ", rest + U"> "); break;
    case CMARK_NODE_LIST: {
      const bool bullet = cmark_node_get_list_type(n) == CMARK_BULLET_LIST;
      const bool tight = cmark_node_get_list_tight(n) != 0;
      int number = cmark_node_get_list_start(n);
      for (cmark_node* item = cmark_node_first_child(n); item != nullptr;
           item = cmark_node_next(item)) {
        // Items of a tight list follow each other without an empty line.
        noGap_ = tight && item != cmark_node_first_child(n);
        // The blanks for later lines are as long as the marker, so "10. " gives four of them.
        const std::u32string marker =
            bullet ? std::u32string(U"• ") : decodeUtf8(std::to_string(number++) + ". ");
        blocks(item, rest + marker, rest + std::u32string(marker.size(), U' '));
      }
      break;
    }
    case CMARK_NODE_CODE_BLOCK: {
      gap();
      std::u32string code = decodeUtf8(cmark_node_get_literal(n));
      while (!code.empty() && code.back() == U'\n') {
        code.pop_back();
      }
      std::size_t at = 0;
      // For the lines "a", empty and "b" (size 4), at runs 0, 2, 3 and then 5, which ends the
      // loop. An empty block still writes one line.
      while (at <= code.size()) {
        const std::size_t end = std::min(code.find(U'\n', at), code.size());
        line(rest + U"    ", std::u32string_view(code).substr(at, end - at));
        at = end + 1;
      }
      break;
    }
    case CMARK_NODE_HTML_BLOCK: {
      gap();
      std::vector<std::u32string> words;
      for (const auto& w : decodeUtf8(cmark_node_get_literal(n))) {
        if (w == U' ' || w == U'\n' || w == U'\t') {
          words.emplace_back();
        } else {
          if (words.empty()) {
            words.emplace_back();
          }
          words.back() += w;
        }
      }
      std::erase_if(words, [](const auto& w) { return w.empty(); });
      fill(words, first, rest);
      break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
      gap();
      line(rest, std::u32string(static_cast<std::size_t>(width_ - cells(rest)), U'-'));
      break;
    default: blocks(n, first, rest); break;
    }
  }

  int width_;
  bool noGap_ = false;
};

} // namespace

std::string markdownToPlainText(std::string_view markdown, int width) {
  const std::string text = normaliseMarkdown(markdown);
  cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  Writer writer(width);
  writer.blocks(doc, U"", U"");
  // The literals read during the walk belong to the tree, so it is freed only once the text is
  // written.
  cmark_node_free(doc);
  return writer.out;
}

} // namespace vrw::ui
