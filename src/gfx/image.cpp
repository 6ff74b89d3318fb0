/*
 * Holds RGBA8 pictures in memory, turns them into PNG and back with libpng's simplified API, and
 * measures how far two of them differ. The file functions add reading and writing around the
 * in-memory ones. Pixels are packed four bytes each with no gap between rows, which the row
 * arithmetic and the libpng calls both rely on. Failures are thrown as core::Error.
 */
#include "gfx/image.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <png.h>

namespace vrw::gfx {

using core::Error;

// The size is multiplied as size_t so that large pictures do not overflow int; w and h must not be
// negative.
Image::Image(int w, int h, std::uint32_t rgba)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Shifts put red first whatever the machine's byte order: 0xFF8000FF is stored as FF, 80, 00,
    // FF.
    pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
    pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
    pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
    pixels[i + 3] = static_cast<std::uint8_t>(rgba);
  }
}

// Coordinates are not checked: x must be in 0 to width - 1 and y in 0 to height - 1.
std::array<std::uint8_t, 4> Image::pixel(int x, int y) const {
  const auto* p = row(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, std::uint32_t rgba) {
  auto* p = row(y) + x * 4;
  p[0] = static_cast<std::uint8_t>(rgba >> 24);
  p[1] = static_cast<std::uint8_t>(rgba >> 16);
  p[2] = static_cast<std::uint8_t>(rgba >> 8);
  p[3] = static_cast<std::uint8_t>(rgba);
}

Image decodePng(std::span<const std::uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    throw Error(std::string("not a readable PNG image: ") + png.message);
  }
  // Set after the header is read, this makes libpng convert palette, grey and 16-bit images to
  // 8-bit RGBA.
  png.format = PNG_FORMAT_RGBA;
  // Tested before memory is taken for the pixels: the largest size let through, 16384 by 16384,
  // already needs 1 GiB. The read has begun but will not be finished, so it must be freed here.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    throw Error("not a readable PNG image: size out of range");
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 tells libpng that the rows are tightly packed.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string reason = png.message;
    png_image_free(&png);
    throw Error("not a readable PNG image: " + reason);
  }
  return image;
}

Image readPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw Error("cannot open " + path);
  }
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  try {
    return decodePng(bytes);
  } catch (...) {
    // The decoder sees just bytes, so the path is added to its error here.
    core::rethrowWithContext("cannot read " + path);
  }
}

std::vector<std::uint8_t> encodePng(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call just works out the size; the second one writes the data.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    throw Error(std::string("cannot encode PNG: ") + png.message);
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    throw Error(std::string("cannot encode PNG: ") + png.message);
  }
  // The second call leaves in `size` the bytes it really wrote.
  out.resize(size);
  return out;
}

void writePngFile(const std::string& path, const Image& image) {
  auto bytes = encodePng(image);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A stream stays failed once it has failed, so this one test catches a failed open, a failed
  // write and a failed flush.
  if (!out.flush()) {
    throw Error("cannot write " + path);
  }
}

ImageDifference compareImages(const Image& expected, const Image& actual, int tolerance) {
  // The loop below indexes both pictures with one counter, so their sizes must match.
  if (expected.width != actual.width || expected.height != actual.height) {
    throw Error("pictures differ in size: " + std::to_string(expected.width) + "x" +
                std::to_string(expected.height) + " and " + std::to_string(actual.width) + "x" +
                std::to_string(actual.height));
  }
  ImageDifference diff;
  for (std::size_t i = 0; i < expected.pixels.size(); i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      // Bytes are widened to int before subtracting, so the difference cannot wrap. With tolerance
      // 2, channels 10 and 13 make the pixel count, while 10 and 12 raise just largestDelta.
      worst = std::max(worst, std::abs(expected.pixels[i + c] - actual.pixels[i + c]));
    }
    diff.largestDelta = std::max(diff.largestDelta, worst);
    if (worst > tolerance) {
      ++diff.differingPixels;
    }
  }
  return diff;
}

} // namespace vrw::gfx
