#pragma once

#include "core/error.hpp"

#include <functional>
#include <string>

namespace vrw::testing {

// The message of the error `f` throws, or "(no error)", for tables of failing calls.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::Error& e) {
    return e.what();
  }
  return "(no error)";
}

} // namespace vrw::testing
