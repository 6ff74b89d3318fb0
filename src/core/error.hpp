#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrw::core {

// The one failure type of the game: an English message and, optionally, the failure that
// caused it. Chains are shown innermost first, so the root cause reads at the top.
class Error : public std::runtime_error {
public:
  explicit Error(const std::string& message);
  Error(const std::string& message, std::exception_ptr cause);

  const std::exception_ptr& cause() const noexcept { return cause_; }

private:
  std::exception_ptr cause_;
};

// Throws Error(message) with the exception currently being handled as its cause.
// Call only inside a catch block.
[[noreturn]] void rethrowWithContext(const std::string& message);

// The messages of a failure and its causes, innermost first. Understands Error's causes and
// std::nested_exception.
std::vector<std::string> errorChain(const std::exception& e);
std::vector<std::string> errorChain(const std::exception_ptr& e);

// The chain as lines, innermost first, for the log and for exit messages.
std::string formatErrorChain(const std::exception& e);
std::string formatErrorChain(const std::exception_ptr& e);

} // namespace vrw::core
