/*
 * Copies, fills, crops and mirrors pixel rectangles; cropping builds on the rectangle copy.
 */
#include "render/image.hpp"

#include <algorithm>
#include <cstring>

namespace vrw::render {

// The two areas must not overlap in memory, because each row goes through memcpy.
void copyRect(const Image& from, int fx, int fy, int w, int h, Image& to, int tx, int ty) {
  const auto rowBytes = static_cast<std::size_t>(w) * 4;
  for (int row = 0; row < h; ++row) {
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
      // Stopping at w / 2 swaps each pair once: with w = 5, columns 0 and 1 trade with 4 and 3,
      // and column 2 stays.
      for (int col = 0; col < w / 2; ++col) {
        std::swap_ranges(out.pixel(col, row), out.pixel(col, row) + 4, out.pixel(w - 1 - col, row));
      }
    }
  }
  return out;
}

} // namespace vrw::render
