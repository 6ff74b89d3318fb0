#pragma once

#include <cstdint>
#include <vector>

namespace vrw::image {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const Rgba&) const = default;
};

// An RGBA8 picture with straight (not premultiplied) alpha, rows top to bottom, four bytes per
// pixel (red, green, blue, alpha).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  // Filled with one colour given as 0xRRGGBBAA.
  Image(int w, int h, std::uint32_t rgba = 0);

  std::uint8_t* pixel(int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  const std::uint8_t* pixel(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  std::uint8_t* row(int y) { return pixel(0, y); }
  const std::uint8_t* row(int y) const { return pixel(0, y); }
  // The colour as 0xRRGGBBAA.
  void setPixel(int x, int y, std::uint32_t rgba);
  bool contains(int x, int y, int w, int h) const {
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
  }
  bool operator==(const Image&) const = default;
};

inline Rgba pixelAt(const Image& image, int x, int y) {
  const auto* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}
inline void setPixel(Image& image, int x, int y, Rgba c) {
  auto* p = image.pixel(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Copies a w × h rectangle between images; both rectangles must lie inside their images.
void copyRect(const Image& from, int fx, int fy, int w, int h, Image& to, int tx, int ty);
void fillRect(Image& image, int x, int y, int w, int h, Rgba colour);
// The rectangle as a new image, mirrored left to right when asked.
Image cropped(const Image& image, int x, int y, int w, int h, bool mirrored = false);

// How far two pictures of the same size are apart: pixels whose largest channel difference is
// above the tolerance, and the largest difference seen. Pictures of different sizes fail.
struct ImageDifference {
  long differingPixels = 0;
  int largestDelta = 0;
};
ImageDifference compareImages(const Image& expected, const Image& actual, int tolerance);

} // namespace vrw::image
