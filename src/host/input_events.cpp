/*
 * Keeps a table of connected gamepads in step with the stream of input events. A connection event
 * fills or empties a slot, and button and axis events then update the pad in it. Events for an
 * empty slot, events of other kinds and out-of-range button or axis numbers change nothing.
 */
#include "host/input_events.hpp"

namespace vrw::host {

int GamepadTable::freeSlot() const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) {
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(slots_.size());
}

void GamepadTable::apply(const InputEvent& event) {
  auto slot = [this](int i) -> GamepadState* {
    if (i < 0 || static_cast<std::size_t>(i) >= slots_.size() || !slots_[i]) {
      return nullptr;
    }
    return &*slots_[static_cast<std::size_t>(i)];
  };
  if (const auto* c = std::get_if<GamepadConnectionEvent>(&event)) {
    if (c->slot < 0) {
      return;
    }
    auto i = static_cast<std::size_t>(c->slot);
    if (c->connected) {
      if (slots_.size() <= i) {
        slots_.resize(i + 1);
      }
      slots_[i] = GamepadState{};
      slots_[i]->id = c->id;
    } else if (i < slots_.size()) {
      slots_[i].reset();
      // Only trailing empty slots are dropped. A gap in the middle stays so that later pads keep
      // their index: when slot 1 of three leaves, the size remains 3.
      while (!slots_.empty() && !slots_.back()) {
        slots_.pop_back();
      }
    }
  } else if (const auto* b = std::get_if<GamepadButtonEvent>(&event)) {
    if (auto* pad = slot(b->slot); pad && b->button >= 0 && b->button < gamepad::buttonCount) {
      pad->buttons[static_cast<std::size_t>(b->button)] = {b->pressed, b->value};
    }
  } else if (const auto* a = std::get_if<GamepadAxisEvent>(&event)) {
    if (auto* pad = slot(a->slot); pad && a->axis >= 0 && a->axis < gamepad::axisCount) {
      pad->axes[static_cast<std::size_t>(a->axis)] = a->value;
    }
  }
}

} // namespace vrw::host
