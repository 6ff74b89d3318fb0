/*
 * Lists the campaigns of other players and turns a chosen item's id back into the campaign it
 * stands for. Both directions read the same directory query from the state and build ids with the
 * same function, so they agree as long as the directory is unchanged. The page shows a failure,
 * the loading picture or the list. The code only reads the query's result and does not start the
 * request.
 */
#include "menus/page_parts.hpp"
#include "menus/pages.hpp"
#include "menus/relative_time.hpp"
#include "state/campaign_directory.hpp"

#include <any>
#include <cctype>
#include <memory>

namespace vrw::menus {

using namespace parts;

namespace {

using DirectoryPtr = std::shared_ptr<const state::CampaignDirectory>;

// May be null; the page then shows as loading, and the lookup finds nothing.
const state::QueryEntry* directoryEntry(const MenuContext& c) {
  return state::findQuery(*c.state->campaignsApi, state::directoryQueryKey(true));
}

DirectoryPtr directoryData(const state::QueryEntry* entry) {
  if (!entry || !entry->data.has_value()) {
    return nullptr;
  }
  // The pointer form of any_cast gives null on a type mismatch instead of throwing. The stored
  // type must match exactly: a shared_ptr to a non-const directory would not be found. The
  // returned copy shares ownership, so the directory stays alive while it is walked.
  const auto* d = std::any_cast<DirectoryPtr>(&entry->data);
  return d ? *d : nullptr;
}

// Names come from other players: shown as they are, never read as Markdown.
std::string literal(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // std::ispunct is undefined for negative values, which a plain char can hold. Bytes from 0x80
    // up skip the test, so UTF-8 sequences stay whole, while "a*b" gains a backslash before the
    // star. Line breaks become spaces, so a name cannot begin a new paragraph.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x80 && std::ispunct(u)) {
      out += '\\';
    }
    out += ch == '\n' || ch == '\r' ? ' ' : ch;
  }
  return out;
}

// User "7" with campaign "Maze" gives "campaign-7-Maze". Uses the raw name, not the escaped one
// shown in the label.
std::string itemIdOf(const state::DirectoryUser& user, const state::DirectoryCampaign& campaign) {
  return "campaign-" + user.id + "-" + campaign.name;
}

std::string updatedHint(const MenuContext& c, const std::string& createdAt) {
  // The difference is negative for the past: a campaign made three days ago passes -259200. Text
  // that does not parse as a time is shown escaped instead.
  const auto at = parseTimestamp(createdAt);
  return "Updated " + (at ? relativeTimeText(*at - c.nowSeconds) : literal(createdAt));
}

} // namespace

std::optional<world::CampaignLocator> communityItemLocator(const MenuContext& c,
                                                           const std::string& itemId) {
  if (!c.state) {
    return std::nullopt;
  }
  const DirectoryPtr directory = directoryData(directoryEntry(c));
  if (!directory) {
    return std::nullopt;
  }
  for (const auto& user : directory->users) {
    for (const auto& campaign : user.campaigns) {
      // Rebuilds each id and compares, because a dash inside a user id or a name would make
      // splitting the id ambiguous.
      if (itemIdOf(user, campaign) == itemId) {
        return world::CampaignLocator{user.id, campaign.name, -1};
      }
    }
  }
  return std::nullopt;
}

namespace parts {

ui::Page communityGamesPage(const MenuContext& c) {
  ui::Page p = titled("communityGames", {"Play", "Community"});
  const state::QueryEntry* entry = directoryEntry(c);
  const DirectoryPtr directory = directoryData(entry);
  // Tested before the data, so a rejected query shows the failure even if its entry still holds a
  // directory.
  if (entry && entry->status == state::QueryStatus::rejected) {
    p.elements.emplace_back(ui::SpriteBlock{"texture-animated-dalek"});
    p.elements.emplace_back(centred("Failed to load campaigns"));
    if (!c.communityStore) {
      p.elements.emplace_back(centred("No community store is configured", style(ui::Tone::dim)));
    }
    return p;
  }
  if (!directory) {
    p.errorBorder = true; // the loading border
    p.elements.emplace_back(ui::SpriteBlock{"texture-animated-quib_walking_d4"});
    return p;
  }
  for (const auto& user : directory->users) {
    p.elements.emplace_back(
        block("By " + literal(user.username) + ":", style(ui::Tone::highlight)));
    for (const auto& campaign : user.campaigns) {
      ui::MenuItem m = item(itemIdOf(user, campaign), "‘" + literal(campaign.name) + "’");
      m.doubleHeightWhenFocused = true;
      m.hint = {rich(updatedHint(c, campaign.createdAt))};
      p.elements.emplace_back(std::move(m));
    }
  }
  return p;
}

} // namespace parts

} // namespace vrw::menus
