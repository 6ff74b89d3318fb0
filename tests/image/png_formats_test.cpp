/*
 * Writes test PNGs with libpng itself, in layouts from 1-bit grey to 16-bit RGB, and checks what
 * the project's decoder makes of them. PngSpec describes a layout, writePng turns it and raw
 * sample bytes into a PNG in memory, and the tests compare the background pixels and the single
 * odd one with the expected RGBA values. The tests on files run calls that have to fail through
 * chainOf, which returns the messages of the nested exceptions with the innermost cause first.
 */
#include "core/error.hpp"
#include "image/png.hpp"

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

using namespace vrw::image;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// The defaults describe an 8-bit RGBA picture that is not square, so swapped axes would be
// noticed. Tests override fields by name, and such initialisers have to follow the order of
// declaration, so moving a field can break them.
struct PngSpec {
  int width = 5;
  int height = 3;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  bool interlaced = false;
  double fileGamma = 0; // written as a gAMA chunk when set
  std::vector<png_color> palette{};
  std::vector<png_byte> transparency{};
};

// libpng calls this for each piece of output. The pointer it hands back is the vector given to
// png_set_write_fn, which therefore has to live until writing has ended.
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Every pixel is `fill` except the one at (3, 1); samples are one byte each below 8 bits.
std::vector<std::uint8_t> writePng(const PngSpec& s, const std::vector<png_byte>& fill,
                                   const std::vector<png_byte>& odd) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows(s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const auto& p = (x == 3 && y == 1) ? odd : fill;
      // fill and odd have to hold exactly one pixel's bytes for the chosen layout: 4 for 8-bit
      // RGBA, or 6 for 16-bit RGB with the high byte of each sample first.
      rows[y].insert(rows[y].end(), p.begin(), p.end());
    }
  }
  std::vector<png_bytep> rowPointers;
  // The pointers are taken after the rows are complete, because growing a vector can move its
  // data.
  for (auto& r : rows) {
    rowPointers.push_back(r.data());
  }
  // libpng reports an error by jumping back to this point, so it has to be set before the write
  // calls below. The vectors are built above it because a jump past objects with destructors is
  // undefined.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "could not write the test PNG";
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette, transparency and gamma are stored in info and written by png_write_info, so they have
  // to be set before that call.
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.transparency.empty()) {
    png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()),
                 nullptr);
  }
  if (s.fileGamma > 0) {
    png_set_gAMA(png, info, s.fileGamma);
  }
  png_write_info(png, info);
  // Lets the rows hold one sample per byte and has libpng squeeze them, eight to a byte at 1 bit.
  // Otherwise the rows would be read as already packed.
  if (s.bitDepth < 8) {
    png_set_packing(png);
  }
  // Writes the whole picture at once, which lets libpng make the seven passes of an interlaced
  // file on its own.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::string> chainOf(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return vrw::core::errorChain(std::current_exception());
  }
  // A call that unexpectedly succeeds gives a text that matches no expected chain, so the test
  // fails with a readable message.
  return {"no failure"};
}

} // namespace

TEST(PngDecoding, EveryLayoutBecomesRgba8AsStoredWithoutGammaConversion) {
  struct Case {
    const char* what;
    PngSpec spec;
    // Raw samples as stored in the file, not colours. For the palette case they are indices: 1
    // picks the colour 200, 100, 50 and the second transparency value, 77.
    std::vector<png_byte> fill;
    std::vector<png_byte> odd;
    Rgba fillColour;
    Rgba oddColour;
  };
  // A file gamma of 1.0 would lift grey 0x40 (64) to about 136 for a display gamma of 2.2, so
  // getting 64 back shows that no conversion took place. Narrow samples are still stretched to the
  // full range: a 1-bit 1 becomes 255.
  const Case cases[] = {
      {"grey, linear gamma",
       {.colourType = PNG_COLOR_TYPE_GRAY, .fileGamma = 1.0},
       {0x40},
       {0xC8},
       {0x40, 0x40, 0x40, 255},
       {0xC8, 0xC8, 0xC8, 255}},
      {"RGBA, linear gamma",
       {.fileGamma = 1.0},
       {10, 100, 200, 50},
       {1, 2, 3, 4},
       {10, 100, 200, 50},
       {1, 2, 3, 4}},
      {"grey and alpha, interlaced",
       {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .interlaced = true},
       {10, 20},
       {200, 128},
       {10, 10, 10, 20},
       {200, 200, 200, 128}},
      {"16-bit RGB keeps the high bytes",
       {.colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
       {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x01},
       {0x12, 0x56, 0x9A, 255},
       {0xFF, 0x00, 0x80, 255}},
      {"4-bit palette with transparency",
       {.colourType = PNG_COLOR_TYPE_PALETTE,
        .bitDepth = 4,
        .palette = {{1, 2, 3}, {200, 100, 50}},
        .transparency = {255, 77}},
       {0},
       {1},
       {1, 2, 3, 255},
       {200, 100, 50, 77}},
      {"1-bit grey",
       {.colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1},
       {0},
       {1},
       {0, 0, 0, 255},
       {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Image image = decodePng(writePng(c.spec, c.fill, c.odd));
    ASSERT_EQ(image.width, 5) << c.what;
    ASSERT_EQ(image.height, 3) << c.what;
    EXPECT_EQ(pixelAt(image, 0, 0), c.fillColour) << c.what;
    // The corner opposite the first pixel also has to be background, which catches rows that are
    // shifted, cut short or left unfilled.
    EXPECT_EQ(pixelAt(image, 4, 2), c.fillColour) << c.what;
    EXPECT_EQ(pixelAt(image, 3, 1), c.oddColour) << c.what;
  }
}

TEST(PngDecoding, OversizedPicturesAreRefusedBeforeTheirPixelsAreRead) {
  // At 1 bit per pixel this row takes just 2500 bytes, so it is the width that gets refused and
  // not the amount of data.
  const auto bytes = writePng(
      {.width = 20000, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1}, {0}, {1});
  try {
    decodePng(bytes);
    FAIL() << "a 20000-pixel-wide picture was decoded";
  } catch (const vrw::core::Error& e) {
    EXPECT_THAT(e.what(), StartsWith("PNG decoding failed: ")) << e.what();
  }
}

TEST(PngFiles, FailuresNameTheFile) {
  const auto dir = std::filesystem::path(VRW_BUILD_DIR) / "tests" / "image";
  std::filesystem::create_directories(dir);
  const auto missing = (dir / "missing.png").string();
  // The folder lies in the build tree and outlives a run, so a leftover file of this name has to
  // go first.
  std::filesystem::remove(missing);
  const auto text = (dir / "text.png").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(text) << "hello";
  // The parent folder is not created, so opening fails whatever rights the user has.
  const auto unwritable = (dir / "no-such-folder" / "x.png").string();

  EXPECT_THAT(chainOf([&] { readPngFile(missing); }), ElementsAre("cannot open " + missing));
  // Here the file opens and decoding fails, so the chain has two links: the decoder's reason, then
  // the file name added around it.
  EXPECT_THAT(chainOf([&] { readPngFile(text); }),
              ElementsAre(StartsWith("not a readable PNG image"), "cannot read " + text));
  EXPECT_THAT(chainOf([&] { writePngFile(unwritable, Image(2, 2)); }),
              ElementsAre("cannot write " + unwritable));
}

TEST(PngEncoding, PixelsThatDoNotFillThePictureAreRefused) {
  Image image(4, 4);
  // A 4 by 4 picture needs 16 pixels; with 10, an encoder that trusted width and height would read
  // past the end.
  image.pixels.resize(10);
  EXPECT_THROW(encodePng(image), vrw::core::Error);
}
