/*
 * Writes a specimen picture of the font, lists the characters that a set of texts needs and the
 * font lacks, or does both in one run. The options first collect the texts, each with the name of
 * its source. The list goes to standard output and its count to standard error, so the list can be
 * piped on by itself.
 */
#include "ui/font.hpp"
#include "app/commands.hpp"
#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "image/png.hpp"
#include "ui/utf8.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace vrw::app {

namespace {

constexpr std::string_view usage =
    "usage: varrowind font --out FILE.png\n"
    "       varrowind font --missing [--text TEXT]... [--file FILE]...";

// Glyphs the interface itself draws, whatever the texts say.
constexpr std::string_view interfaceGlyphs = "⬅➡⬆⬇↖↗↘↙"
                                             "↻↺★‘’“”⎯…"
                                             "∞☰🛡⚡♨．•"
                                             "\uE020\uE021\uE022\uE709\uF1FF"
                                             "ON OFF Back FREE MAP FPS JUMP C+J";

} // namespace

int runFont(Args args) {
  std::optional<std::string> out;
  bool missing = false;
  std::vector<std::pair<std::string, std::string>> texts{
      {"interface", std::string(interfaceGlyphs)}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    auto value = [&]() {
      if (i + 1 >= args.size()) {
        // flag still names the option here, as it was taken before the index moved.
        throw core::Error(std::string(flag) + " needs a value\n" + std::string(usage));
      }
      return std::string(args[++i]);
    };
    if (flag == "--out") {
      out = value();
    } else if (flag == "--missing") {
      missing = true;
    } else if (flag == "--text") {
      texts.emplace_back("--text", value());
    } else if (flag == "--file") {
      const std::string path = value();
      // Files are read while the options are parsed, so an unreadable one ends the command before
      // a picture is written.
      texts.emplace_back(path, readTextFile(path));
    } else {
      throw core::Error("unknown option " + std::string(flag) + "\n" + std::string(usage));
    }
  }
  if (!out && !missing) {
    throw core::Error(std::string(usage));
  }
  const auto& resources = host::ResourceTable::embedded();
  const ui::Font font = ui::Font::fromBinary(resources.read(ui::Font::resourcePath));
  if (out) {
    image::writePngFile(*out, font.specimen());
    std::cout << "wrote " << *out << " (" << font.size() << " glyphs)\n";
  }
  if (missing) {
    for (std::string_view path : {"/assets/credits.txt"}) {
      // The credits are optional: a build without that resource checks the other texts.
      if (resources.contains(path)) {
        texts.emplace_back(std::string(path), resources.readText(path));
      }
    }
    std::string all;
    for (const auto& [source, text] : texts) {
      all += text;
      // The line break keeps the end of one text from running into the start of the next.
      all += '\n';
    }
    const auto lacking = font.missing(all);
    for (char32_t cp : lacking) {
      std::cout << ui::codePointName(cp) << " " << ui::encodeUtf8(std::u32string(1, cp)) << "\n";
    }
    std::cerr << lacking.size() << " code points without a glyph\n";
  }
  // Lacking glyphs do not change the exit status; a caller has to look at the output.
  return 0;
}

} // namespace vrw::app
