#pragma once

// While the camera turns, fixed scenery is drawn as its picture at the last quarter, stretched
// over the faces of its box so that each face follows the continuous angle.
#include "render/item_renderer.hpp"
#include "world/geometry.hpp"

namespace vrw::render {

// A wall fades while it turns edge-on: 0 when the angle looks along it.
double cameraTurnWallAlpha(const world::CameraAngle& angle, world::Axis runAxis);

// The pieces of the deformed picture, for looking at in tests.
struct CameraTurnMeshInfo {
  int faces = 0;
  std::size_t vertices = 0;
  bool active = false;
};
CameraTurnMeshInfo cameraTurnMeshInfo(const ItemRenderer& surface);

} // namespace vrw::render
