#pragma once

// The stored form holds JSON texts inside JSON strings, whole saves among them. Writing a value
// straight into its quoted form saves writing the text and then escaping it again, which is
// most of the cost of storing a save.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vrw::state {

// Appends the text as a JSON string literal. Fails with "text is not valid UTF-8".
void appendJsonString(std::string& out, std::string_view text);

// Appends the compact JSON text of the value as it reads between the quotes of a JSON string:
// '"' + result + '"' parses to a string that parses back to an equal value (floating-point
// numbers stay floating-point). Fails with "text is not valid UTF-8".
void appendQuotedJsonText(std::string& out, const nlohmann::json& value);
std::string quotedJsonText(const nlohmann::json& value);
// The compact JSON text of the value in the same form: quotedText(jsonText(v)) is
// quotedJsonText(v). Members sorted, as dump() writes them; numbers may be written differently.
std::string jsonText(const nlohmann::json& value);
// A JSON text as it reads between the quotes of a JSON string. Fails with "text is not valid
// UTF-8".
std::string quotedText(std::string_view jsonText);

} // namespace vrw::state

namespace vrw::state {

// The JSON text as nlohmann::json's dump() writes the value it parses to: members of every
// object sorted by key, floating-point numbers in dump()'s form, everything else as it stands.
// For JSON written by our own writers (compact, no duplicate keys); fails with "not a JSON text
// our writers make" otherwise. Hashing this instead of building the value first costs a fraction.
std::string canonicalJsonText(std::string_view jsonText);

} // namespace vrw::state
