#pragma once

#include "world/item_config.hpp"
#include "world/item_state.hpp"
#include "world/item_types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The in-play item: everything in a room, from walls to the playables.
namespace vrw::world {

// The shadow an item casts on what is below it: a frame or an animation of the sprite sheet.
struct ShadowCastTexture {
  std::optional<std::string> textureId;
  std::optional<std::string> animationId;
  std::optional<bool> flipX;
  std::optional<bool> flipsOnOddQuarterCameraTurns;
  bool operator==(const ShadowCastTexture&) const = default;
};

namespace detail {
[[noreturn]] void throwWrongRecord(std::string_view id, ItemType type, std::string_view what);
}

// The room's bookkeeping of an item it holds, not the item's data: a copy starts without it,
// an assignment leaves it alone and comparisons ignore it.
class RoomMark {
public:
  RoomMark() = default;
  RoomMark(const RoomMark&) noexcept {}
  RoomMark& operator=(const RoomMark&) noexcept { return *this; }
  bool operator==(const RoomMark&) const { return true; }

  std::uint64_t order = 0; // the room's insertion count when the item went in
  bool active = false;     // among the items the room's step looks at
};

struct Item {
  std::string id;
  std::optional<std::string> jsonItemId; // absent for items created during play
  ItemType type = ItemType::block;
  ItemConfig config;
  ItemState state;
  double hash = 0; // in [0, 1)
  std::optional<double> fixedZIndex;
  std::optional<ShadowCastTexture> shadowCastTexture;
  bool castsWholeShadows = false;
  bool castsShadowWhileStoodOn = false;
  std::optional<std::vector<ItemType>> noShadowCastOn;
  std::optional<PartialXyz> shadowOffset;
  std::optional<std::vector<Xyz>> hintShadowDirections;
  std::optional<bool> noSoundPan;
  RoomMark roomMark;

  bool operator==(const Item&) const = default;

  // The type's config and own-state records. The "As" forms throw naming the item when the
  // item holds another record; the "If" forms give null instead.
  template <class T> const T& configAs() const { return as<T>(config, "config"); }
  template <class T> T& configAs() { return as<T>(config, "config"); }
  template <class T> const T* configIf() const { return std::get_if<T>(&config); }
  template <class T> T* configIf() { return std::get_if<T>(&config); }
  template <class T> const T& stateAs() const { return as<T>(state.own, "state"); }
  template <class T> T& stateAs() { return as<T>(state.own, "state"); }
  template <class T> const T* stateIf() const { return std::get_if<T>(&state.own); }
  template <class T> T* stateIf() { return std::get_if<T>(&state.own); }

private:
  template <class T, class V> auto& as(V& v, std::string_view what) const {
    if (auto* p = std::get_if<T>(&v)) {
      return *p;
    }
    detail::throwWrongRecord(id, type, what);
  }
};

// The state shared by quib, dorl and quibdorl; null for any other item.
PlayableState* playableState(Item& item);
const PlayableState* playableState(const Item& item);
// A character's own record and abilities, from its item when apart or from the joined item's
// part when joined. Null when the item does not carry that character.
CharacterRecord* characterRecord(Item& item, ItemType character);
QuibAbilities* quibAbilities(Item& item);
DorlAbilities* dorlAbilities(Item& item);

PlayableEntryState entryStateOf(const Item& playable);

} // namespace vrw::world
