/*
 * Turns the source text of a sprite directive into a filled SpriteDirective and derives the
 * sprite's name from its texture word. Parsing is one pass over the pieces between separators,
 * each trimmed and matched on its own, so their order matters only when two set the same field:
 * the later one wins. Text without known words yields the defaults with an empty texture.
 */
#include "ui/sprite_provider.hpp"

#include <array>
#include <utility>

namespace vrw::ui {

namespace {

std::string_view trim(std::string_view s) {
  // Text of nothing but blanks gives an empty view; past this check a last non-blank character
  // must exist.
  const auto b = s.find_first_not_of(" \t\n");
  if (b == std::string_view::npos) {
    return {};
  }
  return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

} // namespace

std::string SpriteDirective::name() const {
  std::string_view n = texture;
  // The longer prefix is tried first: "texture-" also matches an animated texture and would leave
  // "animated-turtle_d4".
  for (std::string_view prefix : {"texture-animated-", "texture-"}) {
    if (n.starts_with(prefix)) {
      n.remove_prefix(prefix.size());
      break;
    }
  }
  std::string out(n);
  for (char& c : out) {
    if (c == '_') {
      c = '.';
    }
  }
  return out;
}

SpriteDirective parseSpriteDirective(std::string_view source) {
  SpriteDirective d;
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find_first_of("?&", start);
    if (end == std::string_view::npos) {
      end = source.size();
    }
    const std::string_view word = trim(source.substr(start, end - start));
    // When no separator is left, this moves start past the size and ends the loop.
    start = end + 1;
    if (word.starts_with("texture-")) {
      d.texture = word;
    } else if (word == "float-left") {
      d.floatSide = SpriteDirective::Float::left;
    } else if (word == "float-right") {
      d.floatSide = SpriteDirective::Float::right;
    } else if (word == "clear-left") {
      d.clear = SpriteDirective::Clear::left;
    } else if (word == "clear-right") {
      d.clear = SpriteDirective::Clear::right;
    } else if (word == "clear-both") {
      d.clear = SpriteDirective::Clear::both;
    } else if (word == "bottom-bottomStackPullup") {
      d.stacked = true;
    } else if (word == "z-topSprite") {
      d.onTop = true;
    } else if (word == "bg-pureBlack") {
      d.blackBackground = true;
    } else if (word.starts_with("text-")) {
      d.tint = std::string(word.substr(5));
    } else if (word == "sprite-play-once") {
      d.playOnce = true;
    } else if (word == "sprites-normal-height") {
      d.normalHeight = true;
    } else if (word == "ml-centreSmallBlockOnLarge") {
      d.marginLeft = 4;
    } else if (word.starts_with("mr-") && word.ends_with("px")) {
      // Five characters are "mr-" and "px", so "mr-4px" yields "4" and "mr-px" yields an empty
      // string. The digit check keeps std::stod from throwing on words such as "mr-autopx".
      const std::string digits(word.substr(3, word.size() - 5));
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
        d.marginRight = std::stod(digits);
      }
    }
  }
  return d;
}

} // namespace vrw::ui
