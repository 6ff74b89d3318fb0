/*
 * Sends pictures through the PNG encoder and back in memory, feeds the decoder bytes it has to
 * refuse, and checks how two pictures are compared. Pixels are packed as red, green, blue, alpha
 * from the high byte down.
 */
#include "core/error.hpp"
#include "image/png.hpp"

#include <gtest/gtest.h>

using namespace vrw::image;

TEST(Png, RoundTripKeepsEveryChannelIncludingAlpha) {
  Image im(3, 2);
  im.setPixel(0, 0, 0xFF000080);
  // The last pixel of the 3 by 2 picture, with four different channel values, so a mix-up of
  // channels or rows would show.
  im.setPixel(2, 1, 0x12345678);
  Image back = decodePng(encodePng(im));
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, im.pixels);
}

TEST(Png, BadBytesGiveAClearError) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  try {
    decodePng(junk);
    FAIL();
  } catch (const vrw::core::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("not a readable PNG image")) << e.what();
  }
  auto png = encodePng(Image(4, 4, 0xFFFFFFFF));
  // Half the file still has a valid signature, so the failure comes later than for the junk above.
  png.resize(png.size() / 2);
  EXPECT_THROW(decodePng(png), vrw::core::Error);
}

TEST(CompareImages, CountsPixelsBeyondTheTolerance) {
  Image a(2, 2, 0x102030FF), b = a;
  b.setPixel(0, 0, 0x132030FF); // off by 3
  b.setPixel(1, 1, 0x10203000); // alpha off by 255
  // The tolerance is inclusive: the red channel differs by 0x13 - 0x10 = 3 and is let through,
  // leaving the alpha pixel as the one counted.
  auto d = compareImages(a, b, 3);
  EXPECT_EQ(d.differingPixels, 1);
  EXPECT_EQ(d.largestDelta, 255);
  EXPECT_THROW(compareImages(a, Image(3, 2), 0), vrw::core::Error);
}
