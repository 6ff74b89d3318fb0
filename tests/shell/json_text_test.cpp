/*
 * Checks that JSON string writing survives a round trip through an independent parser and that
 * invalid UTF-8 is refused with an error.
 */
#include "shell/json_text.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace vrw::shell {
namespace {

TEST(JsonString, ReadsBackAsTheSameText) {
  for (const std::string& text : std::vector<std::string>{
           "", "plain", "say \"hi\"", "back\\slash", "tab\tnew\nline\r", std::string("nul\0x", 5),
           "\x01\x1f", "\xC2\xA7 \xE2\x9E\xA1 \xF0\x9F\x95\xB9", R"({"saves":"{\"a\":1}"})"}) {
    std::string out = "[";
    appendJsonString(out, text);
    out += "]";
    EXPECT_EQ(nlohmann::json::parse(out)[0].get<std::string>(), text) << out;
  }
}

TEST(JsonString, RefusesTextThatIsNotUtf8) {
  // Among them are overlong forms, a surrogate, a code point above U+10FFFF, a sequence cut short
  // and a continuation byte on its own.
  for (const char* bad : {"\xff", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "ok\xE2\x9E", "\x80"}) {
    std::string out;
    EXPECT_THROW(appendJsonString(out, bad), core::Error) << ::testing::PrintToString(bad);
  }
}

} // namespace
} // namespace vrw::shell
