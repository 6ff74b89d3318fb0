#pragma once

// The drawing side of the frame loop: the sprite sheets and their textures, the shared render
// context, the scene tree (stage → main container → world container → scroll → transition →
// room), and the rules for when the room's sheet and renderers are rebuilt. Plain values in, a
// stage out: the window and the tools drive it alike, and render the stage themselves.
#include "render/crt_filters.hpp"
#include "render/frame_timing.hpp"
#include "render/hud.hpp"
#include "render/item_renderer.hpp"
#include "render/room_renderer.hpp"
#include "render/sheet_textures.hpp"
#include "render/spritesheets.hpp"
#include "world/game_state.hpp"
#include "world/room_format.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vrw::gfx {
class Renderer;
}

namespace vrw::render {

inline constexpr gfx::Colour pausedTint = 0x999999;

struct ViewFrame {
  // The game screen in game pixels, as the upscale computed it (landscape even when turned).
  world::Xy screenSize{320, 200};
  double deltaMS = 0; // this frame's game time
  double speedCoefficient = 1;
  // A menu other than the death menu is open.
  bool paused = false;
  bool deathMenuOpen = false;
  SpriteOption spriteOption;
  // The player's own image for the sheet, as a data URL.
  std::optional<std::string> spriteOverrideDataUrl;
  DisplaySettings displaySettings;
  SoundSettings soundSettings;
  double upscale = 1; // the game-engine upscale
  bool rotate90 = false;
  bool onScreenControls = false;
  // From the input tracker: the keyboard look vector and the touch look drag (consumed by this
  // frame: the caller clears it afterwards).
  world::Xy keyboardLook;
  world::Xy touchLook;
  std::function<std::optional<bool>(std::string_view path)> userSettingFlag;
  // The progress record's truth at a dotted path (teleporters switched on by play).
  std::function<bool(std::string_view path)> progressFlag;
  // Null unless the FPS display is on.
  FrameTimingRecord* timing = nullptr;

  // The HUD over the room, and what it reads from the session and the input tracker.
  bool showHud = false;
  bool showFps = false;
  state::InputDirectionMode inputDirectionMode = state::InputDirectionMode::eightWay;
  // Where the on-screen controls write (the tracker's); null: a state of the view's own.
  state::HudInputState* hudInput = nullptr;
  // Whether any input presses the action now (the tracker's press state is not "released").
  std::function<bool(state::InputAction)> actionPressed;
  world::Xyz directionVector;
  const std::map<std::string, bool>* freeCharacters = nullptr;
  double nowMs = 0;   // the clock pointer events carry
  double frameMs = 0; // real time since the last frame
  // Where the picture lies in the window, and window pixels per game pixel (0: the upscale).
  world::Xy pictureOrigin;
  double totalUpscale = 0;
};

class GameView {
public:
  // The campaign must outlive the view. A renderer, when given, is what item renderers bake
  // with; noise of the CRT filter follows the clock (steady when none).
  GameView(const world::Campaign& campaign, SheetFetcher fetch, gfx::Renderer* renderer = nullptr,
           CrtClock clock = {}, RoomRendererOptions roomOptions = {});
  ~GameView();
  GameView(const GameView&) = delete;
  GameView& operator=(const GameView&) = delete;

  // The scene update of one frame; afterwards the stage is ready to render. Does nothing when
  // the current character has no room.
  void tick(const world::GameState& gameState, const ViewFrame& frame);
  const std::shared_ptr<gfx::Container>& stage() const { return stage_; }
  // The graphics context came back: the next tick rebakes the sheet and rebuilds the renderers.
  void contextRestored();
  // A pointer event from the window, for the HUD's buttons and on-screen controls.
  void pointer(const HudPointerEvent& event);
  // How HUD texts are drawn (the game's font); until set, boxes stand in for the glyphs.
  void setHudTextFactory(std::shared_ptr<HudTextFactory> factory);
  // Null before the first tick with a room, or with the HUD off.
  Hud* hud() const { return hud_.get(); }

  // Whether a room is on the stage.
  bool showingRoom() const { return roomLayer_ != nullptr; }
  // The room shown, or null.
  const world::Room* shownRoom() const { return shownRoom_.get(); }
  // The sprite option of this frame (switched to its uncolourised variant while paused).
  static SpriteOption frameSpriteOption(const ViewFrame& frame);

  const RenderContext& renderContext() const { return context_; }
  Spritesheets& spritesheets() { return sheets_; }
  const std::shared_ptr<gfx::Container>& mainContainer() const { return main_; }
  const std::shared_ptr<gfx::Container>& worldContainer() const { return world_; }
  RoomRenderer* roomRenderer() const { return roomRenderer_; }
  RoomLayer* roomLayer() const { return roomLayer_.get(); }
  // How many times the room renderer was built.
  int roomRendererBuilds() const { return builds_; }
  int sheetRebuilds() const { return sheetRebuilds_; }

private:
  struct Built {
    SpriteOption spriteOption;
    DisplaySettings displaySettings;
    SoundSettings soundSettings;
    double upscale = 0;
    bool paused = false;
  };
  void rebuildSheet(const world::Room& room, const SpriteOption& option, const ViewFrame& frame);
  void rebuildRoomRenderer(const std::shared_ptr<world::Room>& room, const ViewFrame& frame);
  void layOut(const ViewFrame& frame);
  void tickHud(const std::shared_ptr<world::Room>& room, const ViewFrame& frame);

  const world::Campaign& campaign_;
  Spritesheets sheets_;
  SheetTextures roomTextures_;
  SheetTextures baseTextures_;
  RenderContext context_;
  CrtClock clock_;
  RoomRendererOptions roomOptions_;
  std::shared_ptr<gfx::Container> stage_;
  std::shared_ptr<gfx::Container> main_;
  std::shared_ptr<gfx::Graphics> backdrop_;
  std::shared_ptr<gfx::Container> world_;
  std::unique_ptr<RoomLayer> roomLayer_;
  RoomRenderer* roomRenderer_ = nullptr;
  std::shared_ptr<const world::Room> shownRoom_;
  std::optional<SpriteOption> bakedOption_;
  const world::Room* bakedRoom_ = nullptr;
  std::optional<Built> built_;
  std::shared_ptr<HudTextFactory> hudText_;
  state::HudInputState ownHudInput_;
  state::HudInputState* hudInput_ = nullptr;
  std::unique_ptr<Hud> hud_;
  bool contextRestored_ = false;
  int builds_ = 0;
  int sheetRebuilds_ = 0;
};

} // namespace vrw::render
