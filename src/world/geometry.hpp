#pragma once

// World units, vectors and boxes shared by every part of the game.
namespace vrw::world {

struct Xyz {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct Xy {
  double x = 0;
  double y = 0;
};

// Minimum corner and extents (all extents >= 0).
struct Box {
  double x = 0;
  double y = 0;
  double z = 0;
  double xd = 0;
  double yd = 0;
  double zd = 0;
};

// One block of the room format in world units.
inline constexpr Xyz blockSize{16, 16, 12};
// Every "…AtRoomTime" field holds this until the thing first happens: -(2^53 - 1).
inline constexpr double neverTime = -9007199254740991.0;
// Walls and invisible blockers reach this high, above anything in a room.
inline constexpr double unboundedHeight = 9999;
inline constexpr double epsilon = 0.0001;

} // namespace vrw::world
