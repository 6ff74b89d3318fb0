#include "gfx/ticker.hpp"

#include <algorithm>

namespace vrw::gfx {

int Ticker::add(Callback callback, int priority) {
  int id = nextId_++;
  // Kept sorted: after every entry of the same or a higher priority.
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [priority](const Entry& e) { return e.priority < priority; });
  entries_.insert(at, Entry{id, priority, std::move(callback)});
  return id;
}

void Ticker::remove(int id) {
  for (auto& e : entries_) {
    if (e.id == id) {
      e.removed = true;
    }
  }
  if (!ticking_) {
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
  }
}

std::size_t Ticker::size() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; }));
}

void Ticker::start() {
  if (!started_) {
    started_ = true;
    haveLast_ = false;
  }
}

void Ticker::stop() { started_ = false; }

void Ticker::tick(double nowMs) {
  if (!started_) {
    return;
  }
  TickInfo info;
  info.nowMs = nowMs;
  info.speed = speed;
  info.elapsedMs = haveLast_ ? std::max(0.0, nowMs - lastMs_) : 0;
  double capped = minFps > 0 ? std::min(info.elapsedMs, maxElapsedMs()) : info.elapsedMs;
  info.deltaMs = capped * speed;
  lastMs_ = nowMs;
  haveLast_ = true;

  // Callbacks may add or remove entries: walk the ids present when the frame began.
  std::vector<int> ids;
  ids.reserve(entries_.size());
  for (const auto& e : entries_) {
    ids.push_back(e.id);
  }
  ticking_ = true;
  struct Done {
    Ticker& t;
    ~Done() {
      t.ticking_ = false;
      std::erase_if(t.entries_, [](const Entry& e) { return e.removed; });
    }
  } done{*this};
  for (int id : ids) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it != entries_.end() && !it->removed) {
      Callback cb = it->callback; // the entry may move if a callback adds another
      cb(info);
    }
  }
}

} // namespace vrw::gfx
