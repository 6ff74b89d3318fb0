/*
 * Prints a Vec2 using the stream's current number format and precision.
 */
#include "core/vec2.hpp"

#include <ostream>

namespace vrw::core {

std::ostream& operator<<(std::ostream& out, const Vec2& v) {
  return out << "(" << v.x << ", " << v.y << ")";
}

} // namespace vrw::core
