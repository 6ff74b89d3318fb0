#pragma once

// Pictures compared with the ones checked in under golden/: a failure writes NAME.actual.png
// beside NAME.png; VRW_UPDATE_GOLDEN=1 rewrites the pictures instead.
#include "host/resource_table.hpp"
#include "image/image.hpp"
#include "image/png.hpp"
#include "render/palette.hpp"
#include "world/campaign_codec.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace vrw::render::testing {

// The campaign the game ships, decoded once for the pictures drawn from its rooms.
inline const world::Campaign& builtInCampaign() {
  static const world::Campaign campaign =
      world::decodeCampaignText(host::ResourceTable::embedded().readText("/assets/campaign.json"));
  return campaign;
}

inline std::string goldenPath(const std::string& name, bool actual) {
  return std::string(VRW_TEST_DIR) + "/golden/" + name + (actual ? ".actual.png" : ".png");
}

inline void expectGolden(const std::string& name, const image::Image& actual,
                         int channelTolerance = 4, double pixelShare = 0.001) {
  std::filesystem::create_directories(std::string(VRW_TEST_DIR) + "/golden");
  if (std::getenv("VRW_UPDATE_GOLDEN") != nullptr) {
    image::writePngFile(goldenPath(name, false), actual);
    return;
  }
  std::filesystem::remove(goldenPath(name, true));
  if (!std::filesystem::exists(goldenPath(name, false))) {
    image::writePngFile(goldenPath(name, true), actual);
    FAIL() << "no picture " << goldenPath(name, false) << " (VRW_UPDATE_GOLDEN=1 writes it)";
  }
  const image::Image expected = image::readPngFile(goldenPath(name, false));
  const auto diff = image::compareImages(expected, actual, channelTolerance);
  const auto allowed = static_cast<long>(pixelShare * actual.width * actual.height);
  if (diff.differingPixels > allowed) {
    image::writePngFile(goldenPath(name, true), actual);
    ADD_FAILURE() << name << ": " << diff.differingPixels << " pixels differ (at most " << allowed
                  << " may), by up to " << diff.largestDelta << "; see " << goldenPath(name, true);
  }
}

// A small opaque picture with what the room filters meet: palette colours in bands, black
// gaps, a grey ramp and a few single bright pixels.
inline image::Image fixturePicture(int w = 96, int h = 64) {
  image::Image im(w, h, 0x000000FF);
  const auto& colours = tessarelPalette().colours();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int band = (x / 12 + y / 16) % static_cast<int>(colours.size());
      Colour c = colours[static_cast<std::size_t>(band)].colour;
      if ((x / 6 + y / 5) % 4 == 3) {
        c = Colour{};
      }
      if (y >= h - 8) {
        const auto v = static_cast<std::uint32_t>(x * 255 / (w - 1));
        c = rgbHex(v << 16 | v << 8 | v);
      }
      im.setPixel(x, y, toHex(c) << 8 | 0xFF);
    }
  }
  for (int i = 0; i < 6; ++i) {
    im.setPixel(7 + i * 13, 5 + i * 9, 0xFFFFFFFF);
  }
  return im;
}

} // namespace vrw::render::testing
