/*
 * Links game events to the menus that follow them, and works out the figures and texts for deaths,
 * scores and errors. The listeners answer one store action by dispatching another, so a single
 * event can pass through several of them: losing all lives leads to gameOver, and that in turn
 * opens the end menus. The calculations for death outcome, rank and score depend on their
 * arguments alone. Failures are flattened into a chain of messages before they enter the store,
 * and that chain is what the error report prints.
 */
#include "menus/game_flow.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mechanics/play_host.hpp"
#include "state/store.hpp"
#include "world/item_types.hpp"

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <typeinfo>

namespace vrw::menus {

namespace {

using state::actionTypes::gameOver;

// Counts pieces, not bytes: the dash used below takes several bytes in UTF-8, so the string
// constructor that repeats a single char would not do.
std::string rule(int count, std::string_view piece) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

const std::string dashes = rule(27, "⎯");

std::string typeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the mangled name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

std::string characterName(world::ItemType type) { return std::string(world::itemTypeName(type)); }

int countTrue(const std::map<std::string, bool>& flags) {
  return static_cast<int>(
      std::count_if(flags.begin(), flags.end(), [](const auto& f) { return f.second; }));
}

// The flags add up as 0 or 1, giving 0 to 5.
int planetCount(const state::PlanetsLiberated& p) {
  return p.roduvidodi + p.viduradez + p.zazudev + p.penitentiary + p.safari;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return "";
  }
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

// Decides what follows a death from the lives both characters have. If quib dies with 1 life and
// dorl has 5, quib is given 2; if dorl has 2, quib is given 1; if dorl has 1, dorl carries on
// alone; if dorl has 0, the game is over.
DeathOutcome deathOutcome(const state::DeathParams& p) {
  const double q = p.quibLives, d = p.dorlLives;
  // Called for donors with at least 2 lives, so the gift is always smaller than what the donor
  // has.
  const auto donated = [](double donorLives) { return donorLives == 2 ? 1 : 2; };
  if (p.dyingCharacterName == "quibdorl") {
    const double lo = std::min(q, d), hi = std::max(q, d);
    // One of the pair is out of lives to spare and the other is not. With quib at 1 and dorl at 4,
    // quib receives 2 from dorl. The two counts cannot be equal here, so q > d settles who
    // donates.
    if (lo <= 1 && hi >= 2) {
      const bool quibDonates = q > d;
      return {DeathOutcomeKind::donate, quibDonates ? "dorl" : "quib",
              quibDonates ? "quib" : "dorl", donated(hi)};
    }
    if (lo <= 1) {
      return {DeathOutcomeKind::gameOver, "quibdorl", "", 0};
    }
    return {DeathOutcomeKind::respawn, "quibdorl", "", 0};
  }
  const bool quibDies = p.dyingCharacterName == "quib";
  const double own = quibDies ? q : d, other = quibDies ? d : q;
  const std::string dying = quibDies ? "quib" : "dorl", theOther = quibDies ? "dorl" : "quib";
  if (own > 1) {
    return {DeathOutcomeKind::respawn, dying, theOther, 0};
  }
  if (other >= 2) {
    return {DeathOutcomeKind::donate, dying, theOther, donated(other)};
  }
  if (other >= 1) {
    return {DeathOutcomeKind::carryOnAlone, dying, theOther, 0};
  }
  return {DeathOutcomeKind::gameOver, dying, theOther, 0};
}

// The bounds are exclusive and must stay in ascending order, as the first one above the proportion
// wins. 0.25 lies between 20000/94000 and 30000/94000 and gives "spy"; a full 1.0 passes them all
// and gives "completionist".
std::string rankFor(double proportion) {
  static const std::vector<std::pair<double, std::string>> ranks{
      {8000.0 / 94000, "beginner"},    {20000.0 / 94000, "novice"}, {30000.0 / 94000, "spy"},
      {55000.0 / 94000, "master-spy"}, {84000.0 / 94000, "hero"},   {1.0, "liberator"},
  };
  for (const auto& [bound, name] : ranks) {
    if (proportion < bound) {
      return name;
    }
  }
  return "completionist";
}

Score computeScore(const state::ProgressRecord& progress, int campaignRoomCount) {
  Score s;
  s.roomsExplored = countTrue(progress.roomsExplored);
  s.roomCount = campaignRoomCount;
  s.planetsLiberated = planetCount(progress.planetsLiberated);
  for (const char* c : {"quib", "dorl"}) {
    if (const auto it = progress.freeCharacters.find(c);
        it != progress.freeCharacters.end() && it->second) {
      s.freeCharacters.emplace_back(c);
    }
  }
  // Score and maximum share one formula so that their ratio is meaningful. For 150 rooms the
  // maximum is 24000 + 50000 + 20000 = 94000. The 5 and 2 below must match planetCount and the
  // list of characters above.
  const auto formula = [](double rooms, double planets, double free) {
    return 160 * rooms + 10000 * planets + 10000 * free;
  };
  s.score = formula(s.roomsExplored, s.planetsLiberated, double(s.freeCharacters.size()));
  s.maximum = formula(campaignRoomCount, 5, 2);
  s.rank = rankFor(s.maximum > 0 ? s.score / s.maximum : 0);
  return s;
}

std::string groupDigits(double value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(static_cast<long long>(std::llround(std::fabs(value))));
  // Working from the right keeps the remaining positions valid after each insertion. 1234567 gets
  // commas at 4 and then 1, giving "1,234,567"; stopping above 0 avoids a leading comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return negative ? "-" + digits : digits;
}

// Walks from the outermost error to its deepest cause. A core::Error names its cause itself, other
// standard exceptions may carry a nested one, and anything else ends the chain because no cause
// can be read from it. A null pointer gives an empty chain.
std::vector<state::CaughtError> caughtErrorChain(const std::exception_ptr& failure) {
  std::vector<state::CaughtError> chain;
  std::exception_ptr current = failure;
  while (current) {
    std::exception_ptr next;
    try {
      std::rethrow_exception(current);
    } catch (const core::Error& e) {
      chain.push_back(
          {e.what(), "Error: " + std::string(e.what()) + "\nthrown as " + typeName(typeid(e))});
      next = e.cause();
    } catch (const std::exception& e) {
      chain.push_back(
          {e.what(), "Error: " + std::string(e.what()) + "\nthrown as " + typeName(typeid(e))});
      if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
        next = nested->nested_ptr();
      }
    } catch (...) {
      chain.push_back({"unknown failure", ""});
    }
    current = next;
  }
  return chain;
}

// Strips from the stack what the report already prints as the message. For "boom" and "Error:
// boom\nthrown as X" it returns "thrown as X".
std::string cleanStack(const std::string& message, const std::string& stack) {
  static const std::regex prefix(R"(^(?:[A-Z][A-Za-z]*)?Error:\s*)");
  std::string rest = std::regex_replace(stack, prefix, "", std::regex_constants::format_first_only);
  if (!message.empty() && rest.starts_with(message)) {
    rest.erase(0, message.size());
    if (rest.starts_with("\n")) {
      rest.erase(0, 1);
    }
  }
  std::vector<std::string> lines;
  std::istringstream in(rest);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  if (!lines.empty() && (lines.front() == message || lines.front() == "Error: " + message)) {
    lines.erase(lines.begin());
  }
  std::string out;
  for (const auto& line : lines) {
    // Blank lines are skipped, and the newline goes before every line but the first, so none
    // trails.
    if (const std::string t = trim(line); !t.empty()) {
      out += (out.empty() ? "" : "\n") + t;
    }
  }
  return out;
}

std::string errorReport(const std::vector<state::CaughtError>& chain,
                        const ErrorReportContext& context) {
  std::vector<std::string> lines{"",
                                 "running as: " + context.deployment,
                                 "user agent: " + context.userAgent,
                                 rule(44, "_"),
                                 "",
                                 context.loadedCampaign
                                     ? "Campaign Locator: " +
                                           world::locatorToJson(*context.loadedCampaign).dump()
                                     : "No game api loaded",
                                 dashes,
                                 ""};
  // Runs backwards so that the root cause comes first and the outermost wrapper last, with a
  // banner between neighbours. A single error gets no banner.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) {
      lines.insert(lines.end(), {dashes, "⬆ ERROR        CAUGHT, WRAPPED, & RETHROWN ⬇", dashes});
    }
    lines.insert(lines.end(), {"", it->message, "", cleanStack(it->message, it->stack)});
  }
  lines.insert(lines.end(), {dashes, "", "No store action was captured with this report"});
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i ? "\n" : "") + lines[i];
  }
  return out;
}

void reportFailure(state::Store& store, const std::exception_ptr& failure,
                   const std::optional<std::string>& context) {
  // A context becomes a new outermost error with the failure as its cause, so the log and the
  // store both get the added explanation along with the original.
  const std::exception_ptr reported =
      context ? std::make_exception_ptr(core::Error(*context, failure)) : failure;
  core::logError("Error caught: " + core::formatErrorChain(reported));
  store.dispatch(state::errorCaught(caughtErrorChain(reported)));
}

std::optional<std::string> dialogMusic(const state::AppState& state) {
  const state::MenuEntry* top = state::topMenu(*state.gameMenus);
  const bool muted = state.userSettings->userSettings.soundSettings.mute.value_or(false);
  // The is_object check must come before value(), which throws on JSON that is not an object. An
  // unset mute setting counts as sound on.
  if (top && top->menuId == "crowns" && !muted && top->menuParam.is_object() &&
      top->menuParam.value("playMusic", false)) {
    return "intro";
  }
  return std::nullopt;
}

void registerGameFlowListeners(state::Store& store) {
  namespace t = state::actionTypes;
  using state::ActionMatch;
  store.listen(ActionMatch::type(t::scrollRead), [](const state::Action& a, state::Store& s) {
    s.dispatch(state::scrollContentMenuShown(a.get<state::ScrollRead>()));
  });
  store.listen(ActionMatch::type(t::crownCollected), [](const state::Action&, state::Store& s) {
    const bool muted = s.state().userSettings->userSettings.soundSettings.mute.value_or(false);
    const bool all = planetCount(s.state().gameInPlay->gameInPlay.planetsLiberated) == 5;
    s.dispatch(state::crownsMenuShown(!muted, all));
  });
  store.listen(ActionMatch::type(t::gameStarted), [](const state::Action& a, state::Store& s) {
    s.dispatch(state::gameStartedMenusOpened(!a.get<state::GameStarted>().noShowCrowns));
  });
  store.listen(ActionMatch::type(t::lostAllLives), [](const state::Action&, state::Store& s) {
    // With a reincarnation point the end menus open at once with the first flag set. Without one,
    // gameOver is dispatched and the listener below opens them.
    if (s.state().gameInPlay->gameInPlay.reincarnationPoint) {
      s.dispatch(state::gameEndedMenusOpened(true, false));
    } else {
      s.dispatch(state::gameOver(false));
    }
  });
  store.listen(ActionMatch::type(gameOver), [](const state::Action& a, state::Store& s) {
    s.dispatch(state::gameEndedMenusOpened(false, a.get<state::GameOver>().reincarnationDeclined));
  });
  store.listen(ActionMatch::type(t::lostLife), [](const state::Action& a, state::Store& s) {
    const auto& param = a.get<mechanics::LostLife>().deathMenuParam;
    s.dispatch(state::deathDialogShown(
        {characterName(param.dyingCharacterName), param.quibLives, param.dorlLives}));
  });
  store.listen(ActionMatch::type(t::reincarnationAccepted),
               [](const state::Action&, state::Store& s) {
                 s.dispatch(state::reincarnationRestartMenuShown());
               });
}

void reincarnate(state::Store& store, RunningGame& game) {
  // Held: restoring the progress replaces the point with the one stored before it.
  const state::SavedGame point = store.state().gameInPlay->gameInPlay.reincarnationPoint;
  // The point is optional, and asking to go back without one is an error for the caller to handle.
  if (!point) {
    throw core::Error("there is no reincarnation point to go back to");
  }
  // The game is rebuilt before the store hears of it, so if that throws, neither action is
  // dispatched. The acceptance comes last because its listener shows the restart menu, which
  // should follow the restored progress.
  game.rebuildFromSave(point->value());
  store.dispatch(state::gameRestoreFromSave(state::progressOfSave(point->value())));
  store.dispatch(state::Action(state::actionTypes::reincarnationAccepted));
}

} // namespace vrw::menus
