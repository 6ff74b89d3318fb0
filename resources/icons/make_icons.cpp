// Draws the application icon (a sprinkled doughnut in Quib's and Dorl's colours) as 32-pixel
// art and writes it at 32, 128 and 256 pixels. Run by hand when the art changes:
//   make_icons resources/icons
#include "image/png.hpp"

#include <cmath>
#include <iostream>
#include <string>

using vrw::image::Image;

namespace {

Image drawIcon() {
  Image im(32, 32, 0x00000000);
  const double cx = 15.5, cy = 16.5;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      double d = std::hypot(x - cx, (y - cy) * 1.1);
      if (d > 14.5 || d < 4.5) {
        continue;
      }
      bool outline = d > 13.5 || d < 5.5;
      // Icing covers the ring except a wavy band of dough along its lower edge.
      double wave = 1.2 * std::sin(x * 0.9);
      bool icing = d < 11.5 + wave || y < cy;
      std::uint32_t c = outline ? 0x3B1F2BFF : icing ? 0xF06BA8FF : 0xD9A066FF;
      if (!outline && !icing && d > 12.5) {
        c = 0xA86B3CFF; // the dough's shaded rim
      }
      im.setPixel(x, y, c);
    }
  }
  // Sprinkles: Quib's teal and Dorl's orange, with a highlight.
  const int teal[][2] = {{9, 9}, {20, 7}, {24, 15}, {8, 19}};
  const int orange[][2] = {{14, 6}, {25, 11}, {6, 13}, {19, 23}, {12, 24}};
  for (auto [x, y] : teal) {
    im.setPixel(x, y, 0x2EC4B6FF);
    im.setPixel(x + 1, y, 0x2EC4B6FF);
  }
  for (auto [x, y] : orange) {
    im.setPixel(x, y, 0xF28C28FF);
    im.setPixel(x, y + 1, 0xF28C28FF);
  }
  for (auto [x, y] : {std::pair{11, 5}, {10, 6}, {9, 7}}) {
    im.setPixel(x, y, 0xFFD1E6FF);
  }
  return im;
}

Image scaled(const Image& src, int factor) {
  Image out(src.width * factor, src.height * factor);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      auto p = src.pixel(x / factor, y / factor);
      out.setPixel(x, y,
                   std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                       std::uint32_t{p[2]} << 8 | p[3]);
    }
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icons DIR\n";
    return 2;
  }
  std::string dir = argv[1];
  Image icon = drawIcon();
  for (int size : {32, 128, 256}) {
    vrw::image::writePngFile(dir + "/icon-" + std::to_string(size) + ".png",
                             scaled(icon, size / 32));
  }
  return 0;
}
