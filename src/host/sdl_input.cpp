/*
 * Translates SDL events into the host's own input events. The entry point is translate: it
 * switches on the event type, names keys through keyNameFor and keyCodeFor, maps buttons through
 * standardButtonFor, and returns a list that is empty when the event has no use here. Two things
 * persist between calls in State: the names of held keys, which make a key-up agree with its
 * key-down, and the open controllers with their slots. A controller's button and axis events
 * therefore count only after its added event has been translated.
 */
#include "host/sdl_input.hpp"

#include "core/log.hpp"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace vrw::host {

namespace {

// An analogue trigger counts as pressed past this much travel.
constexpr double triggerPressed = 0.1;

// Encodes one code point as one to four bytes: the first carries the length and the top bits, each
// later one six more bits. For example Ä, 0xC4, becomes 0xC3 0x84, from 0xC0 | 3 and 0x80 | 4.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

char32_t upper(char32_t c) {
  if (c >= 'a' && c <= 'z') {
    return c - 0x20;
  }
  // 0xF7 is the division sign, which has no capital. ÿ (0xFF) is left out because its capital lies
  // outside Latin-1. For ä, 0xE4 - 0x20 gives 0xC4.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) { // Latin-1 letters: å → Å, ä → Ä, ö → Ö
    return c - 0x20;
  }
  return c;
}

char32_t shifted(char32_t c) {
  static constexpr std::pair<char, char> table[] = {
      {'1', '!'}, {'2', '@'},  {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},  {'7', '&'},
      {'8', '*'}, {'9', '('},  {'0', ')'}, {'-', '_'}, {'=', '+'}, {'[', '{'},  {']', '}'},
      {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'\\', '|'}, {'`', '~'}};
  for (auto [from, to] : table) {
    if (c == static_cast<char32_t>(from)) {
      return static_cast<char32_t>(to);
    }
  }
  return c;
}

const char* namedKey(SDL_Keycode k) {
  switch (k) {
  case SDLK_RETURN: return "Enter";
  case SDLK_ESCAPE: return "Escape";
  case SDLK_BACKSPACE: return "Backspace";
  case SDLK_TAB: return "Tab";
  case SDLK_DELETE: return "Delete";
  case SDLK_INSERT: return "Insert";
  case SDLK_HOME: return "Home";
  case SDLK_END: return "End";
  case SDLK_PAGEUP: return "PageUp";
  case SDLK_PAGEDOWN: return "PageDown";
  case SDLK_UP: return "ArrowUp";
  case SDLK_DOWN: return "ArrowDown";
  case SDLK_LEFT: return "ArrowLeft";
  case SDLK_RIGHT: return "ArrowRight";
  case SDLK_LSHIFT:
  case SDLK_RSHIFT: return "Shift";
  case SDLK_LCTRL:
  case SDLK_RCTRL: return "Control";
  case SDLK_LALT:
  case SDLK_RALT: return "Alt";
  case SDLK_LGUI:
  case SDLK_RGUI: return "Meta";
  case SDLK_MODE: return "AltGraph";
  case SDLK_CAPSLOCK: return "CapsLock";
  case SDLK_NUMLOCKCLEAR: return "NumLock";
  case SDLK_SCROLLLOCK: return "ScrollLock";
  case SDLK_PRINTSCREEN: return "PrintScreen";
  case SDLK_PAUSE: return "Pause";
  case SDLK_APPLICATION: return "ContextMenu";
  default: return nullptr;
  }
}

// Keypad keys. Without Num Lock the digits act as navigation keys, and like a browser we
// name the arrows plainly and put "Numpad" before the others.
std::string keypadName(SDL_Keycode k, bool numLock) {
  // Indexed by digit, so without Num Lock 7 gives "NumpadHome" and 8 gives "ArrowUp".
  static constexpr std::array<const char*, 10> navigation = {
      "NumpadInsert", "NumpadEnd",  "ArrowDown",  "NumpadPageDown", "ArrowLeft",
      "NumpadClear",  "ArrowRight", "NumpadHome", "ArrowUp",        "NumpadPageUp"};
  // SDL numbers the keypad digits 1 to 9 and then 0, so 0 cannot join this range and has its own
  // case below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) {
    int d = static_cast<int>(k - SDLK_KP_1) + 1;
    return numLock ? "Numpad" + std::to_string(d) : navigation[static_cast<std::size_t>(d)];
  }
  switch (k) {
  case SDLK_KP_0: return numLock ? "Numpad0" : navigation[0];
  case SDLK_KP_PERIOD: return numLock ? "Numpad." : "NumpadDelete";
  case SDLK_KP_PLUS: return "Numpad+";
  case SDLK_KP_MINUS: return "Numpad-";
  case SDLK_KP_MULTIPLY: return "Numpad*";
  case SDLK_KP_DIVIDE: return "Numpad/";
  case SDLK_KP_ENTER: return "NumpadEnter";
  case SDLK_KP_EQUALS: return "Numpad=";
  case SDLK_KP_COMMA: return "Numpad,";
  default: return "";
  }
}

} // namespace

std::string keyNameFor(std::int32_t sdlKeycode, std::uint16_t sdlModifiers) {
  auto k = static_cast<SDL_Keycode>(sdlKeycode);
  if (std::string kp = keypadName(k, (sdlModifiers & KMOD_NUM) != 0); !kp.empty()) {
    return kp;
  }
  if (const char* name = namedKey(k)) {
    return name;
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) {
    return "F" + std::to_string(k - SDLK_F1 + 1);
  }
  // SDL's codes for F13 to F24 do not follow on from F12, hence a second range. SDLK_F13 + 2 gives
  // "F15".
  if (k >= SDLK_F13 && k <= SDLK_F24) {
    return "F" + std::to_string(k - SDLK_F13 + 13);
  }
  // SDL sets the mask bit on key codes made from a scan code, which stand for no character, so
  // what passes this test can be used as a code point. Control characters are kept out.
  if ((k & SDLK_SCANCODE_MASK) == 0 && k >= 0x20 && k != 0x7F) {
    auto c = static_cast<char32_t>(k);
    // Shift is applied before upper: '1' becomes "!", while 'a' has no pair in the table, comes
    // back unchanged and is then raised to "A", as it would be without Shift. The table holds only
    // ASCII, so other characters skip it.
    if ((sdlModifiers & KMOD_SHIFT) != 0 && c < 0x80) {
      c = shifted(c);
    }
    return utf8(upper(c));
  }
  const char* sdlName = SDL_GetKeyName(k);
  return sdlName != nullptr && *sdlName != '\0' ? sdlName : "Unidentified";
}

std::string keyCodeFor(int sdlScancode) {
  auto s = static_cast<SDL_Scancode>(sdlScancode);
  // These ranges rely on SDL numbering letters, 1 to 9 and F1 to F12 consecutively: SDL_SCANCODE_A
  // + 2 gives "KeyC". In SDL's order 0 comes after 9, so "Digit0" and "Numpad0" are in the map
  // below instead.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    return std::string("Key") + static_cast<char>('A' + (s - SDL_SCANCODE_A));
  }
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) {
    return "Digit" + std::to_string(s - SDL_SCANCODE_1 + 1);
  }
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) {
    return "F" + std::to_string(s - SDL_SCANCODE_F1 + 1);
  }
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) {
    return "Numpad" + std::to_string(s - SDL_SCANCODE_KP_1 + 1);
  }
  static const std::unordered_map<int, const char*> names = {
      {SDL_SCANCODE_0, "Digit0"},
      {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_MINUS, "Minus"},
      {SDL_SCANCODE_EQUALS, "Equal"},
      {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
      {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
      {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
      {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_COMMA, "Comma"},
      {SDL_SCANCODE_PERIOD, "Period"},
      {SDL_SCANCODE_SLASH, "Slash"},
      {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
      {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
      {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
      {SDL_SCANCODE_PAUSE, "Pause"},
      {SDL_SCANCODE_INSERT, "Insert"},
      {SDL_SCANCODE_HOME, "Home"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},
      {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_RIGHT, "ArrowRight"},
      {SDL_SCANCODE_LEFT, "ArrowLeft"},
      {SDL_SCANCODE_DOWN, "ArrowDown"},
      {SDL_SCANCODE_UP, "ArrowUp"},
      {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
      {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
      {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
      {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
      {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_KP_0, "Numpad0"},
      {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
      {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"},
      {SDL_SCANCODE_APPLICATION, "ContextMenu"},
      {SDL_SCANCODE_LCTRL, "ControlLeft"},
      {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
      {SDL_SCANCODE_LALT, "AltLeft"},
      {SDL_SCANCODE_LGUI, "MetaLeft"},
      {SDL_SCANCODE_RCTRL, "ControlRight"},
      {SDL_SCANCODE_RSHIFT, "ShiftRight"},
      {SDL_SCANCODE_RALT, "AltRight"},
      {SDL_SCANCODE_RGUI, "MetaRight"},
  };
  auto it = names.find(sdlScancode);
  return it != names.end() ? it->second : "Unidentified";
}

// Buttons with no place in the standard layout give -1, and translate drops them. The two triggers
// are absent because SDL reports them as axes; translate turns those into button events itself.
int standardButtonFor(int sdlButton) {
  switch (static_cast<SDL_GameControllerButton>(sdlButton)) {
  case SDL_CONTROLLER_BUTTON_A: return gamepad::buttonSouth;
  case SDL_CONTROLLER_BUTTON_B: return gamepad::buttonEast;
  case SDL_CONTROLLER_BUTTON_X: return gamepad::buttonWest;
  case SDL_CONTROLLER_BUTTON_Y: return gamepad::buttonNorth;
  case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return gamepad::leftShoulder;
  case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return gamepad::rightShoulder;
  case SDL_CONTROLLER_BUTTON_BACK: return gamepad::back;
  case SDL_CONTROLLER_BUTTON_START: return gamepad::start;
  case SDL_CONTROLLER_BUTTON_LEFTSTICK: return gamepad::leftStick;
  case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return gamepad::rightStick;
  case SDL_CONTROLLER_BUTTON_DPAD_UP: return gamepad::dpadUp;
  case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return gamepad::dpadDown;
  case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return gamepad::dpadLeft;
  case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return gamepad::dpadRight;
  case SDL_CONTROLLER_BUTTON_GUIDE: return gamepad::guide;
  default: return -1;
  }
}

// What translate must remember from one event to the next. The type is completed only here, so the
// header needs no SDL controller types, and the constructor and destructor have to be defined
// below it.
struct SdlInput::State {
  struct Pad {
    SDL_JoystickID instance;
    int slot;
    SDL_GameController* handle;
  };
  std::unordered_map<int, std::string> heldKeys; // scan code → name given at key-down
  std::vector<Pad> pads;

  // Gives null for a controller that is not open here. The pointer is into the vector, so it must
  // not be used after pads grows or shrinks.
  Pad* pad(SDL_JoystickID instance) {
    auto it = std::find_if(pads.begin(), pads.end(),
                           [instance](const Pad& p) { return p.instance == instance; });
    return it == pads.end() ? nullptr : &*it;
  }
  // Tries 0, 1, 2 and so on until no pad has the number: with slots 0 and 2 taken the answer is 1.
  // The loop has no bound but must end, as the pads are finite in number.
  int freeSlot() const {
    for (int s = 0;; ++s) {
      if (std::none_of(pads.begin(), pads.end(), [s](const Pad& p) { return p.slot == s; })) {
        return s;
      }
    }
  }
};

SdlInput::SdlInput() : state_(std::make_unique<State>()) {}

SdlInput::~SdlInput() { closeAll(); }

// Also forgets the pads, so a second call, such as the destructor's after an explicit one, finds
// nothing to close. It produces no disconnect events, so a GamepadTable fed from translate is not
// told.
void SdlInput::closeAll() {
  for (auto& p : state_->pads) {
    SDL_GameControllerClose(p.handle);
  }
  state_->pads.clear();
}

std::vector<InputEvent> SdlInput::translate(const SDL_Event& e, int windowWidth, int windowHeight) {
  std::vector<InputEvent> out;
  auto modifiers = [](std::uint16_t mod) {
    return KeyModifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                        (mod & KMOD_GUI) != 0};
  };
  switch (e.type) {
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    KeyEvent k;
    k.down = e.type == SDL_KEYDOWN;
    k.repeat = e.key.repeat != 0;
    k.code = keyCodeFor(e.key.keysym.scancode);
    k.modifiers = modifiers(e.key.keysym.mod);
    int scan = e.key.keysym.scancode;
    auto held = state_->heldKeys.find(scan);
    // A key-up reports what its key-down did, even if Shift was let go in between.
    if (held != state_->heldKeys.end() && (k.repeat || !k.down)) {
      // For example, Shift+1 stores "!" under the scan code. If Shift goes up first, the release
      // of 1 still says "!", though its modifiers show Shift as up.
      k.key = held->second;
    } else {
      k.key = keyNameFor(e.key.keysym.sym, e.key.keysym.mod);
    }
    // Names are stored by scan code because that identifies the physical key, whereas the key code
    // depends on the layout.
    if (k.down) {
      state_->heldKeys[scan] = k.key;
    } else if (held != state_->heldKeys.end()) {
      state_->heldKeys.erase(held);
    }
    out.emplace_back(std::move(k));
    break;
  }
  case SDL_MOUSEMOTION:
    // SDL can also report touches as synthetic mouse events, marked with this id. The finger
    // events below already cover them, so passing both on would report each touch twice.
    if (e.motion.which != SDL_TOUCH_MOUSEID) {
      out.emplace_back(PointerEvent{PointerType::mouse, PointerPhase::move, 1,
                                    static_cast<double>(e.motion.x),
                                    static_cast<double>(e.motion.y), -1});
    }
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    if (e.button.which != SDL_TOUCH_MOUSEID) {
      // SDL counts buttons from 1 as left, middle, right. The result is one lower, so the right
      // button, 3, becomes 2.
      static constexpr int buttons[] = {-1, 0, 1, 2, 3, 4};
      int b = e.button.button < 6 ? buttons[e.button.button] : e.button.button - 1;
      out.emplace_back(PointerEvent{
          PointerType::mouse, e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::down : PointerPhase::up,
          1, static_cast<double>(e.button.x), static_cast<double>(e.button.y), b});
    }
    break;
  case SDL_MOUSEWHEEL: {
    // SDL's preciseY is positive when the wheel turns away from the user, so it is negated: 1
    // becomes -1. With a flipped direction SDL's values have the opposite sign, and flip turns
    // them back.
    double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    // Positive deltaY scrolls down the page, as in a browser.
    out.emplace_back(WheelEvent{e.wheel.preciseX * flip, -e.wheel.preciseY * flip});
    break;
  }
  case SDL_FINGERDOWN:
  case SDL_FINGERUP:
  case SDL_FINGERMOTION: {
    PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::down
                         : e.type == SDL_FINGERUP ? PointerPhase::up
                                                  : PointerPhase::move;
    // SDL gives finger positions as a fraction of the window, so 0.5 in a window 800 wide becomes
    // x 400.
    out.emplace_back(PointerEvent{PointerType::touch, phase,
                                  static_cast<std::int64_t>(e.tfinger.fingerId),
                                  e.tfinger.x * windowWidth, e.tfinger.y * windowHeight, 0});
    break;
  }
  case SDL_WINDOWEVENT:
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.emplace_back(FocusEvent{true}); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.emplace_back(FocusEvent{false}); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED: out.emplace_back(VisibilityEvent{true}); break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED: out.emplace_back(VisibilityEvent{false}); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out.emplace_back(ResizeEvent{e.window.data1, e.window.data2});
      break;
    case SDL_WINDOWEVENT_LEAVE:
      out.emplace_back(PointerEvent{PointerType::mouse, PointerPhase::leave, 1, -1, -1, -1});
      break;
    default: break;
    }
    break;
  case SDL_CONTROLLERDEVICEADDED: {
    // In an added event the which field is a device index. Later events for the pad carry its
    // instance id instead, so that id is what gets stored.
    SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
    if (gc == nullptr) {
      core::logWarn(std::string("cannot open a game controller: ") + SDL_GetError());
      break;
    }
    SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    // SDL counts opens of the same pad, so the close here undoes only the one just made and leaves
    // the stored handle open.
    if (state_->pad(instance) != nullptr) {
      SDL_GameControllerClose(gc); // already open: SDL hands out one handle per pad
      break;
    }
    int slot = state_->freeSlot();
    state_->pads.push_back({instance, slot, gc});
    const char* name = SDL_GameControllerName(gc);
    out.emplace_back(GamepadConnectionEvent{slot, true, name != nullptr ? name : "gamepad"});
    break;
  }
  case SDL_CONTROLLERDEVICEREMOVED:
    if (auto* p = state_->pad(e.cdevice.which)) {
      // The slot is copied out first because p points into pads, and erase_if moves or destroys
      // what it points to. Afterwards the number is free, so a pad that connects later can take
      // it.
      int slot = p->slot;
      SDL_GameControllerClose(p->handle);
      std::erase_if(state_->pads, [slot](const State::Pad& q) { return q.slot == slot; });
      out.emplace_back(GamepadConnectionEvent{slot, false, ""});
    }
    break;
  case SDL_CONTROLLERBUTTONDOWN:
  case SDL_CONTROLLERBUTTONUP:
    if (auto* p = state_->pad(e.cbutton.which)) {
      int b = standardButtonFor(e.cbutton.button);
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (b >= 0) {
        out.emplace_back(GamepadButtonEvent{p->slot, b, down, down ? 1.0 : 0.0});
      }
    }
    break;
  case SDL_CONTROLLERAXISMOTION:
    if (auto* p = state_->pad(e.caxis.which)) {
      // The raw range is -32768 to 32767, so the lowest value divides to just below -1 and needs
      // the clamp.
      double v = std::clamp(e.caxis.value / 32767.0, -1.0, 1.0);
      switch (e.caxis.axis) {
      case SDL_CONTROLLER_AXIS_LEFTX:
        out.emplace_back(GamepadAxisEvent{p->slot, gamepad::leftX, v});
        break;
      case SDL_CONTROLLER_AXIS_LEFTY:
        out.emplace_back(GamepadAxisEvent{p->slot, gamepad::leftY, v});
        break;
      case SDL_CONTROLLER_AXIS_RIGHTX:
        out.emplace_back(GamepadAxisEvent{p->slot, gamepad::rightX, v});
        break;
      case SDL_CONTROLLER_AXIS_RIGHTY:
        out.emplace_back(GamepadAxisEvent{p->slot, gamepad::rightY, v});
        break;
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        // Triggers arrive as axes but leave as buttons. A raw 3277 gives just over 0.1 and counts
        // as pressed, while 3276 does not. The value carries the travel either way, and each
        // motion sends an event even if the pressed state stays the same.
        out.emplace_back(GamepadButtonEvent{p->slot, gamepad::leftTrigger, v > triggerPressed, v});
        break;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        out.emplace_back(GamepadButtonEvent{p->slot, gamepad::rightTrigger, v > triggerPressed, v});
        break;
      default: break;
      }
    }
    break;
  default: break;
  }
  return out;
}

} // namespace vrw::host
