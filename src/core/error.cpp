/*
 * Links failures through exception pointers and flattens such a chain into messages.
 * rethrowWithContext adds an outer Error around the one being handled; the errorChain overloads
 * later walk from the outermost inward and reverse the list, and formatErrorChain joins it into
 * lines.
 */
#include "core/error.hpp"

#include <algorithm>

namespace vrw::core {

Error::Error(const std::string& message) : std::runtime_error(message) {}

Error::Error(const std::string& message, std::exception_ptr cause)
    : std::runtime_error(message), cause_(std::move(cause)) {}

void rethrowWithContext(const std::string& message) {
  throw Error(message, std::current_exception());
}

namespace {

// Rethrowing is how the type behind an exception_ptr is found. Error must be caught before
// std::exception, its base, or its cause would be lost. Only the first two handlers set `next`, so
// any other type ends the walk.
void collectOuterFirst(const std::exception_ptr& ptr, std::vector<std::string>& out) {
  // Bounded so that a cycle of causes cannot hang an error dialog.
  std::exception_ptr next = ptr;
  for (int depth = 0; next && depth < 64; ++depth) {
    std::exception_ptr current = next;
    next = nullptr;
    try {
      std::rethrow_exception(current);
    } catch (const Error& e) {
      out.emplace_back(e.what());
      next = e.cause();
    } catch (const std::nested_exception& n) {
      // std::nested_exception has no message of its own, so the cast looks for a std::exception in
      // the same object.
      if (const auto* e = dynamic_cast<const std::exception*>(&n)) {
        out.emplace_back(e->what());
      }
      next = n.nested_ptr();
    } catch (const std::exception& e) {
      out.emplace_back(e.what());
    } catch (...) {
      out.emplace_back("unknown failure");
    }
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) {
      text += '\n';
    }
    text += line;
  }
  return text;
}

} // namespace

// A null pointer gives an empty chain.
std::vector<std::string> errorChain(const std::exception_ptr& e) {
  std::vector<std::string> chain;
  collectOuterFirst(e, chain);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Takes the first message straight from `e`, then follows its cause or nested pointer.
std::vector<std::string> errorChain(const std::exception& e) {
  std::vector<std::string> chain;
  chain.emplace_back(e.what());
  if (const auto* err = dynamic_cast<const Error*>(&e)) {
    collectOuterFirst(err->cause(), chain);
  } else if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
    collectOuterFirst(nested->nested_ptr(), chain);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::string formatErrorChain(const std::exception& e) { return joinLines(errorChain(e)); }

std::string formatErrorChain(const std::exception_ptr& e) { return joinLines(errorChain(e)); }

} // namespace vrw::core
