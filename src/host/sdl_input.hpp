#pragma once

#include "host/input_events.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace vrw::host {

// The key's name from SDL's key code (layout-aware) and modifier state. Shifted characters
// follow the US layout ("1" with Shift is "!"); letters are always upper case.
std::string keyNameFor(std::int32_t sdlKeycode, std::uint16_t sdlModifiers);
// The physical key's name from SDL's scan code ("KeyA", "ShiftLeft"), or "Unidentified".
std::string keyCodeFor(int sdlScancode);
// Standard-layout index of an SDL game controller button, or −1.
int standardButtonFor(int sdlButton);

// Turns SDL events into ours. Owns the game controllers it opens on hot-plug.
class SdlInput {
public:
  SdlInput();
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // None, one or a few events; touches are placed by the window's logical size.
  std::vector<InputEvent> translate(const SDL_Event& event, int windowWidth, int windowHeight);
  void closeAll();

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace vrw::host
