#pragma once

#include "gfx/geometry.hpp"
#include "gfx/scene.hpp"
#include "gfx/texture.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vrw::gfx {

class Filter;

// One vertex as the GPU reads it: target pixels, texture coordinates, premultiplied colour.
struct Vertex {
  float x, y, u, v;
  std::uint32_t colour;
};

enum class TargetKind : std::uint8_t { screen, texture, temp };

enum class CommandType : std::uint8_t {
  pushTarget, // draw into `target` over `rect` until the matching popTarget
  popTarget,
  draw,        // indexed triangles of `texture` with the sprite program
  drawTiling,  // the same with the repeating program and `frame`
  filter,      // `filter` over temp `slot`, drawn at `rect`
  mask,        // temp `slot` weighted by temp `maskSlot`, drawn at `rect`
  releaseTemp, // temp `slot` is no longer needed
};

struct Command {
  CommandType type = CommandType::draw;
  TargetKind target = TargetKind::screen;
  int slot = -1;
  int maskSlot = -1;
  TextureSource* texture = nullptr;
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  Rect rect;
  bool clear = false;
  Colour clearColour = 0;
  double clearAlpha = 0;
  std::array<float, 4> frame{};
  const Filter* filter = nullptr;
};

// A frame as the GPU will run it: all vertices and indices up front, then the commands.
struct RenderList {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Command> commands;
  int tempSlots = 0;

  void clear();
};

struct RenderStats {
  int drawCalls = 0; // every GPU draw: sprite batches, tiling, filter and mask passes
  int batches = 0;   // sprite-program draws only
  int filterPasses = 0;
  int maskPasses = 0;
  int targets = 0;
  std::size_t vertices = 0;
};
RenderStats summarise(const RenderList& list);

struct BuildTarget {
  TargetKind kind = TargetKind::screen;
  TextureSource* texture = nullptr;
  Rect rect;
  bool clear = true;
  Colour clearColour = 0;
  double clearAlpha = 1;
};

// Walks a scene and turns it into a render list: batches runs of one texture into one draw,
// isolates filtered and masked nodes into temporary targets sized to their bounds.
class FrameBuilder {
public:
  FrameBuilder(RenderList& list, TextureSource& white, bool roundPixels);

  void build(const Container& root, const Matrix& rootTransform, const BuildTarget& target);

  // Used by nodes' emit(), in target pixels. Corners run top-left, top-right, bottom-right,
  // bottom-left; uv is (u0, v0, u1, v1).
  void addQuad(TextureSource& texture, const std::array<Vec2, 4>& corners,
               const std::array<float, 4>& uv, std::uint32_t colour);
  void addTiling(TextureSource& texture, const std::array<Vec2, 4>& corners,
                 const std::array<float, 4>& tiles, const std::array<float, 4>& frame,
                 std::uint32_t colour);
  // Vertices already in target pixels; indices count from 0 within `vertices`.
  void addTriangles(TextureSource& texture, std::span<const Vertex> vertices,
                    std::span<const std::uint32_t> indices);
  TextureSource& white() const { return white_; }
  // The corners of a local rectangle in target pixels, snapped to whole pixels when the
  // transform keeps axes (so pixel art stays crisp) and otherwise only by its origin.
  std::array<Vec2, 4> place(const Matrix& m, const Rect& r) const;

private:
  void visit(const Container& node, const DrawState& parent);
  void drawContent(const Container& node, const DrawState& draw);
  void isolate(const Container& node, const DrawState& draw);
  int pushTemp(const Rect& area);
  void popTarget();
  void appendQuad(const std::array<Vec2, 4>& corners, const std::array<float, 4>& uv,
                  std::uint32_t colour);
  void extendDraw(CommandType type, TextureSource& texture, std::uint32_t count,
                  const std::array<float, 4>& frame);

  RenderList& list_;
  TextureSource& white_;
  bool roundPixels_;
  Matrix rootTransform_;
  std::vector<Rect> targetRects_;
  int maskDepth_ = 0;
};

} // namespace vrw::gfx
