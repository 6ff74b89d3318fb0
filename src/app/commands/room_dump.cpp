/*
 * Loads one campaign room through world::loadRoom and prints the result, either as indented JSON
 * or as a heading followed by one line per item. What gets printed is the loaded room and not its
 * stored definition, so boxes and the links between items that stand on each other are those found
 * after loading. The text form joins each item's id, type, box and the short notes from keyState.
 * An unknown argument or room id ends the command with core::Error before anything is printed.
 */
#include "app/commands.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_sets.hpp"
#include "world/room_loading.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind room-dump [--campaign FILE] --room ID [--json] [--new-game]";

std::string number(double v) { return world::formatNumber(v); }

// Position first, then extent, in the form "(x, y, z) size (xd, yd, zd)".
std::string describeBox(const world::Box& b) {
  std::string text = "(";
  text += number(b.x) + ", " + number(b.y) + ", " + number(b.z);
  text += ") size (";
  text += number(b.xd) + ", " + number(b.yd) + ", " + number(b.zd);
  text += ")";
  return text;
}

// What tells this item apart at a glance: what it leads to, which part it is, what it rests on.
std::string keyState(const world::Item& item) {
  using namespace world;
  std::string text;
  const auto add = [&](const std::string& part) { text += "  " + part; };
  // At most one branch of this chain adds a note, and an item with none of these configs adds
  // nothing here. The state checks after it are separate, so one item can collect several of those
  // notes.
  if (const auto* portal = item.configIf<PortalConfig>()) {
    // A portal to room "hall" with door "north" reads "to hall/north", and without a door just "to
    // hall".
    add("to " + portal->toRoom + (portal->toDoor ? "/" + *portal->toDoor : ""));
  } else if (const auto* frame = item.configIf<DoorFrameConfig>()) {
    add("part " + frame->part);
  } else if (const auto* legs = item.configIf<DoorLegsConfig>()) {
    add("height " + number(legs->height));
  } else if (const auto* floor = item.configIf<FloorConfig>()) {
    add(floor->floorType);
  } else if (const auto* sound = item.configIf<SoundEffectConfig>()) {
    add("plays " + sound->soundOptions.soundId);
  }
  if (item.state.standingOnItemId) {
    add("on " + *item.state.standingOnItemId);
  }
  if (!item.state.stoodOnBy.empty()) {
    std::string ids;
    for (const auto& id : item.state.stoodOnBy) {
      ids += (ids.empty() ? "" : ", ") + id;
    }
    add("under [" + ids + "]");
  }
  // Tested apart from the list above, so a frozen set is reported whether or not it holds ids.
  if (item.state.stoodOnBy.frozen()) {
    add("never stood on");
  }
  if (item.state.disappearing) {
    add("disappears on " + item.state.disappearing->on);
  }
  return text;
}

} // namespace

int runRoomDump(Args args) {
  std::optional<std::string> campaignPath;
  std::optional<std::string> roomId;
  bool asJson = false;
  bool newGame = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Moves the loop's own index on to the value, so a branch must call it just once. The option's
    // name was taken into arg beforehand, which keeps the error message about the option itself.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(arg) + " needs a value\n" + std::string(usage));
      }
      return std::string(args[++i]);
    };
    if (arg == "--campaign") {
      campaignPath = value();
    } else if (arg == "--room") {
      roomId = value();
    } else if (arg == "--json") {
      asJson = true;
    } else if (arg == "--new-game") {
      newGame = true;
    } else {
      throw core::Error("unknown argument " + std::string(arg) + "\n" + std::string(usage));
    }
  }
  if (!roomId) {
    throw core::Error("which room? " + std::string(usage));
  }

  const world::Campaign campaign = readCampaign(campaignPath);
  const auto found = campaign.rooms.find(*roomId);
  if (found == campaign.rooms.end()) {
    throw core::Error("no room " + *roomId + " in the campaign");
  }
  // Only newGame is set from the command line; the other load inputs keep their defaults.
  world::RoomLoadInputs inputs;
  inputs.newGame = newGame;
  const world::Room room = world::loadRoom(found->second, inputs);

  if (asJson) {
    std::cout << world::inPlayRoomToJson(room).dump(2) << "\n";
    return 0;
  }
  std::cout << "room " << room.id << " (" << room.planet << ", " << room.color.hue << " "
            << room.color.shade << "): " << room.items.size() << " items\n";
  for (const world::Item& item : room.items) {
    std::cout << item.id << "  " << world::itemTypeName(item.type) << "  "
              << describeBox(item.state.box) << keyState(item) << "\n";
  }
  return 0;
}

} // namespace vrw::app
