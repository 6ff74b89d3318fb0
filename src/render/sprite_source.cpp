/*
 * Reads drawn frames from text and assembles them into a sheet image, and also draws the Debug
 * sheet without any source text. parseSpriteSource yields frames that remember their file and
 * lines, so that later errors can point at them. composeSheet looks up each frame's rectangle,
 * lets FrameResolver find the rows it borrows through same-as, and has placeFrame paint them while
 * Placement records which frame covers each pixel. The pixels left uncovered then become
 * placeholders, and their frames are reported as missing. The letter tables translate the source
 * characters to colours.
 */
#include "render/sprite_source.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <set>

namespace vrw::render {

namespace {

// Dropping '\r' lets files with Windows line ends parse the same way. Leading blanks stay and
// count as part of a pixel row.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Runs of blanks separate words, so no word is empty. The results are views into the argument,
// whose text must outlive them.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
      ++i;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') {
      ++j;
    }
    if (j > i) {
      out.push_back(s.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// Returns the error without throwing it; the callers write the throw.
core::Error sourceError(const std::string& file, int line, const std::string& message) {
  return core::Error(file + ":" + std::to_string(line) + ": " + message);
}

std::string where(const SourceFrame& f) { return f.file + ":" + std::to_string(f.line); }

Rgba opaque(const Colour& c) {
  return {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
          static_cast<std::uint8_t>(c.b), 255};
}

LetterTable makeLetters(const Palette& palette,
                        std::initializer_list<std::pair<char, const char*>> entries,
                        const char* placeholderA, const char* placeholderB) {
  LetterTable t;
  // The dot is the transparent character in both tables. Every named colour is fully opaque.
  t.letters['.'] = std::nullopt;
  for (const auto& [c, name] : entries) {
    t.letters[c] = opaque(palette.at(name));
  }
  t.placeholderA = opaque(palette.at(placeholderA));
  t.placeholderB = opaque(palette.at(placeholderB));
  return t;
}

// Pixels of one drawn frame, after following same-as references.
class FrameResolver {
public:
  // The map points into the given vector, which must outlive the resolver and must not be resized
  // meanwhile. A second frame with the same id is refused here, before anything is painted.
  FrameResolver(const std::vector<SourceFrame>& frames) {
    for (const auto& f : frames) {
      auto [it, inserted] = byId_.emplace(f.id, &f);
      if (!inserted) {
        throw sourceError(f.file, f.line,
                          "frame " + f.id + " is drawn twice (first at " + where(*it->second) +
                              ")");
      }
    }
  }

  // Follows the references until a frame without one, which holds the rows. A frame that is no
  // reference returns itself.
  const SourceFrame& pixelsOf(const SourceFrame& f) const {
    const SourceFrame* current = &f;
    // The starting id is in the set from the outset, so a loop is noticed on returning to it: for
    // a same as b and b same as a, b is added, then a is refused. Without the set the walk would
    // not end.
    std::set<std::string> seen{f.id};
    while (current->sameAs) {
      auto it = byId_.find(*current->sameAs);
      if (it == byId_.end()) {
        // The error points at the link that is broken, which may lie further along the chain than
        // the frame asked for.
        throw sourceError(current->file, current->line,
                          "frame " + current->id + " is the same as " + *current->sameAs +
                              ", which no file draws");
      }
      if (!seen.insert(it->second->id).second) {
        throw sourceError(f.file, f.line, "frame " + f.id + ": same-as references form a loop");
      }
      current = it->second;
    }
    return *current;
  }

private:
  std::map<std::string, const SourceFrame*, std::less<>> byId_;
};

// Coverage of the sheet by drawn frames, so overlapping frames are checked and gaps found.
struct Placement {
  Image image{sheetSize, sheetSize};
  std::vector<const SourceFrame*> owner =
      std::vector<const SourceFrame*>(static_cast<std::size_t>(sheetSize) * sheetSize, nullptr);

  // Pixels are stored row by row, and null means that no drawn frame covers the pixel. There is no
  // range check, so x and y must lie within the sheet.
  const SourceFrame*& ownerAt(int x, int y) {
    return owner[static_cast<std::size_t>(y) * sheetSize + x];
  }
};

// Paints one frame. The id and rectangle come from drawn, the rows from pixels, and the two differ
// for a same-as frame. Errors in the rows therefore point at the file of pixels, while a clash
// with another frame points at drawn.
void placeFrame(Placement& placement, const SourceFrame& drawn, const SourceFrame& pixels,
                const Frame& rect, const LetterTable& letters) {
  if (static_cast<int>(pixels.rows.size()) != rect.h) {
    throw sourceError(pixels.file, pixels.line,
                      "frame " + drawn.id + " must have " + std::to_string(rect.h) +
                          " rows but has " + std::to_string(pixels.rows.size()));
  }
  for (int row = 0; row < rect.h; ++row) {
    const auto& r = pixels.rows[row];
    if (static_cast<int>(r.pixels.size()) != rect.w) {
      throw sourceError(pixels.file, r.line,
                        "frame " + drawn.id + " must be " + std::to_string(rect.w) +
                            " wide but this row has " + std::to_string(r.pixels.size()));
    }
    for (int col = 0; col < rect.w; ++col) {
      const char c = r.pixels[col];
      auto letter = letters.letters.find(c);
      if (letter == letters.letters.end()) {
        throw sourceError(pixels.file, r.line,
                          "unknown colour character '" + std::string(1, c) + "' in column " +
                              std::to_string(col + 1));
      }
      // A transparent character still paints its pixel and claims it below. Two frames that share
      // a pixel must thus agree on transparency as well as on colour.
      const Rgba colour = letter->second.value_or(Rgba{});
      const int x = rect.x + col;
      const int y = rect.y + row;
      auto*& owner = placement.ownerAt(x, y);
      if (owner && pixelAt(placement.image, x, y) != colour) {
        throw sourceError(drawn.file, drawn.line,
                          "frame " + drawn.id + " disagrees with frame " + owner->id + " (" +
                              where(*owner) + ") at sheet pixel (" + std::to_string(x) + ", " +
                              std::to_string(y) + ")");
      }
      // The latest frame becomes the owner, so a later clash names the last frame that painted
      // this pixel.
      owner = &drawn;
      setPixel(placement.image, x, y, colour);
    }
  }
}

} // namespace

std::vector<SourceFrame> parseSpriteSource(std::string_view text, const std::string& file) {
  std::vector<SourceFrame> frames;
  int lineNumber = 0;
  std::size_t pos = 0;
  // The position may equal the size, so that empty text or a final line break gives one last empty
  // line, which is skipped. Without a line break, end is the size and pos moves past it, ending
  // the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = trimRight(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    // A '#' in the first column starts a comment, so it cannot be the first character of a pixel
    // row.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const auto w = words(line);
    // The line is not empty and does not end in a blank, so there is at least one word and front()
    // is valid.
    if (w.front() == "frame") {
      SourceFrame f;
      f.file = file;
      f.line = lineNumber;
      if (w.size() == 2) {
        f.id = std::string(w[1]);
      } else if (w.size() == 4 && w[2] == "same-as") {
        f.id = std::string(w[1]);
        f.sameAs = std::string(w[3]);
      } else {
        throw sourceError(file, lineNumber,
                          "expected \"frame <id>\" or \"frame <id> same-as <other id>\"");
      }
      frames.push_back(std::move(f));
      continue;
    }
    if (frames.empty()) {
      throw sourceError(file, lineNumber, "pixel row before the first frame line");
    }
    // Rows belong to the latest frame line, and a same-as frame takes its rows from elsewhere, so
    // rows of its own would be ignored.
    if (frames.back().sameAs) {
      throw sourceError(file, lineNumber,
                        "frame " + frames.back().id + " is drawn as same-as and has no rows");
    }
    // The whole line is kept, inner blanks included, along with its number for errors found later
    // by placeFrame.
    frames.back().rows.push_back({std::string(line), lineNumber});
  }
  return frames;
}

// Built on the first call and shared from then on. Letters are case-sensitive: 'g' is midGrey and
// 'G' is swop_green. The last two names are the placeholder colours.
const LetterTable& tessarelLetters() {
  static const LetterTable t = makeLetters(tessarelPalette(),
                                           {{'K', "pureBlack"},
                                            {'s', "shadow"},
                                            {'g', "midGrey"},
                                            {'l', "lightGrey"},
                                            {'w', "white"},
                                            {'b', "pastelBlue"},
                                            {'B', "metallicBlue"},
                                            {'p', "pink"},
                                            {'m', "moss"},
                                            {'r', "redShadow"},
                                            {'R', "midRed"},
                                            {'e', "lightBeige"},
                                            {'h', "highlightBeige"},
                                            {'L', "replaceLight"},
                                            {'D', "replaceDark"},
                                            {'y', "swop_yellow"},
                                            {'o', "swop_yellowMid"},
                                            {'O', "swop_yellowDim"},
                                            {'G', "swop_green"},
                                            {'n', "swop_greenDim"},
                                            {'c', "swop_cyan"},
                                            {'C', "swop_cyanMid"},
                                            {'d', "swop_cyanDim"},
                                            {'M', "swop_magenta"},
                                            {'N', "swop_magentaDim"},
                                            {'W', "swop_white"},
                                            {'i', "swop_whiteMid"},
                                            {'I', "swop_whiteDim"},
                                            {'1', "shadow_greyBlue"},
                                            {'2', "shadow_brown"},
                                            {'3', "shadow_magenta"},
                                            {'4', "shadow_blue"},
                                            {'A', "ss_alphaKey"},
                                            {'Z', "ss_background"}},
                                           "pink", "pureBlack");
  return t;
}

// The same character can mean another colour here than in the other table: '1' is warm1 here but
// shadow_greyBlue there. A source must be read with the table of its own sheet.
const LetterTable& pellishLetters() {
  static const LetterTable t =
      makeLetters(pellishPalette(),
                  {{'1', "warm1"},        {'2', "warm2"},      {'3', "warm3"},    {'4', "warm4"},
                   {'5', "warm5"},        {'6', "warm6"},      {'p', "pink1"},    {'P', "pink2"},
                   {'g', "grey1"},        {'G', "grey2"},      {'H', "grey3"},    {'K', "black"},
                   {'c', "cool1"},        {'C', "cool2"},      {'v', "cool3"},    {'V', "cool4"},
                   {'a', "bg_grey1"},     {'b', "bg_grey2"},   {'d', "bg_grey3"}, {'u', "bg_blue"},
                   {'L', "replaceLight"}, {'D', "replaceDark"}},
                  "pink2", "black");
  return t;
}

ComposedSheet composeSheet(const SpritesheetMetaData& meta, const std::vector<SourceFrame>& frames,
                           const LetterTable& letters) {
  const FrameTable table = unoverriddenFrames(meta);
  const auto copies = copiedFrames(meta);
  // Checks for duplicate ids before painting starts, and points into frames for the rest of this
  // function.
  FrameResolver resolver(frames);
  ComposedSheet out;
  Placement placement;
  for (const auto& f : frames) {
    auto rect = table.find(f.id);
    if (rect == table.end()) {
      throw sourceError(f.file, f.line, "no frame " + f.id + " in the " + meta.name + " sheet");
    }
    if (copies.contains(f.id)) {
      // Only a warning: the drawing is still painted and must still match its rectangle and its
      // neighbours.
      out.warnings.push_back(where(f) + ": frame " + f.id +
                             " is copied from another frame in the " + meta.name +
                             " sheet, so this drawing is not shown");
    }
    placeFrame(placement, f, resolver.pixelsOf(f), rect->second, letters);
  }
  for (const auto& [id, rect] : table) {
    // Copied frames need no art of their own, so they get no placeholder and are not listed as
    // missing.
    if (copies.contains(id)) {
      continue;
    }
    bool complete = true;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
      for (int x = rect.x; x < rect.x + rect.w; ++x) {
        // Drawn pixels are left alone, so a frame covered in part by others keeps those pixels and
        // gets placeholders for the rest. A frame that others cover entirely counts as complete.
        if (!placement.ownerAt(x, y)) {
          complete = false;
          // Gives squares of 2 × 2 pixels counted from the frame's corner. At offset (3, 0) the
          // sum is 1 + 0, which is odd, so the pixel takes the second colour. Owners stay unset,
          // so an overlapping frame without art is still found missing.
          const bool a = ((x - rect.x) / 2 + (y - rect.y) / 2) % 2 == 0;
          setPixel(placement.image, x, y, a ? letters.placeholderA : letters.placeholderB);
        }
      }
    }
    if (!complete) {
      out.missing.push_back(id);
    }
  }
  out.image = std::move(placement.image);
  return out;
}

namespace {

// 3 × 5 digits, one row per entry, bit 2 the left column.
constexpr std::array<std::array<std::uint8_t, 5>, 8> digitGlyphs{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 3, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
}};

// The direction index named by a ".d<k>" part of the id, if any.
std::optional<int> directionDigit(std::string_view id) {
  // The digit must be followed by a dot or the end of the id. "a.d3.1" gives 3, while ".d12" and
  // ".d8" give nothing and the search goes on behind them.
  std::size_t pos = 0;
  while ((pos = id.find(".d", pos)) != std::string_view::npos) {
    const std::size_t digit = pos + 2;
    if (digit < id.size() && id[digit] >= '0' && id[digit] <= '7' &&
        (digit + 1 == id.size() || id[digit + 1] == '.')) {
      return id[digit] - '0';
    }
    pos = digit;
  }
  return std::nullopt;
}

// Coordinates are relative to the frame, and points outside it are dropped, so marks near an edge
// cannot spill into a neighbouring frame.
void plot(Image& image, const Frame& f, int x, int y, Rgba colour) {
  if (x >= 0 && y >= 0 && x < f.w && y < f.h) {
    setPixel(image, f.x + x, f.y + y, colour);
  }
}

} // namespace

Image debugSheet() {
  const Palette& p = debugPalette();
  const Rgba red = opaque(p.at("red"));
  const Rgba cyan = opaque(p.at("cyan"));
  const FrameTable table = unoverriddenFrames(debugMeta());
  std::vector<std::pair<std::string, Frame>> frames(table.begin(), table.end());
  // Larger frames first, so a frame lying inside another stays visible.
  std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
    // Compares areas. The stable sort leaves frames of equal area in table order, so the result is
    // repeatable.
    return a.second.w * a.second.h > b.second.w * b.second.h;
  });
  Image image(sheetSize, sheetSize);
  for (const auto& [id, f] : frames) {
    fillRect(image, f.x, f.y, f.w, f.h, red);
    for (int x = 0; x < f.w; ++x) {
      plot(image, f, x, 0, cyan);
      plot(image, f, x, f.h - 1, cyan);
    }
    for (int y = 0; y < f.h; ++y) {
      plot(image, f, 0, y, cyan);
      plot(image, f, f.w - 1, y, cyan);
    }
    // The digit covers columns 2 to 4 and rows 2 to 6. A frame of 7 × 9 is the smallest that keeps
    // a free pixel between it and the border on each side.
    if (auto k = directionDigit(id); k && f.w >= 7 && f.h >= 9) {
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          // Column 0 tests bit 4, column 1 bit 2 and column 2 bit 1. A row value of 6 thus fills
          // the left and middle columns.
          if (digitGlyphs[*k][row] & (4 >> col)) {
            plot(image, f, 2 + col, 2 + row, cyan);
          }
        }
      }
    }
    // The default pivot lies one row below the frame, so only the upper arm of its cross shows. In
    // a frame 16 high, that is rows 14 and 15.
    const Pivot pivot = f.pivot.value_or(Pivot{f.w / 2, f.h});
    for (int d = -2; d <= 2; ++d) {
      plot(image, f, pivot.x + d, pivot.y, cyan);
      plot(image, f, pivot.x, pivot.y + d, cyan);
    }
  }
  return image;
}

} // namespace vrw::render
