#pragma once

// The manual's pages as the game carries them in its resource table.
#include "menus/manual.hpp"

#include <memory>

namespace vrw::host {
class ResourceTable;
}

namespace vrw::app {

// Every page the table holds; a page it lacks is left out (the build checks that none is).
std::shared_ptr<const menus::Manual> loadManual(const host::ResourceTable& resources);

} // namespace vrw::app
