#pragma once

// Connects the window's input events to the input tracker, which does not know the window.
#include "host/input_events.hpp"
#include "state/input_state.hpp"

#include <variant>

namespace vrw::app {

// Hands one window event to the tracker's platform side; `nowMs` is the frame clock's time.
inline void forwardInput(const host::InputEvent& event, state::PlatformInputSink& sink,
                         double nowMs) {
  if (const auto* k = std::get_if<host::KeyEvent>(&event)) {
    k->down ? sink.keyDown(k->key, k->repeat) : sink.keyUp(k->key);
  } else if (const auto* p = std::get_if<host::PointerEvent>(&event)) {
    if (p->phase == host::PointerPhase::leave) {
      sink.pointerLeft();
    } else if (p->phase != host::PointerPhase::cancel) {
      const auto kind = p->type == host::PointerType::mouse ? state::PointerKind::mouse
                                                            : state::PointerKind::touch;
      sink.pointerActivity(kind, p->x, p->y, nowMs);
    }
  } else if (const auto* f = std::get_if<host::FocusEvent>(&event)) {
    sink.focusChanged(f->focused);
  } else if (std::holds_alternative<host::ResizeEvent>(event)) {
    sink.windowResized(nowMs);
  } else if (const auto* c = std::get_if<host::GamepadConnectionEvent>(&event)) {
    c->connected
        ? sink.gamepadConnected(c->slot, host::gamepad::buttonCount, host::gamepad::axisCount)
        : sink.gamepadDisconnected(c->slot);
  } else if (const auto* b = std::get_if<host::GamepadButtonEvent>(&event)) {
    sink.gamepadButton(b->slot, b->button, b->pressed);
  } else if (const auto* a = std::get_if<host::GamepadAxisEvent>(&event)) {
    sink.gamepadAxis(a->slot, a->axis, a->value);
  }
  // Wheel and visibility events do not concern the tracker.
}

} // namespace vrw::app
