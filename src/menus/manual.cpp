/*
 * Keeps the fixed list of manual page names, derives resource paths, dialog ids and titles from
 * them, and builds the two dialogs that show the texts. Markdown enters through add and is looked
 * up by name; titles are read out of the text again whenever the list is asked for. The list gives
 * each row a dialog id as its submenu, and the page builder cuts the same prefix off that id to
 * find the text, so both ends depend on one prefix. A text that was not added costs its row in the
 * list, or shows a notice in the dialog, but is not an error.
 */
#include "menus/manual.hpp"

#include "menus/page_parts.hpp"
#include "menus/pages.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vrw::menus {

using namespace parts;

namespace {

constexpr std::string_view dialogPrefix = "markdown/";
constexpr std::string_view inlineId = "markdown/inline";

// Only A to Z change; bytes of multi-byte UTF-8 characters pass through untouched, whatever the
// locale.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

const std::vector<ManualPageName>& manualPageNames() {
  static const std::vector<ManualPageName> names{
      {"historyOfTheRoduvidodiEmpire"},
      {"theGame"},
      {"zazudev"},
      {"penitentiary"},
      {"safari"},
      {"viduRadez"},
      {"roduvidodi"},
      {"quib"},
      {"dorl"},
      {"reincarnationFish"},
      {"cuddlyStuffedWhiteRabbits"},
      {"hooter"},
      {"doughnuts"},
      {"bag"},
      {"crowns"},
      {"teleports"},
      {"springs"},
      {"switches"},
      {"conveyorBelts"},
      {"hushPuppies"},
      {"theEmperorsGuardian"},
      {"swopKey"},
      {"hintsAndTips"},
      {"credits"},
      {"installPwa"},
      {"installNative"},
      {"teleportBack", false},
  };
  return names;
}

bool isManualPageName(std::string_view name) {
  const auto& names = manualPageNames();
  return std::any_of(names.begin(), names.end(), [&](const auto& p) { return p.name == name; });
}

std::string manualResourcePath(std::string_view name) {
  return "/assets/manual/" + std::string(name) + ".md";
}

std::string manualTitle(std::string_view markdown) {
  std::size_t at = 0;
  while (at < markdown.size()) {
    // On a last line without a newline, find gives npos and min turns it into the text's size; the
    // step to end + 1 then ends the loop.
    const std::size_t end = std::min(markdown.find('\n', at), markdown.size());
    std::string_view line = markdown.substr(at, end - at);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    // The third character must be white space, so "### Bag" is passed over while "## Bag" yields
    // "Bag".
    if (line.size() > 2 && line.starts_with("##") && (line[2] == ' ' || line[2] == '\t')) {
      // A heading with only white space after the marks gives an empty title, not the fallback
      // text.
      const std::size_t text = line.find_first_not_of(" \t", 2);
      return text == std::string_view::npos ? std::string() : std::string(line.substr(text));
    }
    at = end + 1;
  }
  return "no title found";
}

bool titleBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (folded(a[i]) != folded(b[i])) {
      // Compared as unsigned bytes because char may be signed, which would put accented letters
      // before the ASCII ones.
      return static_cast<unsigned char>(folded(a[i])) < static_cast<unsigned char>(folded(b[i]));
    }
  }
  // A prefix goes first: "Bag" before "bags". At equal length the raw bytes decide, "Bag" before
  // "bag", so only identical titles tie.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void Manual::add(std::string name, std::string markdown) {
  pages_.insert_or_assign(std::move(name), std::move(markdown));
}

// The pointer leads into the map: adding other pages leaves it valid, adding the same name again
// changes the text behind it.
const std::string* Manual::text(std::string_view name) const {
  const auto it = pages_.find(name);
  return it == pages_.end() ? nullptr : &it->second;
}

std::vector<ListedPage> Manual::listed() const {
  std::vector<ListedPage> out;
  for (const auto& p : manualPageNames()) {
    if (const std::string* md = p.listed ? text(p.name) : nullptr) {
      out.push_back({std::string(p.name), manualTitle(*md)});
    }
  }
  // Pages with identical titles keep the order of the name table.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return titleBefore(a.title, b.title); });
  return out;
}

std::string manualDialogId(std::string_view pageName) {
  return std::string(dialogPrefix) + std::string(pageName);
}

namespace parts {

ui::Page manualListPage(const MenuContext& c) {
  ui::Page p = titled("readTheManual", {}, ui::FrameSize::tall);
  p.backdrop = ui::Backdrop::goesBack;
  ui::TextStyle heading = style(ui::Tone::highlight, true);
  p.elements.emplace_back(centred(
      "![](texture-book_d2?float-left)![](texture-book_d0?float-right)Read the manual", heading));
  if (c.manual) {
    for (const ListedPage& page : c.manual->listed()) {
      const std::string id = manualDialogId(page.name);
      ui::MenuItem m = item(id, page.title);
      m.subMenuId = id;
      m.doubleHeightWhenFocused = desktop(c);
      p.elements.emplace_back(std::move(m));
    }
  }
  ui::MenuItem back = item("backFromManual", "Back");
  back.isBack = true;
  back.gapBefore = true;
  p.elements.emplace_back(std::move(back));
  return p;
}

ui::Page manualPage(const MenuContext& c, const state::MenuEntry& e) {
  std::string markdown;
  if (e.menuId == inlineId) {
    const auto& param = e.menuParam;
    if (param.is_object() && param.contains("markdown") && param["markdown"].is_string()) {
      markdown = param["markdown"].get<std::string>();
    }
  } else {
    // The id must begin with the prefix: "markdown/quib" gives "quib", and an id shorter than the
    // prefix makes substr throw.
    const std::string name = e.menuId.substr(dialogPrefix.size());
    const std::string* text = c.manual ? c.manual->text(name) : nullptr;
    markdown = text ? *text : "unknown dialog: ‘" + e.menuId + "’";
  }
  const auto& stack = c.state->gameMenus->openMenus;
  // The front of the stack is the top dialog; the entry being built may lie beneath it.
  const bool onTop = !stack.empty() && stack.front().menuId == e.menuId;
  ui::Page p;
  p.menuId = e.menuId;
  if (onTop && stack.size() == 1) {
    // A scroll picked up in play: the plain dialog, nothing else to click.
    p.frame = ui::FrameSize::standard;
  } else {
    p.frame = ui::FrameSize::tall;
    p.backdrop = ui::Backdrop::goesBack;
    p.titleBar = true;
    if (onTop && stack.size() > 1 && stack[1].menuId == "readTheManual") {
      p.path = {"Manual"};
    }
  }
  p.textScrolls = true;
  p.elements.emplace_back(block(std::move(markdown)));
  return p;
}

} // namespace parts

} // namespace vrw::menus
