/*
 * Wraps one failure in layers of context and reads it back as a list of messages, innermost cause
 * first. The two helpers give a two-level chain, to which the first test adds a third level. The
 * other tests cover plain standard nesting, a lone error and a null pointer.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

using vrw::core::Error;
using vrw::core::errorChain;
using vrw::core::formatErrorChain;

namespace {

void failDeep() { throw std::runtime_error("disk unreadable"); }

void failMiddle() {
  try {
    failDeep();
  } catch (...) {
    vrw::core::rethrowWithContext("failed to load sheet");
  }
}

} // namespace

TEST(ErrorChain, InnermostCauseComesFirst) {
  try {
    try {
      failMiddle();
    } catch (...) {
      vrw::core::rethrowWithContext("failed to start game");
    }
    FAIL() << "no throw";
  } catch (const Error& e) {
    EXPECT_EQ(errorChain(e), (std::vector<std::string>{"disk unreadable", "failed to load sheet",
                                                       "failed to start game"}));
    EXPECT_EQ(formatErrorChain(e), "disk unreadable\nfailed to load sheet\nfailed to start game");
    EXPECT_EQ(formatErrorChain(std::make_exception_ptr(e)), formatErrorChain(e));
  }
}

TEST(ErrorChain, UnderstandsStdNestedExceptions) {
  try {
    try {
      throw std::logic_error("inner");
    } catch (...) {
      // std::throw_with_nested picks up the exception being handled, so it has to run inside this
      // catch block to keep "inner".
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(errorChain(e), (std::vector<std::string>{"inner", "outer"}));
  }
}

TEST(ErrorChain, SingleErrorHasItsOwnMessageOnly) {
  EXPECT_EQ(errorChain(Error("alone")), std::vector<std::string>{"alone"});
  // A null exception_ptr gives an empty chain rather than an error.
  EXPECT_TRUE(errorChain(std::exception_ptr{}).empty());
}
