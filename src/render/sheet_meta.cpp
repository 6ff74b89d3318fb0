/*
 * Builds the records that describe the sprite sheets and turns a record into the tables of frames
 * and animations used for drawing. A chosen option goes through metaForOption to its record, which
 * is built on first use and then shared. assembleSheetData merges the frame pieces, takes out the
 * missed textures and applies the overrides, then merges the animations and drops those that need
 * a missed texture. That order matters, since an override looks up its target and its source in
 * the table as it stands. The look-ups at the end read standing poses and jump frames from a
 * finished record.
 */
#include "render/sheet_meta.hpp"

#include "core/error.hpp"

#include <algorithm>

namespace vrw::render {

// The coloured Tessarel option comes first, which also makes it the one cycleSprites falls back
// to. Debug goes last, so cheats add a step without moving the others.
std::vector<SpriteOption> selectableSpriteOptions(bool cheats) {
  std::vector<SpriteOption> options{{"Tessarel", false}, {"Tessarel", true}, {"Pellish", false}};
  if (cheats) {
    options.push_back({"Debug", false});
  }
  return options;
}

SpriteOption cycleSprites(const SpriteOption& current, bool cheats) {
  const auto options = selectableSpriteOptions(cheats);
  auto it = std::find(options.begin(), options.end(), current);
  // An option that is not in the list, such as Debug once cheats are off, restarts at the front,
  // and so does the last one. The order of the test matters: the iterator moves on only when the
  // option was found, because an end iterator must not be incremented. Without cheats the cycle
  // runs Tessarel, uncolourised Tessarel, Pellish and back to Tessarel.
  if (it == options.end() || ++it == options.end()) {
    return options.front();
  }
  return *it;
}

namespace {

using ExtentsTable = std::map<std::string, RenderExtents, std::less<>>;

// Built on the first call and then shared. The records keep a plain pointer to this table, so it
// has to stay a static that outlives them.
const ExtentsTable& sharedRenderExtents() {
  static const ExtentsTable table = [] {
    ExtentsTable t;
    auto put = [&t](std::initializer_list<const char*> keys, RenderExtents e) {
      for (const char* k : keys) {
        t[k] = e;
      }
    };
    // The six numbers are xNeg, xPos, yNeg, yPos, zNeg and zPos; none keeps its default of false.
    // Keys must be spelled as renderExtentsKey builds them: a plain type, or a type and its
    // variant joined by a dot, as in sceneryPlayer.quib.
    put({"quib", "sceneryPlayer.quib"}, {0.5, 2.5, 0.5, 2.5, 0, 1});
    put({"dorl", "sceneryPlayer.dorl"}, {1.5, 0.5, 1.5, 0.5, 0, 2});
    put({"quibdorl", "sceneryPlayer.quibdorl"}, {1, 3, 1, 3, 0, 0});
    put({"ball", "slidingBlock.puck"}, {1, 0, 1, 0, 0, 1});
    put({"slidingBlock.book", "monster.bubbleRobot", "pickup.scroll"}, {1, 1, 1, 1, 0, 0});
    put({"spring"}, {0, 0, 0, 0, 0, 2});
    put({"lift", "monster.helicopterBug"}, {0, 0, 0, 0, 2, 1});
    put({"switch"}, {0, 0, 0, 0, 0, 3});
    put({"button"}, {0, 0, 0, 0, 0, 2});
    put({"charles", "monster.elephant", "monster.elephantHead"}, {1, 4, 1, 4, 0, 0});
    put({"monster.emperorsGuardian", "monster.monkey", "monster.computerBot"}, {1, 3, 1, 3, 0, 0});
    put({"monster.dalek", "monster.homingBot"}, {0, 1, 0, 1, 0, 0});
    put({"monster.turtle"}, {0, 2, 0, 2, 2, 0});
    put({"monster.cyberman"}, {0, 0, 0, 0, 3, 2});
    put({"pickup.extra-life", "pickup.fast", "pickup.jumps", "pickup.shield"}, {0, 0, 0, 1, 0, 1});
    put({"pickup.reincarnation", "moveableDeadly.deadFish"}, {0, 1, 0, 1, 0, 4});
    put({"pickup.crown"}, {0, 2, 0, 0, 0, 1});
    put({"pickup.hooter"}, {2, 2, 1, -2, 0, 1});
    put({"block.tower"}, {0, 3, 0, 3, 0, 0});
    put({"deadlyBlock.volcano", "deadlyBlock.toaster", "pushableBlock", "movingPlatform", "spikes",
         "conveyor", "hushPuppy", "teleporter"},
        {1, 1, 1, 1, 0, 0});
    // The blocker needs an entry of its own, because a key missing from the table gets zero
    // margins with none false, which means a box left as it is and not an empty one.
    RenderExtents none;
    none.none = true;
    put({"blocker"}, none);
    return t;
  }();
  return table;
}

// Flags by direction index: left (d0) is the last row of the tables.
DirectionFlags flags(std::initializer_list<const char*> names, std::optional<int> standing = {},
                     int jumpAscent = 1) {
  DirectionFlags f;
  // A name that matches none of the branches is passed over without an error, so its flag stays
  // false. The order of the names has no effect.
  for (std::string_view n : names) {
    if (n == "shadowMask") {
      f.shadowMask = true;
    } else if (n == "shadowMaskFalling") {
      f.shadowMaskFalling = true;
    } else if (n == "blinking") {
      f.blinking = true;
    } else if (n == "looking1") {
      f.looking1 = true;
    } else if (n == "looking2") {
      f.looking2 = true;
    }
  }
  f.standing = standing;
  f.jumpAscent = jumpAscent;
  return f;
}

// Directions in table order: awayLeft, away, awayRight, right, towardsRight, towards,
// towardsLeft, left.
CharacterFlags byTableOrder(const std::array<DirectionFlags, 8>& rows) {
  // The rows start at awayLeft while direction index 0 is left, so row i goes to index i + 1 and
  // the last row wraps to 0. The fourth row, right, has i = 3 and lands in d4.
  static constexpr std::array<int, 8> k{1, 2, 3, 4, 5, 6, 7, 0};
  CharacterFlags c;
  for (int i = 0; i < 8; ++i) {
    c.directions[k[i]] = rows[i];
  }
  return c;
}

PlayableFlags tessarelFlags() {
  // Shared by the awayRight and right rows, so d3 and d4 both stand on frame 3, while towardsRight
  // stands on frame 2. The left row, d0, has no flags and no standing number for either character.
  const auto quibStanding3 = flags({"blinking", "shadowMask", "shadowMaskFalling"}, 3);
  PlayableFlags p;
  p.quib = byTableOrder({flags({"shadowMask"}), flags({"shadowMask", "shadowMaskFalling"}),
                         quibStanding3, quibStanding3,
                         flags({"blinking", "shadowMask", "shadowMaskFalling"}, 2),
                         flags({"blinking"}, 3), flags({"blinking"}, 3), flags({})});
  p.dorl = byTableOrder(
      {flags({"shadowMask"}), flags({"shadowMask"}), flags({"blinking", "shadowMask"}, 2),
       flags({"blinking", "shadowMask"}, standingFrame), flags({"blinking", "shadowMask"}, 2),
       flags({"blinking"}, standingFrame), flags({"blinking"}, 2), flags({})});
  return p;
}

PlayableFlags pellishFlags() {
  // Serves both the right and the towardsRight row, d4 and d5.
  const auto quibRight =
      flags({"blinking", "looking1", "looking2", "shadowMask", "shadowMaskFalling"}, 2);
  PlayableFlags p;
  p.quib = byTableOrder({flags({"shadowMask"}), flags({"shadowMask", "shadowMaskFalling"}),
                         flags({"blinking", "shadowMask", "shadowMaskFalling"}, 2), quibRight,
                         quibRight, flags({"blinking", "looking1", "looking2"}, 2),
                         flags({"blinking"}, 2), flags({})});
  // The third argument sets jumpAscent, and an empty {} before it leaves standing unset. The four
  // straight directions, d0, d2, d4 and d6, get 3 and the diagonals keep 1, which is what
  // jumpAscentFrame returns for them.
  p.dorl = byTableOrder({flags({"shadowMask"}), flags({"shadowMask"}, {}, 3),
                         flags({"blinking", "looking1", "shadowMask"}, 2),
                         flags({"blinking", "looking1", "shadowMask"}, 2, 3),
                         flags({"blinking", "looking1", "looking2", "shadowMask"}, 2),
                         flags({"blinking", "looking1"}, 2, 3), flags({"blinking", "looking1"}, 2),
                         flags({}, {}, 3)});
  return p;
}

// The override's own pivot stays empty, so applyOverrides keeps the pivot that comes with the
// source frame, measured from the other side when mirrored is set.
FrameOverride copy(std::string target, std::string source, bool mirrored = false) {
  return {std::move(target), std::move(source), mirrored, std::nullopt};
}

std::vector<FrameOverride> tessarelOverrides() {
  // These entries name no source, so the frames keep their own rectangles and only the pivot is
  // replaced. For the same reason copiedFrames does not list them.
  std::vector<FrameOverride> o{
      {"quib.falling.d3", std::nullopt, false, Pivot{11, 24}},
      {"quib.falling.d7", std::nullopt, false, Pivot{13, 24}},
      {"quib.falling.d1", std::nullopt, false, Pivot{12, 25}},
  };
  for (auto t : {"whiteRabbit.fast", "whiteRabbit.shield", "whiteRabbit.jumps"}) {
    o.push_back(copy(t, "whiteRabbit.extra-life"));
  }
  for (auto t : {"planet.safari", "planet.zazudev", "planet.penitentiary", "planet.viduradez"}) {
    o.push_back(copy(t, "planet.roduvidodi"));
  }
  o.push_back(copy("shadowMask.fullBlock", "shadowMask.book"));
  o.push_back(copy("particle.dorl.3", "particle.quib.3"));
  return o;
}

// No source named here is also a target, so the entries do not depend on their order. Keep that in
// mind when adding one: applyOverrides reads a source as earlier entries left it, and it sets
// flipX instead of toggling it, so a plain copy of an already mirrored frame would lose its
// mirroring.
std::vector<FrameOverride> pellishOverrides() {
  std::vector<FrameOverride> o;
  auto m = [&o](const std::string& target, const std::string& source) {
    o.push_back(copy(target, source, true));
  };
  m("turtle.d2.1", "turtle.d0.1");
  m("turtle.d2.2", "turtle.d0.2");
  m("turtle.d4.1", "turtle.d6.1");
  m("turtle.d4.2", "turtle.d6.2");
  for (auto s :
       {"cyberman", "skiHead.greenAndPink", "charles", "monkey", "computerBot", "elephant"}) {
    const std::string base(s);
    m(base + ".d2", base + ".d0");
    m(base + ".d4", base + ".d6");
  }
  m("helicopterBug.2", "helicopterBug.1");
  m("helicopterBug.4", "helicopterBug.3");
  m("barrier.d2.disappearing", "barrier.d0.disappearing");
  o.push_back(copy("barrier.d0", "barrier.d0.disappearing"));
  m("barrier.d2", "barrier.d0.disappearing");
  for (auto t : {"planet.safari", "planet.zazudev", "planet.penitentiary", "planet.viduradez"}) {
    o.push_back(copy(t, "planet.roduvidodi"));
  }
  m("lift.3", "lift.2");
  m("lift.4", "lift.1");
  m("shadow.lift.3", "shadow.lift.2");
  m("shadow.lift.4", "shadow.lift.1");
  m("book.d2", "book.d0");
  o.push_back(copy("shadowMask.fullBlock", "shadowMask.book"));
  // Frame 7 repeats the rectangle of frame 1. The d2 set below mirrors frames 1 to 6 one for one
  // and takes its frame 7 straight from d0.1, so it does not rely on this copy having been
  // applied.
  o.push_back(copy("conveyor.d0.7", "conveyor.d0.1"));
  for (int i = 1; i <= 6; ++i) {
    m("conveyor.d2." + std::to_string(i), "conveyor.d0." + std::to_string(i));
  }
  m("conveyor.d2.7", "conveyor.d0.1");
  o.push_back(copy("shadowMask.toaster.disabled", "shadowMask.toaster"));
  o.push_back(copy("particle.dorl.3", "particle.quib.3"));
  // Poses of one direction mirrored from another.
  auto poses = [&m](const std::string& s, const std::string& to, const std::string& from,
                    std::initializer_list<const char*> single) {
    // Walking ids carry a frame number after the direction, while the single poses end in the
    // direction. For quib with to = d6 and from = d4, this gives quib.walking.d6.1 from
    // quib.walking.d4.1, and quib.falling.d6 from quib.falling.d4.
    for (int i = 1; i <= 3; ++i) {
      const std::string n = "." + std::to_string(i);
      m(s + ".walking." + to + n, s + ".walking." + from + n);
    }
    for (auto pose : single) {
      m(s + "." + pose + "." + to, s + "." + pose + "." + from);
    }
  };
  // The two directions of a pair add up to 10 modulo 8: towards (d6) comes from right (d4),
  // towardsLeft (d7) from awayRight (d3), and left (d0) from away (d2). For dorl there is no d6
  // from d4 pair, so its d6 frames keep their own rectangles.
  poses("quib", "d6", "d4", {"falling", "blinking", "looking1", "looking2"});
  poses("quib", "d7", "d3", {"falling", "blinking"});
  poses("quib", "d0", "d2", {"falling"});
  m("bubbles.dorl.6", "bubbles.dorl.5");
  poses("dorl", "d7", "d3", {"falling", "blinking", "looking1"});
  poses("dorl", "d0", "d2", {"falling"});
  m("moonbase.wallDoorTransition.d0.mask", "moonbase.wallDoorTransition.d2.mask");
  m("headlessBase.3", "headlessBase.2");
  m("headlessBase.4", "headlessBase.1");
  return o;
}

NameMap toEach(std::initializer_list<const char*> sources, const char* target) {
  NameMap m;
  for (const char* s : sources) {
    m.emplace_back(s, target);
  }
  return m;
}

// Parts are joined in the order given and duplicates are not merged, so a name that occurs in two
// parts appears twice in the result.
NameMap concat(std::initializer_list<NameMap> parts) {
  NameMap m;
  for (const auto& p : parts) {
    m.insert(m.end(), p.begin(), p.end());
  }
  return m;
}

SpritesheetMetaData makeTessarel() {
  SpritesheetMetaData m;
  m.name = "Tessarel";
  m.palette = tessarelPalette();
  m.paletteDim = tessarelPaletteDim();
  m.itemRenderExtents = &sharedRenderExtents();
  m.playable = tessarelFlags();
  m.overrides = tessarelOverrides();
  m.swops.deactivated = NameMap{{"lightBeige", "lightGrey"},   {"redShadow", "shadow"},
                                {"pink", "lightGrey"},         {"moss", "lightGrey"},
                                {"midRed", "midGrey"},         {"highlightBeige", "lightGrey"},
                                {"pastelBlue", "lightGrey"},   {"metallicBlue", "midGrey"},
                                {"replaceLight", "lightGrey"}, {"replaceDark", "midGrey"}};
  // Exceptions to the deactivated map above, which would otherwise turn metallicBlue into midGrey,
  // and pastelBlue and pink into lightGrey. A name makes a difference here only if that map has an
  // entry for it.
  m.swops.playableDeactivatedPreserveColours = {{"quib", {"metallicBlue", "pastelBlue"}},
                                                {"dorl", {"pink"}}};
  m.swops.doughnutted = NameMap{{"midGrey", "midRed"},       {"lightGrey", "lightBeige"},
                                {"white", "highlightBeige"}, {"metallicBlue", "redShadow"},
                                {"shadow", "redShadow"},     {"pastelBlue", "lightBeige"},
                                {"pink", "midRed"},          {"moss", "midRed"},
                                {"replaceDark", "midRed"},   {"replaceLight", "lightBeige"}};
  // Only pureBlack goes to metallicBlue; the twelve names after it go to pastelBlue. The two blues
  // have no entries of their own.
  m.swops.mirrorReflection =
      concat({NameMap{{"pureBlack", "metallicBlue"}},
              toEach({"shadow", "redShadow", "midGrey", "replaceDark", "midRed", "moss",
                      "replaceLight", "pink", "lightGrey", "lightBeige", "highlightBeige", "white"},
                     "pastelBlue")});
  m.swops.sceneryPlayer = toEach({"pastelBlue", "metallicBlue", "pink"}, "moss");
  // The position carries the meaning, because effectColourName uses the EffectRole value as the
  // index: quib, dorl, left, right, invulnerable, dimText, carry, outline. Reordering the enum
  // without these lists would shift the colours with no compile error.
  m.effectColours = {"pastelBlue", "pink",    "moss", "midRed",
                     "midRed",     "midGrey", "moss", "pureBlack"};
  // Indexed by ButtonRole in the same way: jump, fire, carry and carryAndJump have a colour each,
  // and the four roles after them share lightGrey.
  m.buttonColours = {"pastelBlue", "highlightBeige", "moss",      "midRed",
                     "lightGrey",  "lightGrey",      "lightGrey", "lightGrey"};
  m.floatingTextGradient = {"shadow",     "redShadow", "midGrey",       "metallicBlue",
                            "midRed",     "moss",      "pink",          "lightBeige",
                            "pastelBlue", "lightGrey", "highlightBeige"};
  m.mapToZxSpectrumPalette = {{"moss", "greenBasic"},
                              {"pink", "magentaBasic"},
                              {"metallicBlue", "cyanDimmed"},
                              {"pastelBlue", "cyanBasic"},
                              {"highlightBeige", "yellowBasic"},
                              {"lightBeige", "yellowDimmed"},
                              {"midRed", "redBasic"},
                              {"redShadow", "redDimmed"},
                              {"lightGrey", "whiteBasic"}};
  m.mapToZxSpectrumForDeathEffectPalette = {
      {"pureBlack", "blackBasic"},     {"shadow", "blueBasic"},
      {"midGrey", "cyanDimmed"},       {"lightGrey", "whiteDimmed"},
      {"white", "whiteBasic"},         {"pastelBlue", "whiteDimmed"},
      {"metallicBlue", "cyanDimmed"},  {"pink", "magentaBasic"},
      {"moss", "cyanDimmed"},          {"redShadow", "cyanDimmed"},
      {"midRed", "cyanDimmed"},        {"lightBeige", "yellowBasic"},
      {"highlightBeige", "cyanBasic"}, {"replaceLight", "whiteDimmed"},
      {"replaceDark", "cyanDimmed"}};
  // No other record here sets this, which matches selectableSpriteOptions, where uncolourised is
  // paired with Tessarel alone.
  m.supportsUncolourised = true;
  m.showFloorOverDraw = true;
  m.teleporterEffectBlackPoint = 0.1;
  return m;
}

SpritesheetMetaData makePellish() {
  SpritesheetMetaData m;
  m.name = "Pellish";
  // paletteDim stays empty for this sheet, and so does swops.sceneryPlayer, so code that reads
  // either optional has to test it first.
  m.palette = pellishPalette();
  m.itemRenderExtents = &sharedRenderExtents();
  m.playable = pellishFlags();
  m.overrides = pellishOverrides();
  // A frame named here is erased by unoverriddenFrames, and an animation that uses it is dropped
  // by assembleSheetData. The ids must match those of the merged table exactly.
  m.missedTextures = {"dalek.dark.1",
                      "dalek.dark.2",
                      "block.organic.dark",
                      "block.organic.dark.disappearing",
                      "ball.uncolourised",
                      "skiHead.starsAndStripes.d0",
                      "skiHead.starsAndStripes.d2",
                      "skiHead.starsAndStripes.d4",
                      "skiHead.starsAndStripes.d6"};
  // Many targets are sources as well, so a colour is meant to be looked up once. Following the map
  // repeatedly would take warm1 to cool1, grey1, grey2, grey3 and finally black.
  m.swops.deactivated =
      NameMap{{"cool1", "grey1"}, {"cool2", "grey2"}, {"cool3", "grey3"}, {"cool4", "black"},
              {"grey1", "grey2"}, {"grey2", "grey3"}, {"grey3", "black"}, {"pink1", "grey1"},
              {"pink2", "grey2"}, {"warm1", "cool1"}, {"warm2", "cool1"}, {"warm3", "grey1"},
              {"warm4", "grey2"}, {"warm5", "grey3"}, {"warm6", "black"}};
  m.swops.playableDeactivatedPreserveColours = {{"quib", {"cool2", "cool3"}},
                                                {"dorl", {"pink1", "pink2"}}};
  m.swops.doughnutted = NameMap{{"cool1", "warm3"}, {"cool2", "pink1"}, {"cool3", "warm4"},
                                {"cool4", "warm5"}, {"grey1", "pink1"}, {"grey2", "warm4"},
                                {"grey3", "warm5"}, {"warm6", "warm5"}, {"black", "warm6"}};
  m.swops.mirrorReflection = NameMap{
      {"black", "cool4"}, {"cool1", "cool2"},       {"cool2", "cool3"},        {"cool3", "cool4"},
      {"grey1", "cool2"}, {"grey2", "cool3"},       {"grey3", "cool4"},        {"pink1", "cool2"},
      {"pink2", "cool3"}, {"replaceDark", "cool3"}, {"replaceLight", "cool2"}, {"warm1", "cool2"},
      {"warm2", "cool2"}, {"warm3", "cool3"},       {"warm4", "cool3"},        {"warm5", "cool4"},
      {"warm6", "cool4"}};
  m.effectColours = {"cool2", "pink2", "warm1", "cool3", "warm2", "grey2", "pink1", "black"};
  m.buttonColours = {"cool2", "warm2", "warm4", "pink2", "grey1", "grey1", "grey1", "grey1"};
  m.floatingTextGradient = {"grey3", "warm5", "cool3", "pink2", "grey2", "warm4",
                            "pink1", "grey1", "cool1", "warm2", "warm1"};
  m.mapToZxSpectrumPalette = {
      {"warm1", "whiteBasic"},    {"warm2", "yellowBasic"},   {"warm3", "yellowDimmed"},
      {"warm4", "redBasic"},      {"warm5", "magentaDimmed"}, {"warm6", "redDimmed"},
      {"pink1", "magentaDimmed"}, {"pink2", "magentaBasic"},  {"grey1", "whiteBasic"},
      {"grey2", "whiteDimmed"},   {"cool1", "whiteBasic"},    {"cool2", "cyanBasic"},
      {"cool3", "blueBasic"},     {"cool4", "blueDimmed"},    {"bg_grey1", "whiteBasic"},
      {"bg_grey2", "blueDimmed"}, {"bg_blue", "blueBasic"}};
  m.mapToZxSpectrumForDeathEffectPalette = {
      {"warm1", "yellowBasic"},     {"warm2", "whiteBasic"},     {"warm3", "cyanBasic"},
      {"warm4", "cyanDimmed"},      {"warm5", "blueBasic"},      {"warm6", "blueBasic"},
      {"pink1", "cyanDimmed"},      {"pink2", "cyanDimmed"},     {"grey1", "cyanDimmed"},
      {"grey2", "cyanDimmed"},      {"grey3", "blueBasic"},      {"black", "blackBasic"},
      {"cool1", "cyanBasic"},       {"cool2", "cyanDimmed"},     {"cool3", "cyanDimmed"},
      {"cool4", "blueBasic"},       {"bg_grey1", "whiteDimmed"}, {"bg_grey2", "cyanDimmed"},
      {"bg_grey3", "blueBasic"},    {"bg_blue", "cyanDimmed"},   {"replaceLight", "whiteDimmed"},
      {"replaceDark", "cyanDimmed"}};
  m.showFloorOverDraw = false;
  m.teleporterEffectBlackPoint = 0.25;
  return m;
}

SpritesheetMetaData makeDebug() {
  SpritesheetMetaData m;
  m.name = "Debug";
  m.palette = debugPalette();
  m.itemRenderExtents = &sharedRenderExtents();
  // Takes its character frames from the Tessarel flags but sets no overrides, missed textures or
  // swops. copiedFrames is therefore empty for this sheet, and its image has to hold the copied
  // and mirrored poses that other sheets can leave out.
  m.playable = tessarelFlags();
  m.effectColours = {"cyan", "red", "cyan", "red", "cyan", "red", "cyan", "red"};
  m.buttonColours = {"cyan", "cyan", "cyan", "cyan", "red", "red", "red", "red"};
  m.floatingTextGradient = {"red", "cyan"};
  m.showFloorOverDraw = true;
  m.teleporterEffectBlackPoint = 0.1;
  m.debug = true;
  return m;
}

SpritesheetMetaData makeUncolourised() {
  // The accessor builds the Tessarel record first if that has not happened yet. The flags and
  // overrides taken from it make both records yield the same frame table, so one layout serves
  // both renderings.
  const auto& tessarel = tessarelMeta();
  SpritesheetMetaData m;
  // The name is the same as the coloured record's and cannot tell the two apart. findSheetMeta
  // returns the coloured one for it; this record is reached through the uncolourised flag in
  // metaForOption.
  m.name = "Tessarel";
  m.palette = twoTonePalette();
  m.itemRenderExtents = tessarel.itemRenderExtents;
  m.playable = tessarel.playable;
  m.overrides = tessarel.overrides;
  m.effectColours = {"whiteBasic", "whiteBasic", "whiteBasic", "blackBasic",
                     "whiteBasic", "whiteBasic", "whiteBasic", "blackBasic"};
  m.buttonColours = {"blueBasic",  "yellowBasic", "greenBasic", "redBasic",
                     "whiteBasic", "whiteBasic",  "whiteBasic", "whiteBasic"};
  m.floatingTextGradient = {"blueBasic", "redBasic",    "magentaBasic", "greenBasic",
                            "cyanBasic", "yellowBasic", "whiteBasic"};
  // Sixteen names come down to seven. For example, redBasic and magentaBasic both become
  // blueBasic, while blueDimmed and cyanBasic stay as they are.
  m.mapToZxSpectrumForDeathEffectPalette = concat(
      {toEach({"blackBasic", "blackDimmed"}, "blackBasic"),
       {{"blueDimmed", "blueDimmed"}},
       toEach({"blueBasic", "redDimmed", "redBasic", "magentaDimmed", "magentaBasic"}, "blueBasic"),
       toEach({"greenDimmed", "cyanDimmed"}, "cyanDimmed"),
       toEach({"greenBasic", "yellowDimmed", "whiteDimmed"}, "whiteDimmed"),
       {{"cyanBasic", "cyanBasic"}},
       toEach({"yellowBasic", "whiteBasic"}, "whiteBasic")});
  m.showFloorOverDraw = true;
  m.teleporterEffectBlackPoint = 0.01;
  return m;
}

FrameTable mergedFrames(const SpritesheetMetaData& meta) {
  FrameTable frames;
  auto merge = [&frames](FrameTable part) {
    for (auto& [id, f] : part) {
      // Later pieces win when two share an id, so the order of the merge calls below counts. Only
      // the character piece is given anything from the record.
      frames.insert_or_assign(id, f);
    }
  };
  merge(sharedItemFrames());
  merge(characterFrames(meta.playable));
  merge(sceneryFrames());
  merge(genericDoorFrames());
  merge(interfaceIconFrames());
  return frames;
}

} // namespace

// The record is built on the first call and the same object is returned from then on, so callers
// may keep its address. The three accessors below work the same way.
const SpritesheetMetaData& tessarelMeta() {
  static const SpritesheetMetaData m = makeTessarel();
  return m;
}
const SpritesheetMetaData& pellishMeta() {
  static const SpritesheetMetaData m = makePellish();
  return m;
}
const SpritesheetMetaData& debugMeta() {
  static const SpritesheetMetaData m = makeDebug();
  return m;
}
const SpritesheetMetaData& uncolourisedMeta() {
  static const SpritesheetMetaData m = makeUncolourised();
  return m;
}

// Names must match exactly, including case, and only the record asked for gets built.
const SpritesheetMetaData* findSheetMeta(std::string_view name) {
  if (name == "Tessarel") {
    return &tessarelMeta();
  }
  if (name == "Pellish") {
    return &pellishMeta();
  }
  if (name == "Debug") {
    return &debugMeta();
  }
  return nullptr;
}

const SpritesheetMetaData& metaForOption(const SpriteOption& option) {
  const auto* meta = findSheetMeta(option.name);
  if (!meta) {
    throw core::Error("unknown sprite option \"" + option.name + "\"");
  }
  // By now the name has been checked, so an unknown name fails even with uncolourised set. After
  // that the flag outranks the name.
  return option.uncolourised ? uncolourisedMeta() : *meta;
}

// Which of the three variant arguments counts depends on the type: a monster whose which is turtle
// gives monster.turtle, and a pickup that gives crown gives pickup.crown. Other types, such as
// lift, ignore all three.
std::string renderExtentsKey(std::string_view type, std::string_view style, std::string_view which,
                             std::string_view gives) {
  const std::string t(type);
  if (t == "block" || t == "slidingBlock" || t == "deadlyBlock" || t == "moveableDeadly") {
    return t + "." + std::string(style);
  }
  if (t == "monster" || t == "sceneryPlayer") {
    return t + "." + std::string(which);
  }
  if (t == "pickup") {
    return t + "." + std::string(gives);
  }
  return t;
}

RenderExtents itemRenderExtents(const SpritesheetMetaData& meta, std::string_view key) {
  if (meta.itemRenderExtents) {
    if (auto it = meta.itemRenderExtents->find(key); it != meta.itemRenderExtents->end()) {
      return it->second;
    }
  }
  // A key without an entry is normal and not an error: the item gets zero margins, so its render
  // box is its own box.
  return {};
}

FrameTable unoverriddenFrames(const SpritesheetMetaData& meta) {
  FrameTable frames = mergedFrames(meta);
  for (const auto& id : meta.missedTextures) {
    // Done before overrides are applied, so an override that targets or copies a missed frame
    // finds nothing and is skipped. An id that is not in the table is erased without effect.
    frames.erase(id);
  }
  return frames;
}

void applyOverrides(FrameTable& frames, const std::vector<FrameOverride>& overrides) {
  for (const auto& o : overrides) {
    auto target = frames.find(o.target);
    if (target == frames.end()) {
      continue;
    }
    if (o.copyFrom) {
      auto source = frames.find(*o.copyFrom);
      if (source == frames.end()) {
        // Without a source the whole override is skipped, including a pivot it may carry, and the
        // target stays as it was.
        continue;
      }
      Frame copied = source->second;
      if (o.flipX && copied.pivot) {
        // Mirroring swaps left and right, so the pivot is now measured from the other edge: with a
        // width of 30, x = 10 becomes 20. This changes the local copy, so the source frame keeps
        // its own pivot.
        copied.pivot = Pivot{copied.w - copied.pivot->x, copied.pivot->y};
      }
      copied.flipX = o.flipX;
      target->second = copied;
    }
    // Comes after the copy, which replaces the whole frame, so that a pivot given in the override
    // wins. It is used as written, with no mirroring.
    if (o.pivot) {
      target->second.pivot = o.pivot;
    }
  }
}

std::set<std::string> copiedFrames(const SpritesheetMetaData& meta) {
  std::set<std::string> ids;
  // Reads only the overrides and not the frame table, so a target is listed even if applyOverrides
  // would skip it.
  for (const auto& o : meta.overrides) {
    if (o.copyFrom) {
      ids.insert(o.target);
    }
  }
  return ids;
}

SheetData assembleSheetData(const SpritesheetMetaData& meta) {
  SheetData data;
  data.frames = unoverriddenFrames(meta);
  applyOverrides(data.frames, meta.overrides);
  auto merge = [&data](AnimationTable part) {
    for (auto& [id, a] : part) {
      data.animations.insert_or_assign(id, std::move(a));
    }
  };
  merge(characterAnimations(meta.playable));
  merge(sharedItemAnimations());
  merge(sceneryAnimations());
  // One missed frame removes the whole animation, because AnimatedSprite looks up its frames when
  // it is built and SheetTextures::frame throws for an id that is not in the table. This runs
  // after the merges so that it sees everything they added.
  std::erase_if(data.animations, [&meta](const auto& entry) {
    return std::any_of(entry.second.frames.begin(), entry.second.frames.end(),
                       [&meta](const std::string& f) {
                         return std::find(meta.missedTextures.begin(), meta.missedTextures.end(),
                                          f) != meta.missedTextures.end();
                       });
  });
  return data;
}

std::string standingFrameId(const SpritesheetMetaData& meta, std::string_view character, int k) {
  // Keeping the low three bits wraps k round the eight directions: 9 reads d1 and -1 reads d7.
  const auto& f = meta.playable.of(character).directions[k & 7];
  if (f) {
    if (auto pose = standingPose(character, k & 7, *f)) {
      return *pose;
    }
  }
  // Reached when the direction has no flags, and also when standingPose yields no id for the flags
  // it has.
  throw core::Error("no standing defined for " + std::string(character) + "." +
                    directionSuffix(k & 7) + " in " + meta.name);
}

int jumpAscentFrame(const SpritesheetMetaData& meta, std::string_view character, int k) {
  const auto& f = meta.playable.of(character).directions[k & 7];
  return f ? f->jumpAscent : 1;
}

} // namespace vrw::render
