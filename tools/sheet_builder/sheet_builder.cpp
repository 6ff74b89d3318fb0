// Builds the three sprite sheets from the pixel-art sources:
//   sheet_builder --tessarel DIR --pellish DIR --out DIR
// writes sprites.webp, spritesPellish.webp, spritesDebug.webp and sprites-missing.txt (one
// "<sheet> <frame id>" line per frame that has no art yet). With --png DIR it also writes the
// sheets as PNG pictures there, to look at while drawing.
#include "core/error.hpp"
#include "image/png.hpp"
#include "render/image_io.hpp"
#include "render/sprite_source.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vrw;

namespace {

// Opens in binary mode, so the parser gets the file's bytes with no newline translation. A file
// that cannot be opened throws, and main's handler then ends the whole build.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw core::Error("cannot read " + path.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes to a sibling such as sprites.webp.tmp and then renames it over the target. An error
// noticed while writing throws before the rename, so the previous sheet stays in place.
void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path temp = path.string() + ".tmp";
  {
    // The inner block closes the stream before the rename; otherwise the target could still lack
    // buffered bytes, and Windows may refuse to rename an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw core::Error("cannot write " + temp.string());
    }
  }
  fs::rename(temp, path);
}

// Every *.txt under dir, in path order so that builds are repeatable.
std::vector<render::SourceFrame> readSources(const fs::path& dir) {
  std::vector<fs::path> files;
  // A directory that does not exist gives an empty list, where the iterator would throw.
  if (fs::exists(dir)) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".txt") {
        files.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no specified order, so this sort alone fixes the order in which frames
  // reach composeSheet.
  std::sort(files.begin(), files.end());
  std::vector<render::SourceFrame> frames;
  for (const auto& file : files) {
    auto parsed = render::parseSpriteSource(readText(file), file.string());
    // Moves the frames out of parsed, which is not read again.
    frames.insert(frames.end(), std::make_move_iterator(parsed.begin()),
                  std::make_move_iterator(parsed.end()));
  }
  return frames;
}

// Directories from the command line. The first three are required; an empty png means no preview
// pictures.
struct Options {
  fs::path tessarel;
  fs::path pellish;
  fs::path out;
  fs::path png;
};

// Takes arguments as flag and value pairs, so a repeated flag keeps its last value. The loop bound
// keeps argv[i + 1] inside the array.
Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--tessarel") {
      o.tessarel = argv[i + 1];
    } else if (flag == "--pellish") {
      o.pellish = argv[i + 1];
    } else if (flag == "--out") {
      o.out = argv[i + 1];
    } else if (flag == "--png") {
      o.png = argv[i + 1];
    } else {
      throw core::Error("unknown option " + flag);
    }
  }
  // An empty value counts as a missing option.
  if (o.tessarel.empty() || o.pellish.empty() || o.out.empty()) {
    throw core::Error("usage: sheet_builder --tessarel DIR --pellish DIR --out DIR [--png DIR]");
  }
  return o;
}

} // namespace

// Everything runs inside one try block, so a failure at any step is printed to stderr and gives
// exit status 1. Files already renamed into place by then remain.
int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    // Must come before any writing, because opening an output stream does not create directories.
    // Directories that already exist are no error.
    fs::create_directories(options.out);
    if (!options.png.empty()) {
      fs::create_directories(options.png);
    }
    // Does nothing without --png, so the calls below need no check of their own.
    auto preview = [&options](const char* file, const render::Image& image) {
      if (!options.png.empty()) {
        image::writePngFile((options.png / file).string(), image);
      }
    };
    struct Job {
      const render::SpritesheetMetaData& meta;
      fs::path sources;
      const render::LetterTable& letters;
      const char* file;
      const char* previewFile;
    };
    const Job jobs[] = {
        {render::tessarelMeta(), options.tessarel, render::tessarelLetters(), "sprites.webp",
         "sprites.png"},
        {render::pellishMeta(), options.pellish, render::pellishLetters(), "spritesPellish.webp",
         "spritesPellish.png"},
    };
    // Gathers lines from both jobs, so the list can only be written after the loop.
    std::string missingList;
    for (const auto& job : jobs) {
      const auto composed = render::composeSheet(job.meta, readSources(job.sources), job.letters);
      // Warnings go to stderr but neither stop the build nor change the exit status.
      for (const auto& warning : composed.warnings) {
        std::cerr << "sheet_builder: warning: " << warning << "\n";
      }
      for (const auto& id : composed.missing) {
        missingList += job.meta.name + " " + id + "\n";
      }
      std::cout << "sheet_builder: " << job.meta.name << ": " << composed.missing.size()
                << " frames without art (listed by varrowind sheet --missing)\n";
      // Only the main sheet carries a colour profile, which the game strips when loading.
      const auto profile =
          job.meta.name == "Tessarel" ? render::sheetColourProfile() : std::vector<std::uint8_t>{};
      writeBytes(options.out / job.file, render::encodeWebpLossless(composed.image, profile));
      // The preview comes from the composed image itself, not from the encoded WebP.
      preview(job.previewFile, composed.image);
    }
    // The debug sheet takes no source directory, so it adds nothing to the missing list.
    const render::Image debug = render::debugSheet();
    writeBytes(options.out / "spritesDebug.webp", render::encodeWebpLossless(debug));
    preview("spritesDebug.png", debug);
    // Written even when nothing is missing, so an empty file replaces an older list.
    writeBytes(options.out / "sprites-missing.txt",
               std::vector<std::uint8_t>(missingList.begin(), missingList.end()));
    return 0;
  } catch (...) {
    std::cerr << "sheet_builder: " << core::formatErrorChain(std::current_exception()) << "\n";
    return 1;
  }
}
