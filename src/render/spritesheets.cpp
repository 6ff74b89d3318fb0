/*
 * Loads a base spritesheet, bakes it into the colours of the current room and hands out both,
 * together with colour tables for teleport and death. loadImage must succeed before rebuild, and
 * rebuild before spritesheetForCurrentRoom. The original sheet stays unchanged between rebuilds,
 * while two images take turns as room sheet and spare. The functions at the end form texture
 * reference names and check and time menu animations.
 */
#include "render/spritesheets.hpp"

#include "core/error.hpp"
#include "render/colour_rules.hpp"
#include "render/image_io.hpp"

#include <cmath>
#include <set>
#include <tuple>
#include <utility>

namespace vrw::render {

// The result refers into this sheet's data and is valid only as long as that is.
const Animation& Spritesheet::animation(std::string_view id) const {
  auto it = data.animations.find(id);
  if (it == data.animations.end()) {
    throw core::Error("no animation with id \"" + std::string(id) +
                      "\" in the current spritesheet");
  }
  return it->second;
}

Image Spritesheet::frameImage(std::string_view id) const {
  auto it = data.frames.find(id);
  if (it == data.frames.end()) {
    throw core::Error("no frame \"" + std::string(id) + "\" in the current spritesheet");
  }
  const Frame& f = it->second;
  return cropped(image, f.x, f.y, f.w, f.h, f.flipX);
}

std::string sheetResourcePath(std::string_view name) {
  if (name == "Tessarel") {
    return "/assets/sprites.webp";
  }
  if (name == "Debug") {
    return "/assets/spritesDebug.webp";
  }
  // Every other name gets this resource, matching the fallback record in prepareBaseSheet; change
  // the two together.
  return "/assets/spritesPellish.webp";
}

namespace {

// Accepts both the standard and the URL alphabet, so '+' and '-' are both 62. The value -1 marks
// any other character.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+' || c == '-') {
    return 62;
  }
  if (c == '/' || c == '_') {
    return 63;
  }
  return -1;
}

// A data URL is too long to quote in a message; its media type says enough.
std::string describeSource(std::string_view source) {
  if (source.starts_with("data:")) {
    // Cuts at the first comma or after 40 characters, whichever comes first, which also covers a
    // URL without a comma.
    return std::string(source.substr(0, std::min(source.find(','), std::size_t{40}))) + ",…";
  }
  return std::string(source);
}

void convertShadowFrames(Spritesheet& sheet) {
  std::set<std::tuple<int, int, int, int>> done;
  for (const auto& [id, f] : sheet.data.frames) {
    // Several ids can share a rectangle, and the set saves converting it again. A repeat would
    // change nothing, since a black pixel keeps its alpha.
    if (!id.starts_with("shadow.") || !done.emplace(f.x, f.y, f.w, f.h).second) {
      continue;
    }
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) {
        std::uint8_t* p = sheet.image.pixel(x, y);
        // Darkness becomes opacity, read from the red channel alone. Red 55 at alpha 255 gives
        // alpha 200, black keeps its alpha, and white becomes fully transparent.
        const long alpha = std::lround(p[3] * (255 - p[0]) / 255.0);
        p[0] = p[1] = p[2] = 0;
        p[3] = static_cast<std::uint8_t>(alpha);
      }
    }
  }
}

} // namespace

FetchedImage decodeDataUrl(std::string_view url) {
  const auto comma = url.find(',');
  if (!url.starts_with("data:") || comma == std::string_view::npos) {
    throw core::Error("not a base64 data URL");
  }
  const std::string_view header = url.substr(5, comma - 5);
  if (!header.ends_with(";base64")) {
    throw core::Error("not a base64 data URL");
  }
  FetchedImage out;
  out.contentType = std::string(header.substr(0, header.size() - 7));
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : url.substr(comma + 1)) {
    if (c == '=' || c == '\n' || c == '\r' || c == ' ') {
      continue;
    }
    const int v = base64Value(c);
    if (v < 0) {
      throw core::Error("not a base64 data URL");
    }
    // Each character adds 6 bits, and a byte is taken once 8 are there. For "TW", the values 19
    // and 22 give 1238 with 12 bits; shifted right by 4, that is 77, the letter M. Old high bits
    // fall out of the cast, and bits left at the end are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

Spritesheet prepareBaseSheet(std::string_view name, const FetchedImage& fetched) {
  const auto* meta = findSheetMeta(name);
  Spritesheet sheet;
  sheet.spriteOptionName = std::string(name);
  // Names that are no sheet of ours load the alternative sheet's resource, so use its record.
  sheet.spritesheetMeta = meta ? meta : &pellishMeta();
  sheet.image = decodeImage(stripColourProfiles(fetched.bytes, fetched.contentType));
  // The size is checked before convertShadowFrames, which reads pixels at the frame rectangles.
  if (sheet.image.width != sheetSize || sheet.image.height != sheetSize) {
    throw core::Error("the sheet image is " + std::to_string(sheet.image.width) + " × " +
                      std::to_string(sheet.image.height) + " pixels, not " +
                      std::to_string(sheetSize) + " × " + std::to_string(sheetSize));
  }
  // Must come before the shadow conversion, which walks these frames.
  sheet.data = assembleSheetData(*sheet.spritesheetMeta);
  convertShadowFrames(sheet);
  return sheet;
}

Spritesheets::Spritesheets(SheetFetcher fetch) : fetch_(std::move(fetch)) {}

bool Spritesheets::isTextureLoaded(std::string_view name) const {
  return loadedName_ && *loadedName_ == name;
}

void Spritesheets::loadImage(std::string_view name,
                             const std::optional<std::string>& overrideDataUrl) {
  // A sheet already loaded under this name is kept, even when an override is given. Call
  // invalidateBakedTextures first to load it anew.
  if (isTextureLoaded(name)) {
    return;
  }
  const std::string source = overrideDataUrl ? *overrideDataUrl : sheetResourcePath(name);
  try {
    const FetchedImage fetched = overrideDataUrl ? decodeDataUrl(source) : fetch_(source);
    Spritesheet sheet = prepareBaseSheet(name, fetched);
    // Stored only after everything above has succeeded, so a failed load leaves the earlier sheet
    // and its name in place.
    original_ = std::move(sheet);
    loadedName_ = std::string(name);
  } catch (...) {
    core::rethrowWithContext("failed to load spritesheet from " + describeSource(source));
  }
}

void Spritesheets::rebuild(std::string_view planet, const RoomColour& colour,
                           const SpriteOption& option) {
  if (!original_ || !isTextureLoaded(option.name)) {
    throw core::Error("rebuild() requires loadImage() to have built the original sheet for \"" +
                      option.name + "\" first");
  }
  // Baked into the spare image, so that a failed bake leaves the previous room sheet in use.
  Spritesheet baked =
      bakeRoomSheet(*original_, option, planet, colour, std::exchange(spareTarget_, Image()));
  if (room_) {
    // The outgoing room image becomes the spare for the next rebuild. On the first call there is
    // none yet.
    spareTarget_ = std::move(room_->image);
  }
  room_ = std::move(baked);
}

const Spritesheet& Spritesheets::originalSpritesheet() const {
  if (!original_) {
    throw core::Error("originalSpritesheet not available — loadImage() not yet completed");
  }
  return *original_;
}

// The sheet is replaced by the next rebuild and dropped by invalidateBakedTextures, so fetch it
// again after either.
const Spritesheet& Spritesheets::spritesheetForCurrentRoom() const {
  if (!room_) {
    throw core::Error("spritesheetForCurrentRoom not available — rebuild() not yet called");
  }
  return *room_;
}

const Lut& Spritesheets::lutForTeleport(const SpriteOption& option) {
  // Tables are built on first use, one per name and uncolourised flag. They survive
  // invalidateBakedTextures and are released by destroy.
  auto& slot = teleportLuts_[{option.name, option.uncolourised}];
  if (!slot) {
    // The qualified name picks the free function; the plain one would find this method.
    slot = std::make_unique<Lut>(render::lutForTeleport(option));
  }
  return *slot;
}

const Lut& Spritesheets::lutForDeath(const SpriteOption& option) {
  auto& slot = deathLuts_[{option.name, option.uncolourised}];
  if (!slot) {
    slot = std::make_unique<Lut>(render::lutForDeath(option));
  }
  return *slot;
}

void Spritesheets::invalidateBakedTextures() {
  loadedName_.reset();
  original_.reset();
  if (room_) {
    spareTarget_ = std::move(room_->image);
  }
  room_.reset();
}

void Spritesheets::destroy() {
  // Runs first because it moves the room image into the spare, which the next line then frees.
  invalidateBakedTextures();
  spareTarget_ = Image();
  teleportLuts_.clear();
  deathLuts_.clear();
}

std::string textureReference(std::string_view frameId) {
  std::string out = "texture-";
  for (std::size_t i = 0; i < frameId.size(); ++i) {
    // Only the first dot of a run becomes an underscore: "a.b" gives "texture-a_b", and "a..b"
    // gives "texture-a_.b".
    const bool afterDot = i > 0 && frameId[i - 1] == '.';
    out += frameId[i] == '.' && !afterDot ? '_' : frameId[i];
  }
  return out;
}

std::string animatedTextureReference(std::string_view animationId, bool reversed) {
  // Removes the 8 characters of "texture-" so that the longer prefix can take their place.
  const std::string tail = textureReference(animationId).substr(8);
  return (reversed ? "texture-animated-reversed-" : "texture-animated-") + tail;
}

double menuAnimationSeconds(const Animation& animation) {
  const double ms = static_cast<double>(animation.frames.size()) * 40 / animation.animationSpeed;
  // Rounds to tenths of a second: 8 frames at speed 0.5 take 640 ms, which gives 0.6.
  return std::round(ms / 100) / 10;
}

void checkMenuAnimation(const SheetData& data, std::string_view animationId) {
  auto it = data.animations.find(animationId);
  if (it == data.animations.end()) {
    throw core::Error("no animation with id \"" + std::string(animationId) +
                      "\" in the current spritesheet");
  }
  // Frames are checked by name, so a menu animation fails here with the missing frame's id.
  for (const auto& frame : it->second.frames) {
    if (!data.frames.contains(frame)) {
      throw core::Error("Animation \"" + std::string(animationId) +
                        "\" references non-existent frame \"" + frame + "\"");
    }
  }
}

} // namespace vrw::render
