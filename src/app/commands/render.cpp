/*
 * Plays a campaign room without a window and writes what it looks like as a PNG. Options are
 * parsed and checked against each other first, then the output is opened, the campaign is read,
 * and a simulation is started in the room. An optional input script drives that simulation for a
 * fixed number of frames. The view then draws the resulting state once into an off-screen target,
 * and the output is committed only after the encoded picture has been written to it.
 */
#include "app/commands.hpp"
#include "app/output_file.hpp"

#include "core/error.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "render/game_view.hpp"
#include "sim/input_script.hpp"
#include "sim/simulation.hpp"
#include "state/upscale.hpp"
#include "state/user_settings.hpp"
#include "world/campaign_codec.hpp"
#include "world/item_types.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind render [--campaign FILE] --room ID [--as quib|dorl] [--quarter 0-3]\n"
    "                        [--crt] [--sprites Tessarel|Pellish|Debug] [--uncolourised]\n"
    "                        [--input SCRIPT --frames N] [--bounds] [--hud "
    "[--on-screen-controls]]\n"
    "                        [--boxes all|TYPE,TYPE...] [--subrooms]\n"
    "                        [--resolution NAME] --out FILE.png";
constexpr int pictureWidth = 800;
constexpr int pictureHeight = 600;

struct Options {
  std::optional<std::string> campaign, room, as, input, out;
  int quarter = 0;
  std::optional<int> frames;
  bool crt = false;
  bool uncolourised = false;
  bool bounds = false;
  bool subrooms = false;
  std::vector<std::string> boxes; // item types outlined, as the cheats panel chooses them
  bool hud = false;
  bool onScreenControls = false;
  // Left empty, the upscale request keeps its own default resolution.
  std::optional<state::EmulatedResolution> resolution;
  std::string sprites = "Tessarel";
};

// Takes the entire text as a non-negative int. Empty text, leftover characters and a value too
// large for int all fail, so "12a" and "-1" are refused while "0" passes.
int wholeNumber(std::string_view text, std::string_view option) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || v < 0) {
    throw core::Error(std::string(option) + " takes a whole number, not " + std::string(text));
  }
  return v;
}

Options parseOptions(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--crt") {
      o.crt = true;
      continue;
    }
    if (arg == "--bounds") {
      o.bounds = true;
      continue;
    }
    if (arg == "--subrooms") {
      o.subrooms = true;
      continue;
    }
    if (arg == "--hud") {
      o.hud = true;
      continue;
    }
    if (arg == "--on-screen-controls") {
      o.onScreenControls = true;
      continue;
    }
    if (arg == "--uncolourised") {
      o.uncolourised = true;
      continue;
    }
    // The flags that stand alone were handled above, so what is left must have a value after it.
    // An unknown argument in last place also ends here, which is why the message names both
    // causes.
    if (i + 1 >= args.size()) {
      throw core::Error(std::string(arg) + ": unknown or missing its value\n" + std::string(usage));
    }
    const std::string value(args[++i]);
    if (arg == "--campaign") {
      o.campaign = value;
    } else if (arg == "--room") {
      o.room = value;
    } else if (arg == "--as") {
      o.as = value;
    } else if (arg == "--input") {
      o.input = value;
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--resolution") {
      const auto& table = state::emulatedResolutions();
      const auto found =
          std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.name == value; });
      if (found == table.end()) {
        throw core::Error("--resolution takes amigaHiResPal, classicMac, amigaLowResPal, "
                          "zxSpectrum or handheld, not " +
                          value);
      }
      o.resolution = found->id;
    } else if (arg == "--boxes") {
      // "all" replaces whatever an earlier --boxes chose, while a list of types is appended to it,
      // so repeated lists add up.
      if (value == "all") {
        o.boxes = state::boundingBoxItemTypes();
      } else {
        // Running while at <= size makes sure the piece after the last comma is looked at too. For
        // "a,b" the piece ends are 1 and then 3, the clamped size, which gives "a" and "b" and
        // leaves at on 4. An empty value or a trailing comma gives an empty piece, which is looked
        // up like any other name.
        for (std::size_t at = 0; at <= value.size();) {
          const std::size_t comma = std::min(value.find(',', at), value.size());
          const std::string type = value.substr(at, comma - at);
          if (!world::itemTypeFromName(type)) {
            throw core::Error("--boxes takes all or item types separated by commas, not " + type);
          }
          o.boxes.push_back(type);
          at = comma + 1;
        }
      }
    } else if (arg == "--sprites") {
      o.sprites = value;
    } else if (arg == "--frames") {
      o.frames = wholeNumber(value, arg);
    } else if (arg == "--quarter") {
      // Held to a single digit from 0 to 3 because runRender uses the number directly as an index
      // into world::quarterAngles.
      if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
        throw core::Error("--quarter takes 0, 1, 2 or 3, not " + value);
      }
      o.quarter = value[0] - '0';
    } else {
      throw core::Error("unknown argument " + std::string(arg) + "\n" + std::string(usage));
    }
  }
  if (!o.room || !o.out) {
    throw core::Error("--room ID and --out FILE.png are required\n" + std::string(usage));
  }
  // Both or neither pass. runRender relies on this when it dereferences the frame count after
  // checking only for a script.
  if (o.input.has_value() != o.frames.has_value()) {
    throw core::Error("--input SCRIPT and --frames N go together\n" + std::string(usage));
  }
  if (o.as && *o.as != "quib" && *o.as != "dorl") {
    throw core::Error("--as takes quib or dorl, not " + *o.as);
  }
  // Looked up after the loop because --sprites and --uncolourised may come in either order, and
  // the second can only be judged once the sheet is final. The default sheet goes through the same
  // check.
  const render::SpritesheetMetaData* meta = render::findSheetMeta(o.sprites);
  if (!meta) {
    throw core::Error("unknown sprite option \"" + o.sprites + "\"");
  }
  if (o.uncolourised && !meta->supportsUncolourised) {
    throw core::Error("the " + o.sprites + " sheet has no uncolourised form");
  }
  return o;
}

} // namespace

int runRender(Args args) {
  const Options o = parseOptions(args);
  InputFiles inputs;
  if (o.campaign) {
    inputs.add(*o.campaign);
  }
  if (o.input) {
    inputs.add(*o.input);
  }
  // The input paths have to be gathered before this check, and the check has to come before the
  // output is opened.
  inputs.refuseAsOutput(*o.out);
  // Find out that the picture cannot be written before playing and drawing it.
  OutputFile out(*o.out);
  const world::Campaign campaign = readCampaign(o.campaign);
  if (!campaign.rooms.contains(*o.room)) {
    throw core::Error("no room " + *o.room + " in the campaign");
  }
  // Searches the whole campaign, not just the wanted room: a room without a player item can still
  // be drawn as long as some other room has one.
  const bool anyStart =
      std::any_of(campaign.rooms.begin(), campaign.rooms.end(), [](const auto& r) {
        return std::any_of(r.second.items.begin(), r.second.items.end(),
                           [](const auto& item) { return item.second.type == "player"; });
      });
  if (!anyStart) {
    // A room is seen as a character entering it sees it, and nobody starts here.
    throw core::Error("nobody starts anywhere in this campaign, so no room can be entered: give "
                      "the folder the room belongs to, with the rooms where Quib and Dorl start");
  }
  std::optional<std::vector<sim::ScriptEvent>> script;
  if (o.input) {
    try {
      // Reading and parsing share one handler, so either failure names the script file. Both
      // happen before the simulation is built, so a bad script costs no play.
      script = sim::parseInputScript(readTextFile(*o.input));
    } catch (...) {
      core::rethrowWithContext("could not read the input script " + *o.input);
    }
  }

  sim::SimulationSetup setup;
  setup.locator = campaign.locator.value_or(world::CampaignLocator{
      std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
  // A room where nobody starts is entered as the cheats' level select enters it.
  const auto& items = campaign.rooms.at(*o.room).items;
  // Unlike anyStart, this looks at the wanted room only and decides which of the two setup fields
  // names it.
  const bool hasStart = std::any_of(
      items.begin(), items.end(), [](const auto& entry) { return entry.second.type == "player"; });
  if (hasStart) {
    setup.roomId = *o.room;
  } else {
    setup.levelSelect = *o.room;
  }
  if (o.as) {
    setup.as = world::characterNameOf(*o.as);
  }
  std::optional<sim::Simulation> simulation;
  simulation.emplace(campaign, std::move(setup));
  // Set on the state before the first scripted frame, so the script is played with this camera
  // target already in place.
  simulation->gameState().targetCameraAngle =
      world::quarterAngles[static_cast<std::size_t>(o.quarter)];
  if (script) {
    sim::ScriptInput input(std::move(*script));
    // Frames count from 1, so input is sampled at the end of each step: --frames 3 samples at 1, 2
    // and 3 times defaultFrameMs. With --frames 0 nothing is played and the starting state is
    // drawn.
    for (int frame = 1; frame <= *o.frames; ++frame) {
      simulation->frame(input.snapshotAt(frame * sim::defaultFrameMs), sim::defaultFrameMs);
    }
  }

  state::UpscaleRequest request;
  request.renderAreaSize = {pictureWidth, pictureHeight};
  request.maximumCanvasUpscale = state::maximumEngineUpscale(o.crt);
  if (o.resolution) {
    request.emulatedResolutionName = *o.resolution;
  }
  // The result feeds the view frame below, both as the size of the engine's screen and as its
  // upscale, so the room is laid out for the same picture size that the target has.
  const state::Upscale upscale = state::computeUpscale(request);

  // Declared before the renderer, the view and the target. Locals are destroyed in reverse order,
  // so the context is still there while those are torn down.
  gfx::HeadlessContext context(pictureWidth, pictureHeight);
  gfx::Renderer renderer;
  renderer.resize(pictureWidth, pictureHeight, pictureWidth, pictureHeight);
  render::GameView view(
      campaign,
      [](const std::string& source) {
        return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
      },
      &renderer);
  render::ViewFrame frame;
  frame.screenSize = {upscale.gameEngineScreenSize.x, upscale.gameEngineScreenSize.y};
  frame.upscale = upscale.gameEngineUpscale;
  frame.spriteOption = {o.sprites, o.uncolourised};
  frame.displaySettings.crtFilter = o.crt;
  frame.displaySettings.showRoomScrollBounds = o.bounds;
  frame.displaySettings.showSubrooms = o.subrooms;
  frame.displaySettings.showBoundingBoxTypes = o.boxes;
  frame.showHud = o.hud;
  frame.onScreenControls = o.onScreenControls;
  // A pointer into the simulation's progress, so the simulation has to stay alive while the frame
  // is in use.
  frame.freeCharacters = &simulation->progress().freeCharacters;
  // One tick brings the view to the state the script ended in. The simulation is not advanced
  // after this.
  view.tick(simulation->gameState(), frame);
  // Throwing here skips the commit below, as does a failure in rendering or encoding.
  if (!view.showingRoom()) {
    throw core::Error("the current character is in no room after the script");
  }

  gfx::RenderTexture target(pictureWidth, pictureHeight);
  gfx::RenderOptions options;
  options.clearAlpha = 1;
  renderer.render(*view.stage(), target, options);
  const auto png = image::encodePng(renderer.readPixels(target));
  out.stream().write(reinterpret_cast<const char*>(png.data()),
                     static_cast<std::streamsize>(png.size()));
  out.commit();
  // The room comes from the view and not from --room, since a script may have led the character
  // into another one.
  std::cout << "wrote " << *o.out << " (" << pictureWidth << "x" << pictureHeight << ", room "
            << view.shownRoom()->id << ")\n";
  return 0;
}

} // namespace vrw::app
