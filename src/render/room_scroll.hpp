#pragma once

// Keeps the current character in view: where the room rests on screen at each camera quarter,
// where it scrolls to as the character moves, the look-around offset, and the glide between
// quarters during a camera turn.
#include "render/room_renderer.hpp"

#include <memory>
#include <optional>

namespace vrw::render {

// Screen extents of a room at a camera angle, in game pixels relative to the room's origin.
struct RoomExtents {
  double edgeLeftX = 0;  // floors' left
  double edgeRightX = 0; // floors' right
  double floorsTopY = 0; // floors' top
  double floorsBottomY = 0;
  double nearCornerX = 0; // the floors' corner nearest the viewer
  double topY = 0;        // top of everything drawn (hidden walls left out)
};

// Floors by their top faces; walls count 50 units high and lifts at their highest point.
RoomExtents roomExtents(const world::Room& room, const world::CameraAngle& angle);

struct HomeLayout {
  RoomExtents extents;
  world::Xy home;
  bool scrollableLeft = false;
  bool scrollableRight = false;
  bool scrollableUp = false;
};

HomeLayout homeLayout(const RoomExtents& extents, const world::Xy& screen, bool onScreenControls);

// Where the room goes so that a character whose box starts at `origin` stays in view.
world::Xy scrollTarget(const HomeLayout& layout, const world::Xyz& origin,
                       const world::CameraAngle& angle, const world::Xy& screen,
                       bool onScreenControls);

class RoomScrollRenderer : public RoomLayer {
public:
  // Fails with "can't scroll a renderer without graphics".
  RoomScrollRenderer(const RenderContext& general, std::shared_ptr<const world::Room> room,
                     std::unique_ptr<RoomLayer> inner);
  ~RoomScrollRenderer() override;

  void tick(const RoomTick& tick) override;
  const std::shared_ptr<gfx::Container>& output() const override { return container_; }
  RoomLayer& inner() const { return *inner_; }

  // The room's place before the look offset and rounding.
  const world::Xy& position() const { return position_; }
  const world::Xy& lookOffset() const { return lookOffset_; }
  const std::optional<HomeLayout>& layout() const { return layout_; }

private:
  void drawBounds(const HomeLayout& layout);

  const RenderContext& general_;
  std::shared_ptr<const world::Room> room_;
  std::unique_ptr<RoomLayer> inner_;
  std::shared_ptr<gfx::Container> container_;
  std::shared_ptr<gfx::Graphics> bounds_;
  world::Xy position_;
  world::Xy lookOffset_;
  double lastLookRoomTime_;
  bool positioned_ = false;
  bool wasTurning_ = false;
  std::optional<world::CameraAngle> lastQuarter_;
  std::optional<HomeLayout> layout_;
  world::Xy layoutScreen_;
  // Cached during a turn: the layouts of its start and target angles.
  struct TurnLayouts {
    world::CameraAngle from;
    world::CameraAngle to;
    world::Xy screen;
    HomeLayout start;
    HomeLayout target;
  };
  std::optional<TurnLayouts> turnLayouts_;
};

} // namespace vrw::render
