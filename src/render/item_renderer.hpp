#pragma once

// What every per-item renderer of a room shares: the render context of the running game, the
// per-item context, the tick context, and the renderer and pipeline interfaces.
#include "gfx/scene.hpp"
#include "render/draw_order.hpp"
#include "render/sheet_meta.hpp"
#include "render/sheet_textures.hpp"
#include "render/spritesheets.hpp"
#include "world/directions.hpp"
#include "world/game_state.hpp"
#include "world/item.hpp"
#include "world/room.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::gfx {
class Renderer;
class Filter;
} // namespace vrw::gfx

namespace vrw::render {

// The display settings the room drawing reads; the frame loop fills them from the user settings.
struct DisplaySettings {
  bool crtFilter = false;
  bool showShadowMasks = false;
  bool showRoomScrollBounds = false;
  bool showSubrooms = false;
  // Item type names whose boxes the cheats outline.
  std::vector<std::string> showBoundingBoxTypes;
  bool operator==(const DisplaySettings&) const = default;
};

// The sound settings the room renderer follows; a change rebuilds it.
struct SoundSettings {
  bool mute = false;
  bool noFootsteps = false;
  bool operator==(const SoundSettings&) const = default;
};

class FrameTimingRecord;

// The shared render context of a running game: one object, updated in place every frame.
struct RenderContext {
  const world::GameState* gameState = nullptr;
  // For baking pictures into textures; null where nothing is baked (pure tests).
  gfx::Renderer* renderer = nullptr;
  // The room sheet (recoloured for the current room; also the shadow sheet) and the base sheet.
  SheetTextures* roomTextures = nullptr;
  SheetTextures* baseTextures = nullptr;
  bool paused = false;
  DisplaySettings displaySettings;
  SoundSettings soundSettings;
  SpriteOption spriteOption;
  const SpritesheetMetaData* spritesheetMeta = nullptr;
  double upscale = 1;
  bool onScreenControls = false;
  // The continuous angle of this frame (the geometry angle).
  world::CameraAngle cameraAngle{1, 0};
  double speedCoefficient = 1;
  // The user setting at a dotted path as a truth value; nothing when the path does not read.
  std::function<std::optional<bool>(std::string_view path)> userSettingFlag;
  // A value of the progress record at a dotted path as a truth value (teleporters waiting for
  // something); unset reads as false.
  std::function<bool(std::string_view path)> progressFlag;
  // The campaign being played (door frames take the hue of the room they lead to).
  const world::Campaign* campaign = nullptr;

  // The uncolourised variant draws the room in two tones.
  bool twoTone() const { return spriteOption.uncolourised; }
  const Spritesheet& roomSheet() const { return roomTextures->sheet(); }
};

// Filters shared by the items of one room, by a key naming the kind and its colour or value.
using FilterCache = std::map<std::string, std::shared_ptr<gfx::Filter>, std::less<>>;

struct ItemRenderPipeline;
class RoomSoundRenderer;

struct ItemRenderContext {
  const RenderContext* general = nullptr;
  const world::Room* room = nullptr;
  const world::Item* item = nullptr;
  // Drawing the item's image inside a mirror.
  bool isReflection = false;
  // A layer above all items (floating text); in two-tone mode also the colour-clash layer.
  gfx::Container* frontLayer = nullptr;
  gfx::Container* colourClashLayer = nullptr;
  // The room's draw-order graph and render boxes; null in a standalone context (the HUD).
  DirectedGraph* zEdges = nullptr;
  const RenderBoxes* renderBoxes = nullptr;
  FilterCache* filterCache = nullptr;
  // Another item's pipeline in the same room, if it has one yet.
  std::function<ItemRenderPipeline*(const world::Item&)> getItemRenderPipeline;
  // The room's sound; null when sound is muted, the game paused or nobody listens.
  RoomSoundRenderer* roomSound = nullptr;
};

struct ItemTickContext {
  double deltaMS = 0;
  // The room's progression at the previous render; an item moved since then is re-placed.
  double renderedOnProgression = -1;
  bool cameraAngleChanged = false;
  FrameTimingRecord* timing = nullptr;
};

// Draws one thing; destroyed with its item (the destructor releases what it baked).
class ItemRenderer {
public:
  virtual ~ItemRenderer() = default;
  virtual void tick(const ItemTickContext& tick) = 0;
  // The graphics; may be null before the first tick.
  virtual std::shared_ptr<gfx::Container> output() const = 0;
};

// The sound side of an item's pipeline. Render knows no audio: the program plugs the sounds in
// through RoomSoundRenderer.
class ItemSoundRenderer {
public:
  virtual ~ItemSoundRenderer() = default;
  virtual void tick(const ItemTickContext& tick) = 0;
};

// The sound side of a room renderer: made with it (unless muted or paused) and gone with it;
// every item sound of the room mixes into it.
class RoomSoundRenderer {
public:
  virtual ~RoomSoundRenderer() = default;
  // The item's sounds; null for an item that makes none.
  virtual std::unique_ptr<ItemSoundRenderer>
  createItemSoundRenderer(const ItemRenderContext& context) = 0;
};
using RoomSoundBuilder = std::function<std::unique_ptr<RoomSoundRenderer>(
    const RenderContext& general, const std::shared_ptr<const world::Room>& room)>;

struct ItemRenderPipeline {
  const world::Item* item = nullptr;
  std::unique_ptr<ItemRenderer> graphics; // the outermost stage: the item's position container
  std::unique_ptr<ItemSoundRenderer> sound;
  // The graphics that mask other items where the draw order had to be broken.
  std::shared_ptr<gfx::Container> maskSource;

  void tick(const ItemTickContext& tick) {
    if (graphics) {
      graphics->tick(tick);
    }
    if (sound) {
      sound->tick(tick);
    }
  }
};

// ---- who builds what

// The item's own picture (characters, the appearance table, scenery); null for types that draw
// nothing (portals, markers, blockers, sound effects, out-of-bounds, emitters, timers).
std::unique_ptr<ItemRenderer> createItemLeafRenderer(const ItemRenderContext& context);
// Floors, walls, door frames and door legs.
std::unique_ptr<ItemRenderer> createSceneryRenderer(const ItemRenderContext& context);
bool isSceneryType(world::ItemType type);
// The shadows falling on the item's top; null when the item receives none.
std::unique_ptr<ItemRenderer> createShadowReceiver(const ItemRenderContext& context);
// During a camera turn, fixed scenery is drawn as a deformed copy of `inner`'s picture; at rest
// it shows `inner` unchanged. Takes ownership of inner.
std::unique_ptr<ItemRenderer> createCameraTurnSurface(const ItemRenderContext& context,
                                                      std::unique_ptr<ItemRenderer> inner);
// Fixed scenery: placed unrounded and deformed while the camera turns.
bool isFixedScenery(const world::Item& item);
// The whole pipeline of an item, innermost first: leaf, decorations, shadow receiver, near-corner
// offset, camera-turn surface, pick-up-next highlight, position container.
std::unique_ptr<ItemRenderPipeline> createItemRenderPipeline(const ItemRenderContext& context);

} // namespace vrw::render
