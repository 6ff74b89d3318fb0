// Checks the font's text source and writes the compiled glyph table the game reads:
//   font_builder SOURCE.txt OUT.bin
#include "core/error.hpp"
#include "ui/font.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace vrw;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: font_builder SOURCE.txt OUT.bin\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      throw core::Error(std::string("cannot read ") + argv[1]);
    }
    // Read in binary mode, so the parser gets the file's bytes without line-end translation.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const ui::Font font = ui::Font::fromSource(text);
    // The bytes are complete before the output is opened, because opening it empties the file; an
    // exception up to here leaves an earlier table as it was.
    const auto bytes = font.toBinary();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well as a failed write.
    if (!out) {
      throw core::Error(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << core::formatErrorChain(e) << "\n";
    return 1;
  }
  return 0;
}
