#include "app/commands.hpp"

namespace vrw::app {

int runRoomDump(Args) { return notYetAvailable("room-dump"); }

} // namespace vrw::app
