/*
 * Builds ids by probing: each candidate goes to the caller's isUsed, which has to return false at
 * some point or the search never ends.
 */
#include "world/item_ids.hpp"

namespace vrw::world {

std::string firstFreeId(std::string_view prefix,
                        const std::function<bool(std::string_view)>& isUsed) {
  std::string id(prefix);
  for (unsigned n = 1; isUsed(id); ++n) {
    id = std::string(prefix) + std::to_string(n);
  }
  return id;
}

std::string newItemId(ItemType type, const std::function<bool(std::string_view)>& isUsed) {
  return firstFreeId(idPrefix(type), isUsed);
}

} // namespace vrw::world
