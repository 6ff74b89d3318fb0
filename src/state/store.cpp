#include "state/store.hpp"

#include "core/error.hpp"

#include <algorithm>

namespace vrw::state {

void Action::wrongPayload() const {
  throw core::Error("action " + type + " does not carry the payload its reducer needs");
}

bool ActionMatch::matches(std::string_view actionType) const {
  switch (kind) {
  case Kind::any: return true;
  case Kind::exact: return actionType == text;
  case Kind::prefix: return actionType.starts_with(text);
  }
  return false;
}

Store::Store(AppState initial) : state_(std::move(initial)) {}

void Store::dispatch(const Action& action) {
  if (auto it = reducers_.find(action.type); it != reducers_.end()) {
    // All reducers work on a copy of the tree (a few pointers), committed only if none refuses.
    AppState next = state_;
    for (const auto& reducer : it->second) {
      reducer(next, action);
    }
    state_ = std::move(next);
  }
  // A listener may add or remove listeners; this action goes to those registered now.
  const auto current = listeners_;
  for (const auto& l : current) {
    const bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                        [&](const Registered& r) { return r.id == l.id; });
    if (stillThere && l.match.matches(action.type)) {
      (*l.listener)(action, *this);
    }
  }
}

Store::ListenerId Store::listen(ActionMatch match, Listener listener) {
  const auto id = nextId_++;
  listeners_.push_back({id, std::move(match), std::make_shared<Listener>(std::move(listener))});
  return id;
}

void Store::unlisten(ListenerId id) {
  std::erase_if(listeners_, [id](const Registered& r) { return r.id == id; });
}

} // namespace vrw::state
