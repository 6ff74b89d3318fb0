/*
 * Checks the route from a "data:" campaign name back to a campaign: base64url text, then gzip,
 * then JSON that is plain or columnar, then normalising. The base64url and gunzip steps are first
 * tested alone on small inputs, and the later tests run the whole route. Failures up to and
 * including the JSON parsing must share one outer message with the cause chained beneath it, while
 * an unknown columnar encoding version must come through unwrapped.
 */
#include "campaign_fixtures.hpp"
#include "core/error.hpp"
#include "world/base64url.hpp"
#include "world/campaign_codec.hpp"
#include "world/campaign_data_name.hpp"
#include "world/campaign_normalise.hpp"
#include "world/gzip.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vrw::world {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::readFixture;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(Base64url, DecodesTheStandardVectorsWithAndWithoutPadding) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  // The last case covers both characters that differ from ordinary base64: - is 62, _ is 63 and 8
  // is 60, so the bits 111110 111111 111100 give the bytes fb and ff, with two zero bits left
  // over.
  for (const Case& c : {Case{"", ""}, Case{"Zg", "f"}, Case{"Zm8", "fo"}, Case{"Zm9v", "foo"},
                        Case{"Zm9vYg", "foob"}, Case{"Zm9vYmE", "fooba"},
                        Case{"Zm9vYmFy", "foobar"}, Case{"-_8", "\xfb\xff"}}) {
    EXPECT_EQ(base64urlDecode(c.text), bytesOf(c.bytes)) << c.text;
    std::string padded = c.text;
    // The outer modulo keeps complete groups unpadded: two characters gain (4 - 2) % 4 = 2 signs,
    // but four gain 4 % 4 = 0 rather than 4.
    padded.append((4 - padded.size() % 4) % 4, '=');
    EXPECT_EQ(base64urlDecode(padded), bytesOf(c.bytes)) << padded;
    EXPECT_EQ(base64urlEncode(bytesOf(c.bytes)), c.text);
  }
}

TEST(Base64url, RefusesWhatIsNotUrlSafeBase64) {
  // "Zm9vY" and "Z===" leave a single character in the last group, whose 6 bits cannot fill a
  // byte. "Zg=" has one sign too few: padding may be left out, but not given in part.
  for (const char* text : {"Zm9v+g", "Zm9v/g", "Zm 9v", "Zm9vY", "Z===", "Zg=", "=Zg="}) {
    EXPECT_THROW(base64urlDecode(text), core::Error) << text;
  }
}

TEST(Gunzip, InflatesConsecutiveMembersAndStopsAtTheBound) {
  auto data = gzipCompress("first ");
  const auto second = gzipCompress("second");
  // A gzip stream may hold several members back to back, so reading must go on after the first one
  // ends.
  data.insert(data.end(), second.begin(), second.end());
  EXPECT_EQ(gunzip(data), "first second");

  const auto zeros = gzipCompress(std::string(100000, '\0'));
  EXPECT_EQ(gunzip(zeros).size(), 100000u);
  try {
    gunzip(zeros, 4096);
    FAIL() << "inflated past the bound";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "inflated data exceeds 4096 bytes");
  }
}

TEST(Gunzip, RefusesDamagedData) {
  const auto good = gzipCompress("a campaign would go here");
  auto flipped = good;
  // The fixed gzip header takes ten bytes, so index 12 lies past it and the data is still
  // recognised as gzip.
  flipped[12] ^= 0x55;
  auto trailing = good;
  trailing.push_back('x');
  struct Case {
    std::vector<std::uint8_t> data;
    const char* message;
  };
  // A gzip member ends in eight bytes of checksum and length, so dropping six cuts into that
  // trailer. The stray byte's message is matched by its start alone, which leaves the rest of the
  // wording open.
  for (const Case& c : {Case{bytesOf("plain text"), "not gzip data"}, Case{{}, "not gzip data"},
                        Case{{good.begin(), good.end() - 6}, "gzip data is truncated"},
                        Case{flipped, "gzip data is damaged"}, Case{trailing, "gzip data is"}}) {
    try {
      gunzip(c.data);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const core::Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(DataCampaignName, DecodesTextMadeByStandardToolsAndNormalisesIt) {
  // tiny.data.txt: plain campaign JSON piped through gzip -9n and basenc --base64url.
  std::string text = readFixture("tiny.data.txt");
  // Without a padding sign, find would return npos and the loop below would run the same text
  // twice.
  ASSERT_EQ(text.back(), '=');
  for (const std::string& body : {text, text.substr(0, text.find('='))}) {
    const Campaign campaign = decodeDataCampaignName("data:" + body);
    const RoomJson& room = campaign.rooms.at("r1");
    EXPECT_EQ(room.items.at("w").config["tiles"], (json{"shield", "armour", "plain"}));
    EXPECT_THAT(room.items.at("b").config["times"], (json{{"z", 2}}));
    EXPECT_EQ(room.items.at("b1").position, (Xyz{2, 1, 0}));
  }
}

TEST(DataCampaignName, CarriesColumnarDocumentsToo) {
  Campaign source = decodeCampaignText(readFixture("small.col1.json"));
  const std::string col1 = encodeColumnar(source).dump();
  const Campaign decoded = decodeDataCampaignName("data:" + base64urlEncode(gzipCompress(col1)));
  // The text was encoded before this call, so the two sides match only if decoding does its own
  // normalising.
  normaliseCampaign(source);
  EXPECT_EQ(campaignToJson(decoded), campaignToJson(source));
  EXPECT_EQ(campaignToJson(decodeDataCampaignName(encodeDataCampaignName(source))),
            campaignToJson(source));
}

TEST(DataCampaignName, ReportsEveryDecodingFailureWithItsCause) {
  // Wraps the payload in valid gzip and base64url, so that a failure must come from the JSON
  // inside.
  const auto named = [](std::string_view payload) {
    return "data:" + base64urlEncode(gzipCompress(payload));
  };
  struct Case {
    std::string name;
    const char* cause;
  };
  // The cases move inwards through the layers: alphabet, length, gzip, JSON syntax, then the two
  // size limits. 100 brackets exceed the depth of 64, and 1,400,001 empty objects exceed the
  // million values.
  for (const Case& c : {Case{"data:Zm9v!A", "Base64url text has an invalid character at offset 4"},
                        Case{"data:Zm9vY", "cannot be complete"},
                        Case{"data:" + base64urlEncode(bytesOf("not gzip")), "not gzip data"},
                        Case{named("{\"rooms\": "), "parse error"},
                        Case{named(std::string(100, '[')), "campaign nests deeper than 64 levels"},
                        Case{named("[" + repeated("{},", 1'400'000) + "{}]"),
                             "campaign holds more than 1000000 values"}}) {
    try {
      decodeDataCampaignName(c.name);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), "error decompressing object");
      const auto chain = core::errorChain(std::current_exception());
      // The chain runs from the innermost error outwards, so its front is the original cause.
      EXPECT_THAT(chain.front(), HasSubstr(c.cause));
    }
  }
}

TEST(DataCampaignName, LeavesCampaignErrorsAsTheyAre) {
  try {
    decodeDataCampaignName("data:" + base64urlEncode(gzipCompress(R"({"_enc": "col9"})")));
    FAIL() << "accepted";
  } catch (const core::Error& e) {
    // A single matcher also demands a chain of length one, so an added "error decompressing
    // object" would fail here.
    EXPECT_THAT(core::errorChain(std::current_exception()),
                ElementsAre("unknown columnar encoding version: col9"));
  }
}

} // namespace
} // namespace vrw::world
