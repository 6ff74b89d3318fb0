/*
 * Connects the game to sound through one graph, store and player. The room builder hands out
 * renderers that pass each item's state and position to its sounds every tick, while menu sounds
 * and two loops are started directly. Loading begins once, and loadForPlay waits for the gameplay
 * group. frame() must be called regularly, since it applies muting and updates the loops and the
 * player. Without an output device all this still runs unheard.
 */
#include "app/game_audio.hpp"

#include "audio/device.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "host/resource_table.hpp"
#include "render/projection.hpp"
#include "sound/catalogue.hpp"
#include "sound/item_sounds.hpp"
#include "sound/jingles.hpp"
#include "sound/room_sound.hpp"
#include "world/camera.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace vrw::app {

// Remembers which sound-effect items have played, per room. It belongs to GameAudio, so making new
// renderers for the same room does not reset the flags.
struct GameAudio::PlayedEffects {
  struct Room {
    std::weak_ptr<const world::Room> room;
    // Node-based, so the flags keep their addresses while others are added.
    std::map<std::string, bool, std::less<>> played;
  };
  std::vector<Room> rooms;

  // The flags of a room; forgets rooms nobody holds any more.
  std::map<std::string, bool, std::less<>>& of(const std::shared_ptr<const world::Room>& room) {
    std::erase_if(rooms, [](const Room& r) { return r.room.expired(); });
    for (Room& r : rooms) {
      // Rooms are told apart by object, not content, so an equal room in a new object starts with
      // no flags.
      if (r.room.lock() == room) {
        return r.played;
      }
    }
    rooms.push_back({room, {}});
    return rooms.back().played;
  }
};

namespace {

// The panner's half width: the floors' reach in x and y, before any door extends them.
double roomHalfWidth(const world::Room& room) {
  double reach = 0;
  for (const world::Item& item : room.items) {
    if (item.type != world::ItemType::floor) {
      continue;
    }
    world::Box b = item.state.box;
    if (const auto* c = item.configIf<world::FloorConfig>(); c && c->naturalFootprint) {
      const auto& n = *c->naturalFootprint;
      b = {n.position.x, n.position.y, n.position.z, n.aabb.x, n.aabb.y, n.aabb.z};
    }
    reach = std::max({reach, b.x + b.xd, b.y + b.yd});
  }
  // Floors ending at x 128 and y 96 give 128; a room with no floor gets 16, so the result is never
  // zero.
  return std::max(16.0, reach);
}

// Works from the centre of the item's box. The depth adds the two coordinates after turning them
// by the camera angle: centre (40, 24) gives 64 at angle (1, 0) and 16 at (0, 1).
audio::Position itemSoundPosition(const world::Item& item, const world::CameraAngle& angle,
                                  double halfWidth) {
  const world::Box& b = item.state.box;
  const world::Xyz c{b.x + b.xd / 2, b.y + b.yd / 2, b.z + b.zd / 2};
  const double depth = (c.x * angle.x - c.y * angle.y) + (c.x * angle.y + c.y * angle.x);
  return sound::soundPosition(render::screenX(c, angle), halfWidth, c.z, depth, item.id);
}

class ItemSoundBridge : public render::ItemSoundRenderer {
public:
  ItemSoundBridge(const render::ItemRenderContext& context, std::unique_ptr<sound::ItemSounds> s,
                  double halfWidth, bool* effectPlayed)
      : context_(context), sounds_(std::move(s)), halfWidth_(halfWidth),
        effectPlayed_(effectPlayed) {}

  void tick(const render::ItemTickContext& tick) override {
    const render::RenderContext& general = *context_.general;
    const world::Item& item = *context_.item;
    sound::ItemSoundInput in{
        item,         sounds_->memory(),    *context_.room,          general.gameState, false,
        tick.deltaMS, general.progressFlag, general.userSettingFlag, effectPlayed_};
    // Worked out anew each tick, so the sound follows a moving item and a turned camera.
    sounds_->tick(in, itemSoundPosition(item, general.cameraAngle, halfWidth_));
  }

private:
  render::ItemRenderContext context_;
  std::unique_ptr<sound::ItemSounds> sounds_;
  double halfWidth_;
  bool* effectPlayed_;
};

class RoomSoundBridge : public render::RoomSoundRenderer {
public:
  RoomSoundBridge(sound::SoundPlayer& player, const render::RenderContext& general,
                  const world::Room& room, std::map<std::string, bool, std::less<>>& played)
      : player_(player), general_(general), room_(player), halfWidth_(roomHalfWidth(room)),
        played_(played) {}

  std::unique_ptr<render::ItemSoundRenderer>
  createItemSoundRenderer(const render::ItemRenderContext& context) override {
    sound::SoundSettings settings;
    settings.mute = general_.soundSettings.mute;
    settings.noFootsteps = general_.soundSettings.noFootsteps;
    auto sounds = sound::createItemSounds(player_, *context.item, &room_, settings);
    if (!sounds) {
      return nullptr;
    }
    bool* played = nullptr;
    // The [] adds a false flag on the first request and finds the same one later; other item types
    // get a null pointer.
    if (context.item->type == world::ItemType::soundEffect) {
      played = &played_[context.item->id];
    }
    return std::make_unique<ItemSoundBridge>(context, std::move(sounds), halfWidth_, played);
  }

private:
  sound::SoundPlayer& player_;
  const render::RenderContext& general_;
  sound::RoomSound room_;
  double halfWidth_;
  std::map<std::string, bool, std::less<>>& played_;
};

std::vector<std::uint8_t> builtinResource(std::string_view path) {
  return host::ResourceTable::embedded().read(path);
}

} // namespace

// The device comes last, once the graph, store and player exist.
GameAudio::GameAudio(GameAudioOptions options)
    : graph_(std::make_unique<audio::Graph>()), played_(std::make_unique<PlayedEffects>()) {
  sound::SoundStore::Options storeOptions;
  storeOptions.silentOnFailure = options.silentOnFailure;
  store_ = std::make_unique<sound::SoundStore>(
      options.fetch ? std::move(options.fetch) : sound::ResourceFetch(builtinResource),
      storeOptions);
  player_ = std::make_unique<sound::SoundPlayer>(*graph_, *store_, options.seed);
  if (options.device) {
    device_ = std::make_unique<audio::Device>(*graph_);
  }
}

// The loops go before the player they were started on; the store and graph, being members, go
// after this body.
GameAudio::~GameAudio() {
  intro_.reset();
  menuLoop_.reset();
  // The device stops rendering before the nodes it mixes go.
  device_.reset();
  player_.reset();
}

// Calls after the first do nothing, so loadForPlay can call this to make sure that loading has
// begun.
void GameAudio::startLoading() {
  if (loadsStarted_) {
    return;
  }
  loadsStarted_ = std::chrono::steady_clock::now();
  // The menus' clicks first: the main menu shows before anyone can start to play.
  menusLoad_ = store_->loadSounds(sound::SoundGroup::loadForMenus);
  playLoad_ = store_->loadSounds(sound::SoundGroup::requiredForGameplay);
  store_->loadSounds(sound::SoundGroup::soundsLoadOnDemand);
}

// The first logged figure runs from the start of loading, the second from this call: begun at 0,
// called at 300 and ready at 500 logs 500 and 200.
void GameAudio::loadForPlay() {
  startLoading();
  const auto waitStarted = std::chrono::steady_clock::now();
  playLoad_.wait();
  const auto now = std::chrono::steady_clock::now();
  const auto ms = [](auto d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  core::logInfo("sounds for play decoded in " + ms(now - *loadsStarted_) + " ms (play waited " +
                ms(now - waitStarted) + " ms)");
}

// The function captures this, so the GameAudio must outlive it.
render::RoomSoundBuilder GameAudio::roomSoundBuilder() {
  return
      [this](const render::RenderContext& general, const std::shared_ptr<const world::Room>& room) {
        return std::make_unique<RoomSoundBridge>(*player_, general, *room, played_->of(room));
      };
}

void GameAudio::frame(bool mute) {
  player_->setMuted(mute);
  if (mute) {
    // Clearing the id lets setMenuLoop start the same loop again after muting ends; otherwise it
    // would take it as already running. The intro needs a new startIntroLoop.
    intro_.reset();
    menuLoop_.reset();
    menuLoopId_.clear();
  } else {
    for (auto* s : {intro_.get(), menuLoop_.get()}) {
      if (s != nullptr) {
        s->update();
      }
    }
  }
  player_->update();
}

// An unknown name throws even while muted. The 200 ms gap is shared by all names, and dropped
// sounds do not restart it: after one at 0, a second at 150 is dropped and a third at 210 plays.
void GameAudio::playMenuSound(std::string_view name, double gain) {
  if (!sound::isSoundId(name)) {
    throw core::Error("unknown sound \"" + std::string(name) + "\"");
  }
  const auto now = std::chrono::steady_clock::now();
  if (player_->muted() || !store_->isLoaded(name) ||
      (lastMenuSound_ && now - *lastMenuSound_ < std::chrono::milliseconds(200))) {
    return;
  }
  lastMenuSound_ = now;
  sound::SoundOptions o;
  o.soundId = name;
  o.gain = gain;
  player_->playSound(o);
}

MenuSoundPlayer GameAudio::menuSoundPlayer() {
  return [this](std::string_view name, double gain) { playMenuSound(name, gain); };
}

void GameAudio::startIntroLoop() {
  if (player_->muted() || intro_) {
    return;
  }
  sound::SoundOptions o;
  o.soundId = "intro";
  o.loop = true;
  intro_ = std::make_unique<sound::OneOffSound>(*player_, o);
}

void GameAudio::stopIntroLoop() { intro_.reset(); }

// Asking for the current loop again leaves it running, even with another gain. An empty id stops
// the loop, muted or not; other ids are ignored while muted and not remembered, so the caller must
// ask again.
void GameAudio::setMenuLoop(std::string_view soundId, double gain) {
  if (soundId == menuLoopId_ || (player_->muted() && !soundId.empty())) {
    return;
  }
  menuLoop_.reset();
  menuLoopId_ = soundId;
  if (soundId.empty()) {
    return;
  }
  sound::SoundOptions o;
  o.soundId = std::string(soundId);
  o.loop = true;
  o.gain = gain;
  menuLoop_ = std::make_unique<sound::OneOffSound>(*player_, o);
}

bool GameAudio::introPlaying() const { return intro_ && intro_->playing(); }

bool GameAudio::audible() const { return device_ && device_->audible(); }

// Fills in just the item and its sound, so sounds can run without drawing. With no room sound, the
// pipeline's sound is left unset.
render::PipelineBuilder soundOnlyPipelines() {
  return [](const render::ItemRenderContext& context) {
    auto pipeline = std::make_unique<render::ItemRenderPipeline>();
    pipeline->item = context.item;
    if (context.roomSound) {
      pipeline->sound = context.roomSound->createItemSoundRenderer(context);
    }
    return pipeline;
  };
}

} // namespace vrw::app
