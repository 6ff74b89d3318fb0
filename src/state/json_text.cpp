/*
 * Writes JSON values as compact text, either plain or escaped once more so that it can stand
 * between the quotes of an outer JSON string, and rewrites compact JSON text into one canonical
 * form. Both writers share one recursive template whose flag picks the plain or the quoted form,
 * and they append to a caller's string as they go. The canonical rewrite is a single-pass parser
 * that copies its input to an output buffer, reformats the numbers that are not 64-bit integers
 * and reorders object members by key. Invalid UTF-8 met while writing strings, and text the parser
 * does not accept, end in a thrown core::Error.
 */
#include "state/json_text.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

namespace vrw::state {

namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto c = byte(i);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; stray
  // continuation bytes (0x80 to 0xBF) fall through to 0 as well.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lo = c == 0xE0 ? 0xA0 : 0x80; // no overlong forms
    hi = c == 0xED ? 0x9F : 0xBF; // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F would
    // pass U+10FFFF, the last code point.
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length test must come first: it keeps byte(i + 1) inside the text when a sequence is cut
  // off at the end.
  if (i + n > text.size() || byte(i + 1) < lo || byte(i + 1) > hi) {
    return 0;
  }
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return n;
}

// The letter after the backslash for the characters with a short escape, else 0.
constexpr char shortEscape(unsigned char c) {
  switch (c) {
  case '"': return '"';
  case '\\': return '\\';
  case '\n': return 'n';
  case '\t': return 't';
  case '\r': return 'r';
  case '\b': return 'b';
  case '\f': return 'f';
  default: return 0;
  }
}

// How many more bytes an ASCII character takes when escaped.
constexpr auto escapedExtra = [] {
  std::array<unsigned char, 128> extra{};
  for (unsigned c = 0; c < 0x20; ++c) {
    extra[c] = shortEscape(static_cast<unsigned char>(c)) ? 1 : 5;
  }
  extra['"'] = extra['\\'] = 1;
  return extra;
}();

// Everything written between the quotes of a string goes through here: inside the quotes '"'
// and '\\' need one more backslash. Unquoted, it is the plain text.
template <bool Quoted> void putQuoted(std::string& out, char c) {
  // For the value a"b the JSON text is "a\"b", and the quoted form is \"a\\\"b\": each quote and
  // each backslash of the JSON text gains a backslash of its own.
  if (Quoted && (c == '"' || c == '\\')) {
    out += '\\';
  }
  out += c;
}

// The content of a string value, escaped as JSON, then (quoted) escaped again for the outer
// string.
template <bool Quoted> void appendStringValue(std::string& out, std::string_view text) {
  putQuoted<Quoted>(out, '"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes that need no escape are not copied here; they stay in the run that begins at start,
    // which is appended in one go at the next escape or at the end.
    if (c < 0x80 && escapedExtra[c] == 0) {
      continue;
    }
    if (c >= 0x80) {
      const auto n = utf8Length(text, i);
      if (n == 0) {
        throw core::Error("text is not valid UTF-8");
      }
      // The loop's own ++i steps over the last byte of the sequence. Multi-byte characters stay in
      // the pending run, since neither level of escaping changes them.
      i += n - 1;
      continue;
    }
    out.append(text, start, i - start);
    putQuoted<Quoted>(out, '\\');
    if (const char e = shortEscape(c)) {
      putQuoted<Quoted>(out, e);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      // These characters are neither quotes nor backslashes, so they skip putQuoted; the backslash
      // before them has already been doubled if needed.
      out += "u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
  putQuoted<Quoted>(out, '"');
}

void appendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null"; // as JSON writers do
    return;
  }
  char buffer[32];
  // Gives the shortest text that reads back as the same double, at most 24 characters, so the
  // buffer cannot overflow.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  const std::string_view digits(buffer, static_cast<std::size_t>(r.ptr - buffer));
  out += digits;
  // 5.0 comes out as "5" and gets ".0", while 100000.0 comes out as "1e+05" and is left alone, the
  // exponent already marking it as floating-point.
  if (digits.find_first_of(".e") == std::string_view::npos) {
    out += ".0"; // read back as floating-point
  }
}

template <class I> void appendInteger(std::string& out, I v) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

void appendEscaped(std::string& out, std::string_view text, bool quotes) {
  // Two passes: count and check, then fill the exact space. Small appends per quote would
  // cost more than everything else, saves being mostly quoted names.
  std::size_t extra = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      extra += escapedExtra[c];
    } else if (const auto n = utf8Length(text, i); n > 0) {
      i += n - 1;
    } else {
      // Thrown before out is resized, so a failed call leaves the caller's string as it was.
      throw core::Error("text is not valid UTF-8");
    }
  }
  const auto at = out.size();
  // The fill below writes through a raw pointer with no bounds checks, so this size must match it
  // exactly; escapedExtra and shortEscape therefore have to change together.
  out.resize(at + text.size() + extra + (quotes ? 2 : 0));
  char* p = out.data() + at;
  if (quotes) {
    *p++ = '"';
  }
  if (extra == 0) {
    p = std::copy(text.begin(), text.end(), p);
  } else {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80 || escapedExtra[c] == 0) {
        *p++ = ch;
        continue;
      }
      *p++ = '\\';
      if (const char e = shortEscape(c)) {
        *p++ = e;
      } else {
        static constexpr char hex[] = "0123456789abcdef";
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 0xF];
      }
    }
  }
  if (quotes) {
    *p = '"';
  }
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) { appendEscaped(out, text, true); }

// Takes text that is already JSON and adds the second level of escaping, without the surrounding
// quotes. The caller puts those around the result.
std::string quotedText(std::string_view jsonText) {
  std::string out;
  appendEscaped(out, jsonText, false);
  return out;
}

namespace {

// Braces, brackets, commas, colons, numbers and the literals read the same at both levels, so they
// are appended directly and strings alone depend on Quoted. Members come out in the order of the
// json object's own map, which sorts by key.
template <bool Quoted> void appendValueText(std::string& out, const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
  case T::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      if (!first) {
        out += ',';
      }
      first = false;
      appendStringValue<Quoted>(out, key);
      out += ':';
      appendValueText<Quoted>(out, member);
    }
    out += '}';
    break;
  }
  case T::array: {
    out += '[';
    bool first = true;
    for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
      if (!first) {
        out += ',';
      }
      first = false;
      appendValueText<Quoted>(out, element);
    }
    out += ']';
    break;
  }
  case T::string: appendStringValue<Quoted>(out, value.get_ref<const std::string&>()); break;
  case T::boolean: out += value.get<bool>() ? "true" : "false"; break;
  case T::number_integer: appendInteger(out, value.get<std::int64_t>()); break;
  case T::number_unsigned: appendInteger(out, value.get<std::uint64_t>()); break;
  case T::number_float: appendNumber(out, value.get<double>()); break;
  case T::null:
  case T::discarded:
  case T::binary: out += "null"; break;
  }
}

} // namespace

void appendQuotedJsonText(std::string& out, const nlohmann::json& value) {
  appendValueText<true>(out, value);
}

// Same result as quotedText(jsonText(value)), but made in one pass without the intermediate
// string.
std::string quotedJsonText(const nlohmann::json& value) {
  std::string out;
  appendQuotedJsonText(out, value);
  return out;
}

std::string jsonText(const nlohmann::json& value) {
  std::string out;
  appendValueText<false>(out, value);
  return out;
}

} // namespace vrw::state

namespace vrw::state {

namespace {

// A recursive-descent parser over in_ that writes to out_ while it reads. Each parsing method
// starts with pos_ on the first character of its item and leaves it just past the last. No
// whitespace is skipped, so any between tokens is an error. One instance serves one run, because
// run() moves the output away, and the input must outlive it since the member keys are views into
// it.
class Canonicaliser {
public:
  explicit Canonicaliser(std::string_view in) : in_(in) { out_.reserve(in.size()); }

  std::string run() {
    value();
    if (pos_ != in_.size()) {
      fail();
    }
    return std::move(out_);
  }

private:
  struct Member {
    std::string_view key; // the raw literal, quotes and escapes included
    bool escaped = false; // its text differs from the key it reads as
    std::size_t from = 0; // the member's text in out_, key included
    std::size_t to = 0;
  };

  [[noreturn]] static void fail() { throw core::Error("not a JSON text our writers make"); }

  // The '\0' at the end of the input matches no token, so cut-off text ends in fail() without
  // separate end checks in the callers.
  char peek() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }

  void value() {
    switch (peek()) {
    case '{': object(); break;
    case '[': array(); break;
    // String values are copied as written, escapes included; they are neither decoded nor
    // re-escaped.
    case '"': out_ += stringLiteral().first; break;
    case 't': literal("true"); break;
    case 'f': literal("false"); break;
    case 'n': literal("null"); break;
    default: number();
    }
  }

  void literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) {
      fail();
    }
    out_ += word;
    pos_ += word.size();
  }

  // The literal and whether it holds escapes.
  std::pair<std::string_view, bool> stringLiteral() {
    const std::size_t from = pos_++;
    bool escaped = false;
    while (pos_ < in_.size() && in_[pos_] != '"') {
      if (in_[pos_] == '\\') {
        escaped = true;
        // Steps over the escaped character too, so that \" does not end the literal. A backslash
        // at the very end pushes pos_ past the size, which the >= test below catches.
        ++pos_;
      }
      ++pos_;
    }
    if (pos_ >= in_.size()) {
      fail();
    }
    ++pos_;
    return {in_.substr(from, pos_ - from), escaped};
  }

  void number() {
    const std::size_t from = pos_;
    bool fraction = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '.' || c == 'e' || c == 'E') {
        fraction = true;
      } else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
        // This loop merely gathers characters a number may contain; whether they form one is left
        // to from_chars, which must consume them all.
        break;
      }
      ++pos_;
    }
    if (pos_ == from) {
      fail();
    }
    const std::string_view text = in_.substr(from, pos_ - from);
    if (!fraction && fitsAnInteger(text)) {
      out_ += text;
      return;
    }
    // Our writers give the shortest exact form; dump() has its own way with exponents.
    double v = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), v);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) {
      fail();
    }
    std::array<char, 64> buffer{};
    // The routine dump() itself uses for doubles, so the digits match it: 1e+05 becomes 100000.0.
    // It is an internal of the library, so a library upgrade has to be checked against this call.
    char* end = ::nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    out_.append(buffer.data(), end);
  }

  // dump() reads whole numbers past 64 bits as floating-point ones.
  static bool fitsAnInteger(std::string_view text) {
    // 18446744073709551615 fits and keeps its text; one more overflows the unsigned read and goes
    // through double, giving 1.8446744073709552e+19.
    const char* end = text.data() + text.size();
    if (text.front() == '-') {
      std::int64_t n = 0;
      const auto read = std::from_chars(text.data(), end, n);
      return read.ec == std::errc() && read.ptr == end;
    }
    std::uint64_t n = 0;
    const auto read = std::from_chars(text.data(), end, n);
    return read.ec == std::errc() && read.ptr == end;
  }

  void array() {
    out_ += '[';
    ++pos_;
    if (peek() == ']') {
      out_ += ']';
      ++pos_;
      return;
    }
    while (true) {
      value();
      const char c = peek();
      ++pos_;
      out_ += c;
      if (c == ']') {
        return;
      }
      if (c != ',') {
        fail();
      }
    }
  }

  static std::string unescaped(std::string_view literal) {
    return nlohmann::json::parse(literal).get<std::string>();
  }

  static bool keyLess(const Member& a, const Member& b) {
    // Without escapes the raw bytes between the quotes are the key itself, so no string is built.
    // Otherwise both keys are decoded, so that the order follows the keys as read and not their
    // spelling.
    if (!a.escaped && !b.escaped) {
      return a.key.substr(1, a.key.size() - 2) < b.key.substr(1, b.key.size() - 2);
    }
    return unescaped(a.key) < unescaped(b.key);
  }

  void object() {
    const std::size_t start = out_.size();
    out_ += '{';
    ++pos_;
    if (peek() == '}') {
      out_ += '}';
      ++pos_;
      return;
    }
    // One stack of members for all the open objects: no allocation per object.
    const std::size_t base = members_.size();
    bool sorted = true;
    while (true) {
      if (peek() != '"') {
        fail();
      }
      Member m;
      m.from = out_.size();
      std::tie(m.key, m.escaped) = stringLiteral();
      if (peek() != ':') {
        fail();
      }
      ++pos_;
      out_ += m.key;
      out_ += ':';
      value();
      m.to = out_.size();
      // Nested objects have removed their own members by now, so back() is the previous member of
      // this same object. Input already in strictly rising key order skips the sort altogether.
      if (members_.size() > base && !keyLess(members_.back(), m)) {
        sorted = false;
      }
      members_.push_back(m);
      const char c = peek();
      ++pos_;
      if (c == '}') {
        break;
      }
      if (c != ',') {
        fail();
      }
      out_ += ',';
    }
    // Taken after the loop, since push_back may have moved the vector's storage and made earlier
    // iterators invalid.
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    if (!sorted) {
      // The member offsets count from the start of out_, the copy begins at start, hence the
      // subtraction below. For {"b":1,"a":2} at start 0, b spans 1 to 6 and a spans 7 to 12; out_
      // is cut back to the brace and refilled as "a":2,"b":1. Sharing one scratch_ works because
      // nested objects are finished before their parent uses it.
      scratch_.assign(out_, start);
      std::sort(first, members_.end(), keyLess);
      out_.resize(start + 1);
      for (auto m = first; m != members_.end(); ++m) {
        if (m != first) {
          out_ += ',';
        }
        out_.append(scratch_, m->from - start, m->to - m->from);
      }
    }
    // Brings the stack back to the size it had on entry, which the enclosing object relies on for
    // its own members.
    members_.erase(first, members_.end());
    out_ += '}';
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  std::vector<Member> members_;
  std::string scratch_;
};

} // namespace

std::string canonicalJsonText(std::string_view jsonText) { return Canonicaliser(jsonText).run(); }

} // namespace vrw::state
