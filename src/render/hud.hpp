#pragma once

// The heads-up display over the room: both characters' portraits, lives and counters, Quib's
// doughnuts and hooter, Dorl's bag and carried item, the frame-rate counter and the four small
// buttons; with on-screen controls also the joystick, the arcade buttons and the look surface,
// which write what the player does into the input tracker's on-screen control state.
//
//   Hud hud(context, textFactory, tracker.hudInputState(), options);
//   stage->addChild(hud.output());
//   events: hud.pointer(event);   every frame: hud.tick(tick);
// Made anew when its options change.
#include "render/hud_controls.hpp"
#include "render/hud_text.hpp"
#include "render/item_renderer.hpp"
#include "state/input_assignment.hpp"
#include "state/input_state.hpp"
#include "state/user_settings.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vrw::render {

struct HudOptions {
  SpriteOption spriteOption; // the player's choice (not its paused two-tone form)
  bool onScreenControls = false;
  state::InputDirectionMode inputDirectionMode = state::InputDirectionMode::eightWay;
  bool rotate90 = false;
  bool operator==(const HudOptions&) const = default;
};

struct HudTick {
  world::Xy screenSize{320, 200}; // game pixels
  double deltaMS = 0;             // the frame's time step
  const world::Room* room = nullptr;
  // The progress record's: character name → reached freedom.
  const std::map<std::string, bool>* freeCharacters = nullptr;
  bool paused = false;   // a menu other than the death menu is open
  bool menuOpen = false; // any menu, the death menu too
  bool showFps = false;
  double nowMs = 0;   // the clock pointer events carry
  double frameMs = 0; // real time since the last frame, for the frame rate
  double speedCoefficient = 1;
  // From the input tracker: this frame's movement, and whether any input presses an action.
  world::Xyz directionVector;
  std::function<bool(state::InputAction)> actionPressed;
  HudPicture picture;
  // Changes whenever the room sheet is baked again, so sprites take their new pictures.
  int sheetVersion = 0;
};

enum class HudElement {
  quibPortrait,
  dorlPortrait,
  quibLives,
  dorlLives,
  quibShield,
  dorlShield,
  quibAbility,
  dorlAbility,
  doughnuts,
  hooter,
  carried,
  bag,
  menuButton,
  rotateAnticlockwiseButton,
  mapButton,
  rotateClockwiseButton,
  fps,
  joystick,
  buttonNest,
  jumpButton,
  carryButton,
  carryAndJumpButton,
  fireButton,
};

// The frame-rate counter's colour for a reading (dim palette in dimmed rooms).
gfx::Colour hudFpsColour(double fps, bool dimmed);

class Hud {
public:
  // The context, the factory and the input state must outlive the HUD.
  Hud(const RenderContext& context, HudTextFactory& text, state::HudInputState& input,
      HudOptions options);
  ~Hud();
  Hud(const Hud&) = delete;
  Hud& operator=(const Hud&) = delete;

  void tick(const HudTick& tick);
  void pointer(const HudPointerEvent& event);
  const std::shared_ptr<gfx::Container>& output() const;
  // Lets go of every pointer and clears what the HUD wrote into the input state.
  void destroy();
  const HudOptions& options() const;

  // For tests and tools. The element's node (null when none was made), where it is in game
  // pixels, whether it is shown (it and its parents visible), and its text if it has one (the
  // number of a counter).
  const gfx::Container* element(HudElement e) const;
  world::Xy position(HudElement e) const;
  bool shown(HudElement e) const;
  const HudText* text(HudElement e) const;
  // A direction label of the joystick by its arrow ("↗" …); null when it does not exist.
  const HudText* joystickLabel(std::string_view arrow) const;
  // The frame id an element's sprite shows (portraits, icons, button bodies and surfaces).
  std::string frameShown(HudElement e) const;
  const LookGlide& look() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace vrw::render
