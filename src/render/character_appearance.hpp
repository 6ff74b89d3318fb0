#pragma once

// How Quib, Dorl and the joined quibdorl are drawn: the pose chosen from what the character is
// doing, the shine of a running shield, and the highlight, shield and flash outlines.
#include "render/appearance_choice.hpp"
#include "render/item_renderer.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace vrw::render {

// The playable's action by name ("idle", "moving", "jumping", "falling", "death"): every
// comparison of actions in the drawing goes through here.
bool playableActionIs(const world::PlayableState& state, std::string_view action);

// What a character part's sprite is chosen from; a new sprite is chosen when these change.
struct CharacterPose {
  std::string action; // one of the names above
  int k = 6;          // eight-way art index
  bool flip = false;
  std::string teleportPhase; // "in", "out" or empty
  bool rising = false;       // vertical gravity velocity above 0.02
  bool stoodOn = false;
  bool operator==(const CharacterPose&) const = default;
};

// The pose of part `name` ("quib" or "dorl") of the context's character.
CharacterPose characterPose(const ItemRenderContext& context, std::string_view name);
// The sprite for part `name`; `quibOfQuibdorl` for the quib part of the joined character.
SpriteDescription chooseCharacterSprite(const ItemRenderContext& context, std::string_view name,
                                        bool quibOfQuibdorl, const CharacterPose& pose);

// Highlighted just after being switched to, flashing just after dying, shining with a shield.
bool characterHighlighted(const ItemRenderContext& context);
bool characterFlashing(const ItemRenderContext& context);
bool characterShining(const ItemRenderContext& context);

// Character statues.
Drawing sceneryPlayerDrawing(const ItemRenderContext& context);

std::unique_ptr<ItemRenderer> createCharacterRenderer(const ItemRenderContext& context);

} // namespace vrw::render
