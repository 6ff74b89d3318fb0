/*
 * Bakes whole room sheets from small painted base sheets and checks single pixels of the result.
 * baseSheet lays out a sheet's frames and fills the listed ones with one flat colour each,
 * bakeRoomSheet turns that into the sheet for one planet and room colour, and expectSamples reads
 * one pixel back per frame id. Because a painted frame is flat, that one pixel is enough to tell
 * how its colour was mapped. The later tests also look at the frame table: which variant ids and
 * animations exist, which ids share a cell, and whether distinct cells overlap.
 */
#include "render/colour_rules.hpp"
#include "render/spritesheets.hpp"

#include <gtest/gtest.h>
#include <set>

using namespace vrw::render;

namespace {

struct Paint {
  const char* id;
  Rgba colour;
};

// Splits 0xRRGGBB by shifting and letting the casts drop the higher bits. For 0x3FDB8B, hex >> 8
// is 0x3FDB, of which the cast keeps 0xDB, so the result is {63, 219, 139, alpha}.
Rgba named(std::uint32_t hex, std::uint8_t alpha = 255) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex), alpha};
}

// Marker colours that a bake replaces according to the room's hue. In the white basic room below,
// dalek.1 goes from replaceLight to 0xFFFFFF and the button from replaceDark to 0x7C6E6C.
constexpr std::uint32_t replaceLight = 0x3FDB8B;
constexpr std::uint32_t replaceDark = 0x2EA17C;

// A base sheet whose listed frames are filled with one colour each.
Spritesheet baseSheet(std::string_view name, std::initializer_list<Paint> paints) {
  Spritesheet sheet;
  sheet.spriteOptionName = std::string(name);
  sheet.spritesheetMeta = findSheetMeta(name);
  // The frame table has to be there before the painting loop, which takes each rectangle from it.
  // The name must be one that findSheetMeta knows, because its result is dereferenced here.
  sheet.data = assembleSheetData(*sheet.spritesheetMeta);
  sheet.image = Image(sheetSize, sheetSize);
  for (const auto& p : paints) {
    // at() throws for an id the sheet lacks, so a misspelt paint ends the test instead of being
    // passed over.
    const Frame& f = sheet.data.frames.at(p.id);
    fillRect(sheet.image, f.x, f.y, f.w, f.h, p.colour);
  }
  return sheet;
}

Rgba sample(const Spritesheet& sheet, const std::string& id) {
  const Frame& f = sheet.data.frames.at(id);
  return pixelAt(sheet.image, f.x, f.y);
}

struct Expect {
  const char* id;
  Rgba colour;
};

// ASSERT_TRUE returns from this helper, not from the test that called it: a missing frame skips
// the rest of this list, while later checks in the test still run. It also keeps sample from
// asking at() for an absent id.
void expectSamples(const Spritesheet& sheet, std::initializer_list<Expect> expects) {
  for (const auto& e : expects) {
    ASSERT_TRUE(sheet.hasFrame(e.id)) << e.id;
    const Rgba got = sample(sheet, e.id);
    EXPECT_EQ(got, e.colour) << e.id << ": got " << int(got.r) << "," << int(got.g) << ","
                             << int(got.b) << "," << int(got.a);
  }
}

// At namespace scope the array behind the list lives as long as the list itself, so every test can
// paint from it. The alpha values matter: ball at 200 must come through the basic room unchanged,
// and shadow.playable at 100 must become 255 in the two-tone one.
const std::initializer_list<Paint> tessarelPaints = {
    {"dalek.1", named(replaceLight)},
    {"dalek.2", {32, 110, 70, 255}},        // replaceLight at half brightness
    {"hooter", named(0x000000)},            // pureBlack
    {"bag", named(0x31413B)},               // shadow
    {"doughnuts", named(0x7C6E6C)},         // midGrey
    {"quib.walking.d4.1", named(0x6CB5FF)}, // pastelBlue, which quib keeps when deactivated
    {"quib.walking.d4.2", named(0xAD9E00)}, // moss
    {"button", named(replaceDark)},
    {"door.frame.generic.d2.near", named(replaceLight)},
    {"floorEdge.d4", named(replaceLight)},
    {"roduvidodi.floor", named(replaceDark)},
    {"zazudev.wall.hieroglyphics.d0", named(replaceDark)},
    {"zazudev.wall.sarcophagus.d2", named(replaceLight)},
    {"zazudev.wall.hieroglyphics.d2", named(replaceDark)},
    {"ball", named(replaceLight, 200)},
    {"shadow.playable", {0, 0, 0, 100}},
    {"shadowMask.ball", {254, 255, 10, 255}},
};

} // namespace

TEST(RoomSheet, BasicRoomColours) {
  const Spritesheet base = baseSheet("Tessarel", tessarelPaints);
  const Spritesheet room =
      bakeRoomSheet(base, {"Tessarel", false}, "roduvidodi", {"white", "basic"});
  // Scaled colours are cut, not rounded. Half of 255 is 127.5 and gives 127; moss is (173, 158,
  // 0), which times 0.15 is (25.95, 23.7, 0) and gives {25, 23, 0}; pastelBlue (108, 181, 255)
  // times 0.66 gives {71, 119, 168}.
  expectSamples(room,
                {
                    {"dalek.1", named(0xFFFFFF)},                  // swop_white
                    {"dalek.2", {127, 127, 127, 255}},             // swop_white × 0.5
                    {"hooter", {25, 23, 0, 255}},                  // roduvidodi: moss × 0.15
                    {"bag", named(0x424249)},                      // white rooms: shadow_greyBlue
                    {"dalek.1.deactivated", named(0xC0AFA9)},      // lightGrey
                    {"dalek.1.doughnutted", named(0xFF9C74)},      // lightBeige
                    {"dalek.1.mirrorReflection", named(0x6CB5FF)}, // pastelBlue
                    {"quib.walking.d4.1.deactivated", named(0x6CB5FF)},
                    {"quib.walking.d4.2.deactivated", named(0xC0AFA9)},
                    {"quib.walking.d4.1.sceneryPlayer", named(0xAD9E00)},
                    {"button", named(0x7C6E6C)},                 // swop_whiteDim
                    {"button.action=jump", {71, 119, 168, 255}}, // pastelBlue × 0.66
                    {"door.frame.generic.d2.near", named(0xFFFFFF)},
                    {"door.frame.generic.d2.near.hue=cyan", named(0x5CD2DA)},
                    {"floorEdge.d4", named(0xF3EBA9)},     // right edge yellow, light-mid
                    {"roduvidodi.floor", named(0xC0AFA9)}, // white roduvidodi floors: light-mid
                    {"ball", named(replaceLight, 200)},    // not opaque enough to change
                    {"shadow.playable", {0, 0, 0, 100}},
                    {"shadowMask.ball", {254, 255, 10, 255}},
                });
}

// Variant colours are dimmed too: dalek.1.deactivated is 0xC0AFA9 in the basic room and 0x797734
// here. For the button the dim colour is taken first and scaled afterwards, so 0x176FA1, or (23,
// 111, 161), times 0.66 gives {15, 73, 106}.
TEST(RoomSheet, DimmedRoomColours) {
  const Spritesheet base = baseSheet("Tessarel", tessarelPaints);
  const Spritesheet room =
      bakeRoomSheet(base, {"Tessarel", false}, "zazudev", {"yellow", "dimmed"});
  expectSamples(room, {
                          // The hue swop's colour is not darkened again by the dim mapping.
                          {"dalek.1", named(0xD68E27)},
                          {"bag", named(0x1E1F3F)},                 // shadow's dim colour
                          {"doughnuts", named(0x454743)},           // midGrey's dim colour
                          {"dalek.1.deactivated", named(0x797734)}, // lightGrey, then dimmed
                          {"quib.walking.d4.1.deactivated", named(0x176FA1)},
                          // Yellow zazudev: d0 walls light-mid, d2 walls mid-dark (dim palette).
                          {"zazudev.wall.hieroglyphics.d0", named(0x8D181C)},
                          {"zazudev.wall.sarcophagus.d2", named(0x8D181C)},
                          {"zazudev.wall.hieroglyphics.d2", named(0x491F2D)},
                          {"button.action=jump", {15, 73, 106, 255}}, // dim pastelBlue × 0.66
                      });
}

// The two wall directions meet in the middle colour. On d0 the pair is light-mid, so a replaceDark
// pixel becomes 0xC0985B; on d2 it is mid-dark, so replaceLight becomes that same 0xC0985B and
// replaceDark becomes 0x654526.
TEST(RoomSheet, YellowZazudevBasicWallsFaceTheirPairs) {
  const Spritesheet base = baseSheet("Tessarel", tessarelPaints);
  const Spritesheet room = bakeRoomSheet(base, {"Tessarel", false}, "zazudev", {"yellow", "basic"});
  expectSamples(room, {{"zazudev.wall.hieroglyphics.d0", named(0xC0985B)},
                       {"zazudev.wall.sarcophagus.d2", named(0xC0985B)},
                       {"zazudev.wall.hieroglyphics.d2", named(0x654526)}});
}

// The base colours end up as pure black or white whatever their hue, and alpha 100 becomes 255.
// The button's action variant keeps a colour of its own, as 255 × 0.66 = 168.3 leaves a blue of
// 168.
TEST(RoomSheet, TwoToneBakesBlackAndWhiteAndOnlyButtonVariants) {
  const Spritesheet base = baseSheet("Tessarel", tessarelPaints);
  const Spritesheet room = bakeRoomSheet(base, {"Tessarel", true}, "jail", {"cyan", "basic"});
  expectSamples(room, {
                          {"bag", named(0xFFFFFF)},
                          {"hooter", named(0x000000)},
                          {"quib.walking.d4.1", named(0xFFFFFF)},
                          {"shadow.playable", {0, 0, 0, 255}},      // binarised
                          {"shadowMask.ball", {0, 255, 0, 255}},    // hardened
                          {"button.action=jump", {0, 0, 168, 255}}, // blueBasic × 0.66
                      });
  // bag.deactivated is the bag itself.
  EXPECT_EQ(room.data.frames.at("bag.deactivated").x, room.data.frames.at("bag").x);
  EXPECT_EQ(room.data.frames.at("bag.deactivated").y, room.data.frames.at("bag").y);
  EXPECT_EQ(room.ambient.size(), 1u);
}

// A variant id exists even where the sheet has no colouring for it. Its frame then points at the
// base pose's cell, which is why positions are compared here and not just pixels.
TEST(RoomSheet, VariantsWithoutColouringShowTheBasePicture) {
  const Spritesheet pellish = baseSheet("Pellish", {{"quib.walking.d2.1", named(0x6094E0)}});
  const Spritesheet room = bakeRoomSheet(pellish, {"Pellish", false}, "jail", {"white", "basic"});
  const Frame& statue = room.data.frames.at("quib.walking.d2.1.sceneryPlayer");
  const Frame& pose = room.data.frames.at("quib.walking.d2.1");
  EXPECT_EQ(std::pair(statue.x, statue.y), std::pair(pose.x, pose.y));
  expectSamples(room, {{"quib.walking.d2.1.mirrorReflection", named(0x6060C0)}}); // cool2 → cool3

  // The Debug sheet keeps even the marker colour: replaceLight, which turns white in the same kind
  // of room on the Tessarel sheet, stays as painted in both the base frame and its variant.
  const Spritesheet debug = baseSheet("Debug", {{"dalek.1", named(replaceLight)}});
  const Spritesheet debugRoom = bakeRoomSheet(debug, {"Debug", false}, "jail", {"white", "basic"});
  expectSamples(debugRoom,
                {{"dalek.1", named(replaceLight)}, {"dalek.1.deactivated", named(replaceLight)}});
}

TEST(RoomSheet, TablesAnimationsAndPlaces) {
  const Spritesheet base = baseSheet("Tessarel", tessarelPaints);
  Spritesheet room = bakeRoomSheet(base, {"Tessarel", false}, "moonbase", {"green", "dimmed"});
  const auto& deactivated = room.animation("dalek.deactivated");
  EXPECT_EQ(deactivated.frames,
            (std::vector<std::string>{"dalek.1.deactivated", "dalek.2.deactivated"}));
  EXPECT_EQ(deactivated.animationSpeed, 0.5);
  EXPECT_TRUE(room.hasAnimation("quib.idle.d6.sceneryPlayer"));
  EXPECT_FALSE(room.hasAnimation("shadow.lift.mirrorReflection"));
  EXPECT_FALSE(room.hasFrame("shadow.playable.mirrorReflection"));
  // Whole frames are compared, so the two ids share one cell with the same size and pivot.
  EXPECT_EQ(room.data.frames.at("shadowMask.book"), room.data.frames.at("shadowMask.fullBlock"));
  // Sizes and pivots are the base sheet's.
  EXPECT_EQ(room.data.frames.at("barrier.d2").pivot, base.data.frames.at("barrier.d2").pivot);
  EXPECT_EQ(room.data.frames.at("barrier.d2").w, 24);

  // Distinct cells never overlap and stay on the sheet.
  std::set<std::tuple<int, int, int, int>> rects;
  // Ids that share a cell yield the same rectangle, and the set folds them into one. Without that,
  // the pairwise check below would report every shared cell as overlapping itself.
  for (const auto& [id, f] : room.data.frames) {
    rects.emplace(f.x, f.y, f.w, f.h);
  }
  std::vector<std::tuple<int, int, int, int>> list(rects.begin(), rects.end());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto [x, y, w, h] = list[i];
    ASSERT_TRUE(x >= 0 && y >= 0 && x + w <= sheetSize && y + h <= sheetSize);
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      const auto [x2, y2, w2, h2] = list[j];
      // The comparisons are strict so that cells may touch. With x = 0, w = 16 and x2 = 16, x2 < x
      // + w is false and the pair passes.
      ASSERT_FALSE(x < x2 + w2 && x2 < x + w && y < y2 + h2 && y2 < y + h)
          << x << "," << y << " and " << x2 << "," << y2;
    }
  }

  // Rebuilding into the previous image gives the same picture.
  const Image first = room.image;
  // The old image is handed over for reuse, and the call finishes before its result is assigned to
  // room. The picture to compare with therefore has to be set aside beforehand.
  room = bakeRoomSheet(base, {"Tessarel", false}, "moonbase", {"green", "dimmed"},
                       std::move(room.image));
  EXPECT_TRUE(room.image == first);
}
