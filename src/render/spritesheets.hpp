#pragma once

// render/ is the game's picture: sprite sheets, colours and LUTs, and in time the projection
// and the room drawing, put on screen through gfx/, the GL scene graph, which knows no game.
#include "image/image.hpp"
#include "render/frame_table.hpp"
#include "render/lut.hpp"
#include "render/sheet_meta.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::render {

using image::Image;

// A sheet as the game uses it: the frame and animation tables over one 1024 × 1024 image.
struct Spritesheet {
  std::string spriteOptionName;
  const SpritesheetMetaData* spritesheetMeta = nullptr;
  SheetData data;
  Image image;
  // Room sheets: the ambient colour filters every ordinary frame went through.
  std::vector<ColourFilter> ambient;

  bool hasFrame(std::string_view id) const { return data.frames.contains(id); }
  bool hasAnimation(std::string_view id) const { return data.animations.contains(id); }
  // Fails with "no animation with id "<id>" in the current spritesheet".
  const Animation& animation(std::string_view id) const;
  // The frame's pixels, mirrored for flipX frames.
  Image frameImage(std::string_view id) const;
};

struct FetchedImage {
  std::vector<std::uint8_t> bytes;
  std::string contentType;
};
// Fetches a sheet source (a resource path such as "/assets/sprites.webp"); throws on failure.
using SheetFetcher = std::function<FetchedImage(const std::string& source)>;

// The resource of a sheet name: sprites.webp, spritesDebug.webp, else spritesPellish.webp.
std::string sheetResourcePath(std::string_view name);

// The bytes and media type of a base64 data URL; fails with "not a base64 data URL".
FetchedImage decodeDataUrl(std::string_view url);

// Steps of loading that need no store: colour profiles stripped, decoded, shadow frames
// converted (black, alpha = alpha × (1 − red)). The image must be 1024 × 1024.
Spritesheet prepareBaseSheet(std::string_view name, const FetchedImage& fetched);

// The per-room sheet: every frame recoloured for the room, with the colour variants as frames
// of their own, packed into one image. `target` is the previous room sheet's image, reused.
Spritesheet bakeRoomSheet(const Spritesheet& base, const SpriteOption& option,
                          std::string_view planet, const RoomColour& colour, Image target = {});

// The sheet store of a running game: the base sheet of the chosen sprite option and the sheet
// baked for the current room.
class Spritesheets {
public:
  explicit Spritesheets(SheetFetcher fetch);

  bool isTextureLoaded(std::string_view name) const;
  // Loads and prepares the base sheet (from the override data URL when one is given); does
  // nothing when that name is loaded. Fails with "failed to load spritesheet from <source>".
  void loadImage(std::string_view name, const std::optional<std::string>& overrideDataUrl = {});
  // Fails with "rebuild() requires loadImage() to have built the original sheet for "<name>"
  // first".
  void rebuild(std::string_view planet, const RoomColour& colour, const SpriteOption& option);

  const Spritesheet& originalSpritesheet() const;
  const Spritesheet& spritesheetForCurrentRoom() const;
  const Spritesheet& shadowSpritesheet() const { return spritesheetForCurrentRoom(); }

  // Transition-effect look-ups, built on first use and kept.
  const Lut& lutForTeleport(const SpriteOption& option);
  const Lut& lutForDeath(const SpriteOption& option);

  void invalidateBakedTextures();
  void destroy();

private:
  SheetFetcher fetch_;
  std::optional<std::string> loadedName_;
  std::optional<Spritesheet> original_;
  std::optional<Spritesheet> room_;
  Image spareTarget_;
  std::map<std::pair<std::string, bool>, std::unique_ptr<Lut>> teleportLuts_;
  std::map<std::pair<std::string, bool>, std::unique_ptr<Lut>> deathLuts_;
};

// Menu sprite references: "texture-" plus the id with each dot that does not follow another
// dot turned into "_"; "texture-animated-" (or "texture-animated-reversed-") for animations.
std::string textureReference(std::string_view frameId);
std::string animatedTextureReference(std::string_view animationId, bool reversed = false);
// An animated menu sprite's loop: frame count × 40 ms ÷ speed, rounded to 0.1 s.
double menuAnimationSeconds(const Animation& animation);
// Fails with "Animation "<id>" references non-existent frame "<frame>"".
void checkMenuAnimation(const SheetData& data, std::string_view animationId);

} // namespace vrw::render
