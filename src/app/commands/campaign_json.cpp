#include "app/commands.hpp"

namespace vrw::app {

int runCampaignJson(Args) { return notYetAvailable("campaign-json"); }

} // namespace vrw::app
