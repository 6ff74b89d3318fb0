/*
 * Draws a game state as a tree of containers: the backdrop, the current character's room and the
 * HUD above it. A tick chooses the sprite option, bakes the sheet again if the room or option
 * changed, rebuilds the room's renderers only when something they were built from differs, then
 * ticks the room and the HUD. bakedOption_, bakedRoom_, shownRoom_ and built_ remember what the
 * present picture was made from. A restored context or a new text factory drops parts that a later
 * tick makes anew.
 */
#include "render/game_view.hpp"

#include "render/debug_overlay.hpp"
#include "render/room_scroll.hpp"
#include "render/transition_effect.hpp"
#include "world/camera.hpp"

#include <chrono>
#include <numbers>

namespace vrw::render {

GameView::GameView(const world::Campaign& campaign, SheetFetcher fetch, gfx::Renderer* renderer,
                   CrtClock clock, RoomRendererOptions roomOptions)
    : campaign_(campaign), sheets_(std::move(fetch)), clock_(std::move(clock)),
      roomOptions_(std::move(roomOptions)), stage_(std::make_shared<gfx::Container>()),
      main_(std::make_shared<gfx::Container>()), backdrop_(std::make_shared<gfx::Graphics>()),
      world_(std::make_shared<gfx::Container>()), hudText_(std::make_shared<BoxTextFactory>()) {
  // The cheats' boxes and sub-rooms, labelled in the HUD's font.
  roomOptions_.roomDecorations.push_back(
      [this](const RenderContext& general, const world::Room& room) {
        // hudText_ is read at each call, so a factory set later is used. The captured this ties
        // the decoration to the view's address.
        return debugOverlayDecoration(hudText_.get())(general, room);
      });
  context_.renderer = renderer;
  context_.campaign = &campaign_;
  // A rebuilt sheet is put into these two members, so the pointers that context_ holds need no
  // change.
  context_.roomTextures = &roomTextures_;
  context_.baseTextures = &baseTextures_;
  stage_->label = "stage";
  main_->label = "main";
  world_->label = "world";
  // Filters on the stage cover the whole screen, not only where the room draws.
  backdrop_->label = "backdrop";
  stage_->addChild(main_);
  main_->addChild(backdrop_);
  main_->addChild(world_);
}

GameView::~GameView() {
  // The HUD and the room layer draw with the sheets' textures, so they go before the sheets do.
  hud_.reset();
  roomLayer_.reset();
  stage_->removeChildren();
  sheets_.destroy();
}

SpriteOption GameView::frameSpriteOption(const ViewFrame& frame) {
  SpriteOption option = frame.spriteOption;
  if (frame.paused) {
    const SpritesheetMetaData* meta = findSheetMeta(option.name);
    // Where the sheet does not support this, tick tints the picture instead.
    if (meta && meta->supportsUncolourised) {
      option.uncolourised = true;
    }
  }
  return option;
}

void GameView::pointer(const HudPointerEvent& event) {
  if (hud_) {
    hud_->pointer(event);
  }
}

void GameView::setHudTextFactory(std::shared_ptr<HudTextFactory> factory) {
  hud_.reset(); // before the factory its texts came from
  // The room's labels too; the next tick builds the room anew.
  roomLayer_.reset();
  // Points into the chain that roomLayer_ owns, so it must not outlive it.
  roomRenderer_ = nullptr;
  built_.reset();
  hudText_ = std::move(factory);
}

void GameView::tickHud(const std::shared_ptr<world::Room>& room, const ViewFrame& frame) {
  if (!frame.showHud) {
    hud_.reset();
    return;
  }
  state::HudInputState* input = frame.hudInput ? frame.hudInput : &ownHudInput_;
  const HudOptions options{frame.spriteOption, frame.onScreenControls, frame.inputDirectionMode,
                           frame.rotate90};
  // The HUD gets its options and input state only when it is built, so a change of either, even to
  // another input object, needs a new one.
  if (!hud_ || !(hud_->options() == options) || hudInput_ != input) {
    hud_.reset();
    hudInput_ = input;
    hud_ = std::make_unique<Hud>(context_, *hudText_, *input, options);
    // Above the room; dialogs go above the main container.
    main_->addChild(hud_->output());
  }
  HudTick tick;
  tick.screenSize = frame.screenSize;
  tick.deltaMS = frame.deltaMS;
  tick.room = room.get();
  tick.freeCharacters = frame.freeCharacters;
  tick.paused = frame.paused;
  tick.menuOpen = frame.paused || frame.deathMenuOpen;
  tick.showFps = frame.showFps;
  tick.nowMs = frame.nowMs;
  tick.frameMs = frame.frameMs;
  tick.speedCoefficient = frame.speedCoefficient;
  tick.directionVector = frame.directionVector;
  tick.actionPressed = frame.actionPressed;
  tick.picture.origin = frame.pictureOrigin;
  tick.picture.totalUpscale = frame.totalUpscale > 0 ? frame.totalUpscale : frame.upscale;
  tick.picture.rotate90 = frame.rotate90;
  tick.picture.screenSize = frame.screenSize;
  tick.sheetVersion = sheetRebuilds_;
  hud_->tick(tick);
}

void GameView::contextRestored() {
  // Stays set until a tick that has a room has rebuilt the sheet and the room layer.
  contextRestored_ = true;
  hud_.reset(); // its text pictures went with the context
  sheets_.invalidateBakedTextures();
}

void GameView::rebuildSheet(const world::Room& room, const SpriteOption& option,
                            const ViewFrame& frame) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  sheets_.loadImage(option.name, frame.spriteOverrideDataUrl);
  sheets_.rebuild(room.planet, RoomColour{room.color.hue, room.color.shade}, option);
  roomTextures_.setSheet(sheets_.spritesheetForCurrentRoom());
  baseTextures_.setSheet(sheets_.originalSpritesheet());
  bakedOption_ = option;
  bakedRoom_ = &room;
  ++sheetRebuilds_;
  if (frame.timing) {
    // Falls inside the sceneUpdate phase that tick has open, so the two overlap.
    frame.timing->record("sheetRebuild",
                         std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
}

void GameView::layOut(const ViewFrame& frame) {
  stage_->scale = {frame.upscale, frame.upscale};
  if (frame.rotate90) {
    main_->rotation = std::numbers::pi / 2;
    // The quarter turn sends (x, y) to (-y, x); moving right by the height brings the picture back
    // on screen. A 320 × 200 picture then covers 200 × 320.
    main_->position = {frame.screenSize.y, 0};
  } else {
    main_->rotation = 0;
    main_->position = {0, 0};
  }
  // Cleared first, since this runs in every tick with a room and the rectangles would pile up.
  backdrop_->clear();
  backdrop_->fillRect({0, 0, frame.screenSize.x, frame.screenSize.y}, 0x000000);
}

void GameView::rebuildRoomRenderer(const std::shared_ptr<world::Room>& room,
                                   const ViewFrame& frame) {
  roomLayer_.reset();
  roomRenderer_ = nullptr;
  auto renderer = std::make_unique<RoomRenderer>(context_, room, roomOptions_);
  // Kept as a plain pointer because ownership passes to the effect, and from there to the scroll
  // renderer.
  roomRenderer_ = renderer.get();
  auto effect = std::make_unique<ColourClashCircleEffectRenderer>(
      context_, room, std::move(renderer), [this](TransitionKind kind) -> const Lut& {
        // The option is read when a transition asks for its table, not when the lambda is made.
        return kind == TransitionKind::death ? sheets_.lutForDeath(context_.spriteOption)
                                             : sheets_.lutForTeleport(context_.spriteOption);
      });
  roomLayer_ = std::make_unique<RoomScrollRenderer>(context_, room, std::move(effect));
  world_->addChild(roomLayer_->output());
  shownRoom_ = room;
  ++builds_;
  layOut(frame);
  stage_->filters = crtFilters(frame.displaySettings, frame.upscale, clock_);
  built_ = Built{context_.spriteOption, frame.displaySettings, frame.soundSettings, frame.upscale,
                 frame.paused};
}

void GameView::tick(const world::GameState& gameState, const ViewFrame& frame) {
  const SpriteOption option = frameSpriteOption(frame);
  main_->tint = frame.paused && !option.uncolourised ? pausedTint : 0xFFFFFF;

  if (frame.timing) {
    frame.timing->start("sceneUpdate");
  }
  const std::shared_ptr<world::Room>& room =
      gameState.characterRooms[gameState.currentCharacterName];
  // Without a room the previous picture stays; the phase is still closed so that its time is
  // recorded.
  if (!room) {
    if (frame.timing) {
      frame.timing->end("sceneUpdate");
    }
    return;
  }
  // Rooms are compared by address; shownRoom_ keeps the old one alive, so a new room can't take
  // over its address.
  const bool roomChanged = shownRoom_.get() != room.get();
  // Comes before the room layer is built, because its renderers draw from the new sheet.
  if (roomChanged || contextRestored_ || !bakedOption_ || !(*bakedOption_ == option) ||
      bakedRoom_ != room.get()) {
    rebuildSheet(*room, option, frame);
  }

  const bool rebuild = !roomLayer_ || roomChanged || contextRestored_ || !built_ ||
                       built_->upscale != frame.upscale ||
                       !(built_->displaySettings == frame.displaySettings) ||
                       !(built_->soundSettings == frame.soundSettings) ||
                       built_->paused != frame.paused || !(built_->spriteOption == option);

  // These are refreshed in every tick with a room; the fields in the branch below are set only for
  // a new room layer.
  context_.gameState = &gameState;
  context_.cameraAngle = world::geometryCameraAngle(gameState);
  context_.speedCoefficient = frame.speedCoefficient;
  if (rebuild) {
    context_.paused = frame.paused;
    context_.displaySettings = frame.displaySettings;
    context_.soundSettings = frame.soundSettings;
    context_.spriteOption = option;
    context_.spritesheetMeta = &metaForOption(option);
    context_.upscale = frame.upscale;
    context_.onScreenControls = frame.onScreenControls;
    context_.userSettingFlag = frame.userSettingFlag;
    context_.progressFlag = frame.progressFlag;
    rebuildRoomRenderer(room, frame);
  } else {
    layOut(frame);
  }
  contextRestored_ = false;

  RoomTick tick;
  tick.deltaMS = frame.deltaMS;
  tick.timingRecord = frame.timing;
  tick.screenSize = frame.screenSize;
  tick.keyboardLook = frame.keyboardLook;
  tick.touchLook = frame.touchLook;
  tick.deathMenuOpen = frame.deathMenuOpen;
  // Swapped to match the layout: a 320 × 200 screen at upscale 2 gives 400 × 640 when rotated.
  tick.viewportPixels =
      frame.rotate90
          ? world::Xy{frame.screenSize.y * frame.upscale, frame.screenSize.x * frame.upscale}
          : world::Xy{frame.screenSize.x * frame.upscale, frame.screenSize.y * frame.upscale};
  roomLayer_->tick(tick);
  // The HUD's phase lies within sceneUpdate; end finds each by name, so they can nest.
  if (frame.timing) {
    frame.timing->start("hudUpdate");
  }
  tickHud(room, frame);
  if (frame.timing) {
    frame.timing->end("hudUpdate");
  }
  // Runs whether or not the room was rebuilt; the filters themselves are replaced only with the
  // room layer.
  refreshCrtFilters(stage_->filters);
  if (frame.timing) {
    frame.timing->end("sceneUpdate");
  }
}

} // namespace vrw::render
