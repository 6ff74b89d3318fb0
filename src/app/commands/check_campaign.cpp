#include "app/commands.hpp"

namespace vrw::app {

int runCheckCampaign(Args) { return notYetAvailable("check-campaign"); }

} // namespace vrw::app
