#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrw::gfx {

// An RGBA8 picture with straight (not premultiplied) alpha, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  // Filled with one colour given as 0xRRGGBBAA.
  Image(int w, int h, std::uint32_t rgba = 0);

  std::array<std::uint8_t, 4> pixel(int x, int y) const;
  void setPixel(int x, int y, std::uint32_t rgba);
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 4;
  }
};

// PNG in both directions. Bad bytes fail with "not a readable PNG image: <reason>".
Image decodePng(std::span<const std::uint8_t> bytes);
Image readPngFile(const std::string& path);
std::vector<std::uint8_t> encodePng(const Image& image);
void writePngFile(const std::string& path, const Image& image);

// How far two pictures of the same size are apart: pixels whose largest channel difference is
// above the tolerance, and the largest difference seen.
struct ImageDifference {
  long differingPixels = 0;
  int largestDelta = 0;
};
ImageDifference compareImages(const Image& expected, const Image& actual, int tolerance);

} // namespace vrw::gfx
