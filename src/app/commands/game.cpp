#include "app/commands.hpp"

#include <iostream>

namespace vrw::app {

int runGame(Args) {
  std::cout << "Varrowind " VRW_VERSION ": the game window comes in a later step.\n";
  return 0;
}

} // namespace vrw::app
