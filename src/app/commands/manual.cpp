/*
 * Prints the embedded manual on standard output: the list of its pages when no page is named, or
 * one page turned from markdown into plain text at the chosen width. The arguments are parsed in
 * full before the manual is loaded, so a bad option is reported first. Failures leave as
 * core::Error, and a normal return is 0.
 */
#include "app/commands.hpp"
#include "app/manual_pages.hpp"

#include "core/error.hpp"
#include "host/resource_table.hpp"
#include "ui/plain_text.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace vrw::app {

namespace {

constexpr const char* usage = "usage: varrowind manual [PAGE] [--width N]";

struct Options {
  std::optional<std::string> page;
  int width = 78;
};

Options parse(Args args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--width") {
      // A missing value becomes an empty view, which from_chars refuses, so a trailing --width
      // gets the same message as a bad number.
      const std::string_view v = i + 1 < args.size() ? args[++i] : std::string_view();
      int w = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), w);
      // The end check refuses leftover text: "80x" parses as 80 but stops at the x.
      if (ec != std::errc() || end != v.data() + v.size() || w < 20 || w > 1000) {
        throw core::Error("--width takes a number of columns from 20 to 1000, not \"" +
                          std::string(v) + "\"");
      }
      o.width = w;
    } else if (!args[i].starts_with("-") && !o.page) {
      o.page = std::string(args[i]);
    } else {
      throw core::Error("unknown option " + std::string(args[i]) + "\n" + usage);
    }
  }
  return o;
}

void printList(const menus::Manual& manual) {
  std::size_t widest = 0;
  const auto pages = manual.listed();
  for (const auto& p : pages) {
    widest = std::max(widest, p.name.size());
  }
  std::cout << "Read the manual\n\n";
  for (const auto& p : pages) {
    // Pads to the longest name plus two: with names of 4 and 9 bytes the shorter one gets 7
    // spaces, so the titles line up.
    std::cout << "  " << p.name << std::string(widest - p.name.size() + 2, ' ') << p.title << "\n";
  }
  std::cout << "\n`varrowind manual PAGE` prints a page.\n";
}

} // namespace

int runManual(Args args) {
  const Options o = parse(args);
  const auto manual = loadManual(host::ResourceTable::embedded());
  if (!o.page) {
    printList(*manual);
    return 0;
  }
  const std::string* text = manual->text(*o.page);
  if (text == nullptr) {
    throw core::Error("there is no manual page \"" + *o.page +
                      "\"; `varrowind manual` lists the pages");
  }
  std::cout << ui::markdownToPlainText(*text, o.width);
  return 0;
}

} // namespace vrw::app
