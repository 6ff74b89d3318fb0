#include "app/commands.hpp"

namespace vrw::app {

int runSimulate(Args) { return notYetAvailable("simulate"); }

} // namespace vrw::app
