/*
 * Checks the way from encoded bytes to sprite sheets in use: colour profiles are cut out of the
 * bytes, the image is decoded, and the result is prepared as a sheet. Spritesheets gets its fetch
 * function from each test, so images are encoded in memory or read from the fixture directory and
 * nothing goes over the network. Its calls have an order: loadImage builds the original sheet for
 * a name, rebuild makes the room sheet from it, and the room sheet can be read after that.
 * Failures are compared as whole chains of messages, cause first.
 */
#include "core/error.hpp"
#include "image/png.hpp"
#include "render/image_io.hpp"
#include "render/spritesheets.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

using namespace vrw::image;
using namespace vrw::render;
using testing::ElementsAre;

namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(VRW_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a missing file records a
  // failure here and the caller goes on with an empty vector.
  EXPECT_TRUE(in) << name;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. The position at + 3 must lie inside the
// vector. The top byte is widened to unsigned before its shift, because 128 or more would not fit
// a signed int there.
std::uint32_t le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool contains(const std::vector<std::uint8_t>& b, std::string_view s) {
  return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
}

void expectFixturePixels(const Image& image) {
  // A failed ASSERT leaves this helper but not the test that called it. The size comes first so
  // that pixelAt is not asked for positions outside a smaller image.
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixelAt(image, 0, 1), (Rgba{0, 0, 255, 128}));
  EXPECT_EQ(pixelAt(image, 1, 1), (Rgba{63, 219, 139, 255}));
}

// Returns an empty list when f throws nothing, so a failure that does not happen shows up as a
// mismatch with the expected messages.
std::vector<std::string> chainOf(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return vrw::core::errorChain(std::current_exception());
  }
  return {};
}

Image sheetImage(Rgba fill = {}) {
  Image image(sheetSize, sheetSize);
  fillRect(image, 0, 0, sheetSize, sheetSize, fill);
  return image;
}

} // namespace

TEST(ColourProfiles, WebpProfileChunkIsDroppedWithItsPaddingAndTheRiffSizeRewritten) {
  const auto bytes = fixture("profile-odd.webp");
  const auto stripped = stripColourProfiles(bytes, "image/webp");
  EXPECT_FALSE(contains(stripped, "ICCP"));
  // 8 header bytes, 5 data bytes and one byte of padding.
  EXPECT_EQ(stripped.size(), bytes.size() - 14);
  // The RIFF size leaves out the four-byte tag and the size field itself, hence 8 less than the
  // whole.
  EXPECT_EQ(le32At(stripped, 4), stripped.size() - 8);
  expectFixturePixels(decodeImage(stripped));
}

TEST(ColourProfiles, PngProfileChunkIsDropped) {
  const auto stripped = stripColourProfiles(fixture("profile.png"), "image/png");
  // Equality with the plain fixture covers the whole file: the remaining chunks must keep their
  // bytes and their order.
  EXPECT_EQ(stripped, fixture("plain.png"));
  expectFixturePixels(decodePng(stripped));
}

TEST(ColourProfiles, BytesWithoutProfileOrOfTheOtherKindComeBackUnchanged) {
  const Image image = decodePng(fixture("plain.png"));
  const auto webp = encodeWebpLossless(image);
  EXPECT_EQ(stripColourProfiles(webp, "image/webp"), webp);
  // The content type decides the walk: a PNG fetched as WebP is not touched.
  const auto png = fixture("profile.png");
  EXPECT_EQ(stripColourProfiles(png, "image/webp"), png);
  // A chunk running past the end stops the walk without losing bytes.
  auto cut = fixture("profile-odd.webp");
  cut.resize(40);
  EXPECT_EQ(stripColourProfiles(cut, "image/webp"), cut);
}

TEST(ImageCoding, WebpWithProfileRoundTripsEveryPixel) {
  Image image(37, 5);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Values wrap at 256: i = 37 gives 259 + 4 = 263, stored as 7. The shifted term keeps the
    // pattern from repeating every 256 entries.
    image.pixels[i] = static_cast<std::uint8_t>(i * 7 + (i >> 3));
  }
  const auto bytes = encodeWebpLossless(image, sheetColourProfile());
  // Proves that a profile was embedded; otherwise the stripping below would have nothing to
  // remove.
  EXPECT_TRUE(contains(bytes, "ICCP"));
  EXPECT_EQ(decodeWebp(stripColourProfiles(bytes, "image/webp")), image);
  EXPECT_EQ(decodePng(encodePng(image)), image);
}

TEST(SheetLoading, BadImagesFailWithTheSourceAndTheCause) {
  const auto good = encodeWebpLossless(sheetImage());
  auto truncated = good;
  truncated.resize(good.size() / 2);
  auto truncatedPng = encodePng(sheetImage({1, 2, 3, 255}));
  // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts into the chunk before it.
  truncatedPng.resize(truncatedPng.size() - 20);
  struct Case {
    const char* what;
    std::function<FetchedImage()> fetch;
    std::string cause;
  };
  const Case cases[] = {
      {"truncated WebP",
       [&] {
         return FetchedImage{truncated, "image/webp"};
       },
       "not a valid WebP image (damaged or truncated data)"},
      {"not an image",
       [] {
         return FetchedImage{{'h', 'e', 'l', 'l', 'o'}, "image/webp"};
       },
       "not a valid WebP image (damaged or truncated data)"},
      {"truncated PNG",
       [&] {
         return FetchedImage{truncatedPng, "image/png"};
       },
       "PNG decoding failed: truncated PNG data"},
      {"wrong size",
       [] {
         // This file decodes without error, so the load gets as far as the size check.
         return FetchedImage{fixture("plain.png"), "image/png"};
       },
       "the sheet image is 2 × 2 pixels, not 1024 × 1024"},
      {"fetch failure", []() -> FetchedImage { throw vrw::core::Error("HTTP 404 - Not Found"); },
       "HTTP 404 - Not Found"},
  };
  for (const auto& c : cases) {
    // Each case gets its own store, so nothing loaded or failed in one case can affect the next.
    Spritesheets sheets([&c](const std::string&) { return c.fetch(); });
    EXPECT_THAT(chainOf([&] { sheets.loadImage("Tessarel"); }),
                ElementsAre(c.cause, "failed to load spritesheet from /assets/sprites.webp"))
        << c.what;
    EXPECT_FALSE(sheets.isTextureLoaded("Tessarel")) << c.what;
  }
}

TEST(SheetLoading, SourcesByNameAndOverrideDataUrls) {
  std::vector<std::string> fetched;
  const auto bytes = encodeWebpLossless(sheetImage());
  Spritesheets sheets([&](const std::string& source) {
    fetched.push_back(source);
    return FetchedImage{bytes, "image/webp"};
  });
  sheets.loadImage("Pellish");
  sheets.loadImage("Pellish"); // already loaded: nothing fetched
  sheets.loadImage("Debug");
  // An unknown name falls back to the Pellish source and fetches it again, since loads are
  // remembered by name and not by source. Four calls therefore make three fetches.
  sheets.loadImage("Whatever");
  EXPECT_THAT(fetched, ElementsAre("/assets/spritesPellish.webp", "/assets/spritesDebug.webp",
                                   "/assets/spritesPellish.webp"));

  // "data:image/png;base64," + the base64 of plain.png: a 2 × 2 image, so the load fails and
  // the message names the data URL by its start only.
  const auto png = fixture("plain.png");
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string url = "data:image/png;base64,";
  // Three bytes form a 24-bit number that is read off as four 6-bit indices. The PNG signature
  // starts 89 50 4E, whose top six bits are 34, so the text begins with "i". Bytes missing from
  // the last group count as zero, and "=" stands in for their characters.
  for (std::size_t i = 0; i < png.size(); i += 3) {
    const std::uint32_t n = (png[i] << 16) | ((i + 1 < png.size() ? png[i + 1] : 0) << 8) |
                            (i + 2 < png.size() ? png[i + 2] : 0);
    url += alphabet[(n >> 18) & 63];
    url += alphabet[(n >> 12) & 63];
    url += i + 1 < png.size() ? alphabet[(n >> 6) & 63] : '=';
    url += i + 2 < png.size() ? alphabet[n & 63] : '=';
  }
  EXPECT_EQ(decodeDataUrl(url).bytes, png);
  EXPECT_EQ(decodeDataUrl(url).contentType, "image/png");
  // The fetch function would supply a full-size sheet, so the 2 × 2 message proves that the image
  // came from the data URL.
  EXPECT_THAT(chainOf([&] { sheets.loadImage("Tessarel", url); }),
              ElementsAre("the sheet image is 2 × 2 pixels, not 1024 × 1024",
                          "failed to load spritesheet from data:image/png;base64,…"));
}

TEST(SheetLoading, ShadowFramesBecomeBlackWithAlphaFromRed) {
  Image image = sheetImage({10, 20, 30, 255});
  const Frame shadow = unoverriddenFrames(tessarelMeta()).at("shadow.playable");
  setPixel(image, shadow.x, shadow.y, {255, 0, 0, 255});
  // Green and blue play no part: red 0 gives opaque black whatever the other two hold.
  setPixel(image, shadow.x + 1, shadow.y, {0, 99, 99, 255});
  // The new alpha is the old one times (255 - red) / 255, here 99.6, which rounds to 100.
  setPixel(image, shadow.x + 2, shadow.y, {128, 0, 0, 200});
  const Frame mask = unoverriddenFrames(tessarelMeta()).at("shadowMask.ball");
  setPixel(image, mask.x, mask.y, {255, 0, 0, 255});
  const Spritesheet sheet = prepareBaseSheet("Tessarel", {encodeWebpLossless(image), "image/webp"});
  EXPECT_EQ(pixelAt(sheet.image, shadow.x, shadow.y), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(sheet.image, shadow.x + 1, shadow.y), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(sheet.image, shadow.x + 2, shadow.y), (Rgba{0, 0, 0, 100})); // 200 × 127/255
  // Masks and everything else keep their pixels.
  EXPECT_EQ(pixelAt(sheet.image, mask.x, mask.y), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(sheet.image, 0, 0), (Rgba{10, 20, 30, 255}));
}

TEST(SheetLoading, MirroredFramesShowTheSourceFlipped) {
  Image image = sheetImage();
  const auto frames = assembleSheetData(pellishMeta()).frames;
  // This refers into the local map above, which therefore has to outlive it.
  const Frame& source = frames.at("barrier.d0.disappearing");
  setPixel(image, source.x, source.y, {1, 2, 3, 255}); // top-left of the source
  const Spritesheet sheet = prepareBaseSheet("Pellish", {encodeWebpLossless(image), "image/webp"});
  const Image flipped = sheet.frameImage("barrier.d2");
  EXPECT_EQ(pixelAt(flipped, source.w - 1, 0), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(pixelAt(sheet.frameImage("barrier.d0"), 0, 0), (Rgba{1, 2, 3, 255}));
}

// A name that is no sheet loads the alternative sheet's image but has no colour rules; the
// failed rebuild keeps the room sheet already in use.
TEST(SheetStore, FailedRebuildKeepsThePreviousRoomSheet) {
  Spritesheets sheets([](const std::string&) {
    return FetchedImage{encodeWebpLossless(sheetImage()), "image/webp"};
  });
  sheets.loadImage("Tessarel");
  sheets.rebuild("jail", {}, {"Tessarel", false});
  // The address is kept as well as the name, to show that the failed rebuild leaves the very same
  // object in place and not an equal copy.
  const Spritesheet* before = &sheets.spritesheetForCurrentRoom();
  sheets.loadImage("Whatever");
  EXPECT_THAT(chainOf([&] {
                sheets.rebuild("jail", {}, {"Whatever", false});
              }),
              ElementsAre("unknown sprite option \"Whatever\""));
  EXPECT_EQ(&sheets.spritesheetForCurrentRoom(), before);
  EXPECT_EQ(sheets.spritesheetForCurrentRoom().spriteOptionName, "Tessarel");
}

TEST(SheetStore, UseBeforeLoadOrRebuildFailsWithItsMessage) {
  Spritesheets sheets([](const std::string&) {
    return FetchedImage{encodeWebpLossless(sheetImage()), "image/webp"};
  });
  EXPECT_THAT(chainOf([&] { sheets.originalSpritesheet(); }),
              ElementsAre("originalSpritesheet not available — loadImage() not yet completed"));
  EXPECT_THAT(chainOf([&] { sheets.spritesheetForCurrentRoom(); }),
              ElementsAre("spritesheetForCurrentRoom not available — rebuild() not yet called"));
  sheets.loadImage("Tessarel");
  // Having some sheet loaded is not enough: rebuild needs the original sheet of the very option it
  // is given.
  EXPECT_THAT(chainOf([&] {
                sheets.rebuild("jail", {}, {"Pellish", false});
              }),
              ElementsAre("rebuild() requires loadImage() to have built the original sheet for "
                          "\"Pellish\" first"));
  sheets.rebuild("jail", {}, {"Tessarel", false});
  // With no special settings for the room, shadows share the room sheet and no second sheet is
  // made.
  EXPECT_EQ(&sheets.shadowSpritesheet(), &sheets.spritesheetForCurrentRoom());
  EXPECT_THAT(chainOf([&] { sheets.spritesheetForCurrentRoom().animation("nope"); }),
              ElementsAre("no animation with id \"nope\" in the current spritesheet"));
  // Equal addresses show that the table is kept and handed out by reference, not built anew for
  // each call.
  EXPECT_EQ(&sheets.lutForTeleport({"Tessarel", false}),
            &sheets.lutForTeleport({"Tessarel", false}));
  // Drops the loaded originals along with the room sheet, so loadImage and rebuild both have to
  // run again before drawing.
  sheets.invalidateBakedTextures();
  EXPECT_FALSE(sheets.isTextureLoaded("Tessarel"));
  EXPECT_THROW(sheets.spritesheetForCurrentRoom(), vrw::core::Error);
}
