/*
 * Draws one still picture without a window and writes it as a PNG: a menu dialog, a debug page or
 * a graphics test scene. parse insists on exactly one of the three, and runScreenshot passes the
 * first two on to their own functions and draws the test scene itself. Each path makes a headless
 * context, sizes a renderer, renders once into a target and hands the pixels to writePngOutput.
 * Dialogs and pages share a fixed picture size, while a test scene brings its own.
 */
#include "app/commands.hpp"
#include "app/debug_pages.hpp"
#include "app/hud_font.hpp"
#include "app/manual_pages.hpp"
#include "app/menu_layer.hpp"
#include "app/output_file.hpp"

#include "core/error.hpp"
#include "gfx/gl_context.hpp"
#include "gfx/renderer.hpp"
#include "gfx/test_scene.hpp"
#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "map/map_data.hpp"
#include "menus/pages.hpp"
#include "remote/community_client.hpp"
#include "render/game_view.hpp"
#include "sim/simulation.hpp"
#include "state/app_state.hpp"
#include "state/campaign_directory.hpp"
#include "state/game_slices.hpp"
#include "state/query_cache.hpp"
#include "state/upscale.hpp"
#include "state/user_settings.hpp"
#include "ui/font.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr const char* usage =
    "usage: varrowind screenshot --scene test[:PANEL] --out FILE.png\n"
    "       varrowind screenshot --menu ID [--param JSON] [--resolution NAME]\n"
    "                            [--sprites Tessarel|Pellish|Debug] [--uncolourised]\n"
    "                            [--over-room ROOM] [--directory FILE.json] --out FILE.png\n"
    "       varrowind screenshot --menu map [--room ROOM] [--progress FILE.json] ...\n"
    "       varrowind screenshot --page sprites|lut [--sprites Tessarel|Pellish]\n"
    "                            [--uncolourised] [--scale 1-8] [--filter TEXT]\n"
    "                            [--scroll PIXELS] --out FILE.png";
constexpr int menuPictureWidth = 800;
constexpr int menuPictureHeight = 600;

struct Options {
  std::string scene;
  std::string out;
  std::string menu;
  nlohmann::json param = nlohmann::json::object();
  std::optional<state::EmulatedResolution> resolution;
  std::string sprites = "Tessarel";
  bool uncolourised = false;
  std::optional<std::string> overRoom;
  std::optional<std::string> room;      // the map's current room
  std::optional<std::string> progress;  // a progress record: the rooms explored
  std::optional<std::string> directory; // the community directory, as the store answers it
  std::string page;
  int scale = 2;
  std::string filter;
  double scroll = 0;
};

// strtol skips leading spaces and accepts a sign, so " 5" and "+5" pass, while empty text and
// leftover characters are refused. A number too large for long comes back as the largest long,
// which the callers' upper limits of 8 and 1 << 24 still refuse.
int wholeNumber(const std::string& option, const std::string& text, int lowest, int highest) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < lowest || v > highest) {
    throw core::Error(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                      std::to_string(highest) + ", not " + text);
  }
  return static_cast<int>(v);
}

state::EmulatedResolution resolutionNamed(const std::string& name) {
  const auto& table = state::emulatedResolutions();
  const auto found =
      std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.name == name; });
  if (found == table.end()) {
    // The message is built from the table itself, so it stays right when a resolution is added or
    // renamed.
    std::string names;
    for (const auto& r : table) {
      names += (names.empty() ? "" : ", ") + std::string(r.name);
    }
    throw core::Error("--resolution takes " + names + ", not " + name);
  }
  return found->id;
}

// The id must name a dialog; the game itself draws "unknown dialog" for others.
void checkDialogId(const std::string& id) {
  const auto ids = menus::dialogIds();
  // An id starting with markdown/ passes whatever follows the slash; the page name is not looked
  // up here.
  if (std::find(ids.begin(), ids.end(), id) != ids.end() || id.starts_with("markdown/")) {
    return;
  }
  std::string known;
  for (const auto& k : ids) {
    known += (known.empty() ? "" : ", ") + k;
  }
  throw core::Error("\"" + id + "\" is not a dialog; the dialogs are " + known +
                    " and markdown/NAME");
}

Options parse(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Advances the loop index, so after the call args[i] is the value and no longer the option.
    // That is why the branches that need the option's name afterwards, such as --scale, spell it
    // out.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(args[i]) + " needs a value\n" + usage);
      }
      return std::string(args[++i]);
    };
    if (args[i] == "--uncolourised") {
      o.uncolourised = true;
    } else if (args[i] == "--scene") {
      o.scene = value();
    } else if (args[i] == "--menu") {
      o.menu = value();
    } else if (args[i] == "--param") {
      const std::string text = value();
      try {
        // Parsed at once so that malformed JSON is reported as a fault of --param, before any
        // dialog is built.
        o.param = nlohmann::json::parse(text);
      } catch (const nlohmann::json::exception& e) {
        throw core::Error("--param is not valid JSON: " + std::string(e.what()));
      }
    } else if (args[i] == "--resolution") {
      o.resolution = resolutionNamed(value());
    } else if (args[i] == "--sprites") {
      o.sprites = value();
      if (!render::findSheetMeta(o.sprites)) {
        throw core::Error("unknown sprite option \"" + o.sprites + "\"");
      }
    } else if (args[i] == "--over-room") {
      o.overRoom = value();
    } else if (args[i] == "--room") {
      o.room = value();
    } else if (args[i] == "--progress") {
      o.progress = value();
    } else if (args[i] == "--directory") {
      o.directory = value();
    } else if (args[i] == "--page") {
      o.page = value();
      if (o.page != "sprites" && o.page != "lut") {
        throw core::Error("--page takes sprites or lut, not '" + o.page + "'");
      }
    } else if (args[i] == "--scale") {
      o.scale = wholeNumber("--scale", value(), 1, 8);
    } else if (args[i] == "--filter") {
      o.filter = value();
    } else if (args[i] == "--scroll") {
      o.scroll = wholeNumber("--scroll", value(), 0, 1 << 24);
    } else if (args[i] == "--out") {
      o.out = value();
    } else {
      throw core::Error("unknown option " + std::string(args[i]) + "\n" + usage);
    }
  }
  // Adds up three booleans, so none gives 0 and a menu together with a page gives 2, and both are
  // refused. An option given an empty value counts as not given.
  const int chosen = !o.scene.empty() + !o.menu.empty() + !o.page.empty();
  if (chosen != 1 || o.out.empty()) {
    throw core::Error(usage);
  }
  if (!o.menu.empty()) {
    checkDialogId(o.menu);
  }
  // Checked after the loop because --menu may come after --room or --progress.
  if ((o.room || o.progress) && o.menu != "map") {
    throw core::Error("--room and --progress are for --menu map\n" + std::string(usage));
  }
  return o;
}

std::string readTextFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, with no translation of line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw core::Error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

render::FetchedImage fetchSheet(const std::string& source) {
  return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
}

// The focus a dialog gets when it is first shown: its first item, or the second after a back
// item.
std::optional<std::string> firstFocus(const ui::Page& page) {
  std::vector<menus::PageItemRef> items = menus::pageItems(page);
  // Hidden and disabled items go first, so "second" means the second one that can be used. With
  // back, a disabled item and then "ok", the focus lands on "ok"; with back alone it stays on
  // back.
  std::erase_if(items, [](const auto& i) { return i.hidden || i.disabled; });
  if (items.empty()) {
    return std::nullopt;
  }
  return items.size() > 1 && items.front().isBack ? items[1].id : items.front().id;
}

// Builds the dialog's page before any graphics are set up, so a --param the dialog cannot take
// fails early. The room picture, if one is wanted, is added to the top container before the
// dialog's layer, and the two are rendered together.
int menuScreenshot(const Options& o) {
  const ui::Font font =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  state::StartParameters start;
  state::AppState appState = state::initialAppState(start);
  if (o.directory) {
    auto cache = std::make_shared<state::QueryCacheSlice>();
    // The directory file is filed as an answer that has already arrived: the entry needs both the
    // fulfilled status and the data, under the key that directoryQueryKey(true) gives.
    auto& entry = cache->queries[state::directoryQueryKey(true)];
    entry.status = state::QueryStatus::fulfilled;
    entry.data = std::make_shared<const state::CampaignDirectory>(
        remote::campaignDirectoryFromText(readTextFile(*o.directory)));
    appState.campaignsApi = cache;
  }
  menus::MenuContext context;
  // A pointer and not a copy, so the open menus put into appState further down are still seen when
  // the page is built.
  context.state = &appState;
  context.nowSeconds =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  context.creditNames =
      menus::creditNamesFromText(host::ResourceTable::embedded().readText("/assets/credits.txt"));
  context.manual = loadManual(host::ResourceTable::embedded());
  state::MenuEntry entry;
  entry.menuId = o.menu;
  entry.menuParam = o.param;
  // A manual page is drawn as a scroll found in play over a room, else as read from the list.
  if (o.menu.starts_with("markdown/") || o.menu == "readTheManual") {
    auto menus = std::make_shared<state::GameMenusSlice>();
    // The dialog comes first and the menus beneath it follow. For markdown/x with no room that
    // gives markdown/x, readTheManual, about, mainMenu; for readTheManual the loop skips its own
    // name, so it is not listed twice.
    menus->openMenus = {entry};
    if (!o.overRoom) {
      for (const char* below : {"readTheManual", "about", "mainMenu"}) {
        if (below != o.menu) {
          menus->openMenus.push_back({below, false, nlohmann::json::object(), std::nullopt});
        }
      }
    }
    appState.gameMenus = menus;
  }
  ui::Page page;
  try {
    page = menus::buildPage(context, entry);
  } catch (...) {
    core::rethrowWithContext("the dialog " + o.menu + " cannot be drawn with this --param");
  }
  // The focus can only be chosen once the page exists. It has to be set before the entry is copied
  // into the stack that the layer draws from; the copy made earlier for appState goes without it.
  entry.focussedItemId = firstFocus(page);
  state::GameMenusSlice stack;
  stack.openMenus = {entry};

  state::UpscaleRequest request;
  request.renderAreaSize = {menuPictureWidth, menuPictureHeight};
  if (o.resolution) {
    request.emulatedResolutionName = *o.resolution;
  }
  const state::Upscale upscale = state::computeUpscale(request);

  gfx::HeadlessContext gl(menuPictureWidth, menuPictureHeight);
  gfx::Renderer renderer;
  renderer.resize(menuPictureWidth, menuPictureHeight, menuPictureWidth, menuPictureHeight);
  auto top = std::make_shared<gfx::Container>();

  std::unique_ptr<render::GameView> view;
  std::optional<sim::Simulation> simulation;
  // Static, so it outlives the view, the simulation and the map inputs that are given it. It stays
  // empty when neither a room nor the map is asked for.
  static world::Campaign campaign;
  const render::SpriteOption option{o.sprites, o.uncolourised};
  // --over-room wins when both are given, so the map then takes its game state from the room drawn
  // behind it.
  const std::optional<std::string> playRoom = o.overRoom ? o.overRoom : o.room;
  // The map needs the campaign even when no room is named. In that case levelSelect is left empty
  // and the simulation picks its own start.
  if (playRoom || o.menu == "map") {
    campaign = readCampaign(std::nullopt);
    if (playRoom && !campaign.rooms.contains(*playRoom)) {
      throw core::Error("no room " + *playRoom + " in the campaign");
    }
    sim::SimulationSetup setup;
    setup.locator = campaign.locator.value_or(world::CampaignLocator{
        std::string(world::originalUserId), std::string(world::originalCampaignName), -1});
    setup.levelSelect = playRoom;
    simulation.emplace(campaign, std::move(setup));
  }
  state::ProgressRecord progress;
  if (o.progress) {
    try {
      // A file that cannot be read, broken JSON and JSON of the wrong shape all reach the same
      // handler, so each is reported against --progress and its path.
      progress = state::progressFromJson(nlohmann::json::parse(readTextFile(*o.progress)));
    } catch (...) {
      core::rethrowWithContext("--progress " + *o.progress + " is not a progress record");
    }
  }
  map::MapInputs mapInputs;
  mapInputs.campaign = &campaign;
  // Null when no simulation was started. The explored rooms always point at a record, a default
  // one if --progress was not given.
  mapInputs.gameState = simulation ? &simulation->gameState() : nullptr;
  mapInputs.roomsExplored = &progress.roomsExplored;
  // The simulation is sure to exist here, because an --over-room value also becomes playRoom
  // above.
  if (o.overRoom) {
    view = std::make_unique<render::GameView>(campaign, fetchSheet, &renderer);
    view->setHudTextFactory(std::make_shared<FontHudTextFactory>(&font));
    render::ViewFrame frame;
    frame.screenSize = {upscale.gameEngineScreenSize.x, upscale.gameEngineScreenSize.y};
    frame.upscale = upscale.gameEngineUpscale;
    frame.spriteOption = option;
    frame.showHud = true;
    // Other dialogs are shown over a paused room. The death dialog leaves it unpaused and sets its
    // own flag instead.
    frame.paused = o.menu != "death";
    frame.deathMenuOpen = o.menu == "death";
    frame.freeCharacters = &simulation->progress().freeCharacters;
    view->tick(simulation->gameState(), frame);
    auto picture = std::make_shared<gfx::Container>();
    picture->scale = {upscale.cssUpscale, upscale.cssUpscale};
    const double total = upscale.total();
    // Centres the scaled engine screen, rounding down to whole pixels so the picture does not sit
    // between two. A screen 255 wide at a total upscale of 3 covers 765 of the 800 pixels, and the
    // 17.5 left over on each side becomes 17.
    picture->position = {
        std::floor((menuPictureWidth - upscale.gameEngineScreenSize.x * total) / 2),
        std::floor((menuPictureHeight - upscale.gameEngineScreenSize.y * total) / 2)};
    picture->addChild(view->stage());
    top->addChild(picture);
  }
  MenuLayer layer(font, fetchSheet);
  MenuLayerFrame lf;
  lf.windowSize = {menuPictureWidth, menuPictureHeight};
  lf.totalUpscale = upscale.total();
  lf.rotate90 = upscale.rotate90;
  // An empty optional compares unequal to any value, so this is false when --resolution is not
  // given.
  lf.handheld = o.resolution == state::EmulatedResolution::handheld;
  lf.spriteOption = option;
  lf.map = &mapInputs;
  layer.update(page, stack, lf);
  // A failure while drawing the map is held by the layer and has to be collected after update.
  // Rethrowing it here ends the command before a picture is written.
  if (std::exception_ptr failure = layer.takeMapFailure()) {
    std::rethrow_exception(failure);
  }
  top->addChild(layer.root());

  gfx::RenderTexture target(menuPictureWidth, menuPictureHeight);
  gfx::RenderOptions options;
  options.clearAlpha = 1;
  renderer.render(*top, target, options);
  writePngOutput(o.out, renderer.readPixels(target));
  std::cout << "wrote " << o.out << " (" << menuPictureWidth << "x" << menuPictureHeight
            << ", dialog " << o.menu << ")\n";
  return 0;
}

// What the page window shows first (or further down, with --scroll), at 800 × 600.
int pageScreenshot(const Options& o) {
  const ui::Font font =
      ui::Font::fromBinary(host::ResourceTable::embedded().read(ui::Font::resourcePath));
  gfx::HeadlessContext gl(menuPictureWidth, menuPictureHeight);
  gfx::Renderer renderer;
  renderer.resize(menuPictureWidth, menuPictureHeight, menuPictureWidth, menuPictureHeight);
  DebugPage page;
  if (o.page == "lut") {
    // The lookup page takes only the font and width; sprites, scale and filter matter to the other
    // branch alone.
    page = buildLutPage(font, menuPictureWidth);
  } else {
    SpritesPageOptions options;
    options.option = {o.sprites, o.uncolourised};
    options.upscale = o.scale;
    options.filter = o.filter;
    const render::Spritesheet sheet = spritesPageSheet(options.option, fetchSheet);
    page = buildSpritesPage(font, sheet, options, menuPictureWidth);
  }
  // Moves the page up under a fixed picture: with --scroll 600 the top edge shows what lies 600
  // pixels down.
  page.root->position = {0, -o.scroll};
  gfx::RenderTexture target(menuPictureWidth, menuPictureHeight);
  gfx::RenderOptions options;
  options.clearAlpha = 1;
  renderer.render(*page.root, target, options);
  writePngOutput(o.out, renderer.readPixels(target));
  std::cout << "wrote " << o.out << " (" << menuPictureWidth << "x" << menuPictureHeight
            << ", page " << o.page << ")\n";
  return 0;
}

// "test" is the whole scene, "test:masks" one of its panels.
std::unique_ptr<gfx::TestScene> makeScene(const std::string& name) {
  if (name == "test") {
    return std::make_unique<gfx::TestScene>();
  }
  if (name.starts_with("test:")) {
    // Drops the five characters of "test:" and passes on the rest, which is empty for a bare
    // "test:".
    return std::make_unique<gfx::TestScene>(name.substr(5));
  }
  throw core::Error("unknown scene \"" + name + "\" (scenes: test, test:PANEL)");
}

} // namespace

int runScreenshot(Args args) {
  Options o = parse(args);
  // parse has made sure that exactly one kind was chosen, so when neither of these tests holds the
  // scene name is set.
  if (!o.menu.empty()) {
    return menuScreenshot(o);
  }
  if (!o.page.empty()) {
    return pageScreenshot(o);
  }
  // Made without a size, since the picture's size is only known once the scene exists.
  gfx::HeadlessContext context;
  gfx::Renderer renderer;
  auto scene = makeScene(o.scene);
  // The casts drop any fraction, and the same whole numbers then size the renderer, the target and
  // the closing message.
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
