#include "app/commands.hpp"
#include "app/output_file.hpp"

#include "core/error.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "gfx/test_scene.hpp"
#include "image/png.hpp"

#include <iostream>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr const char* usage = "usage: varrowind screenshot --scene test[:PANEL] --out FILE.png";

struct Options {
  std::string scene;
  std::string out;
};

Options parse(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(args[i]) + " needs a value\n" + usage);
      }
      return std::string(args[++i]);
    };
    if (args[i] == "--scene") {
      o.scene = value();
    } else if (args[i] == "--out") {
      o.out = value();
    } else {
      throw core::Error("unknown option " + std::string(args[i]) + "\n" + usage);
    }
  }
  if (o.scene.empty() || o.out.empty()) {
    throw core::Error(usage);
  }
  return o;
}

// "test" is the whole scene, "test:masks" one of its panels.
std::unique_ptr<gfx::TestScene> makeScene(const std::string& name) {
  if (name == "test") {
    return std::make_unique<gfx::TestScene>();
  }
  if (name.starts_with("test:")) {
    return std::make_unique<gfx::TestScene>(name.substr(5));
  }
  throw core::Error("unknown scene \"" + name + "\" (scenes: test, test:PANEL)");
}

} // namespace

int runScreenshot(Args args) {
  Options o = parse(args);
  gfx::HeadlessContext context;
  gfx::Renderer renderer;
  auto scene = makeScene(o.scene);
  auto w = static_cast<int>(scene->width()), h = static_cast<int>(scene->height());
  renderer.resize(w, h, w, h);
  gfx::RenderTexture target(w, h);
  scene->prepare(renderer);
  gfx::RenderOptions options;
  options.clearAlpha = 1;
  renderer.render(scene->stage(), target, options);
  writePngOutput(o.out, renderer.readPixels(target));
  std::cout << "wrote " << o.out << " (" << w << "x" << h << ")\n";
  return 0;
}

} // namespace vrw::app
