#include "app/commands.hpp"

namespace vrw::app {

int runSettings(Args) { return notYetAvailable("settings"); }

} // namespace vrw::app
