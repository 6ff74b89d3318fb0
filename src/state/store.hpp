#pragma once

// The application state store: one tree of named slices (AppState), changed only by dispatched
// actions. An action's type is "slice/name" ("global/clearAllData" for the one every slice
// hears) and its payload is any copyable value, empty when the action carries none.
//
// Reducers are pure: each changes a draft copy of one slice from the action and nothing else
// (no I/O, no clock, no dispatch). Slices are immutable and shared, so copying the state or
// keeping an old slice around is cheap; a slice that a reducer leaves equal keeps its identity,
// which is how listeners and persistence tell what changed. A reducer that throws refuses the
// action: the state stays as it was, for every slice, and the error reaches the dispatcher.
//
// Listeners run after the reducers, in registration order, and may dispatch further actions.
//
//   store.addReducer<DebugSlice>("debug/cheatsToggled", &AppState::debug,
//                                [](DebugSlice& d, const Action&) { d.cheatsOn = !d.cheatsOn; });
//   store.listen(ActionMatch::type(actionTypes::gameOver), [](const Action&, Store& s) {
//     s.dispatch(savedGameRemoved(*s.state().gameInPlay->gameInPlay.campaignLocator));
//   });
//   store.dispatch(Action{"debug/cheatsToggled"});
//   bool on = store.state().debug->cheatsOn;       // selectors are plain functions of AppState
#include "state/app_state.hpp"

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrw::state {

struct Action {
  std::string type;
  std::any payload;

  Action() = default;
  explicit Action(std::string_view t) : type(t) {}
  template <class T> Action(std::string_view t, T p) : type(t), payload(std::move(p)) {}

  // Fails, refusing the action, when the payload is missing or of another type.
  template <class T> const T& get() const {
    if (const T* p = std::any_cast<T>(&payload)) {
      return *p;
    }
    wrongPayload();
  }
  template <class T> const T* getIf() const { return std::any_cast<T>(&payload); }

private:
  [[noreturn]] void wrongPayload() const;
};

// Which actions a listener hears: all, one type, or every type with a prefix ("savedGames/").
struct ActionMatch {
  enum class Kind { any, exact, prefix };
  Kind kind = Kind::any;
  std::string text;

  static ActionMatch any() { return {}; }
  static ActionMatch type(std::string_view t) { return {Kind::exact, std::string(t)}; }
  static ActionMatch prefix(std::string_view p) { return {Kind::prefix, std::string(p)}; }
  bool matches(std::string_view actionType) const;
};

template <class T> using SliceMember = std::shared_ptr<const T> AppState::*;

class Store {
public:
  using Listener = std::function<void(const Action&, Store&)>;
  using ListenerId = std::size_t;

  explicit Store(AppState initial);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const AppState& state() const { return state_; }
  void dispatch(const Action& action);

  template <class T>
  void addReducer(std::string_view type, SliceMember<T> slice,
                  std::function<void(T&, const Action&)> reducer) {
    reducers_[std::string(type)].push_back(
        [slice, reducer = std::move(reducer)](AppState& next, const Action& action) {
          T draft = *(next.*slice);
          reducer(draft, action);
          if constexpr (std::equality_comparable<T>) {
            if (draft == *(next.*slice)) {
              return;
            }
          }
          next.*slice = std::make_shared<const T>(std::move(draft));
        });
  }

  ListenerId listen(ActionMatch match, Listener listener);
  void unlisten(ListenerId id);

private:
  struct Registered {
    ListenerId id;
    ActionMatch match;
    std::shared_ptr<Listener> listener;
  };

  AppState state_;
  std::unordered_map<std::string, std::vector<std::function<void(AppState&, const Action&)>>>
      reducers_;
  std::vector<Registered> listeners_;
  ListenerId nextId_ = 1;
};

} // namespace vrw::state
