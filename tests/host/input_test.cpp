/*
 * Feeds hand-made SDL events to SdlInput and checks the input events that come out, from key names
 * to touches and window changes. Translating takes the window size as well, since SDL reports
 * fingers as fractions of it. SdlInput remembers keys between calls, so the events of one key must
 * go through the same object. Gamepad events are then applied to a GamepadTable, first written by
 * hand and at the end produced by SDL from a virtual controller.
 */
#include "host/input_events.hpp"
#include "host/sdl_input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace vrw::host;

namespace {

// The key code and modifiers decide the key's name, while the scan code decides its position code,
// so both have to be filled in.
SDL_Event keyEvent(bool down, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = 0,
                   bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scan;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

KeyEvent onlyKey(SdlInput& in, const SDL_Event& e) {
  auto out = in.translate(e, 800, 600);
  EXPECT_EQ(out.size(), 1u);
  // A failed EXPECT does not stop the helper, so at() is used: with no event it throws instead of
  // reading past the end.
  return std::get<KeyEvent>(out.at(0));
}

} // namespace

TEST(KeyNames, AsTheInputTrackerKnowsThem) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    const char* name;
  };
  // Letters are upper case with or without Shift, while digits and punctuation change with it as
  // on a US keyboard. Other characters are given by their Unicode value and come back as UTF-8:
  // 0xE5 becomes the capital U+00C5, bytes C3 85. On the keypad Num Lock decides, so the 7 key is
  // Numpad7 with it and NumpadHome without.
  const Case cases[] = {
      {SDLK_a, 0, "A"},
      {SDLK_a, KMOD_LSHIFT, "A"},
      {SDLK_1, 0, "1"},
      {SDLK_1, KMOD_RSHIFT, "!"},
      {SDLK_SLASH, KMOD_SHIFT, "?"},
      {SDLK_QUOTE, KMOD_SHIFT, "\""},
      {SDLK_BACKQUOTE, 0, "`"},
      {SDLK_BACKQUOTE, KMOD_SHIFT, "~"},
      {SDLK_BACKSLASH, 0, "\\"},
      {SDLK_SPACE, 0, " "},
      {0xE5, 0, "\xC3\x85"}, // å → Å
      {0xF6, 0, "\xC3\x96"}, // ö → Ö
      {0xA7, 0, "\xC2\xA7"}, // §
      {SDLK_RETURN, 0, "Enter"},
      {SDLK_LSHIFT, KMOD_LSHIFT, "Shift"},
      {SDLK_RCTRL, 0, "Control"},
      {SDLK_LALT, 0, "Alt"},
      {SDLK_LGUI, 0, "Meta"},
      {SDLK_UP, 0, "ArrowUp"},
      {SDLK_PAGEDOWN, 0, "PageDown"},
      {SDLK_ESCAPE, 0, "Escape"},
      {SDLK_F11, 0, "F11"},
      {SDLK_KP_7, KMOD_NUM, "Numpad7"},
      {SDLK_KP_PLUS, 0, "Numpad+"},
      {SDLK_KP_ENTER, 0, "NumpadEnter"},
      {SDLK_KP_PERIOD, KMOD_NUM, "Numpad."},
      {SDLK_KP_EQUALS, 0, "Numpad="},
      {SDLK_KP_8, 0, "ArrowUp"}, // keypad arrows without Num Lock keep their plain names
      {SDLK_KP_7, 0, "NumpadHome"},
      {SDLK_CAPSLOCK, 0, "CapsLock"}, // a name the tracker does not know: it warns
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyNameFor(c.sym, c.mod), c.name) << "key code " << c.sym << " mod " << c.mod;
  }
  // Codes name the physical key, so left and right Shift differ here although both are called
  // "Shift" above.
  EXPECT_EQ(keyCodeFor(SDL_SCANCODE_A), "KeyA");
  EXPECT_EQ(keyCodeFor(SDL_SCANCODE_0), "Digit0");
  EXPECT_EQ(keyCodeFor(SDL_SCANCODE_RSHIFT), "ShiftRight");
  EXPECT_EQ(keyCodeFor(SDL_SCANCODE_KP_PLUS), "NumpadAdd");
}

TEST(KeyEvents, AKeyUpCarriesTheNameOfItsKeyDown) {
  SdlInput in;
  // This key-down fixes the name under which the key is remembered until it is released.
  KeyEvent down = onlyKey(in, keyEvent(true, SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT));
  EXPECT_EQ(down.key, "!");
  EXPECT_EQ(down.code, "Digit1");
  EXPECT_TRUE(down.modifiers.shift);
  // Shift released first: the repeat and the key-up still say "!", so nothing stays held.
  KeyEvent repeat = onlyKey(in, keyEvent(true, SDLK_1, SDL_SCANCODE_1, 0, true));
  EXPECT_TRUE(repeat.repeat);
  EXPECT_EQ(repeat.key, "!");
  KeyEvent up = onlyKey(in, keyEvent(false, SDLK_1, SDL_SCANCODE_1, 0));
  EXPECT_FALSE(up.down);
  EXPECT_EQ(up.key, "!");
  // After the key-up the remembered name is gone, so a new press without Shift is named afresh.
  EXPECT_EQ(onlyKey(in, keyEvent(true, SDLK_1, SDL_SCANCODE_1, 0)).key, "1");
}

TEST(PointerAndWindowEvents, BecomeOurEvents) {
  SdlInput in;
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 12;
  e.button.y = 34;
  auto p = std::get<PointerEvent>(in.translate(e, 800, 600).at(0));
  EXPECT_EQ(p.phase, PointerPhase::down);
  // SDL numbers the right button 3, but our events use 2 for it.
  EXPECT_EQ(p.button, 2);
  EXPECT_EQ(p.x, 12);
  e.button.which = SDL_TOUCH_MOUSEID; // the mouse copy of a touch: the touch itself counts
  EXPECT_TRUE(in.translate(e, 800, 600).empty());

  e = {};
  e.type = SDL_FINGERMOTION;
  e.tfinger.fingerId = 7;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  // Fractions are scaled by the window size: 0.5 * 800 = 400 and 0.25 * 600 = 150. Both fractions
  // are exact in binary, so the comparison needs no tolerance.
  auto t = std::get<PointerEvent>(in.translate(e, 800, 600).at(0));
  EXPECT_EQ(t.type, PointerType::touch);
  EXPECT_EQ(t.pointerId, 7);
  EXPECT_DOUBLE_EQ(t.x, 400);
  EXPECT_DOUBLE_EQ(t.y, 150);

  struct Case {
    Uint8 event;
    InputEvent expected;
  };
  const Case cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, FocusEvent{false}},
                        {SDL_WINDOWEVENT_FOCUS_GAINED, FocusEvent{true}},
                        {SDL_WINDOWEVENT_MINIMIZED, VisibilityEvent{false}},
                        {SDL_WINDOWEVENT_RESTORED, VisibilityEvent{true}},
                        {SDL_WINDOWEVENT_SIZE_CHANGED, ResizeEvent{1024, 768}}};
  for (const auto& c : cases) {
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = c.event;
    // Filled in for all the cases, though only the size change is expected to carry these numbers
    // into its event.
    e.window.data1 = 1024;
    e.window.data2 = 768;
    auto out = in.translate(e, 800, 600);
    ASSERT_EQ(out.size(), 1u);
    // The index tells which kind of event came out; the branches below then compare the values
    // that kind holds.
    EXPECT_EQ(out[0].index(), c.expected.index());
    if (auto* r = std::get_if<ResizeEvent>(&out[0])) {
      EXPECT_EQ(r->width, 1024);
      EXPECT_EQ(r->height, 768);
    } else if (auto* f = std::get_if<FocusEvent>(&out[0])) {
      EXPECT_EQ(f->focused, std::get<FocusEvent>(c.expected).focused);
    } else if (auto* v = std::get_if<VisibilityEvent>(&out[0])) {
      EXPECT_EQ(v->visible, std::get<VisibilityEvent>(c.expected).visible);
    }
  }
}

TEST(GamepadTable, SlotsFollowConnectionsAndIgnoreWhatDoesNotExist) {
  GamepadTable pads;
  pads.apply(GamepadConnectionEvent{0, true, "first"});
  pads.apply(GamepadConnectionEvent{1, true, "second"});
  pads.apply(GamepadButtonEvent{1, gamepad::dpadLeft, true, 1});
  pads.apply(GamepadAxisEvent{0, gamepad::leftY, -0.5});
  pads.apply(GamepadButtonEvent{0, 99, true, 1}); // no such button
  pads.apply(GamepadAxisEvent{5, 0, 1});          // no such pad
  // Still two slots: the axis event for pad 5 must not make the table grow.
  ASSERT_EQ(pads.slots().size(), 2u);
  EXPECT_TRUE(pads.slots()[1]->buttons[gamepad::dpadLeft].pressed);
  EXPECT_DOUBLE_EQ(pads.slots()[0]->axes[gamepad::leftY], -0.5);
  pads.apply(GamepadConnectionEvent{0, false, ""});
  // The slot is emptied but kept, so the second pad stays at index 1 and does not slide down. The
  // gap is then the first free slot.
  EXPECT_FALSE(pads.slots()[0].has_value());
  EXPECT_EQ(pads.freeSlot(), 0);
  pads.apply(GamepadConnectionEvent{1, false, ""});
  // With the last pad gone the empty slots at the end are dropped, including the one left by the
  // first pad.
  EXPECT_TRUE(pads.slots().empty());
}

// A virtual pad plugged in, pressed and pulled out goes through SDL's controller API just as a
// real one does.
TEST(Gamepads, HotPlugButtonsAndAxesThroughTheControllerApi) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SdlInput in;
  GamepadTable pads;
  // Does the work of one frame: asks SDL to read the controllers, empties the event queue and
  // applies each translated event to the table. A change to the virtual pad is visible in the
  // table only after the next call.
  auto pump = [&] {
    SDL_GameControllerUpdate();
    std::vector<InputEvent> got;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      for (auto& ev : in.translate(e, 800, 600)) {
        pads.apply(ev);
        got.push_back(ev);
      }
    }
    return got;
  };
  // Clears out events already waiting, so that the next call deals with the new pad.
  pump();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  // Declaring the type, with the full set of standard axes and buttons, lets SDL treat the device
  // as a game controller and not as a plain joystick.
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  auto connected = pump();
  ASSERT_EQ(pads.slots().size(), 1u);
  EXPECT_EQ(pads.slots()[0]->id, "test pad");

  // A second handle to the same device, used to play the part of the user's hands.
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  // The largest value of a signed 16-bit axis, which must come out as exactly 1.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pump();
  EXPECT_TRUE(pads.slots()[0]->buttons[gamepad::dpadUp].pressed);
  EXPECT_DOUBLE_EQ(pads.slots()[0]->axes[gamepad::leftX], 1);
  // SDL treats a trigger as an axis, but the table holds it as a button with both a pressed state
  // and a value.
  EXPECT_TRUE(pads.slots()[0]->buttons[gamepad::rightTrigger].pressed);
  EXPECT_DOUBLE_EQ(pads.slots()[0]->buttons[gamepad::rightTrigger].value, 1);

  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(device);
  // Unplugging is noticed like any other change, through an event, so the slot is freed only by
  // this call.
  pump();
  EXPECT_TRUE(pads.slots().empty());
  // Closes what is still open while SDL's controller system is running; the line after shuts that
  // down.
  in.closeAll();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
