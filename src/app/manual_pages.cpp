/*
 * Builds the manual by looking up each listed page's resource path in the table and adding the
 * text found under that page's name.
 */
#include "app/manual_pages.hpp"

#include "host/resource_table.hpp"

namespace vrw::app {

std::shared_ptr<const menus::Manual> loadManual(const host::ResourceTable& resources) {
  auto manual = std::make_shared<menus::Manual>();
  for (const auto& page : menus::manualPageNames()) {
    const std::string path = menus::manualResourcePath(page.name);
    if (resources.contains(path)) {
      manual->add(std::string(page.name), resources.readText(path));
    }
  }
  return manual;
}

} // namespace vrw::app
