/*
 * Basic work on RGBA8 pictures held as one flat byte vector: filling, copying, cropping and
 * comparing. The drawing functions go through Image::pixel, which turns a column and row into a
 * byte address without a range check, so callers must pass rectangles that lie inside the picture.
 * cropped() builds on copyRect, and the colour constructor on fillRect.
 */
#include "image/image.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vrw::image {

namespace {

// The casts keep the low eight bits of each shift: 0x11223344 becomes r 0x11, g 0x22, b 0x33, a
// 0x44.
Rgba fromHex(std::uint32_t rgba) {
  return {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
          static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
}

} // namespace

Image::Image(int w, int h, std::uint32_t rgba)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {
  // The vector is already zeroed, which is what colour 0 means.
  if (rgba != 0) {
    fillRect(*this, 0, 0, w, h, fromHex(rgba));
  }
}

void Image::setPixel(int x, int y, std::uint32_t rgba) {
  image::setPixel(*this, x, y, fromHex(rgba));
}

void copyRect(const Image& from, int fx, int fy, int w, int h, Image& to, int tx, int ty) {
  const auto rowBytes = static_cast<std::size_t>(w) * 4;
  for (int row = 0; row < h; ++row) {
    // Copies row by row because the two pictures may differ in width. memcpy does not allow
    // overlap, so source and target rows must not share bytes.
    std::memcpy(to.pixel(tx, ty + row), from.pixel(fx, fy + row), rowBytes);
  }
}

void fillRect(Image& image, int x, int y, int w, int h, Rgba colour) {
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      setPixel(image, col, row, colour);
    }
  }
}

Image cropped(const Image& image, int x, int y, int w, int h, bool mirrored) {
  Image out(w, h);
  copyRect(image, x, y, w, h, out, 0, 0);
  if (mirrored) {
    for (int row = 0; row < h; ++row) {
      // Stops at the middle, or each pair would be swapped back. With w = 5, columns 0 and 4 and
      // then 1 and 3 change places, and column 2 stays.
      for (int col = 0; col < w / 2; ++col) {
        std::swap_ranges(out.pixel(col, row), out.pixel(col, row) + 4, out.pixel(w - 1 - col, row));
      }
    }
  }
  return out;
}

ImageDifference compareImages(const Image& expected, const Image& actual, int tolerance) {
  if (expected.width != actual.width || expected.height != actual.height) {
    throw core::Error("pictures differ in size: " + std::to_string(expected.width) + "x" +
                      std::to_string(expected.height) + " and " + std::to_string(actual.width) +
                      "x" + std::to_string(actual.height));
  }
  ImageDifference diff;
  for (std::size_t i = 0; i < expected.pixels.size(); i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      worst = std::max(worst, std::abs(expected.pixels[i + c] - actual.pixels[i + c]));
    }
    diff.largestDelta = std::max(diff.largestDelta, worst);
    // A pixel counts once, by its worst channel: differences of 3, 0, 7 and 0 with tolerance 5 add
    // one pixel, and 7 competes for largestDelta.
    if (worst > tolerance) {
      ++diff.differingPixels;
    }
  }
  return diff;
}

} // namespace vrw::image
