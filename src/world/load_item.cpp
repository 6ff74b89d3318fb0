/*
 * Turns one room-format item into in-play items appended to the caller's vector. Items already
 * collected or read are dropped first, doors, walls and floors go to the installed builders, and
 * the rest have their config parsed and are built here. Crumbling blocks and teleporter help go
 * back through loadItemFromJson, so they pass the same checks as items from the room. Failures in
 * checking, parsing and building are rethrown with the item's JSON added.
 */
#include "world/load_item.hpp"

#include "core/error.hpp"
#include "world/hashes.hpp"
#include "world/item_json.hpp"
#include "world/room_format.hpp"

#include <cmath>
#include <string>

namespace vrw::world {

namespace {

using nlohmann::json;

// A missing map marks nothing, and an entry stored as false counts as unmarked.
bool isMarked(const FlagMap* flags, std::string_view key) {
  if (!flags) {
    return false;
  }
  const auto it = flags->find(key);
  return it != flags->end() && it->second;
}

// The pointer refers to text inside the object, so it holds only while the object lives unchanged.
// Null means missing or not a string.
const std::string* textMember(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Nearly every item is no scroll at all: "gives" decides that with one lookup.
bool isReadManualScroll(const JsonItem& item, const ItemLoadContext& context) {
  if (!context.scrollsRead || context.scrollsRead->empty() || !item.config.is_object()) {
    return false;
  }
  const std::string* gives = textMember(item.config, "gives");
  if (!gives || *gives != "scroll") {
    return false;
  }
  const std::string* source = textMember(item.config, "source");
  if (!source || *source != "manual") {
    return false;
  }
  const std::string* page = textMember(item.config, "page");
  return page && isMarked(context.scrollsRead, *page);
}

// It is given no exception, so it may only be called inside a catch block, where there is a
// current one to rethrow.
[[noreturn]] void failWithItem(const JsonItem& item) {
  core::rethrowWithContext("loadItemFromJson: error creating initial state for jsonItem " +
                           itemToJson(item).dump(2));
}

// Any type other than door and wall yields the floor builder, so the caller must first make sure
// that it has one of the three. A builder left empty counts as missing.
const StructuralItemBuilder* builderFor(ItemType type, const ItemLoadContext& context) {
  if (!context.builders) {
    return nullptr;
  }
  const StructuralItemBuilder* b = type == ItemType::door   ? &context.builders->door
                                   : type == ItemType::wall ? &context.builders->wall
                                                            : &context.builders->floor;
  return *b ? b : nullptr;
}

Item loadPlayer(std::string_view id, std::string_view suffix, const JsonItem& item,
                const ItemLoadContext& context) {
  const auto config = std::get<PlayerConfig>(configFromJson(ItemType::player, item.config));
  const auto character = itemTypeFromName(config.which);
  // Rejects quibdorl as well, though makePlayable would accept it. Both names let through are in
  // the type table, so dereferencing character below is valid.
  if (config.which != "quib" && config.which != "dorl") {
    throw core::Error("unknown player character: " + config.which);
  }
  // Shifted as a player item of the 14-wide default, though the playable is 12 wide.
  const Box box = roomFormatBox(ItemType::player, item.position,
                                singleBlockSize(ItemType::player, config), {12, 12, 12});
  Item playable = makePlayable(*character, box, context.cheats);
  // Replaces the character name that makePlayable used as the id.
  playable.id = std::string(id) + std::string(suffix);
  playable.jsonItemId = std::string(id);
  return playable;
}

// Block counts stretch sizes, so one below zero or between whole blocks would make a box that
// reaches backwards or a floor that ends mid-block. An emitter's box only marks where it watches
// for the player and may be a fraction of a block (a teleporter's help is a tenth high).
void checkTimes(const JsonItem& item) {
  if (!item.config.is_object()) {
    return;
  }
  const auto times = item.config.find("times");
  if (times == item.config.end() || !times->is_object()) {
    return; // reading the config reports what is wrong with it
  }
  const bool whole = item.type != "emitter";
  for (const char* axis : {"x", "y", "z"}) {
    const auto v = times->find(axis);
    if (v == times->end() || !v->is_number()) {
      continue;
    }
    const double n = v->get<double>();
    // A times.x of 1.5 fails for a block but passes for an emitter; 0 passes for both.
    if (!std::isfinite(n) || n < 0 || (whole && n != std::trunc(n))) {
      throw core::Error(std::string("times.") + axis +
                        (whole ? " must be a whole number of blocks, not "
                               : " must be a number of blocks from 0 up, not ") +
                        describeJson(*v));
    }
  }
}

// Built in place at the end of `out`, sparing a move of the whole item; taken back on failure.
void buildItem(std::string_view id, std::string_view suffix, ItemType type,
               const JsonItem& jsonItem, ItemConfig config, std::vector<Item>& out) {
  // Size and box are computed before anything is appended, so an unknown style throws with the
  // vector untouched.
  const Xyz single = singleBlockSize(type, config);
  const Box box =
      roomFormatBox(type, jsonItem.position, single, stretchedSize(single, timesOf(config)));
  Item& item = out.emplace_back();
  try {
    item.id.reserve(id.size() + suffix.size());
    item.id.append(id).append(suffix);
    item.jsonItemId = std::string(id);
    item.type = type;
    // Has to read config before the next line moves it into the item.
    item.state = initialState(type, item.id, config, box);
    item.config = std::move(config);
    item.hash = positionHash(box);
    if (type == ItemType::emitter || type == ItemType::timer) {
      item.fixedZIndex = -2;
    } else if (type == ItemType::floatingText) {
      item.fixedZIndex = 1000;
    }
    applyShadowFields(item);
  } catch (...) {
    out.pop_back();
    throw;
  }
}

// A crumbling block over more than a room's worth of blocks is a broken campaign, not a room.
constexpr double maxSplitBlocks = 4096;

// Only blocks that crumble are split, so that each block vanishes on its own.
bool splitsIntoSingleBlocks(ItemType type, const ItemConfig& config) {
  if (type != ItemType::block) {
    return false;
  }
  const auto& block = std::get<BlockConfig>(config);
  // The length is that of the whole vector: {2, 1, 1} gives about 2.45 and splits, {1, 1, 1} gives
  // about 1.73 and does not. That is what stops the single pieces from being split again.
  return block.disappearing && length(block.times.orOne()) >= 2;
}

void loadSingleBlocks(std::string_view id, const JsonItem& item, const ItemLoadContext& context,
                      std::vector<Item>& out, std::string_view suffix, const PartialXyz& times) {
  const Xyz n = times.orOne();
  // Written as a negated comparison so that a NaN product fails too. A block of 16 by 16 by 16 is
  // exactly 4096 and still passes.
  if (!(n.x * n.y * n.z <= maxSplitBlocks)) {
    throw core::Error("loadItemFromJson: block " + std::string(id) + " is too large to split");
  }
  JsonItem single = item;
  // Without this each piece would keep the full count and split again without end.
  single.config["times"] = json{{"x", 1}, {"y", 1}, {"z", 1}};
  for (int u = 0; u < n.x; ++u) {
    for (int v = 0; v < n.y; ++v) {
      for (int w = 0; w < n.z; ++w) {
        single.position = item.position + Xyz{double(u), double(v), double(w)};
        // The piece one block along x gets "_1_0_0". Only the suffix differs, so all pieces keep
        // the same jsonItemId.
        const std::string pieceSuffix = std::string(suffix) + "_" + std::to_string(u) + "_" +
                                        std::to_string(v) + "_" + std::to_string(w);
        loadItemFromJson(id, single, context, out, pieceSuffix);
      }
    }
  }
}

// Shows "Press jump" / "to teleport" while the current character stands on the teleporter.
JsonItem teleporterHelp(const JsonItem& teleporter) {
  json times = json::object();
  if (auto it = teleporter.config.find("times"); it != teleporter.config.end() && it->is_object()) {
    times = *it;
  }
  // The help sits on top of the teleporter: one two blocks high raises it by 2, one without a z
  // count by 1. The height must be read before the next line overwrites it; x and y stay, so the
  // help covers the same ground.
  const double raise = times.contains("z") && times["z"].is_number() ? times["z"].get<double>() : 1;
  times["z"] = 0.1;
  JsonItem help;
  help.type = "emitter";
  help.position = teleporter.position + Xyz{0, 0, raise};
  help.config = {{"emits",
                  {{"type", "floatingText"},
                   {"config", {{"textLines", {"Press jump", "to teleport"}}, {"sway", true}}}}},
                 {"period", 8000},
                 {"delay", 2000},
                 {"maximum", nullptr},
                 {"whenPlayerInside", true},
                 {"offset", {{"z", 0.5}}},
                 {"times", times},
                 {"sound", nullptr}};
  return help;
}

} // namespace

Box roomFormatBox(ItemType type, const Xyz& positionInBlocks, const Xyz& singleBlock,
                  const Xyz& size) {
  Xyz p = elementWiseProduct(positionInBlocks, blockSize);
  if (type != ItemType::wall) {
    // Centres by the single-block size, not the stretched one, so a long item keeps the margin of
    // a short one. Rounding down keeps the shift whole: a gap of 3 units moves the item by 1.
    // Height is not shifted.
    p.x += std::floor((blockSize.x - singleBlock.x) / 2);
    p.y += std::floor((blockSize.y - singleBlock.y) / 2);
  }
  return boxFromPositionAndSize(p, size);
}

void loadItemFromJson(std::string_view id, const JsonItem& item, const ItemLoadContext& context,
                      std::vector<Item>& out, std::string_view idSuffix) {
  if (isMarked(context.pickupsCollected, id) || isReadManualScroll(item, context)) {
    return;
  }
  try {
    // Runs before the type is looked up, so it covers doors, walls and floors as well.
    checkTimes(item);
  } catch (const std::exception&) {
    failWithItem(item);
  }
  std::optional<ItemType> type = itemTypeFromName(item.type);
  // An unknown type holds no value and equals none of these, so it passes on to the throw below,
  // where the item gets named.
  if (type == ItemType::door || type == ItemType::wall || type == ItemType::floor) {
    const StructuralItemBuilder* build = builderFor(*type, context);
    if (!build) {
      throw core::Error("loadItemFromJson: " + item.type +
                        " items are built by room loading, which is not set up");
    }
    (*build)(id, item, context, idSuffix, out);
    return;
  }
  ItemConfig config;
  try {
    if (!type) {
      throw core::Error("unknown item type: " + item.type);
    }
    if (type == ItemType::player) {
      out.push_back(loadPlayer(id, idSuffix, item, context));
      return;
    }
    config = configFromJson(*type, item.config);
  } catch (const std::exception&) {
    failWithItem(item);
  }

  // Stands outside the try blocks because each piece reports its own failure through its own call;
  // wrapping here would add the context twice.
  if (splitsIntoSingleBlocks(*type, config)) {
    loadSingleBlocks(id, item, context, out, idSuffix, timesOf(config));
    return;
  }
  if (*type == ItemType::sceneryCrown &&
      !isMarked(context.planetsLiberated, std::get<SceneryCrownConfig>(config).planet)) {
    return;
  }
  try {
    buildItem(id, idSuffix, *type, item, std::move(config), out);
  } catch (const std::exception&) {
    failWithItem(item);
  }
  if (*type == ItemType::teleporter) {
    // Appended after the teleporter itself. The help is an emitter, so this call goes no deeper.
    loadItemFromJson(std::string(id) + "-help", teleporterHelp(item), context, out, idSuffix);
  }
}

std::vector<Item> loadItemFromJson(std::string_view id, const JsonItem& item,
                                   const ItemLoadContext& context, std::string_view idSuffix) {
  std::vector<Item> out;
  loadItemFromJson(id, item, context, out, idSuffix);
  return out;
}

} // namespace vrw::world
