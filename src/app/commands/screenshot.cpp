#include "app/commands.hpp"

namespace vrw::app {

int runScreenshot(Args) { return notYetAvailable("screenshot"); }

} // namespace vrw::app
