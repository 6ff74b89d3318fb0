#pragma once

#include "image/image.hpp"
#include "render/sheet_meta.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text source format of our pixel art (resources/sprites/FORMAT.md) and the assembly of
// drawn frames into sheet images.
namespace vrw::render {

using image::Image;
using image::Rgba;

struct SourceRow {
  std::string pixels;
  int line = 0;
};

// One `frame <id>` (with its rows) or `frame <id> same-as <other>` of a source file.
struct SourceFrame {
  std::string id;
  std::string file;
  int line = 0;
  std::optional<std::string> sameAs;
  std::vector<SourceRow> rows;
};

// Splits a source file into frames; fails with "<file>:<line>: …" on a malformed line.
std::vector<SourceFrame> parseSpriteSource(std::string_view text, const std::string& file);

// Which colour each character stands for; nothing for transparent.
struct LetterTable {
  std::map<char, std::optional<Rgba>> letters;
  // The two colours of the checkerboard drawn where a frame has no art yet.
  Rgba placeholderA;
  Rgba placeholderB;
};
const LetterTable& tessarelLetters();
const LetterTable& pellishLetters();

struct ComposedSheet {
  Image image;
  // Frames of the table with no art yet, in id order (drawn as placeholders).
  std::vector<std::string> missing;
  std::vector<std::string> warnings;
};

// Places every drawn frame at its rectangle of the sheet's frame table. Unknown ids, sizes that
// do not match the table, unknown characters, frames drawn twice, same-as loops and two frames
// that disagree on a shared pixel fail with the file and line.
ComposedSheet composeSheet(const SpritesheetMetaData& meta, const std::vector<SourceFrame>& frames,
                           const LetterTable& letters);

// The Debug sheet: every frame a red fill with a cyan border, its pivot (or bottom centre) as a
// cyan cross and its direction digit in cyan.
Image debugSheet();

} // namespace vrw::render
