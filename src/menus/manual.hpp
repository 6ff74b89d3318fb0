#pragma once

// The game's manual: its pages by name, their titles, and the two dialogs that show them (the
// list of pages and one page, which is also what a scroll found in play shows). The texts are
// resources the program hands over; nothing here reads files.
//
//   auto manual = std::make_shared<menus::Manual>();
//   for (const auto& p : menus::manualPageNames()) manual->add(p.name, text of p.name);
//   context.manual = manual;
#include "state/game_slices.hpp"
#include "ui/page.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::menus {

struct ManualPageName {
  std::string_view name;
  bool listed = true; // shown in the list of pages; the others are only found as scrolls
};

// Every page of the manual, in the order the book was planned.
const std::vector<ManualPageName>& manualPageNames();
bool isManualPageName(std::string_view name);
// Where a page's Markdown lies in the resource table.
std::string manualResourcePath(std::string_view name);

// The text after the first line that begins with "##" and white space, trailing spaces kept;
// "no title found" without one.
std::string manualTitle(std::string_view markdown);

// Titles in the order a reader looks them up: letters without regard to case, then by bytes.
bool titleBefore(std::string_view a, std::string_view b);

struct ListedPage {
  std::string name;
  std::string title;
};

class Manual {
public:
  void add(std::string name, std::string markdown);
  // Null for a page the manual does not have.
  const std::string* text(std::string_view name) const;
  // The listed pages the manual has, sorted by title.
  std::vector<ListedPage> listed() const;
  std::size_t size() const { return pages_.size(); }

private:
  std::map<std::string, std::string, std::less<>> pages_;
};

struct MenuContext;

// The id of a page's dialog, "markdown/" + name.
std::string manualDialogId(std::string_view pageName);

namespace parts {
ui::Page manualListPage(const MenuContext& c);
// A page of the manual, or a scroll's own text for "markdown/inline": a tall dialog over the
// list, or the plain scroll when it is the only dialog open (a scroll picked up in play).
ui::Page manualPage(const MenuContext& c, const state::MenuEntry& e);
} // namespace parts

} // namespace vrw::menus
