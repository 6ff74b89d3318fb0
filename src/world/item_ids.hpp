#pragma once

#include "world/item_types.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace vrw::world {

// The first of prefix, prefix1, prefix2 … for which isUsed is false.
std::string firstFreeId(std::string_view prefix,
                        const std::function<bool(std::string_view)>& isUsed);

// A new id for an item of the type: its short prefix, numbered if the room already uses it.
std::string newItemId(ItemType type, const std::function<bool(std::string_view)>& isUsed);

} // namespace vrw::world
