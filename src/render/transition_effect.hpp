#pragma once

// The colour-clash transition: when a character teleports out of a room or dies, the picture
// outside a closing circle around it turns into 8-bit-style attribute blocks.
#include "gfx/filter.hpp"
#include "render/lut.hpp"
#include "render/room_renderer.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vrw::render {

enum class TransitionKind { teleport, death };

inline constexpr double transitionMs = 720;

struct ColourClashParameters {
  double blockSize = 8; // device pixels
  double blackPoint = 0;
  double zxCircleSpeed = 1.5;
  double zxCircleOffset = -0.3;
  double zxCircleMinimumSize = 0;
  double blackCircleOffset = -0.2;
  double blackCircleMinimumSize = 0.33;
  double timeStep = 0.0001;
  double blackCircleDarkening = 1;
  double blackCircleFeathering = 0.4;
  double distancePower = 3;
  bool operator==(const ColourClashParameters&) const = default;
};

ColourClashParameters colourClashParameters(TransitionKind kind, double upscale, double blackPoint,
                                            bool twoTone);

// The effect's fragment program. Progress runs 0…1; the centre is a fraction of the visible
// input rectangle.
class ColourClashFilter : public gfx::Filter {
public:
  ColourClashFilter(const ColourClashParameters& parameters, const Lut& lut);
  void setProgress(double progress);
  void setCentre(const world::Xy& fraction);
  const ColourClashParameters& parameters() const { return parameters_; }

private:
  ColourClashParameters parameters_;
};

struct TransitionSubject {
  TransitionKind kind = TransitionKind::teleport;
  const world::Item* item = nullptr;
  double progress = 0;
};

// Who the effect follows this frame, if anyone.
std::optional<TransitionSubject> transitionSubject(const world::GameState& gameState,
                                                   const world::Room& room, bool deathMenuOpen);

// The look-up that recolours the blocks of a kind of transition.
using TransitionLuts = std::function<const Lut&(TransitionKind kind)>;

class ColourClashCircleEffectRenderer : public RoomLayer {
public:
  // Without luts, they are built from the sprite option on first use.
  ColourClashCircleEffectRenderer(const RenderContext& general,
                                  std::shared_ptr<const world::Room> room,
                                  std::unique_ptr<RoomLayer> inner, TransitionLuts luts = {});
  ~ColourClashCircleEffectRenderer() override;

  void tick(const RoomTick& tick) override;
  const std::shared_ptr<gfx::Container>& output() const override { return container_; }
  // Null while there is no subject.
  const std::shared_ptr<ColourClashFilter>& effect() const { return filter_; }

private:
  const RenderContext& general_;
  std::shared_ptr<const world::Room> room_;
  std::unique_ptr<RoomLayer> inner_;
  TransitionLuts luts_;
  std::optional<Lut> ownLuts_[2];
  std::shared_ptr<gfx::Container> container_;
  std::shared_ptr<ColourClashFilter> filter_;
  std::optional<TransitionKind> kind_;
};

} // namespace vrw::render
