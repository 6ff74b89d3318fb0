#pragma once

#include "world/room_format.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vrw::world::testing {

// The text of a file in tests/world/fixtures.
inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VRW_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
  if (!in) {
    throw std::runtime_error("missing fixture " + name);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A room r of the planet holding the items.
inline RoomJson testRoom(const std::string& planet, std::map<std::string, JsonItem> items) {
  RoomJson room;
  room.id = "r";
  room.planet = planet;
  room.color = {"white", "basic"};
  room.items = std::move(items);
  return room;
}

} // namespace vrw::world::testing
