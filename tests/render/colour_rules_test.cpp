/*
 * Checks the colour rules as plain lookups, with no sheet or image involved. The tests go from the
 * pair of colours a hue supplies, through effect, HUD and ambient colours, to the rules that
 * decide which frame ids take a variant and whether a sheet colours it. Expected values are
 * written as hex literals, so a changed palette entry shows up here directly. Unknown names are
 * expected to throw core::Error with an exact message.
 */
#include "core/error.hpp"
#include "render/colour_rules.hpp"

#include <gtest/gtest.h>

using namespace vrw::render;

// A hue offers up to three tones and the mode picks two of them, the lighter one for replaceLight.
// Yellow has 0xF3EBA9, 0xC0985B and 0x654526: lightMid takes the first two, midDark the last two.
// Dimmed rooms take the pair from a separate set of tones.
TEST(SwopPairs, ModesAndFallbacks) {
  struct Case {
    const char* hue;
    bool dimmed;
    SwopMode mode;
    std::uint32_t light;
    std::uint32_t dark;
  };
  const Case cases[] = {
      {"yellow", false, SwopMode::lightDark, 0xF3EBA9, 0x654526},
      {"yellow", false, SwopMode::lightMid, 0xF3EBA9, 0xC0985B},
      {"yellow", false, SwopMode::midDark, 0xC0985B, 0x654526},
      {"yellow", true, SwopMode::midDark, 0x8D181C, 0x491F2D},
      {"cyan", true, SwopMode::lightMid, 0x138389, 0x095967},
      // green and magenta have no Mid colour: light-dark instead.
      {"green", false, SwopMode::lightMid, 0xAD9E00, 0x585900},
      {"magenta", true, SwopMode::midDark, 0xB32265, 0x411945},
  };
  for (const auto& c : cases) {
    const auto pair = swopPair(c.hue, c.dimmed, c.mode);
    EXPECT_EQ(toHex(pair.replaceLight), c.light) << c.hue;
    EXPECT_EQ(toHex(pair.replaceDark), c.dark) << c.hue;
  }
}

// The sheet's meta is passed alongside the sprite option, and the two have to belong together: the
// two-tone Tessarel option goes with uncolourisedMeta, not tessarelMeta. A sheet without dim
// colours gives its normal colour when asked for a dimmed one.
TEST(EffectAndHudColours, PerSheetAndShade) {
  EXPECT_EQ(toHex(effectColour(tessarelMeta(), false, EffectRole::quib)), 0x6CB5FFu);
  EXPECT_EQ(toHex(effectColour(tessarelMeta(), true, EffectRole::quib)), 0x176FA1u);
  EXPECT_EQ(toHex(effectColour(pellishMeta(), true, EffectRole::dorl)), 0xFF4060u); // no dim
  EXPECT_EQ(toHex(effectColour(uncolourisedMeta(), false, EffectRole::right)), 0x000000u);

  const RoomColour whiteBasic{"white", "basic"};
  const RoomColour cyanDimmed{"cyan", "dimmed"};
  // white basic: HUD bright yellow, dimmed magenta, icons cyan.
  EXPECT_EQ(toHex(hudColour({"Tessarel", false}, whiteBasic, true, tessarelMeta())), 0xF3EBA9u);
  EXPECT_EQ(toHex(hudColour({"Tessarel", false}, whiteBasic, false, tessarelMeta())), 0xEE7EE6u);
  EXPECT_EQ(toHex(hudIconColour({"Tessarel", false}, whiteBasic, tessarelMeta())), 0x5CD2DAu);
  // cyan dimmed: bright white from the dim palette.
  EXPECT_EQ(toHex(hudColour({"Tessarel", false}, cyanDimmed, true, tessarelMeta())), 0xCCCC70u);
  EXPECT_EQ(toHex(hudColour({"Pellish", false}, whiteBasic, true, pellishMeta())), 0xFFC040u);
  EXPECT_EQ(toHex(hudColour({"Tessarel", true}, whiteBasic, true, uncolourisedMeta())), 0xFFFF00u);
  EXPECT_EQ(toHex(hudIconColour({"Debug", false}, whiteBasic, debugMeta())), 0xFFFFFFu);
}

TEST(EffectiveColour, FirstAmbientFilterWithTheColourDecides) {
  const auto filters = roomFilters({"Tessarel", false}, "moonbase", {"white", "basic"});
  const Palette& p = tessarelPalette();
  EXPECT_EQ(toHex(effectiveColour(p, "replaceLight", filters.ambient)), 0xFFFFFFu);
  EXPECT_EQ(toHex(effectiveColour(p, "shadow", filters.ambient)), 0x424249u);
  // moonbase: pureBlack → metallicBlue × 0.2 = (3.8, 20.4, 41.6), shown rounded down.
  EXPECT_EQ(toHex(effectiveColour(p, "pureBlack", filters.ambient)), 0x031429u);
  EXPECT_EQ(toHex(effectiveColour(p, "pink", filters.ambient)), 0xEE7EE6u);
  // The same pink that reads 0xEE7EE6 in the basic room becomes 0xB32265 here, so the ambient
  // filters of a dimmed room also reach colours that are not swop markers.
  const auto dimmed = roomFilters({"Tessarel", false}, "jail", {"green", "dimmed"});
  EXPECT_EQ(toHex(effectiveColour(p, "pink", dimmed.ambient)), 0xB32265u);
  EXPECT_TRUE(roomFilters({"Pellish", false}, "jail", {}).ambient.empty());
  // FAIL returns from the test if nothing is thrown. An exception of another type is not caught
  // here and fails the test as well.
  try {
    roomFilters({"Sketchy", false}, "jail", {});
    FAIL() << "expected a failure";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "unknown sprite option \"Sketchy\"");
  }
}

// The hue passed is yellow, yet the shadow tone is the planet's own. The order is fixed too,
// shadow first and pureBlack second, and a hue and planet with no tones give an empty list.
TEST(ShadowTones, PlanetWinsOverHue) {
  const auto tones = shadowTones("yellow", "viduradez");
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].source, "shadow");
  EXPECT_EQ(toHex(tones[0].target), 0x51341Eu); // viduradez's shadow_brown
  EXPECT_EQ(tones[1].source, "pureBlack");
  // Expected through scaled(), because the target keeps fractions: 0xFFD097 × 0.1 is (25.5, 20.8,
  // 15.1).
  EXPECT_EQ(tones[1].target, scaled(rgbHex(0xFFD097), 0.1));
  EXPECT_EQ(shadowTones("green", "market").size(), 0u);
}

TEST(Variants, WhichFramesTakeWhichVariant) {
  struct Case {
    const char* variant;
    const char* id;
    bool selected;
  };
  // Names match whole dotted segments: dalek covers dalek and dalek.dark.1 but not dalekish, and
  // button covers button.pressed but not buttonInGame. Each variant has its own list, so
  // emperorsGuardian.2 can be deactivated but not doughnutted.
  const Case cases[] = {
      {"deactivated", "dalek", true},
      {"deactivated", "dalek.dark.1", true},
      {"deactivated", "dalekish", false},
      {"deactivated", "cyberman.d2", true},
      {"deactivated", "cyberman", false}, // "cyberman." matches only ids below it
      {"deactivated", "bag", true},
      {"deactivated", "quib.walking.d3.1", true},
      {"deactivated", "quib.blinking.d3", false},
      {"deactivated", "emperorsGuardian.2", true},
      {"doughnutted", "emperorsGuardian.2", false},
      {"doughnutted", "bubbles.cold.1", true},
      {"doughnutted", "shadowMask.dalek", false},
      {"mirrorReflection", "planet.safari", true},
      {"mirrorReflection", "safari.floor", false},
      {"mirrorReflection", "mirror.d1", false},
      {"mirrorReflection", "shadow.playable", false},
      {"mirrorReflection", "quib.walking.d0.1", true},
      {"sceneryPlayer", "dorl.looking1.d4", true},
      {"sceneryPlayer", "dorl.falling.d4", false},
      {"hue=cyan", "door.frame.generic.d2.near", true},
      {"hue=cyan", "generic.door.legs.pillar.d2", false},
      {"action=jump", "button.pressed", true},
      {"action=jump", "buttonInGame", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(variantSelects(c.variant, c.id), c.selected) << c.variant << " " << c.id;
  }
  // Dorl frames get a group of their own within the variant, while the bag falls into the
  // variant's general group.
  EXPECT_EQ(variantGroup("deactivated", "dorl.walking.d1.2"), "deactivated.dorl");
  EXPECT_EQ(variantGroup("deactivated", "bag"), "deactivated");
  // The base id has dots of its own, so the variant has to be taken from the end. An ending that
  // is not a known variant throws instead of being kept as part of the base.
  const auto split = splitVariantId("door.frame.generic.d2.near.hue=cyan");
  EXPECT_EQ(split.base, "door.frame.generic.d2.near");
  EXPECT_EQ(split.variant, "hue=cyan");
  try {
    splitVariantId("bag.shiny");
    FAIL() << "expected a failure";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "not a variant id: \"bag.shiny\"");
  }
}

// A false result means that the sheet has no colouring for that variant. The bake then lets the
// variant id share the base frame's cell, as with the Pellish sceneryPlayer frame or the bag on a
// two-tone sheet.
TEST(Variants, ColouringIsDefinedOnlyWhereTheSheetHasIt) {
  const RoomColour c{"white", "basic"};
  EXPECT_FALSE(variantFilters({"Pellish", false}, "sceneryPlayer", "quib.walking.d2.1", "jail", c));
  EXPECT_TRUE(variantFilters({"Pellish", false}, "mirrorReflection", "bag", "jail", c));
  EXPECT_FALSE(variantFilters({"Debug", false}, "action=jump", "button", "jail", c));
  EXPECT_FALSE(variantFilters({"Tessarel", true}, "deactivated", "bag", "jail", c));
  EXPECT_TRUE(variantFilters({"Tessarel", true}, "action=fire", "button", "jail", c));
}

// An extra dark segment does not change the class of an id. The word alone is not enough either:
// generic.floor.deadly is no floor, and wallDoorTransition and the screen windows are no walls.
TEST(IdClasses, FloorsWallsAndPillars) {
  EXPECT_TRUE(isFloorId("roduvidodi.dark.floor"));
  EXPECT_FALSE(isFloorId("generic.floor.deadly"));
  EXPECT_TRUE(isWallId("zazudev.wall.hieroglyphics.d0"));
  EXPECT_TRUE(isWallId("moonbase.dark.wall.window-clear.d2"));
  EXPECT_FALSE(isWallId("moonbase.wall.screen.window1.d2.1"));
  EXPECT_FALSE(isWallId("moonbase.wallDoorTransition.d2"));
  EXPECT_TRUE(isPillarId("moonbase.dark.door.legs.pillar.d0"));
}
