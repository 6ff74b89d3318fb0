#pragma once

// The game's Markdown as plain text for a terminal: paragraphs wrapped to a width, headings
// underlined, bullets, quotes and preformatted blocks kept; sprites, which a terminal cannot
// show, left out; a link's address in angle brackets after its text.
#include <string>
#include <string_view>

namespace vrw::ui {

std::string markdownToPlainText(std::string_view markdown, int width = 78);

} // namespace vrw::ui
