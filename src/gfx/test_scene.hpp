#pragma once

#include "gfx/scene.hpp"
#include "gfx/texture.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::gfx {

class Renderer;
class RenderTexture;

// A built-in scene that uses every renderer feature, one 200 × 200 panel per feature on a
// 4 × 3 grid (800 × 600), with a full-stage filter on top. Drawn by the screenshot tool, shown
// by the game until rooms exist, and compared with golden pictures by the tests.
class TestScene {
public:
  static constexpr double panelSize = 200;

  // The whole scene, or only one panel at the origin (a 200 × 200 picture).
  TestScene();
  explicit TestScene(std::string_view panel);
  ~TestScene();

  static const std::vector<std::string>& panelNames();

  Container& stage() { return *stage_; }
  const std::shared_ptr<Container>& stagePointer() const { return stage_; }
  double width() const { return width_; }
  double height() const { return height_; }

  // Renders the scene's render textures; call before every render of the stage (their
  // content is gone after a context loss).
  void prepare(Renderer& renderer);
  // Moves the animated parts on (the game window only; pictures are taken at time 0).
  void animate(double elapsedMs);

  // The scene's textures and moving parts (for the panel builders).
  struct Parts;

private:
  void build(std::string_view only);

  std::shared_ptr<Container> stage_;
  std::unique_ptr<Parts> parts_;
  double width_ = 0;
  double height_ = 0;
};

} // namespace vrw::gfx
