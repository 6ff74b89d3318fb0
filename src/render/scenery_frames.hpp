#pragma once

// The choices behind the room's fixed architecture and its shadows that need no GPU: which frame
// each piece uses, where pieces go, which items cast shadows onto which, and whether a receiver
// lies in a whole shadow.
#include "render/draw_order.hpp"
#include "render/projection.hpp"
#include "world/directions.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

// Whether the sheet in force has a frame of that id.
using HasFrame = std::function<bool(std::string_view)>;

// ---- floors

// `generic.floor.deadly` or `<scenery>.floor`, the `.dark` form in dimmed rooms where it exists.
// Fails with "floorTextureId called with floorType "<type>"" for other floor types.
std::string floorTextureId(std::string_view floorType, std::string_view scenery, bool dimmed,
                           const HasFrame& hasFrame);

// The horizontal screen span (relative to the floor's box position) that the floor's tiles and
// edges are clipped to: its natural footprint and the walls and door frames standing on its
// edges (hidden walls by their plane only).
ScreenSpan floorClipSpan(const world::Item& floor, const world::Room& room,
                         const world::CameraAngle& quarter, const RenderBoxes* renderBoxes);

// ---- walls

// The axis a wall or door runs along: the one across its direction.
world::Axis runAxisOf(const world::Xyz& direction);
// The `floorEdge.d<o>` of a floor side: 4 or 6 for sides facing the viewer (on screen, lower
// right and lower left), else 0 or 2.
int floorEdgeIndex(const world::Xyz& sideDirection, const world::CameraAngle& quarter);
// Walls facing the viewer at the quarter are not drawn.
bool wallHiddenAt(const world::Xyz& direction, const world::CameraAngle& quarter);
// `<planet>.wall.<tile>.d<k>`, the dark form in dimmed rooms where it exists.
std::string wallTileFrameId(std::string_view planet, std::string_view tile, int k, bool dimmed,
                            const HasFrame& hasFrame);
bool isMoonbaseWindowTile(std::string_view tile);
// The four-way index of the wall's direction as it is seen, before the mirroring of odd quarters.
int wallSeenIndex(const world::Xyz& direction, const world::CameraAngle& quarter);
// The index of the wall's end block: the first when its run axis is reversed, else the last.
int wallEndBlock(const world::Item& wall, const world::CameraAngle& quarter);
// The point next to the wall's end that another wall must cover for the end to need no
// door transition piece.
world::Xyz wallEndProbePoint(const world::Item& wall, const world::CameraAngle& quarter);
// The wall-end test: whether some other wall overlaps the 1 × 1 × 9999 column at the probe.
bool wallContinuesPastEnd(const world::Room& room, const world::Item& wall,
                          const world::CameraAngle& quarter);

// ---- doors

// Whether the door piece is drawn floating at the quarter (on a floor edge, facing the viewer).
bool doorPieceFloating(const world::Item& item, const world::CameraAngle& quarter);
// The part drawn: near and far exchanged when the run axis is reversed.
std::string doorFramePartAt(std::string_view part, world::Axis runAxis,
                            const world::CameraAngle& quarter);
// `door.frame.<set>[.dark].d<n>.<part>` with the hue variant of the room the door leads to.
std::string doorFrameId(std::string_view planet, world::Axis runAxis, std::string_view part,
                        bool dimmed, std::string_view toRoomHue, const HasFrame& hasFrame);
// The first of `<planet>.dark.<name>` (dimmed rooms), `<planet>.<name>`, `generic.<name>` that
// exists (the generic one when none does).
std::string doorLegsFrameId(std::string_view planet, std::string_view name, bool dimmed,
                            const HasFrame& hasFrame);
// World offset (from the item's box position) at which door frames and legs are drawn.
world::Xyz doorOffset(const world::Item& item, const world::CameraAngle& quarter);
// The d<n> number of doors: 0 along x, 2 along y.
int doorArtNumber(world::Axis runAxis);

// ---- shadows

// A receiver's mask: a frame or an animation of the shadow sheet, with its repetition.
struct ShadowMaskSpec {
  std::string textureId;
  std::string animationId;
  bool flipX = false;
  world::Xyz times{1, 1, 1};
  double raise = 0; // pixels up
  bool operator==(const ShadowMaskSpec&) const = default;
};
// What a receiver's mask is made of at the quarter; nothing for items that receive no shadows.
// `hasFrame` settles the character masks' falling frames; `progressFlag` (the progress record's
// truth at a dotted path) whether a teleporter waiting on a store value is active.
std::optional<ShadowMaskSpec>
shadowMaskFor(const world::Item& item, const world::CameraAngle& quarter, const HasFrame& hasFrame,
              const std::function<bool(std::string_view)>& progressFlag = nullptr);
bool receivesShadows(const world::Item& item);

// Whether every direction the caster hints at, rotated by the quarter, faces the viewer.
bool hintShadowDirectionsSatisfied(const world::Item& caster, const world::CameraAngle& quarter);
// Step one of the shadow choice: the caster's shadow can fall on this receiver at the quarter.
bool castsShadowOnto(const world::Item& caster, const world::Item& receiver,
                     const world::CameraAngle& quarter);
// Step two: of those, the casters whose shadow is actually drawn.
bool shadowDrawnOnto(const world::Item& caster, const world::Item& receiver,
                     const world::CameraAngle& quarter);
// The box a caster's shadow is cast from (its box moved by its shadowOffset).
world::Box shadowCastBox(const world::Item& caster);

// The whole-shadow test with its reusable buffers.
class WholeShadowTest {
public:
  // Whether whole-shadow casters boxes together cover the footprint, sticking out beyond it on at
  // least two of its four sides.
  bool covers(const world::Box& receiver, std::span<const world::Box> casters);

private:
  std::vector<double> xs_;
  std::vector<double> ys_;
  std::vector<world::Box> overlapping_;
};

} // namespace vrw::render
