#pragma once

// What a mechanic hands back to the item step: a movement (none, new velocities, or a direct
// displacement) and an optional change of state applied after the movement part is taken.
#include "mechanics/inplace_function.hpp"
#include "world/geometry.hpp"
#include "world/item.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vrw::mechanics {

enum class MovementType { steady, vel, position };

// The velocity channels of `state.vels`, in the order of the struct.
enum class VelChannel : std::uint8_t { gravity, movingFloor, walking, sliding, lift, fired };
inline constexpr std::size_t velChannelCount = 6;
inline constexpr std::array<VelChannel, velChannelCount> allVelChannels{
    VelChannel::gravity, VelChannel::movingFloor, VelChannel::walking,
    VelChannel::sliding, VelChannel::lift,        VelChannel::fired};

std::string_view velChannelName(VelChannel c);

inline world::Xyz& channel(world::Vels& vels, VelChannel c) {
  switch (c) {
  case VelChannel::gravity: return vels.gravity;
  case VelChannel::movingFloor: return vels.movingFloor;
  case VelChannel::walking: return vels.walking;
  case VelChannel::sliding: return vels.sliding;
  case VelChannel::lift: return vels.lift;
  case VelChannel::fired: return vels.fired;
  }
  return vels.gravity;
}
inline const world::Xyz& channel(const world::Vels& vels, VelChannel c) {
  return channel(const_cast<world::Vels&>(vels), c);
}

// Some channels of `state.vels`: the ones set replace the item's, the rest keep their value.
// Kept compact and left uninitialised beyond what is set: every item makes a few each step.
class VelsDelta {
public:
  VelsDelta() noexcept {}
  VelsDelta(VelChannel c, const world::Xyz& v) noexcept { set(c, v); }

  VelsDelta& set(VelChannel c, const world::Xyz& v) {
    for (std::uint8_t i = 0; i < count_; ++i) {
      if (slots_[i].channel == c) {
        slots_[i].value = v;
        return *this;
      }
    }
    slots_[count_++] = Slot{c, v};
    return *this;
  }
  bool has(VelChannel c) const { return find(c) != nullptr; }
  // Zero for a channel that is not set.
  world::Xyz get(VelChannel c) const {
    const Slot* slot = find(c);
    return slot ? slot->value : world::Xyz{};
  }
  bool empty() const { return count_ == 0; }

  void applyTo(world::Vels& vels) const {
    for (std::uint8_t i = 0; i < count_; ++i) {
      channel(vels, slots_[i].channel) = slots_[i].value;
    }
  }

  bool operator==(const VelsDelta& other) const {
    if (count_ != other.count_) {
      return false;
    }
    for (std::uint8_t i = 0; i < count_; ++i) {
      const Slot* theirs = other.find(slots_[i].channel);
      if (!theirs || !(theirs->value == slots_[i].value)) {
        return false;
      }
    }
    return true;
  }

private:
  struct Slot {
    VelChannel channel;
    world::Xyz value;
  };
  const Slot* find(VelChannel c) const {
    for (std::uint8_t i = 0; i < count_; ++i) {
      if (slots_[i].channel == c) {
        return &slots_[i];
      }
    }
    return nullptr;
  }
  union {
    Slot slots_[velChannelCount];
  };
  std::uint8_t count_ = 0;
};

// Fields merged into the item's state once the item step has taken the movement of the same
// result. It captures what it writes by value; it runs at most once.
using StateDelta = InplaceFunction<void(world::Item&), 64>;

struct MechanicResult {
  // User-provided, so that building one in place does not zero the whole record first.
  MechanicResult() noexcept {}

  MovementType movementType = MovementType::steady;
  VelsDelta vels;      // with `vel`
  world::Xyz posDelta; // with `position`
  StateDelta stateDelta;

  static MechanicResult steady(StateDelta delta = {}) {
    MechanicResult r;
    r.stateDelta = std::move(delta);
    return r;
  }
  static MechanicResult vel(VelsDelta vels, StateDelta delta = {}) {
    MechanicResult r;
    r.movementType = MovementType::vel;
    r.vels = vels;
    r.stateDelta = std::move(delta);
    return r;
  }
  static MechanicResult vel(VelChannel c, const world::Xyz& v, StateDelta delta = {}) {
    return vel(VelsDelta(c, v), std::move(delta));
  }
  static MechanicResult position(const world::Xyz& posDelta, StateDelta delta = {}) {
    MechanicResult r;
    r.movementType = MovementType::position;
    r.posDelta = posDelta;
    r.stateDelta = std::move(delta);
    return r;
  }
};

// The results one item's mechanics produce in one step, in order. The room step reuses one
// buffer for every item.
using MechanicResults = std::vector<MechanicResult>;

// Appends a `vel` result built in place, for mechanics that run for every item every step.
inline MechanicResult& appendVel(MechanicResults& out, VelChannel c, const world::Xyz& v) {
  MechanicResult& r = out.emplace_back();
  r.movementType = MovementType::vel;
  r.vels.set(c, v);
  return r;
}

} // namespace vrw::mechanics
