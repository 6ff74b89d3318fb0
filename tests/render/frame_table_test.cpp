/*
 * Checks how sheet descriptions become named frames and animations. unoverriddenFrames lays out
 * the rectangles by grid and flags alone; assembleSheetData goes further, with overrides that copy
 * or mirror frames, removal of textures a sheet lacks, and the animations. Layout and overlap are
 * therefore checked on the first result, while copies, pivots and animations are checked on the
 * second. The rest covers the idle pose sequences, the cycling of sprite options and the margins
 * used for sorting.
 */
#include "core/error.hpp"
#include "render/sheet_meta.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vrw::render;

namespace vrw::render {
// GoogleTest finds PrintTo through the namespace of its argument, so it has to be declared beside
// Frame; without it a failed comparison would not show readable coordinates.
void PrintTo(const Frame& f, std::ostream* os) {
  *os << "(" << f.x << ", " << f.y << ", " << f.w << " x " << f.h;
  if (f.pivot) {
    *os << ", pivot " << f.pivot->x << "," << f.pivot->y;
  }
  *os << (f.flipX ? ", flipped)" : ")");
}
} // namespace vrw::render

namespace {

Frame F(int x, int y, int w, int h, std::optional<Pivot> pivot = std::nullopt) {
  return Frame{x, y, w, h, pivot, false};
}

struct Placed {
  const char* id;
  Frame frame;
};

// Rectangles worked out by hand from the grids and layout rules.
const Placed tessarelPlaces[] = {
    {"dalek.2", F(26, 2, 24, 24)},
    {"dalek.dark.1", F(1, 27, 24, 24)},
    {"headlessBase.4", F(276, 2, 24, 24)},
    {"turtle.d2.2", F(76, 77, 24, 24)},  // four-facing series: d2 continues right of d0
    {"turtle.d4.1", F(51, 102, 24, 24)}, // d4 below d2
    {"skiHead.starsAndStripes.d4", F(301, 110, 24, 32)},
    {"barrier.d2", F(501, 2, 24, 24, Pivot{6, 23})},
    {"bubbles.cold.2", F(601, 327, 24, 24)},
    {"teleporter.flashing.2", F(67, 624, 32, 28)},
    {"shadowMask.fullBlock", F(331, 682, 32, 28)},
    {"shine.quib.4", F(1, 827, 32, 28)}, // three per row
    {"lightBeam.3", F(182, 868, 16, 16)},
    {"quib.walking.d1.1", F(51, 277, 24, 24)}, // first row of the block is awayLeft
    {"quib.falling.d0", F(126, 452, 24, 24)},  // last row is left
    {"dorl.standing.d4", F(451, 352, 24, 24)},
    {"shadowMask.quib.falling.d2", F(1, 302, 24, 24)},
    {"zazudev.wall.sarcophagus.d0", F(802, 61, 16, 56)},
    {"moonbase.dark.wall.window-clear.d2", F(898, 307, 16, 56)},
    {"safari.floor", F(818, 849, 32, 16)},
    {"door.frame.generic.d2.whole", F(323, 617, 40, 64, Pivot{9, 63})},
    {"door.frame.generic.d0.near", F(384, 623, 20, 58, Pivot{12, 58})},
    {"door.frame.moonbase.d0.top", F(955, 239, 15, 36, Pivot{15, 37})},
    {"door.frame.moonbase.dark.d2.far", F(737, 314, 17, 57, Pivot{9, 52})},
    {"moonbase.dark.door.legs.base.d0", F(956, 433, 40, 20, Pivot{32, 17})},
    {"generic.door.legs.threshold.d2", F(224, 615, 40, 24, Pivot{8, 21})},
    {"moonbase.wall.screen.window3.d2.4", F(884, 201, 10, 7)},
    {"editor.addRoom.5.x", F(730, 0, 9, 9)},
    {"editor.tool.open", F(666, 10, 12, 12)},
    {"floorEdge.half.d4", F(261, 593, 8, 9, Pivot{0, 0})},
};

// The strict comparisons treat a frame's right and bottom ends as exclusive: one at x = 1 with
// width 24 ends at 25, and a neighbour starting at 25 does not overlap it.
bool overlaps(const Frame& a, const Frame& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Shared edges count as inside, so two equal rectangles lie inside each other and pass the overlap
// test below under either name.
bool inside(const Frame& in, const Frame& out) {
  return in.x >= out.x && in.y >= out.y && in.x + in.w <= out.x + out.w &&
         in.y + in.h <= out.y + out.h;
}

} // namespace

TEST(FrameTable, FramesSitWhereTheGridsAndRulesPutThem) {
  const auto frames = unoverriddenFrames(tessarelMeta());
  for (const auto& p : tessarelPlaces) {
    auto it = frames.find(p.id);
    // ASSERT stops the test here, because the next line would otherwise dereference the end
    // iterator.
    ASSERT_NE(it, frames.end()) << p.id;
    EXPECT_EQ(it->second, p.frame) << p.id;
  }
}

// Two drawings on one pixel would silently overwrite each other; only a frame that is part of
// another (the half floor edges) or the same rectangle under two names may share pixels.
TEST(FrameTable, NoTwoFramesOfASheetOverlapAndAllLieOnTheSheet) {
  for (const auto* meta : {&tessarelMeta(), &pellishMeta(), &debugMeta()}) {
    // Frames are taken before overrides, since an override may reuse another frame's rectangle and
    // would show up as an overlap.
    const auto frames = unoverriddenFrames(*meta);
    std::vector<std::pair<std::string, Frame>> list(frames.begin(), frames.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Frame& a = list[i].second;
      // x + w is one past the last pixel, so it may equal sheetSize.
      EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= sheetSize && a.y + a.h <= sheetSize)
          << list[i].first;
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        const Frame& b = list[j].second;
        if (overlaps(a, b)) {
          EXPECT_TRUE(inside(a, b) || inside(b, a))
              << meta->name << ": " << list[i].first << " overlaps " << list[j].first;
        }
      }
    }
  }
}

TEST(FrameTable, CharacterBlockColumnsFollowTheFlags) {
  const auto tessarel = unoverriddenFrames(tessarelMeta());
  // awayRight has standing 3: no standing frame; right of dorl has standing true.
  EXPECT_FALSE(tessarel.contains("quib.standing.d3"));
  EXPECT_TRUE(tessarel.contains("dorl.standing.d4"));
  EXPECT_FALSE(tessarel.contains("quib.blinking.d1"));
  EXPECT_TRUE(tessarel.contains("quib.blinking.d3"));
  EXPECT_FALSE(tessarel.contains("quib.looking1.d4"));
  const auto pellish = unoverriddenFrames(pellishMeta());
  EXPECT_TRUE(pellish.contains("quib.looking2.d5"));
  EXPECT_FALSE(pellish.contains("shadowMask.dorl.falling.d2"));
  // The ascent frame depends on the sheet as well as the character: 3 for dorl on one, 1 on the
  // other.
  EXPECT_EQ(jumpAscentFrame(pellishMeta(), "dorl", 0), 3);
  EXPECT_EQ(jumpAscentFrame(tessarelMeta(), "dorl", 0), 1);
}

// A direction with no record differs from a record whose flags are off: the missing record turns
// every column on, while a default DirectionFlags does not even have a standing pose.
TEST(FrameTable, AFrameWithoutFlagsRecordGetsEveryColumn) {
  PlayableFlags flags; // no records at all
  const auto frames = characterFrames(flags);
  for (const char* id : {"shadowMask.quib.falling.d0", "shadowMask.quib.d0", "quib.blinking.d0",
                         "quib.looking1.d0", "quib.looking2.d0", "quib.standing.d0"}) {
    EXPECT_TRUE(frames.contains(id)) << id;
  }
}

TEST(IdleAnimations, LengthsAndPosesFollowTheFlags) {
  struct Case {
    const char* character;
    DirectionFlags flags;
    std::size_t length;
  };
  DirectionFlags plain;
  plain.blinking = true;
  // A number here picks a frame of the walking series as the standing pose, so 3 gives
  // \"quib.walking.d4.3\"; true stands for a separate standing frame.
  plain.standing = 3;
  DirectionFlags looking = plain;
  looking.looking1 = looking.looking2 = true;
  DirectionFlags oneLook = plain;
  oneLook.looking1 = true;
  // For quib each look adds 20 leading poses to a cycle of 50, which gives 50, 70 and 90. Dorl's
  // cycle stays at 100 with or without looks.
  const Case cases[] = {{"quib", plain, 50},
                        {"quib", looking, 90},
                        {"quib", oneLook, 70},
                        {"dorl", plain, 100},
                        {"dorl", looking, 100}};
  for (const auto& c : cases) {
    auto idle = idleAnimation(c.character, 4, c.flags);
    // The optional has to hold a value before the length is read, so a missing animation ends the
    // test here.
    ASSERT_TRUE(idle) << c.character;
    EXPECT_EQ(idle->frames.size(), c.length) << c.character;
    EXPECT_EQ(idle->animationSpeed, 0.5);
  }
  // quib with both looks: 40 leading poses, then looking1 at 7-16, blinking at 17, looking2 at
  // 18-26, blinking at 47 and 49 of the 50-position cycle.
  const auto idle = *idleAnimation("quib", 4, looking);
  EXPECT_EQ(idle.frames[0], "quib.walking.d4.3");
  // Positions 6 and 7 lie on either side of the first look's start, and 16, 17 and 18 pin the
  // single blink between the two looks.
  EXPECT_EQ(idle.frames[40 + 6], "quib.walking.d4.3");
  EXPECT_EQ(idle.frames[40 + 7], "quib.looking1.d4");
  EXPECT_EQ(idle.frames[40 + 16], "quib.looking1.d4");
  EXPECT_EQ(idle.frames[40 + 17], "quib.blinking.d4");
  EXPECT_EQ(idle.frames[40 + 18], "quib.looking2.d4");
  EXPECT_EQ(idle.frames[40 + 48], "quib.walking.d4.3");
  EXPECT_EQ(idle.frames[40 + 49], "quib.blinking.d4");
  // dorl: blinking for the last 20 positions, looking1 from 40.
  const auto dorl = *idleAnimation("dorl", 6, oneLook);
  // Checks each side of the two changes: the look starts at 40, the plain pose is back by 79, and
  // the last 20 of 100 positions start at 80.
  EXPECT_EQ(dorl.frames[39], "dorl.walking.d6.3");
  EXPECT_EQ(dorl.frames[40], "dorl.looking1.d6");
  EXPECT_EQ(dorl.frames[79], "dorl.walking.d6.3");
  EXPECT_EQ(dorl.frames[80], "dorl.blinking.d6");
  // Without a standing pose there is no idle animation.
  DirectionFlags noStanding;
  // Blinking alone is not enough, because the blink interrupts a standing pose that has to exist.
  noStanding.blinking = true;
  EXPECT_FALSE(idleAnimation("quib", 1, noStanding));
}

TEST(SheetAssembly, TessarelAnimationsAndStandingPoses) {
  const auto data = assembleSheetData(tessarelMeta());
  // A length of 50 means this direction has neither look.
  EXPECT_EQ(data.animations.at("quib.idle.d6").frames.size(), 50u);
  EXPECT_FALSE(data.animations.contains("quib.idle.d1")); // no blinking there
  EXPECT_EQ(data.animations.at("dorl.idle.d4").frames.front(), "dorl.standing.d4");
  // The middle frame is listed twice, so the walk swings 1, 2, 3, 2 and loops without a jump from
  // 3 back to 1.
  EXPECT_EQ(data.animations.at("quib.walking.d2").frames,
            (std::vector<std::string>{"quib.walking.d2.1", "quib.walking.d2.2", "quib.walking.d2.3",
                                      "quib.walking.d2.2"}));
  EXPECT_EQ(data.animations.at("headlessBase.scan").frames.size(), 17u);
  EXPECT_EQ(data.animations.at("shine.dorlInSymbio").frames.size(), 12u);
  EXPECT_EQ(data.animations.at("volcano").animationSpeed, 3.0 / 16);
  // The two kinds of standing pose: dorl has a frame of its own, while quib borrows number 2 of
  // its walking series.
  EXPECT_EQ(standingFrameId(tessarelMeta(), "dorl", 6), "dorl.standing.d6");
  EXPECT_EQ(standingFrameId(tessarelMeta(), "quib", 5), "quib.walking.d5.2");
  try {
    standingFrameId(tessarelMeta(), "quib", 2);
    // Reached only when nothing was thrown. The message checked below has to name the character,
    // the direction and the sheet.
    FAIL() << "expected a failure";
  } catch (const vrw::core::Error& e) {
    EXPECT_STREQ(e.what(), "no standing defined for quib.d2 in Tessarel");
  }
}

TEST(SheetAssembly, OverridesCopyRectanglesAndMirrorPivots) {
  const auto tessarel = assembleSheetData(tessarelMeta()).frames;
  EXPECT_EQ(tessarel.at("quib.falling.d3").pivot, (Pivot{11, 24}));
  const Frame& rabbit = tessarel.at("whiteRabbit.extra-life");
  const Frame& fast = tessarel.at("whiteRabbit.fast");
  // Compares the rectangles alone, so a pivot or flip that differs between the two frames would
  // not matter here.
  EXPECT_EQ(std::tie(fast.x, fast.y, fast.w, fast.h),
            std::tie(rabbit.x, rabbit.y, rabbit.w, rabbit.h));
  EXPECT_FALSE(fast.flipX);
  // shadowMask.book and shadowMask.fullBlock name one rectangle.
  EXPECT_EQ(tessarel.at("shadowMask.book"), tessarel.at("shadowMask.fullBlock"));

  const auto pellish = assembleSheetData(pellishMeta());
  const Frame& barrier = pellish.frames.at("barrier.d2");
  const Frame& source = pellish.frames.at("barrier.d0.disappearing");
  EXPECT_TRUE(barrier.flipX);
  // Mirroring leaves the rectangle on the source's pixels and only sets the flag; the picture is
  // turned round when it is drawn, so the pivot has to be mirrored in the data.
  EXPECT_EQ(barrier.x, source.x);
  EXPECT_EQ(barrier.pivot, (Pivot{24 - 18, 23})); // (w − x, y) of the source's (18, 23)
  // An unmirrored copy keeps the source's pivot as it is.
  EXPECT_EQ(pellish.frames.at("barrier.d0").pivot, (Pivot{18, 23}));
  EXPECT_FALSE(pellish.frames.at("barrier.d0").flipX);
  EXPECT_TRUE(pellish.frames.at("conveyor.d2.7").flipX);
  // The mirrored copy may come from a different place in the series: frame 7 of d2 reads the
  // pixels of frame 1 of d0.
  EXPECT_EQ(pellish.frames.at("conveyor.d2.7").x, pellish.frames.at("conveyor.d0.1").x);
}

TEST(SheetAssembly, PellishMissedTexturesRemoveFramesAndTheirAnimations) {
  const auto pellish = assembleSheetData(pellishMeta());
  EXPECT_FALSE(pellish.frames.contains("dalek.dark.1"));
  EXPECT_FALSE(pellish.animations.contains("dalek.dark"));
  // Removing the dark variant must not take the plain animation with it, although its name begins
  // the same way.
  EXPECT_TRUE(pellish.animations.contains("dalek"));
  EXPECT_FALSE(pellish.frames.contains("skiHead.starsAndStripes.d4"));
  // The other sheet keeps the animation, so the removal belongs to one sheet and not to the shared
  // layout.
  EXPECT_TRUE(assembleSheetData(tessarelMeta()).animations.contains("dalek.dark"));
}

TEST(SheetAssembly, OverrideOfARemovedFrameIsIgnored) {
  FrameTable frames{{"a", Frame{1, 2, 10, 12, Pivot{3, 4}, false}}};
  // Covers both ends of an override: a frame that is gone, and a source that is gone. Neither may
  // throw, add an entry or leave a half-applied mirror on \"a\".
  applyOverrides(frames, {{"gone", std::string("a"), true, std::nullopt},
                          {"a", std::string("gone"), true, std::nullopt}});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.at("a"), (Frame{1, 2, 10, 12, Pivot{3, 4}, false}));
}

TEST(SpriteOptions, CycleInOrderAndWrap) {
  SpriteOption o;
  o = cycleSprites(o, false);
  EXPECT_EQ(o, (SpriteOption{"Tessarel", true}));
  o = cycleSprites(o, false);
  EXPECT_EQ(o, (SpriteOption{"Pellish", false}));
  EXPECT_EQ(cycleSprites(o, false), (SpriteOption{"Tessarel", false}));
  // The flag decides whether Debug has a place in the cycle: from the same option, false wraps
  // round to Tessarel and true goes on to Debug.
  EXPECT_EQ(cycleSprites(o, true), (SpriteOption{"Debug", false}));
  // Compares addresses, so the option has to lead to the one shared description and not to an
  // equal copy.
  EXPECT_EQ(&metaForOption({"Tessarel", true}), &uncolourisedMeta());
  // An unknown sheet name is an error; there is no fallback to a default sheet.
  EXPECT_THROW(metaForOption({"Sketchy", false}), vrw::core::Error);
}

TEST(RenderExtents, KeysAndMargins) {
  // The key joins the type with the one detail that applies: which for a monster, gives for a
  // pickup, style for a block.
  EXPECT_EQ(renderExtentsKey("monster", "", "turtle", ""), "monster.turtle");
  EXPECT_EQ(renderExtentsKey("pickup", "", "", "hooter"), "pickup.hooter");
  EXPECT_EQ(renderExtentsKey("block", "tower", "", ""), "block.tower");
  const auto hooter = itemRenderExtents(pellishMeta(), "pickup.hooter");
  // A margin may be negative, which makes the sorting box smaller than the physical one on that
  // side.
  EXPECT_EQ(hooter.yPos, -2);
  EXPECT_EQ(hooter.zPos, 1);
  // An entry of none is not the same as a missing entry: it empties the sorting box, while a key
  // without an entry, as for the wall below, gives margins of zero.
  EXPECT_TRUE(itemRenderExtents(debugMeta(), "blocker").none);
  EXPECT_EQ(itemRenderExtents(tessarelMeta(), "wall").xPos, 0);
}
