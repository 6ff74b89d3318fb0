/*
 * Maps string ids to rectangles on a sprite sheet, and builds animations as lists of those ids.
 * Frame builders pass a Placer over a fresh table to layout helpers, which turn grid cells, wall
 * blocks or absolute pixels into entries. Animation builders do not look at the frame tables: they
 * spell the ids again, so a renamed frame must be renamed in both places. Character flags steer
 * both sides, deciding which optional frames are placed and which poses an idle animation may use.
 * Wall decorations are shared in the same way, since their order fixes both wall positions and the
 * moonbase door origins.
 */
#include "render/frame_table.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <initializer_list>

namespace vrw::render {

namespace {

// A pixel position on the sheet, used for the top left corner of a frame or as the origin of a
// group.
struct Point {
  int x;
  int y;
};

// Grid A: 24 × 24 cells; grid B: 32 × 28 cells (rows may be negative).
constexpr Point gridA(int c, int r) { return {25 * c + 1, 25 * r + 2}; }
// Steps are one pixel more than the cell size, leaving a gap between cells. Row 0 starts at y 682,
// so gridB(0, -2) is (1, 624), above the main block.
constexpr Point gridB(int c, int r) { return {33 * c + 1, 29 * r + 682}; }
// One less than gridA's step of 25; changing either alone makes neighbouring cells touch, overlap
// or drift apart.
constexpr int aSize = 24;
constexpr int bWidth = 32;
constexpr int bHeight = 28;

std::string join(std::string_view a, std::string_view b) {
  std::string s(a);
  s += '.';
  s += b;
  return s;
}

// Writes straight into the caller's table through a reference, so the table must outlive the
// Placer. Sizes default to a grid A cell; callers working on grid B have to pass theirs.
class Placer {
public:
  explicit Placer(FrameTable& table) : table_(table) {}

  // Assigns by id, so adding the same id again replaces the earlier frame. Two ids may name the
  // same rectangle.
  void add(const std::string& id, Point at, int w, int h, std::optional<Pivot> pivot = {}) {
    table_[id] = Frame{at.x, at.y, w, h, pivot, false};
  }

  // Named frames side by side from an origin, one frame width (plus a gap) apart.
  void row(std::initializer_list<std::string_view> ids, Point at, int w = aSize, int h = aSize) {
    int i = 0;
    for (auto id : ids) {
      add(std::string(id), {at.x + i * (w + 1), at.y}, w, h);
      ++i;
    }
  }

  // name.1 … name.n, perRow to a row.
  void series(std::string_view name, int n, Point at, int w = aSize, int h = aSize,
              int perRow = 0) {
    // Zero or less puts all n frames in one row. When n is 0 too, perRow stays 0, but the loop
    // below does not run and nothing is divided by it.
    if (perRow <= 0) {
      perRow = n;
    }
    // Cells count from 0 and names from 1. For shine.quib with perRow 3, origin (1, 798) and 32 ×
    // 28 frames, i = 4 gives shine.quib.5 at column 1, row 1, which is (34, 827).
    for (int i = 0; i < n; ++i) {
      add(join(name, std::to_string(i + 1)),
          {at.x + (i % perRow) * (w + 1), at.y + (i / perRow) * (h + 1)}, w, h);
    }
  }

  // name.d0, d2 to its right, d6 below d0, d4 below d2.
  void fourFacing(std::string_view name, Point at, int w = aSize, int h = aSize) {
    add(join(name, "d0"), at, w, h);
    add(join(name, "d2"), {at.x + w + 1, at.y}, w, h);
    add(join(name, "d6"), {at.x, at.y + h + 1}, w, h);
    add(join(name, "d4"), {at.x + w + 1, at.y + h + 1}, w, h);
  }

  // Lays out four series in a two by two arrangement, the right-hand ones starting after n frames
  // and their gaps. For turtle, n = 2 and width 24 give right = 50, so d0 starts at x 1 and d2 at
  // x 51, filling columns 0 to 3 of two rows.
  void fourFacingSeries(std::string_view name, int n, Point at, int w = aSize, int h = aSize) {
    const int right = n * (w + 1);
    series(join(name, "d0"), n, at, w, h);
    series(join(name, "d2"), n, {at.x + right, at.y}, w, h);
    series(join(name, "d6"), n, {at.x, at.y + h + 1}, w, h);
    series(join(name, "d4"), n, {at.x + right, at.y + h + 1}, w, h);
  }

private:
  FrameTable& table_;
};

// The barrier pivots mirror each other across the 24 pixel cell: x 18 for d0 and 24 − 18 = 6 for
// d2. The shadow pieces pivot one pixel higher than the barrier itself.
void addBarriers(Placer& p) {
  const std::pair<std::string_view, Pivot> barriers[] = {
      {"barrier.d0.disappearing", {18, 23}},
      {"barrier.d2.disappearing", {6, 23}},
      {"barrier.d0", {18, 23}},
      {"barrier.d2", {6, 23}},
      {"shadow.barrier.d2", {6, 22}},
      {"shadowMask.barrier.d2", {6, 22}},
  };
  int c = 17;
  // List order is sheet order, because each entry takes the next column of row 0, from 17 to 22.
  // Inserting an entry shifts all those after it.
  for (const auto& [id, pivot] : barriers) {
    p.add(std::string(id), gridA(c++, 0), aSize, aSize, pivot);
  }
}

void addGridAItems(Placer& p) {
  p.series("dalek", 2, gridA(0, 0));
  p.series("dalek.dark", 2, gridA(0, 1));
  p.add("shadowMask.dalek", gridA(2, 0), aSize, aSize);
  p.add("thisIsABug", gridA(1, 2), aSize, aSize);
  p.add("headlessBase", gridA(7, 0), aSize, aSize);
  // The numbered frames fill columns 8 to 11, between the plain headlessBase in column 7 and
  // headlessBase.all in column 12.
  p.series("headlessBase", 4, gridA(8, 0));
  p.add("headlessBase.all", gridA(12, 0), aSize, aSize);
  p.fourFacingSeries("turtle", 2, gridA(0, 3));
  p.add("shadowMask.turtle.d2", gridA(4, 3), aSize, aSize);
  p.add("shadowMask.turtle.d4", gridA(4, 4), aSize, aSize);
  p.fourFacing("cyberman", gridA(6, 3));
  // The 32 pixel height makes the lower pair start 33 pixels down, at y 110 instead of the grid's
  // next row at 102. Only the origin of this group lies on grid A.
  p.fourFacing("skiHead.greenAndPink", gridA(9, 3), aSize, 32);
  p.fourFacing("skiHead.starsAndStripes", gridA(11, 3), aSize, 32);
  p.add("shadowMask.skiHead.d2", gridA(13, 3), aSize, 32);
  p.add("shadowMask.skiHead.d4", gridA(14, 3), aSize, 32);
  p.fourFacing("charles", gridA(0, 5));
  p.add("shadowMask.charles.d2", gridA(2, 5), aSize, aSize);
  p.add("shadowMask.charles.d4", gridA(2, 6), aSize, aSize);
  p.fourFacing("monkey", gridA(0, 7));
  p.fourFacing("computerBot", gridA(3, 7));
  p.fourFacing("elephant", gridA(6, 7));
  p.series("helicopterBug", 4, gridA(9, 7));
  addBarriers(p);
  p.row({"joystick.stick", "joystick.ball.active", "joystick.ball", "joystick.whole",
         "shadowMask.joystick"},
        gridA(17, 1));
  p.row({"ball", "shadowMask.ball", "ball.uncolourised", "spikyBall.1", "spikyBall.2"},
        gridA(17, 2));
  p.add("tower.moonbase", gridA(15, 2), aSize, aSize);
  p.row({"tower", "shadowMask.tower"}, gridA(15, 3));
  p.row({"sticks", "cube"}, gridA(18, 3));
  p.row({"drum", "shadowMask.drum"}, gridA(21, 3));
  p.row({"puck", "shadow.smallRound", "shadowMask.smallRound", "spring.moreCompressed",
         "spring.compressed", "spring.released", "shadowMask.spring.moreCompressed",
         "shadowMask.spring.compressed", "shadowMask.spring.released"},
        gridA(15, 4));
  p.row({"fish.dead", "fish.1", "fish.2", "doughnuts", "shadowMask.doughnuts", "hooter", "bag",
         "whiteRabbit.extra-life", "whiteRabbit.fast", "whiteRabbit.shield", "whiteRabbit.jumps",
         "shadowMask.whiteRabbit"},
        gridA(15, 5));
  p.row({"planet.roduvidodi", "planet.safari", "planet.zazudev", "planet.penitentiary",
         "planet.viduradez"},
        gridA(16, 6));
  p.row({"crown.roduvidodi", "crown.safari", "crown.zazudev", "crown.penitentiary",
         "crown.viduradez", "crown.uncolourised"},
        gridA(16, 7));
  int c = 16;
  for (auto id : {"scroll", "shadow.scroll", "shadowMask.scroll"}) {
    // The pivot's y equals the cell height, so it sits on the bottom edge of the frame. All three
    // scroll pieces share it and therefore line up when drawn at one position.
    p.add(id, gridA(c++, 8), aSize, aSize, Pivot{17, 24});
  }
  p.series("bubbles.white", 3, gridA(23, 9));
  p.series("bubbles.taupe", 3, gridA(23, 10));
  p.series("bubbles.jetpack", 2, gridA(23, 11));
  p.series("bubbles.blueGreen", 2, gridA(23, 12));
  p.series("bubbles.cold", 2, gridA(23, 13));
  p.series("emperorsGuardian", 2, gridA(23, 14));
  p.row({"buttonInGame", "buttonInGame.pressed", "shadowMask.buttonInGame", "switch.left",
         "switch.right", "shadowMask.switch"},
        gridA(21, 15));
  p.row({"lift.static", "lift.1", "lift.2", "lift.3", "lift.4", "shadow.smallBlock",
         "shadowMask.smallBlock"},
        gridA(21, 16));
  p.row({"shadow.lift.1", "shadow.lift.2", "shadow.lift.3", "shadow.lift.4", "shadow.wallCorner"},
        gridA(22, 17));
  p.row({"portableTeleporter", "portableTeleporter.flashing.1", "portableTeleporter.flashing.2",
         "shadowMask.portableTeleporter", "shadowMask.portableTeleporter.flashing"},
        gridA(0, 23));
  // Row 10 lies directly above the character blocks, which start at row 11. These six frames take
  // columns 1 to 6 and leave column 7 to shadow.playable.
  p.series("bubbles.quib", 6, gridA(1, 10));
  p.series("bubbles.dorl", 6, gridA(10, 10));
  p.add("shadow.playable", gridA(7, 10), aSize, aSize);
}

// Mostly 32 × 28 cells, so w and h are passed on each grid call; leaving them out would cut 24 ×
// 24 frames from the larger cells.
void addGridBItems(Placer& p) {
  const int w = bWidth;
  const int h = bHeight;
  p.row({"teleporter", "teleporter.flashing.1", "teleporter.flashing.2", "shadowMask.teleporter",
         "shadowMask.teleporter.flashing"},
        gridB(0, -2), w, h);
  p.row({"block.organic", "block.organic.disappearing", "block.organic.dark",
         "block.organic.dark.disappearing", "shadowMask.organic", "block.artificial",
         "block.artificial.disappearing", "shadowMask.artificial", "book.d0", "book.d2",
         "shadowMask.book", "shadow.fullBlock", "spikes", "shadowMask.spikes"},
        gridB(0, 0), w, h);
  // Column 10 is also shadowMask.book in the row above, so both ids show the same picture.
  p.add("shadowMask.fullBlock", gridB(10, 0), w, h);
  p.row({"stepStool", "shadowMask.stepStool"}, gridB(0, 1), w, h);
  p.row({"hushPuppy", "shadowMask.hushPuppy"}, gridB(5, 1), w, h);
  p.row({"sandwich", "shadowMask.sandwich"}, gridB(11, 1), w, h);
  p.series("conveyor.d0", 7, gridB(0, 2), w, h);
  p.add("shadowMask.conveyor", gridB(7, 2), w, h);
  p.row({"button", "button.pressed", "button.surfaceMask"}, gridB(9, 2), w, h);
  p.series("conveyor.d2", 7, gridB(0, 3), w, h);
  p.row({"toaster.1", "toaster.2", "toaster.disabled", "shadowMask.toaster",
         "shadowMask.toaster.disabled"},
        gridB(7, 3), w, h);
  p.row({"volcano.1", "volcano.2", "volcano.disabled", "shadowMask.volcano",
         "shadowMask.volcano.disabled"},
        gridB(7, 4), w, h);
  p.fourFacing("lamp.on", gridB(6, 5), w, h);
  p.fourFacing("lamp.off", gridB(8, 5), w, h);
  p.row({"mirror.d1", "mirror.d3", "mirror.top", "mirror.bottom"}, gridB(10, 5), w, h);
  p.row({"shadowMask.lamp", "mirror.d3.front", "mirror.d0", "mirror.d2"}, gridB(10, 6), w, h);
  p.series("lightBeam", 3, {148, 868}, 16, 16);
  // Two 16 pixel frames with their gaps take 34 pixels, from x 114 to 148, which is where the
  // lightBeam series begins.
  p.series("lightBeam.terminus", 2, {114, 868}, 16, 16);
  p.series("particle.quib", 4, {100, 798}, 9, 11);
  p.series("particle.dorl", 4, {100, 856}, 9, 11);
  p.series("shine.quib", 6, gridB(0, 4), w, h, 3);
  p.series("shine.dorl", 6, gridB(0, 6), w, h, 3);
  // An ordinary frame that the InSymbio animations repeat to hold their place while the other
  // character's shine plays.
  p.add("blank", gridB(0, 8), w, h);
}

// The eight rows of a character block, top to bottom.
constexpr std::array<int, 8> characterRowDirections{1, 2, 3, 4, 5, 6, 7, 0};

// Lays out ten columns by eight rows, one row for each direction. Walking and falling frames are
// always placed; the others depend on the direction's flags. A direction without flags gets every
// optional frame as well.
void addCharacterBlock(Placer& p, std::string_view s, int originColumn,
                       const CharacterFlags& flags) {
  for (int row = 0; row < 8; ++row) {
    const int k = characterRowDirections[row];
    const auto& f = flags.directions[k];
    const std::string d = directionSuffix(k);
    // Rows start at grid row 11. Walking frame 2 in the first row is column 3, so with origin
    // column 0 it lies at gridA(3, 11) = (76, 277).
    auto cell = [&](int column) { return gridA(originColumn + column, 11 + row); };
    auto put = [&](int column, const std::string& id) { p.add(id, cell(column), aSize, aSize); };
    const std::string subject(s);
    // A flag that is off leaves the id out of the table altogether, rather than pointing it at an
    // empty cell.
    if (!f || f->shadowMaskFalling) {
      put(0, "shadowMask." + subject + ".falling." + d);
    }
    if (!f || f->shadowMask) {
      put(1, "shadowMask." + subject + "." + d);
    }
    for (int i = 1; i <= 3; ++i) {
      put(1 + i, subject + ".walking." + d + "." + std::to_string(i));
    }
    put(5, subject + ".falling." + d);
    if (!f || f->blinking) {
      put(6, subject + ".blinking." + d);
    }
    if (!f || f->looking1) {
      put(7, subject + ".looking1." + d);
    }
    if (!f || f->looking2) {
      put(8, subject + ".looking2." + d);
    }
    // Any other standing value means the pose is borrowed from a walking frame, as standingPose
    // does, so no separate frame is placed.
    if (!f || f->standing == standingFrame) {
      put(9, subject + ".standing." + d);
    }
  }
}

// One planet can have a light and a dark block; both use the same decoration list and differ in
// the id prefix.
struct WallBlock {
  std::string_view planet;
  bool dark;
};

// The wall and floor blocks down the right of the sheet, top to bottom.
constexpr std::array<WallBlock, 11> wallBlocks{{{"zazudev", false},
                                                {"zazudev", true},
                                                {"moonbase", false},
                                                {"moonbase", true},
                                                {"viduradez", false},
                                                {"jail", false},
                                                {"roduvidodi", false},
                                                {"roduvidodi", true},
                                                {"penitentiary", false},
                                                {"market", false},
                                                {"safari", false}}};
// The line between the two wall directions: d0 walls step left from it, d2 walls step right, and
// the 32 pixel floor tile is centred on it.
constexpr int wallBlockX = 834;
// A block needs 56 pixels of wall and 16 of floor, and the step of 74 leaves 2 more. Block 2
// therefore starts at 53 + 148 = 201.
constexpr int wallBlockY(int k) { return 53 + 74 * k; }
// Positions in wallBlocks, repeated by hand. Reordering that array means updating these two, or
// the moonbase door frames are cut from another block.
constexpr int moonbaseBlock = 2;
constexpr int moonbaseDarkBlock = 3;

std::string scenerySet(const WallBlock& b) {
  return b.dark ? std::string(b.planet) + ".dark" : std::string(b.planet);
}

// Throws through wallDecorations if a block's planet has no decoration list, so a new block needs
// an entry there as well.
void addWallsAndFloors(Placer& p) {
  for (int k = 0; k < static_cast<int>(wallBlocks.size()); ++k) {
    const std::string set = scenerySet(wallBlocks[k]);
    const int y = wallBlockY(k);
    const auto& decorations = wallDecorations(wallBlocks[k].planet);
    // Each further decoration moves 16 pixels outwards and 8 down. In block 2, where y is 201,
    // decoration 1 gives a d0 wall at (802, 209) and a d2 wall at (850, 209).
    for (int i = 0; i < static_cast<int>(decorations.size()); ++i) {
      const std::string wall = set + ".wall." + decorations[i];
      p.add(wall + ".d0", {wallBlockX - 16 * (i + 1), y + 8 * i}, 16, 56);
      p.add(wall + ".d2", {wallBlockX + 16 * i, y + 8 * i}, 16, 56);
    }
    p.add(set + ".floor", {wallBlockX - 16, y + 56}, 32, 16);
  }
}

// Describes a piece once, for d2; addDoorFrames mirrors it for d0. Here e is a horizontal offset
// from the door origin and dy a vertical one.
struct DoorPart {
  std::string_view name;
  int e;
  int dy;
  int w;
  int h;
  Pivot pivot; // of the d2 piece
};

// Near and far are cut from within the whole frame, so their rectangles overlap it: near starts 6
// down and is 58 high, ending level with whole at 64. A pivot may lie outside its piece, as with
// top, where y 37 exceeds the height of 36.
constexpr std::array<DoorPart, 4> doorParts{{{"whole", -41, 0, 40, 64, {9, 63}},
                                             {"far", -18, 0, 17, 57, {9, 52}},
                                             {"near", -41, 6, 20, 58, {8, 58}},
                                             {"top", -57, -1, 15, 36, {0, 37}}}};

// The d0 side reflects both the offset and the pivot. For whole, with e −41 and w 40, d2 starts at
// its origin − 39 with pivot x 9, while d0 starts exactly at its origin with pivot x 40 − 9 = 31.
void addDoorFrames(Placer& p, std::string_view set, Point d0Origin, Point d2Origin) {
  for (const auto& part : doorParts) {
    const std::string base = "door.frame." + std::string(set);
    p.add(base + ".d2." + std::string(part.name), {d2Origin.x + part.e + 2, d2Origin.y + part.dy},
          part.w, part.h, part.pivot);
    p.add(base + ".d0." + std::string(part.name),
          {d0Origin.x - part.e - part.w - 1, d0Origin.y + part.dy}, part.w, part.h,
          Pivot{part.w - part.pivot.x, part.pivot.y});
  }
}

struct LegPart {
  std::string_view name;
  int dy;
  int h;
  int pivotY;
};

// The slices are stacked with one pixel between them: threshold covers rows 0 to 23, pillar 25 to
// 44 and base 46 to 65.
constexpr std::array<LegPart, 3> legParts{
    {{"threshold", 0, 24, 21}, {"pillar", 25, 20, 17}, {"base", 46, 20, 17}}};

// The origin's own column is the gap between the two sides: d2 covers the 40 pixels before it and
// d0 the 40 after. Pivots 8 and 32 mirror each other within that width.
void addDoorLegs(Placer& p, std::string_view set, Point origin) {
  for (const auto& part : legParts) {
    const std::string base = std::string(set) + ".door.legs." + std::string(part.name);
    p.add(base + ".d0", {origin.x + 1, origin.y + part.dy}, 40, part.h, Pivot{32, part.pivotY});
    p.add(base + ".d2", {origin.x - 40, origin.y + part.dy}, 40, part.h, Pivot{8, part.pivotY});
  }
}

// Puts the doors just beyond the outermost walls, using the number of moonbase decorations. With
// five, block 2 gives y = 201 + 40 − 1 = 240, with x 914 for d0 and 753 for d2. Adding a
// decoration moves both doors outwards and down.
Point moonbaseDoorOrigin(int block, bool d0) {
  const int n = static_cast<int>(wallDecorations("moonbase").size());
  const int y = wallBlockY(block) + 8 * n - 1;
  return d0 ? Point{wallBlockX + 16 * n, y} : Point{wallBlockX - 16 * n - 1, y};
}

void addSingleSceneryFrames(Placer& p) {
  p.add("floorEdge.d6", {244, 589}, 16, 13, Pivot{15, 4});
  p.add("floorEdge.half.d6", {244, 589}, 8, 9, Pivot{7, 0});
  p.add("floorEdge.d4", {261, 589}, 16, 13, Pivot{0, 4});
  // Starts 4 pixels lower than the full d4 edge, so its pivot (0, 0) falls on the same sheet
  // pixel, (261, 593), as the full frame's pivot (0, 4).
  p.add("floorEdge.half.d4", {261, 593}, 8, 9, Pivot{0, 0});
  p.add("floorOverdraw.cornerNearWall", {405, 654}, 16, 8);
  p.add("shadow.wall.d2", {255, 552}, 36, 16);
  p.add("shadow.doorFrame.top.d2", {255, 519}, 36, 32, Pivot{17, 31});
  p.add("generic.floor.deadly", {785, 462}, 32, 16);
  p.add("generic.dark.floor.deadly", {785, 479}, 32, 16);
  p.add("shadowMask.door.legs.threshold.double.d2", {292, 547}, 32, 21, Pivot{0, 21});
  p.add("generic.door.floatingThreshold.d0", {271, 569}, 26, 19, Pivot{18, 12});
  p.add("generic.door.floatingThreshold.d2", {244, 569}, 26, 19, Pivot{8, 12});
  p.add("shadowMask.door.floatingThreshold.double.d2", {321, 594}, 42, 21, Pivot{8, 20});
  p.add("shadow.door.floatingThreshold.double.d2", {364, 594}, 42, 21, Pivot{8, 20});
  // The dark pieces sit 74 pixels below the light ones, one wall block further down. Each mask is
  // 17 pixels outwards from its light piece, a frame width plus a gap.
  const std::pair<std::string_view, Point> transitions[] = {
      {"moonbase.wallDoorTransition.d2", {971, 247}},
      {"moonbase.wallDoorTransition.d2.dark", {971, 321}},
      {"moonbase.wallDoorTransition.d2.mask", {988, 247}},
      {"moonbase.wallDoorTransition.d0", {681, 247}},
      {"moonbase.wallDoorTransition.d0.dark", {681, 321}},
      {"moonbase.wallDoorTransition.d0.mask", {664, 247}},
  };
  for (const auto& [id, at] : transitions) {
    p.add(std::string(id), at, 16, 56);
  }
  // Each strip starts 1 pixel right of and 8 above the d2 wall of its window in block 2: the
  // window1 wall is at (882, 225) and its strip at (883, 217). Moving that block or reordering its
  // decorations means moving these too.
  p.series("moonbase.wall.screen.window1.d2", 3, {883, 217}, 10, 7);
  p.series("moonbase.wall.screen.window2.d2", 2, {867, 209}, 10, 7);
  p.series("moonbase.wall.screen.window3.d2", 4, {851, 201}, 10, 7);
}

// The numbers give the playing order and may repeat, either to hold a frame or to play back
// through it: {1, 2, 3, 2} swings to 3 and returns.
Animation numbered(std::string_view name, std::initializer_list<int> numbers, double speed) {
  Animation a;
  a.animationSpeed = speed;
  for (int n : numbers) {
    a.frames.push_back(join(name, std::to_string(n)));
  }
  return a;
}

Animation named(std::initializer_list<std::string_view> frames, double speed) {
  Animation a;
  a.animationSpeed = speed;
  for (auto f : frames) {
    a.frames.emplace_back(f);
  }
  return a;
}

// The prefix must include its final dot, because poses are appended directly. The spring and its
// shadow mask both use this one list, so their poses match frame by frame.
Animation springBounce(std::string_view prefix) {
  static constexpr std::array<std::string_view, 20> poses{
      "moreCompressed", "released",       "compressed",     "moreCompressed", "compressed",
      "released",       "compressed",     "moreCompressed", "compressed",     "released",
      "compressed",     "moreCompressed", "compressed",     "released",       "compressed",
      "released",       "compressed",     "released",       "compressed",     "released"};
  Animation a;
  a.animationSpeed = 0.75;
  for (auto pose : poses) {
    a.frames.push_back(std::string(prefix) + std::string(pose));
  }
  return a;
}

// Null means the direction has no flags. The pointer refers into the caller's flags and lasts no
// longer than they do.
const DirectionFlags* flagsOf(const CharacterFlags& flags, int k) {
  const auto& f = flags.directions[k];
  return f ? &*f : nullptr;
}

} // namespace

// Returns a reference into this object, so it must not outlive the flags. Any name but the two
// known ones throws.
const CharacterFlags& PlayableFlags::of(std::string_view character) const {
  if (character == "quib") {
    return quib;
  }
  if (character == "dorl") {
    return dorl;
  }
  throw core::Error("unknown character \"" + std::string(character) + "\"");
}

bool isPlanetName(std::string_view name) {
  return std::find(planetNames.begin(), planetNames.end(), name) != planetNames.end();
}

// The order matters as much as the names: the index sets how far out a wall lies on the sheet, and
// the count sets the moonbase door origins. Dark sets have no entry, so callers pass the bare
// planet name.
const std::vector<std::string>& wallDecorations(std::string_view planet) {
  // Built on the first call and kept for the rest of the program, so returned references stay
  // valid. The transparent comparator lets find take a string_view without building a string.
  static const std::map<std::string, std::vector<std::string>, std::less<>> decorations{
      {"jail", {"bars"}},
      {"roduvidodi", {"plain", "shield", "armour"}},
      {"viduradez", {"book", "cowboy"}},
      {"zazudev", {"hieroglyphics", "sarcophagus"}},
      {"market", {"more-fruits", "fruits", "passage"}},
      {"moonbase", {"coil", "window3", "window2", "window1", "window-clear"}},
      {"penitentiary", {"skeleton", "loop"}},
      {"safari", {"wall", "shield", "window"}},
  };
  auto it = decorations.find(planet);
  if (it == decorations.end()) {
    throw core::Error("unknown planet \"" + std::string(planet) + "\"");
  }
  return it->second;
}

FrameTable sharedItemFrames() {
  FrameTable t;
  Placer p(t);
  addGridAItems(p);
  addGridBItems(p);
  return t;
}

FrameTable characterFrames(const PlayableFlags& flags) {
  FrameTable t;
  Placer p(t);
  addCharacterBlock(p, "quib", 0, flags.quib);
  // Starts at column 9, the last column of the quib block. There quib's standing frames and dorl's
  // falling shadow masks name the same cells, under different ids.
  addCharacterBlock(p, "dorl", 9, flags.dorl);
  return t;
}

FrameTable sceneryFrames() {
  FrameTable t;
  Placer p(t);
  addWallsAndFloors(p);
  addDoorFrames(p, "moonbase", moonbaseDoorOrigin(moonbaseBlock, true),
                moonbaseDoorOrigin(moonbaseBlock, false));
  addDoorFrames(p, "moonbase.dark", moonbaseDoorOrigin(moonbaseDarkBlock, true),
                moonbaseDoorOrigin(moonbaseDarkBlock, false));
  addDoorLegs(p, "generic", {264, 615});
  addDoorLegs(p, "moonbase", {955, 173});
  addDoorLegs(p, "moonbase.dark", {955, 387});
  addSingleSceneryFrames(p);
  return t;
}

FrameTable genericDoorFrames() {
  FrameTable t;
  Placer p(t);
  // The origins are 2 pixels apart so that the mirrored whole frames leave one column between
  // them: d2 covers x 323 to 362 and d0 starts at 364.
  addDoorFrames(p, "generic", {364, 617}, {362, 617});
  return t;
}

FrameTable interfaceIconFrames() {
  FrameTable t;
  Placer p(t);
  p.row({"editor.tool.share", "editor.tool.save", "editor.tool.open"}, {640, 10}, 12, 12);
  // Continues the row above by hand: three icons at a step of 13 end at 640 + 39 = 679, and the
  // eyedropper follows at 692.
  p.add("pointer", {679, 10}, 12, 12);
  p.add("editor.tool.eyedropper", {692, 10}, 12, 12);
  p.row({"editor.addRoom.single", "editor.addRoom.corridor", "editor.addRoom.double",
         "editor.addRoom.triple.line", "editor.addRoom.triple.^", "editor.addRoom.quad.square",
         "editor.addRoom.quad.s", "editor.addRoom.quad.31", "editor.addRoom.quad.t",
         "editor.addRoom.5.x"},
        {640, 0}, 9, 9);
  return t;
}

// Gives the frame id for standing still: the character's own standing frame, or the walking frame
// whose number the flag holds. A standing value of 2 picks the second walking frame of that
// direction. Empty when the direction has no standing pose.
std::optional<std::string> standingPose(std::string_view character, int k,
                                        const DirectionFlags& flags) {
  if (!flags.standing) {
    return std::nullopt;
  }
  const std::string base = std::string(character);
  if (*flags.standing == standingFrame) {
    return base + ".standing." + directionSuffix(k);
  }
  return base + ".walking." + directionSuffix(k) + "." + std::to_string(*flags.standing);
}

// Builds a long list that is mostly the standing pose, with looks and blinks written over fixed
// positions. Needs both a blinking frame and a standing pose; the looking frames are optional and
// their stretches stay in the pose without them.
std::optional<Animation> idleAnimation(std::string_view character, int k,
                                       const DirectionFlags& flags) {
  if (!flags.blinking || !flags.standing) {
    return std::nullopt;
  }
  const std::string s(character);
  const std::string d = directionSuffix(k);
  // Holds a value here because flags.standing was checked above; that check has to stay ahead of
  // this dereference.
  const std::string pose = *standingPose(character, k, flags);
  const std::string blinking = s + ".blinking." + d;
  const std::string looking1 = s + ".looking1." + d;
  const std::string looking2 = s + ".looking2." + d;
  const bool allThree = flags.looking1 && flags.looking2 && flags.blinking;
  // Both ends are included, so 7 to 16 writes ten frames. The vector must already be long enough,
  // as nothing here grows it.
  auto fill = [](std::vector<std::string>& v, int from, int to, const std::string& id) {
    for (int i = from; i <= to; ++i) {
      v[i] = id;
    }
  };
  Animation a;
  a.animationSpeed = 0.5;
  if (character == "quib") {
    std::vector<std::string> v(50, pose);
    if (flags.looking1) {
      fill(v, 7, 16, looking1);
    }
    if (flags.looking2) {
      fill(v, 17, 26, looking2);
    }
    // Puts a blink between the two looks by replacing the first looking2 frame, so this must come
    // after the fills.
    if (allThree) {
      v[17] = blinking;
    }
    // Two single blinks with one frame of the pose between them, at the very end of the cycle.
    v[47] = blinking;
    v[49] = blinking;
    // Each available look adds 20 frames of plain pose in front. With both, the cycle is 40 + 50 =
    // 90 frames and looking1 begins at frame 47 instead of 7; with neither it is 50.
    const int lead = 20 * ((flags.looking1 ? 1 : 0) + (flags.looking2 ? 1 : 0));
    a.frames.assign(lead, pose);
    a.frames.insert(a.frames.end(), v.begin(), v.end());
  } else {
    a.frames.assign(100, pose);
    if (flags.looking1) {
      fill(a.frames, 40, 54, looking1);
    }
    if (flags.looking2) {
      fill(a.frames, 55, 69, looking2);
    }
    if (allThree) {
      a.frames[55] = blinking;
    }
    // The last fifth of the 100 frames is one long blink, unlike quib's two short ones.
    fill(a.frames, 80, 99, blinking);
  }
  return a;
}

// Every character gets eight walking animations, a fade and a shine, while an idle entry exists
// only where idleAnimation returns one. Code looking up an idle id must expect it to be absent.
AnimationTable characterAnimations(const PlayableFlags& flags) {
  AnimationTable t;
  for (auto s : characterNames) {
    const std::string name(s);
    for (int k = 0; k < 8; ++k) {
      const std::string walking = name + ".walking." + directionSuffix(k);
      t[walking] = numbered(walking, {1, 2, 3, 2}, 0.5);
      // A direction without flags gets no idle animation, although addCharacterBlock places all
      // its optional frames.
      if (const auto* f = flagsOf(flags.of(s), k)) {
        if (auto idle = idleAnimation(s, k, *f)) {
          t[name + ".idle." + directionSuffix(k)] = std::move(*idle);
        }
      }
    }
    t[name + ".fadeOut"] = numbered("bubbles." + name, {1, 2, 4, 3, 4, 6, 5, 6, 5}, 0.5);
    t["shine." + name] = numbered("shine." + name, {1, 2, 3, 4, 5, 6}, 0.5);
  }
  Animation quibInSymbio = numbered("shine.quib", {1, 2, 3}, 0.5);
  // Three shine frames, six blanks and three shine frames make 12, the same length as dorlInSymbio
  // at the same speed. Started together, dorl's six shine frames fall exactly in quib's blank
  // stretch; changing either count breaks the alternation.
  quibInSymbio.frames.insert(quibInSymbio.frames.end(), 6, "blank");
  for (int n : {4, 5, 6}) {
    quibInSymbio.frames.push_back("shine.quib." + std::to_string(n));
  }
  t["shine.quibInSymbio"] = std::move(quibInSymbio);
  Animation dorlInSymbio;
  dorlInSymbio.animationSpeed = 0.5;
  dorlInSymbio.frames.assign(3, "blank");
  for (int n = 1; n <= 6; ++n) {
    dorlInSymbio.frames.push_back("shine.dorl." + std::to_string(n));
  }
  dorlInSymbio.frames.insert(dorlInSymbio.frames.end(), 3, "blank");
  t["shine.dorlInSymbio"] = std::move(dorlInSymbio);
  // Turns dorl on the spot by showing walking frame 2 of each listed direction in order.
  auto dorlDirections = [](std::initializer_list<int> ks, double speed) {
    Animation a;
    a.animationSpeed = speed;
    for (int k : ks) {
      a.frames.push_back("dorl.walking." + directionSuffix(k) + ".2");
    }
    return a;
  };
  t["dorl.screenDirections"] = dorlDirections({5, 7, 1, 3}, 1.0 / 16);
  t["dorl.worldDirections"] = dorlDirections({6, 0, 2, 4}, 1.0 / 16);
  // Eight directions at twice the speed last as long as the four-direction turns: 8 ÷ 1/8 and 4 ÷
  // 1/16 are both 64.
  t["dorl.mixedDirections"] = dorlDirections({5, 6, 7, 0, 1, 2, 3, 4}, 1.0 / 8);
  return t;
}

// In most entries the animation id is also the prefix of its frames, so one string serves for
// both. The exceptions spell out a separate frame prefix.
AnimationTable sharedItemAnimations() {
  AnimationTable t;
  for (auto id : {"teleporter.flashing", "portableTeleporter.flashing"}) {
    t[id] = numbered(id, {1, 2}, 0.5);
  }
  t["fish"] = numbered("fish", {1, 2}, 0.25);
  // A lift and its shadow have equal frame counts and speeds, which keeps them in step when
  // started together.
  for (auto id : {"lift", "shadow.lift", "helicopterBug"}) {
    t[id] = numbered(id, {1, 2, 3, 4}, 0.5);
  }
  for (auto id : {"dalek", "dalek.dark"}) {
    t[id] = numbered(id, {1, 2}, 0.5);
  }
  for (auto id : {"turtle.d0", "turtle.d2", "turtle.d4", "turtle.d6"}) {
    t[id] = numbered(id, {1, 2}, 0.25);
  }
  for (auto id : {"bubbles.cold", "bubbles.blueGreen", "emperorsGuardian", "bubbles.jetpack"}) {
    t[id] = numbered(id, {1, 2}, 0.25);
  }
  t["bubbles.white"] = numbered("bubbles.white", {1, 2, 3}, 0.5);
  // Uses the frames of bubbles.white but passes back through 2, so the loop does not jump from the
  // last frame to the first.
  t["bubbles.bounce.white"] = numbered("bubbles.white", {1, 2, 3, 2}, 0.5);
  t["bubbles.doughnut"] = numbered("bubbles.taupe", {1, 2}, 0.5);
  for (auto id : {"conveyor.d0", "conveyor.d2"}) {
    t[id] = numbered(id, {1, 2, 3, 4, 5, 6, 7}, 0.5);
  }
  // The id carries a direction but its frames do not: they are lightBeam.1 to lightBeam.3.
  t["lightBeam.d0"] = numbered("lightBeam", {1, 2, 3}, 0.5);
  t["lightBeam.terminus"] = numbered("lightBeam.terminus", {1, 2}, 0.5);
  for (auto id : {"volcano", "toaster"}) {
    t[id] = numbered(id, {1, 2}, 3.0 / 16);
  }
  t["spring.bounce"] = springBounce("spring.");
  t["shadowMask.spring.bounce"] = springBounce("shadowMask.spring.");
  {
    const std::string_view base = "headlessBase";
    const std::string_view all = "headlessBase.all";
    // Steps through the numbered frames from 4 down to 1 with the plain base between them, rests
    // for five frames, shows all once and rests for four more, 17 frames in total.
    t["headlessBase.scan"] =
        named({"headlessBase.4", base, "headlessBase.3", base, "headlessBase.2", base,
               "headlessBase.1", base, base, base, base, base, all, base, base, base, base},
              0.25);
    t["headlessBase.flash"] = named({all, base}, 0.5);
  }
  t["switch"] = named({"switch.left", "switch.right"}, 0.02);
  t["particle.quib.fade"] = numbered("particle.quib", {1, 2, 3, 4}, 0.5);
  t["particle.dorl.fade"] = numbered("particle.dorl", {1, 2, 3, 4}, 0.5);
  return t;
}

AnimationTable sceneryAnimations() {
  AnimationTable t;
  const std::string screen = "moonbase.wall.screen.";
  t[screen + "window1.d2"] = numbered(screen + "window1.d2", {1, 2, 3}, 1.0 / 16);
  // Frame 1 is listed twice to hold it longer, as frame 4 is for window3. Lists of 3, 3 and 5
  // frames at one speed bring the three screens back into step every 15 frames.
  t[screen + "window2.d2"] = numbered(screen + "window2.d2", {1, 1, 2}, 1.0 / 16);
  t[screen + "window3.d2"] = numbered(screen + "window3.d2", {1, 2, 3, 4, 4}, 1.0 / 16);
  return t;
}

} // namespace vrw::render
