// Writes the man page varrowind.6 from the README, so the two never tell different stories:
// the opening paragraph, the "Command line" section (its usage lines, the options table, the
// text about playing, the tools table) and "Where saves live".
//
//   man_page README.md VERSION varrowind.6
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Section {
  std::string title;
  std::vector<std::string> lines;
};

std::vector<Section> sections(std::istream& in) {
  // The untitled first section takes whatever precedes the first "## " heading, so the result is
  // never empty and run may call front() on it. Deeper headings such as "### " stay as ordinary
  // lines.
  std::vector<Section> out{{"", {}}};
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      out.push_back({line.substr(3), {}});
    } else {
      out.back().lines.push_back(line);
    }
  }
  return out;
}

// A UTF-8 sequence starting at md[i] as a roff glyph escape, \[u00E9]; i moves past it.
std::string unicodeEscape(const std::string& md, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(md[k]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (i + length > md.size()) {
    // The sequence is cut off by the end of the text. i stays where it is, and the caller's loop
    // steps over this one byte.
    return "?";
  }
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // 0xC3 0xA9 that is 3, then 3 << 6 | 0x29 = 0xE9.
  unsigned long cp = lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // Stops on the last byte, not after it, because the loop in roffInline adds one more.
  i += length - 1;
  char hex[16];
  std::snprintf(hex, sizeof hex, "\\[u%04lX]", cp);
  return hex;
}

// Text for roff: backslashes and hyphens escaped, `code` in bold, emphasis marks dropped, and
// letters beyond ASCII as glyph escapes.
std::string roffInline(const std::string& md) {
  std::string out;
  // Stars are dropped only outside code; the other escapes apply inside it too.
  bool code = false;
  for (std::size_t i = 0; i < md.size(); ++i) {
    const char c = md[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += unicodeEscape(md, i);
    } else if (c == '\\' && i + 1 < md.size() && md[i + 1] == '|') {
      // Tested before the lone backslash below, which would otherwise print a backslash in front
      // of the bar.
      out += '|';
      ++i;
    } else if (c == '`') {
      code = !code;
      out += code ? "\\fB" : "\\fR";
    } else if (c == '*' && !code) {
      if (i + 1 < md.size() && md[i + 1] == '*') {
        ++i;
      }
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A line of roff text may not start with a control character.
std::string textLine(const std::string& s) {
  // The roff escape \& prints nothing but takes the first column, so a line such as ".config" is
  // shown as text and not read as a request.
  return !s.empty() && (s[0] == '.' || s[0] == '\'') ? "\\&" + s : s;
}

// Cells of a Markdown table row; "\|" stays inside its cell.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      // The backslash is kept for roffInline, which later turns the pair into a plain bar.
      cell += "\\|";
      ++i;
    } else if (row[i] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  std::vector<std::string> trimmed;
  // A row begins with a bar, so the first piece is the empty text before it and is skipped. "| a |
  // b |" splits into "", " a " and " b " and yields a and b; text after the last bar is not kept.
  for (std::size_t i = 1; i < out.size(); ++i) {
    const auto a = out[i].find_first_not_of(' ');
    const auto b = out[i].find_last_not_of(' ');
    trimmed.push_back(a == std::string::npos ? "" : out[i].substr(a, b - a + 1));
  }
  return trimmed;
}

bool isTableRow(const std::string& line) { return line.starts_with("|"); }
bool isRule(const std::string& line) {
  return line.starts_with("|---") || line.starts_with("| ---");
}

class Page {
public:
  std::ostringstream out;

  void paragraphs(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    // Tells whether the current paragraph has had its .PP. A blank line or an indented one closes
    // it, so the next plain line starts a new paragraph.
    bool open = false;
    for (std::size_t i = from; i < to; ++i) {
      const std::string& l = lines[i];
      if (l.empty()) {
        open = false;
        continue;
      }
      if (l.starts_with("    ")) {
        // Each line indented by four spaces becomes its own unfilled block, so roff does not join
        // it to its neighbours.
        out << ".PP\n.nf\n" << textLine(roffInline(l.substr(4))) << "\n.fi\n";
        open = false;
        continue;
      }
      if (!open) {
        out << ".PP\n";
        open = true;
      }
      out << textLine(roffInline(l)) << "\n";
    }
  }
  // Returns the number of table rows written.
  int table(const std::vector<std::string>& lines, std::size_t& i) {
    int rows = 0;
    bool header = true;
    // i belongs to the caller and ends on the first line after the table, where run carries on. If
    // it does not start on a table row, nothing is written and the count is 0.
    for (; i < lines.size() && isTableRow(lines[i]); ++i) {
      if (isRule(lines[i])) {
        continue;
      }
      // The first row that is not a rule holds the column titles.
      if (header) {
        header = false;
        continue;
      }
      const auto c = cells(lines[i]);
      if (c.size() < 2) {
        continue;
      }
      std::string term = c[0];
      // A term without any code marks is wrapped in them, so that roffInline sets it in bold like
      // the others.
      if (term.find('`') == std::string::npos) {
        term = "`" + term + "`";
      }
      out << ".TP\n" << textLine(roffInline(term)) << "\n" << textLine(roffInline(c[1])) << "\n";
      ++rows;
    }
    return rows;
  }
};

// The pointer leads into the given vector and is good only while that vector lives unchanged. Of
// two sections with the same title the first is found.
const Section* find(const std::vector<Section>& all, const std::string& title) {
  for (const auto& s : all) {
    if (s.title == title) {
      return &s;
    }
  }
  return nullptr;
}

// Builds the whole page in memory and opens the output only after the checks, so a README that
// fails them leaves an earlier page in place. The index i moves once through the "Command line"
// section: usage lines, options table, text about playing, commands table, then the rest.
int run(const std::string& readme, const std::string& version, const std::string& outPath) {
  std::ifstream in(readme);
  if (!in) {
    std::cerr << "man_page: could not open " << readme << "\n";
    return 1;
  }
  const auto all = sections(in);
  const Section* commandLine = find(all, "Command line");
  if (commandLine == nullptr) {
    std::cerr << "man_page: " << readme << " has no \"## Command line\" section\n";
    return 1;
  }
  Page page;
  auto& out = page.out;
  out << ".\\\" Generated from README.md by tools/man_page; edit the README instead.\n"
      << ".TH VARROWIND 6 \"\" \"Varrowind " << version << "\" \"Games\"\n"
      << ".SH NAME\nvarrowind \\- an isometric arcade adventure for Quib and Dorl\n"
      << ".SH SYNOPSIS\n";
  const auto& lines = commandLine->lines;
  std::size_t i = 0;
  for (; i < lines.size() && !isTableRow(lines[i]); ++i) {
    if (lines[i].starts_with("    ")) {
      std::string usage = lines[i].substr(4);
      // Three spaces in a row separate the usage from a remark after it; only the part before them
      // goes into the synopsis.
      const auto gap = usage.find("   ");
      if (gap != std::string::npos) {
        usage = usage.substr(0, gap);
      }
      out << textLine(roffInline(usage)) << "\n.br\n";
    }
  }
  out << ".SH DESCRIPTION\n";
  const Section& intro = all.front();
  // Skips blank lines and the "# " title, then takes lines up to the next blank one: the opening
  // paragraph alone.
  std::size_t start = 0;
  while (start < intro.lines.size() &&
         (intro.lines[start].empty() || intro.lines[start].starts_with("# "))) {
    ++start;
  }
  std::size_t end = start;
  while (end < intro.lines.size() && !intro.lines[end].empty()) {
    ++end;
  }
  page.paragraphs(intro.lines, start, end);
  out << ".SH OPTIONS\n";
  int rows = page.table(lines, i);
  const std::size_t textFrom = i;
  while (i < lines.size() && !isTableRow(lines[i])) {
    ++i;
  }
  // The line that introduces the tools' table belongs to it, not to the text about playing.
  std::size_t textTo = i;
  // Only textTo moves back; i stays on the commands table for the next call of table. The blank
  // lines have to go first, or the line ending in a colon would not be the last one.
  while (textTo > textFrom && lines[textTo - 1].empty()) {
    --textTo;
  }
  if (textTo > textFrom && lines[textTo - 1].ends_with(":")) {
    --textTo;
  }
  out << ".SH PLAYING\n";
  page.paragraphs(lines, textFrom, textTo);
  out << ".SH COMMANDS\n";
  const int commands = page.table(lines, i);
  rows += commands;
  page.paragraphs(lines, i, lines.size());
  if (const Section* saves = find(all, "Where saves live")) {
    out << ".SH FILES\n";
    page.paragraphs(saves->lines, 0, saves->lines.size());
  }
  out << ".SH SEE ALSO\n\\fBvarrowind manual\\fR prints the game's manual, page by page.\n";
  // rows counts both tables, so it equals commands exactly when the options table gave nothing.
  // With 5 options and 3 commands it is 8 against 3, and the page is written.
  if (commands == 0 || rows == commands) {
    std::cerr << "man_page: the \"Command line\" section of " << readme
              << " needs a table of options and a table of commands\n";
    return 1;
  }
  std::ofstream file(outPath);
  file << out.str();
  // Flushing pushes buffered text out now, so a failed write is reported here instead of being
  // lost when the stream closes.
  if (!file.flush()) {
    std::cerr << "man_page: could not write " << outPath << "\n";
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: man_page README.md VERSION OUT.6\n";
    return 2;
  }
  return run(argv[1], argv[2], argv[3]);
}
