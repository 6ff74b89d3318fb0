/*
 * Writes a sprite sheet to a PNG file, either as it was drawn or recoloured for a planet and room
 * colour, or lists the frames that have no art. Arguments are parsed into one struct, and the
 * listing returns before an output path is asked for. Images come from the resources built into
 * the program, through the fetch function handed to the sheets object. The sheet has to be loaded
 * before it can be rebuilt in other colours, and the colours are checked between those two steps.
 */
#include "app/commands.hpp"
#include "app/output_file.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "render/spritesheets.hpp"

#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind sheet --name Tessarel|Pellish|Debug [--uncolourised]\n"
    "                       [--planet P --hue H --shade S] --out FILE.png\n"
    "       varrowind sheet --missing [--name Tessarel|Pellish]";

struct SheetArgs {
  std::string name = "Tessarel";
  bool uncolourised = false;
  std::optional<std::string> planet;
  std::optional<std::string> hue;
  std::optional<std::string> shade;
  std::optional<std::string> out;
  bool missing = false;
  bool nameGiven = false;
};

SheetArgs parseArgs(Args args) {
  SheetArgs a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // Moves i onto the value it returns, so the loop goes on with the option after it. A value
    // that itself starts with dashes is taken as it is.
    auto value = [&]() {
      if (i + 1 >= args.size()) {
        throw core::Error(std::string(flag) + " needs a value\n" + std::string(usage));
      }
      return std::string(args[++i]);
    };
    if (flag == "--name") {
      a.name = value();
      a.nameGiven = true;
    } else if (flag == "--uncolourised") {
      a.uncolourised = true;
    } else if (flag == "--planet") {
      a.planet = value();
    } else if (flag == "--hue") {
      a.hue = value();
    } else if (flag == "--shade") {
      a.shade = value();
    } else if (flag == "--out") {
      a.out = value();
    } else if (flag == "--missing") {
      a.missing = true;
    } else {
      throw core::Error("unknown option " + std::string(flag) + "\n" + std::string(usage));
    }
  }
  // Checked for the listing too, and for the default name, so later code can look up this sheet's
  // meta without a null check.
  if (!render::findSheetMeta(a.name)) {
    throw core::Error("unknown sprite option \"" + a.name + "\"");
  }
  return a;
}

int listMissing(const SheetArgs& a) {
  const std::string list = host::ResourceTable::embedded().readText("/assets/sprites-missing.txt");
  std::istringstream lines(list);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    // The space after the name keeps a sheet from also matching a longer name that starts the same
    // way. Without --name every line is printed, not just those of the default sheet.
    if (!a.nameGiven || line.starts_with(a.name + " ")) {
      std::cout << line << "\n";
      ++count;
    }
  }
  // The count goes to the error stream, so redirected output holds the frame lines alone.
  std::cerr << count << " frames without art\n";
  return 0;
}

} // namespace

int runSheet(Args args) {
  const SheetArgs a = parseArgs(args);
  if (a.missing) {
    return listMissing(a);
  }
  if (!a.out) {
    throw core::Error("--out FILE.png is required\n" + std::string(usage));
  }
  render::Spritesheets sheets([](const std::string& source) {
    return render::FetchedImage{host::ResourceTable::embedded().read(source), "image/webp"};
  });
  sheets.loadImage(a.name);
  // One colour option is enough to recolour, and the others then take defaults: --hue alone still
  // gets the basic shade and the default planet. With none of them the original image is written
  // untouched.
  const bool baked = a.uncolourised || a.planet || a.hue || a.shade;
  if (!baked) {
    writePngOutput(*a.out, sheets.originalSpritesheet().image);
    return 0;
  }
  const render::RoomColour colour{a.hue.value_or("white"), a.shade.value_or("basic")};
  const std::string planet = a.planet.value_or("roduvidodi");
  if (!render::isPlanetName(planet)) {
    throw core::Error("unknown planet \"" + planet + "\"");
  }
  if (!render::isHue(colour.hue) || (colour.shade != "basic" && colour.shade != "dimmed")) {
    throw core::Error("unknown room colour " + colour.hue + " " + colour.shade);
  }
  if (a.uncolourised && !render::findSheetMeta(a.name)->supportsUncolourised) {
    throw core::Error("the " + a.name + " sheet has no uncolourised form");
  }
  sheets.rebuild(planet, colour, render::SpriteOption{a.name, a.uncolourised});
  writePngOutput(*a.out, sheets.spritesheetForCurrentRoom().image);
  return 0;
}

} // namespace vrw::app
