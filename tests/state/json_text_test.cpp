/*
 * Checks the JSON text writers mostly by round trip: their output is parsed by nlohmann::json and
 * must give back the input, so the spelling of escapes stays free. The canonical form is stricter
 * and must match dump() byte for byte. Text that is not UTF-8, or not JSON where JSON is expected,
 * must throw core::Error.
 */
#include "state/json_text.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace vrw::state {
namespace {

TEST(JsonString, ReadsBackAsTheSameText) {
  for (const std::string& text : std::vector<std::string>{
           "", "plain", "say \"hi\"", "back\\slash", "tab\tnew\nline\r", std::string("nul\0x", 5),
           "\x01\x1f", "\xC2\xA7 \xE2\x9E\xA1 \xF0\x9F\x95\xB9", R"({"saves":"{\"a\":1}"})"}) {
    // appendJsonString writes its own quotes, so brackets are enough to make a document the parser
    // accepts.
    std::string out = "[";
    appendJsonString(out, text);
    out += "]";
    EXPECT_EQ(nlohmann::json::parse(out)[0].get<std::string>(), text) << out;
  }
}

TEST(JsonString, RefusesTextThatIsNotUtf8) {
  // The text that starts with "ok" breaks off inside a sequence, so checking has to reach the end
  // of the text.
  for (const char* bad : {"\xff", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "ok\xE2\x9E", "\x80"}) {
    std::string out;
    EXPECT_THROW(appendJsonString(out, bad), core::Error) << ::testing::PrintToString(bad);
    EXPECT_THROW(quotedText(bad), core::Error) << ::testing::PrintToString(bad);
  }
}

TEST(QuotedJsonText, ReadsBackAsTheSameValue) {
  const auto values = nlohmann::json::parse(R"([
    {}, [], null, true, false, 0, -7, 18446744073709551615, -9223372036854775808,
    1.0, -0.5, 0.1, 1e300, -9007199254740991.0, 1.5e-7,
    "", "say \"hi\" \\ back", "tab\tnew\nline\u0001", "\u00a7 \u27a1 \ud83d\udd79",
    {"a": {"b": [1, "two", {"c\"": null}]}, "k\\": 2.5}
  ])");
  for (const auto& v : values) {
    // appendQuotedJsonText writes just what goes between the quotes, so the caller adds both. That
    // lets it continue a string already begun.
    std::string quoted = "\"";
    appendQuotedJsonText(quoted, v);
    quoted += "\"";
    const auto text = nlohmann::json::parse(quoted).get<std::string>();
    const auto back = nlohmann::json::parse(text);
    EXPECT_EQ(back, v) << quoted;
    // nlohmann::json compares 1 and 1.0 as equal, so the type check is what catches a float
    // written without its fraction.
    EXPECT_EQ(back.type(), v.type()) << quoted;
    // The plain text is the same text before quoting: a save kept as text stores as before.
    const std::string plain = jsonText(v);
    EXPECT_EQ(nlohmann::json::parse(plain), v) << plain;
    EXPECT_EQ('"' + quotedText(plain) + '"', quoted);
  }
  std::string out;
  EXPECT_THROW(appendQuotedJsonText(out, nlohmann::json("bad \xff")), core::Error);
}

TEST(CanonicalJsonText, IsWhatDumpWritesForTheParsedValue) {
  // Members out of order at every depth, numbers as std::to_chars writes them (0.0001 as 1e-04,
  // which dump() writes 0.0001), keys with escapes that sort differently once read (a\n before
  // a\\).
  for (const std::string text : {
           R"({"z":1,"a":{"y":[{"q":0.0001,"b":1e-07}],"x":-2.5},"m":"s\"t"})",
           R"([{"b":1e+300,"a":123456789012345680000},{},[],null,true,false,"x"])",
           R"({"b\"":1,"b":2,"a\\":3,"a\n":4,"\u0001":5,"é":6,"e":7})",
           R"({"k":0.30000000000000004,"j":5e-324,"i":-1.7976931348623157e+308,"h":1.0})",
           R"({"saveTime":0,"gameState":{"t":{"x":0.1,"y":0.2}},"gameInPlay":{}})",
       }) {
    // Compared as bytes: dump() sorts members by key, so z, a, m in the first text must come out
    // as a, m, z.
    EXPECT_EQ(canonicalJsonText(text), nlohmann::json::parse(text).dump()) << text;
  }
}

TEST(CanonicalJsonText, RefusesWhatIsNotJson) {
  // "1.5.5" and "[1]]" begin with a complete value, so text left over after a value must be
  // refused too.
  for (const std::string bad :
       {"", "{", R"({"a")", R"({"a":1,})", "[1 2]", "tru", R"("open)", "{1:2}", "1.5.5", "[1]]"}) {
    EXPECT_THROW(canonicalJsonText(bad), core::Error) << bad;
  }
}

} // namespace
} // namespace vrw::state
