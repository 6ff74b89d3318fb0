/*
 * Supplies tests with a small room that can be drawn without loading a game. Scene owns the room,
 * game state, textures and filter cache, add() places items and context() hands out the view of
 * them that renderers take. Textures come from a debug sheet baked per planet and colour and
 * shared between scenes.
 */
#pragma once

// A room with items to draw, over the Debug sheet baked for the room's planet and colour.
#include "render/item_renderer.hpp"
#include "render/sprite_source.hpp"
#include "world/item_tables.hpp"

#include <map>
#include <memory>

namespace appeartest {

using namespace vrw;
using world::ItemType;

// Room sheets by planet and colour, baked once per test program.
inline const render::Spritesheet& debugRoomSheet(const std::string& planet,
                                                 const render::RoomColour& colour) {
  // Sheets are held by pointer and kept until the program ends, so a returned reference stays
  // valid while further ones are baked.
  static std::map<std::string, std::unique_ptr<render::Spritesheet>> baked;
  static const render::Spritesheet base = [] {
    render::Spritesheet s;
    s.spriteOptionName = "Debug";
    s.spritesheetMeta = &render::debugMeta();
    s.data = render::assembleSheetData(render::debugMeta());
    s.image = render::debugSheet();
    return s;
  }();
  auto& slot = baked[planet + "/" + colour.hue + "/" + colour.shade];
  if (!slot) {
    slot = std::make_unique<render::Spritesheet>(
        render::bakeRoomSheet(base, {"Debug", false}, planet, colour));
  }
  return *slot;
}

// The render context points at other members of the same object, so a Scene has to stay where it
// was built and outlive the contexts taken from it.
struct Scene {
  explicit Scene(const std::string& planet = "jail", const std::string& shade = "basic") {
    room.id = "test";
    room.planet = planet;
    room.color = {"white", shade};
    textures = std::make_unique<render::SheetTextures>(debugRoomSheet(planet, {"white", shade}));
    general.roomTextures = textures.get();
    general.baseTextures = textures.get();
    general.spriteOption = {"Debug", false};
    general.spritesheetMeta = &render::debugMeta();
    general.gameState = &game;
    world::buildSpatialIndex(room);
  }

  world::Item& add(ItemType type, world::ItemConfig config, const world::Xyz& at = {0, 0, 0},
                   const std::string& id = "") {
    world::Item item;
    // Unnamed items are numbered by the room's present size: i0, i1 and so on.
    item.id = id.empty() ? "i" + std::to_string(room.items.size()) : id;
    item.type = type;
    item.config = std::move(config);
    // The box is one block's size stretched by the config's repeats, so the caller gives just a
    // position.
    const world::Xyz size = world::stretchedSize(world::singleBlockSize(type, item.config),
                                                 world::timesOf(item.config));
    item.state =
        world::initialState(type, item.id, item.config, {at.x, at.y, at.z, size.x, size.y, size.z});
    return world::addItemToRoom(room, std::move(item));
  }

  render::ItemRenderContext context(const world::Item& item, bool reflection = false) {
    render::ItemRenderContext c;
    c.general = &general;
    c.room = &room;
    c.item = &item;
    // zEdges is not set here; a test that draws a mirror adds it.
    c.isReflection = reflection;
    c.filterCache = &filters;
    return c;
  }

  world::GameState game;
  world::Room room;
  std::unique_ptr<render::SheetTextures> textures;
  render::RenderContext general;
  render::FilterCache filters;
};

} // namespace appeartest
