#include "app/commands.hpp"

namespace vrw::app {

int runSheet(Args) { return notYetAvailable("sheet"); }

} // namespace vrw::app
