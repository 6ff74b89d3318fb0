/*
 * Supplies the rooms, sheets and contexts that the scenery tests draw from, and reads labels back
 * out of a node tree. A test passes items made by floorAt, wallAt and doorAt through roomJson,
 * then gives the result to SceneryScene with a sheet; the scene loads the room and wires up a
 * RenderContext. The contexts it hands out hold plain pointers into the scene, so the scene must
 * outlive the renderers that use them.
 */
#pragma once

// Small rooms loaded from room-format items, and the render context the scenery renderers
// need, with or without a GPU.
#include "render/item_renderer.hpp"
#include "render/sheet_meta.hpp"
#include "render/sheet_textures.hpp"
#include "render/spritesheets.hpp"
#include "world/room_loading.hpp"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vrw::render::testing {

inline world::JsonItem jsonItem(std::string type, world::Xyz position, nlohmann::json config) {
  return {std::move(type), position, std::move(config)};
}
// Position and size are in blocks. The scenery is "jail" whatever the room's planet is.
inline world::JsonItem floorAt(double x, double y, double tx, double ty,
                               const char* type = "standable") {
  return jsonItem("floor", {x, y, 0},
                  {{"floorType", type}, {"scenery", "jail"}, {"times", {{"x", tx}, {"y", ty}}}});
}
inline world::JsonItem wallAt(const char* direction, double x, double y,
                              std::vector<std::string> tiles) {
  return jsonItem("wall", {x, y, 0}, {{"direction", direction}, {"tiles", tiles}});
}
inline world::JsonItem doorAt(const char* direction, double x, double y, double z = 0,
                              const char* toRoom = "next") {
  return jsonItem("door", {x, y, z}, {{"direction", direction}, {"toRoom", toRoom}});
}

inline std::shared_ptr<world::RoomJson> roomJson(std::string planet,
                                                 std::map<std::string, world::JsonItem> items,
                                                 std::string hue = "white",
                                                 std::string shade = "basic") {
  auto room = std::make_shared<world::RoomJson>();
  room->id = "r";
  room->planet = std::move(planet);
  room->color = {std::move(hue), std::move(shade)};
  room->items = std::move(items);
  return room;
}

// A sheet of the named option with every frame present and blank pixels.
inline Spritesheet blankSheet(std::string_view name) {
  // The name must be one that findSheetMeta knows, because its result is dereferenced to assemble
  // the frame data.
  Spritesheet sheet;
  sheet.spriteOptionName = std::string(name);
  sheet.spritesheetMeta = findSheetMeta(name);
  sheet.data = assembleSheetData(*sheet.spritesheetMeta);
  sheet.image = Image(sheetSize, sheetSize);
  return sheet;
}

// Everything a room's item renderers share, for one room.
struct SceneryScene {
  // The parameters have been moved from by the time the body runs, so it works on the members.
  // Without a base sheet, recognised by its missing metadata, general.baseTextures is left unset.
  explicit SceneryScene(std::shared_ptr<world::RoomJson> json, Spritesheet roomSheet,
                        Spritesheet baseSheet = {})
      : room(world::loadRoom(json)), sheet(std::move(roomSheet)), base(std::move(baseSheet)) {
    textures.setSheet(sheet);
    if (base.spritesheetMeta) {
      baseTextures.setSheet(base);
      general.baseTextures = &baseTextures;
    }
    general.roomTextures = &textures;
    general.spritesheetMeta = sheet.spritesheetMeta;
    general.spriteOption = {sheet.spriteOptionName, false};
  }
  // general points at this object's own textures, so a copy would refer to the scene it was copied
  // from. Declaring this also removes the implicit move.
  SceneryScene(const SceneryScene&) = delete;

  // Made anew per item, but the two layers, the room and general are shared, so a later change to
  // general.cameraAngle reaches renderers that already exist.
  ItemRenderContext contextFor(const world::Item& item) {
    ItemRenderContext c;
    c.general = &general;
    c.room = &room;
    c.item = &item;
    c.frontLayer = &front;
    c.colourClashLayer = &clash;
    return c;
  }
  // An unknown id throws std::out_of_range.
  const world::Item& item(std::string_view id) const { return room.items.at(id); }

  world::Room room;
  Spritesheet sheet;
  Spritesheet base;
  SheetTextures textures;
  SheetTextures baseTextures;
  RenderContext general;
  gfx::Container front;
  gfx::Container clash;
};

// The labels of every node under a container, depth first.
inline void collectLabels(const gfx::Container& node, std::vector<std::string>& out) {
  // Unlabelled nodes add nothing, but their children are still visited.
  if (!node.label.empty()) {
    out.push_back(node.label);
  }
  for (const auto& c : node.children()) {
    collectLabels(*c, out);
  }
}
// Includes the label of the node passed in, if it has one.
inline std::vector<std::string> labelsOf(const gfx::Container& node) {
  std::vector<std::string> out;
  collectLabels(node, out);
  return out;
}

} // namespace vrw::render::testing
