#pragma once

// Quoting a JSON text as a JSON string: the stored form holds whole saves that way, so this is
// most of the cost of writing one and is done without going through a JSON value.
#include <string>
#include <string_view>

namespace vrw::shell {

// Appends the text as a JSON string literal. Fails with "text is not valid UTF-8".
void appendJsonString(std::string& out, std::string_view text);

} // namespace vrw::shell
