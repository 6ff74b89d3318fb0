#pragma once

// Something that keeps a store's persisted slices somewhere lasting (storage::Persistence keeps
// them in the key-value storage). The game session owns one when it is given the means to make
// it, so that the session need not know where or how.
#include "state/store.hpp"

#include <functional>
#include <memory>

namespace vrw::state {

class StoreKeeper {
public:
  virtual ~StoreKeeper() = default;
  // Writes what is still queued and returns once it is kept.
  virtual void flush() = 0;
};

// Makes the keeper of a store, restoring what was kept before.
using StoreKeeperFactory = std::function<std::unique_ptr<StoreKeeper>(Store& store)>;

} // namespace vrw::state
