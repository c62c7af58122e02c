/*
 * Reads and writes JSON text for the model. Reader walks the text by byte offset. It offers peeks,
 * scalar reads and the single steps of arrays and objects: enter, next_element or next_key, colon,
 * and closing. It reports errors with a line and column. Writer builds indented text and tracks
 * the key path of the value being written, which it uses in its messages. The read_value and
 * write_value overloads map scalar kinds onto these steps. read_enum and read_tagged read enums
 * given as strings, as one-member objects or in internally tagged form. A nesting limit bounds how
 * deep containers may go.
 */
#include "core/model/json.hpp"

#include <charconv>
#include <cmath>

#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::json {

namespace {

// Past this many open arrays and objects reading stops, so that hostile input
// cannot exhaust the stack of a recursive reader.
constexpr int nesting_limit = 128;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns −1 for a byte that is not a hex digit; read_hex4 reports that as an invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Of a literal that does not fit a double: whether it is too large rather
// than too small. Decides by the decimal exponent of its first significant
// digit, which is far from zero either way.
bool too_large(std::string_view literal) {
  if (literal.front() == '-') literal.remove_prefix(1);
  const std::size_t e = literal.find_first_of("eE");
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = literal.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // The exponent is clamped at one billion, so a long run of digits cannot overflow. An exponent
    // that large decides the result by itself.
    for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
    literal = literal.substr(0, e);
  }
  const std::size_t point = std::min(literal.find('.'), literal.size());
  const std::size_t first = literal.find_first_not_of("0.");
  // A literal made only of zeros is zero, so it never counts as too large.
  if (first == std::string_view::npos) return false;
  // lead is the power of ten of the first significant digit. "123.4" gives point 3, first 0 and
  // lead 2. "0.005" gives point 1, first 4 and lead −3.
  const std::int64_t lead = first < point ? std::int64_t(point - first) - 1 : -std::int64_t(first - point);
  // "1e400" gives 0 + 400 > 0, so it is too large. "1e-400" gives −400, so it is too small, and
  // the caller reads it as zero.
  return lead + exponent > 0;
}

// An integer literal without sign, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Fails when the value exceeds 2^64 − 1 or when anything follows the digits.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The shortest text that reads back as the same double: plain from 1e-5 up to
// 1e16, with at least one digit after the point ("36.0"), scientific outside
// ("1e16", "1.5e-7").
void append_number(std::string& out, double value) {
  char buf[32];
  // With no precision given, the scientific form has the shortest digits that read back as the
  // same double, with one digit before the point.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string_view sci(buf, std::size_t(end - buf));  // "-1.25e+02"
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  const char lead = sci[0];
  // For "1e+02", e is 1, so rest is empty. For "1.25e+02", e is 4 and rest is "25".
  const std::string_view rest = e > 2 ? sci.substr(2, e - 2) : std::string_view();  // the digits after the point
  std::string_view exponent_text = sci.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // How many digits stand before the decimal point in plain notation.
  const int point = exponent + 1;
  // 1e-5 has point −4 and stays plain as "0.00001". 1e-6 (point −5) and 1e16 (point 17) are
  // written in scientific form.
  if (point <= -5 || point > 16) {
    out += lead;
    if (!rest.empty()) {
      out += '.';
      out += rest;
    }
    char digits[8];
    out += 'e';
    out.append(digits, std::to_chars(digits, digits + sizeof digits, exponent).ptr);
  } else if (point <= 0) {
    out += "0.";
    out.append(std::size_t(-point), '0');
    out += lead;
    out += rest;
  } else if (std::size_t(point) > rest.size()) {
    out += lead;
    out += rest;
    out.append(std::size_t(point) - 1 - rest.size(), '0');
    out += ".0";
  } else {
    out += lead;
    out += rest.substr(0, std::size_t(point) - 1);
    out += '.';
    out += rest.substr(std::size_t(point) - 1);
  }
}

// How a message names a number that was found.
std::string found_text(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return fmt::format("integer `{}`", {n.magnitude});
    case Number::Kind::Negative: return fmt::format("integer `-{}`", {n.magnitude});
    // Floats fall through and are printed in the same form the writer uses.
    case Number::Kind::Float: break;
  }
  std::string number;
  append_number(number, n.value);
  return fmt::format("floating point `{}`", {number});
}

std::string list_text(std::span<const std::string_view> names) {
  // One or two names read as a phrase. Three or more become a comma-separated list after "one of
  // ".
  if (names.size() == 1) return fmt::format("`{}`", {names[0]});
  if (names.size() == 2) return fmt::format("`{}` or `{}`", {names[0], names[1]});
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", {names[i]});
  }
  return out;
}

Result<std::size_t> find_name(const Reader& r, std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return r.fail(fmt::format("unknown variant `{}`, expected {}", {name, list_text(names)}));
}

// A variant name at the current byte: a string naming one of `names`.
Result<std::size_t> read_variant_name(Reader& r, std::span<const std::string_view> names) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  // A variant name must be a string. Any other value is read so that the message can name it.
  if (*c != '"') return r.invalid_type("variant identifier");
  std::string name;
  if (Status s = r.read_string(&name); !s) return s.error();
  return find_name(r, names, name);
}

Error invalid_value(const Reader& r, const std::string& found, std::string_view expected) {
  return r.fail(fmt::format("invalid value: {}, expected {}", {found, expected}));
}

}  // namespace

// ---- Reader ----

int Reader::peek() {
  while (pos_ < text_.size() && is_white(text_[pos_])) ++pos_;
  // Skips JSON whitespace first, so afterwards pos_ sits on the byte returned. The byte is widened
  // as unsigned so that a high byte is never taken for the −1 end marker.
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

Result<int> Reader::peek_value() {
  const int c = peek();
  if (c < 0) return fail_ahead("EOF while parsing a value");
  return c;
}

Error Reader::fail(std::string_view message) const {
  // Columns count the bytes of the line up to and including the last one
  // read; before the first byte of a line that is 0, shown as 1.
  const std::size_t end = std::min(pos_, text_.size());
  const std::string_view before = text_.substr(0, end);
  std::uint64_t line = 1;
  // The line is one plus the number of newlines before pos_.
  for (char c : before) line += c == '\n';
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const std::uint64_t column = std::max<std::uint64_t>(end - line_start, 1);
  return Error::message(fmt::format("{} at line {} column {}", {message, line, column}));
}

// Reports as if the byte at pos_ had already been read, so the column points at the offending byte
// rather than at the one before it. The position is clamped at the end of the text.
Error Reader::fail_ahead(std::string_view message) const {
  Reader ahead = *this;
  ahead.pos_ = std::min(pos_ + 1, text_.size());
  return ahead.fail(message);
}

// Reads the offending scalar so that the message can say what was found, for example "invalid
// type: string \"x\", expected f64". An error met while reading it is returned in its place.
Error Reader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      if (Status s = read_null(); !s) return s.error();
      found = "null";
      break;
    case 't':
    case 'f': {
      const auto value = read_bool();
      if (!value) return value.error();
      found = *value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case '"': {
      std::string value;
      if (Status s = read_string(&value); !s) return s.error();
      found = "string " + fmt::quoted(value);
      break;
    }
    case '[':
      // Containers are not read. The error points at their opening bracket.
      return fail_ahead(fmt::format("invalid type: sequence, expected {}", {expected}));
    case '{':
      return fail_ahead(fmt::format("invalid type: map, expected {}", {expected}));
    default: {
      // The byte cannot begin any JSON value.
      if (const int c = peek(); c != '-' && !is_digit(c)) return fail_ahead("expected value");
      const auto number = read_number();
      if (!number) return number.error();
      found = found_text(*number);
    }
  }
  return fail(fmt::format("invalid type: {}, expected {}", {found, expected}));
}

Status Reader::read_ident(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    // pos_ moves past the mismatched byte, so the column lands on it.
    if (text_[pos_++] != expected) return fail("expected ident");
  }
  return {};
}

Status Reader::read_null() { return read_ident("null"); }

Result<bool> Reader::read_bool() {
  // Every caller in this file has already peeked 't' or 'f', so pos_ is within the text here.
  const bool value = text_[pos_] == 't';
  if (Status s = read_ident(value ? "true" : "false"); !s) return s.error();
  return value;
}

Status Reader::scan_number() {
  const auto at = [&] { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; };
  if (at() == '-') ++pos_;
  if (at() < 0) return fail("EOF while parsing a value");
  // A leading zero may not be followed by another digit, so "01" fails at the 1.
  if (at() == '0') {
    ++pos_;
    if (is_digit(at())) return fail_ahead("invalid number");
  } else if (is_digit(at())) {
    while (is_digit(at())) ++pos_;
  } else {
    // The byte after a '-' is not a digit. It is consumed so that the column shows it.
    ++pos_;
    return fail("invalid number");
  }
  // A point needs at least one digit after it, so "1." fails.
  if (at() == '.') {
    ++pos_;
    if (at() < 0) return fail_ahead("EOF while parsing a value");
    if (!is_digit(at())) return fail_ahead("invalid number");
    while (is_digit(at())) ++pos_;
  }
  if (at() == 'e' || at() == 'E') {
    ++pos_;
    // The exponent may carry one sign, followed by at least one digit.
    if (at() == '+' || at() == '-') ++pos_;
    if (at() < 0) return fail("EOF while parsing a value");
    if (!is_digit(at())) {
      ++pos_;
      return fail("invalid number");
    }
    while (is_digit(at())) ++pos_;
  }
  return {};
}

Result<Number> Reader::read_number() {
  const std::size_t start = pos_;
  if (Status s = scan_number(); !s) return s.error();
  const std::string_view literal = text_.substr(start, pos_ - start);
  const bool negative = literal.front() == '-';
  // A literal with no point and no exponent keeps its exact magnitude beside its double value. A
  // magnitude above 2^64 − 1 falls through to the double read below.
  if (literal.find_first_of(".eE") == std::string_view::npos) {
    if (const auto magnitude = parse_magnitude(literal.substr(negative ? 1 : 0))) {
      const double value = double(*magnitude);
      // "-0" reads as the integer 0, though as a number it keeps its sign.
      if (!negative || *magnitude == 0) return Number{Number::Kind::Unsigned, *magnitude, negative ? -value : value};
      // Values down to −2^63 are Negative integers. Anything lower only fits in a float.
      if (*magnitude <= std::uint64_t(1) << 63) return Number{Number::Kind::Negative, *magnitude, -value};
      return Number{Number::Kind::Float, 0, -value};
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // On out-of-range, from_chars leaves value untouched, so the literal decides the result.
  // Overflow is an error, and underflow reads as a zero with the literal's sign.
  if (ec == std::errc::result_out_of_range) {
    if (too_large(literal)) return fail("number out of range");
    value = negative ? -0.0 : 0.0;
  }
  return Number{Number::Kind::Float, 0, value};
}

Result<char32_t> Reader::read_hex4() {
  // When fewer than four bytes remain, pos_ moves to the end so that the error is reported at the
  // end of the text.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail("EOF while parsing a string");
  }
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) return fail("invalid escape");
    value = value * 16 + char32_t(digit);
  }
  return value;
}

Status Reader::read_escape(std::string* out) {
  if (pos_ >= text_.size()) return fail("EOF while parsing a string");
  const char c = text_[pos_++];
  char plain = 0;
  switch (c) {
    case '"': case '\\': case '/': plain = c; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return fail("invalid escape");
  }
  if (plain != 0) {
    if (out) *out += plain;
    return {};
  }
  const auto unit = read_hex4();
  if (!unit) return unit.error();
  // A skipped string is only checked for its form, not for pairing.
  if (!out) return {};
  // A unit in DC00–DFFF is the second half of a pair and cannot come first.
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  // Outside D800–DFFF, the unit is already a whole code point.
  if (*unit < 0xD800 || *unit > 0xDBFF) {
    utf8::append(*out, *unit);
    return {};
  }
  for (char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    if (text_[pos_++] != expected) return fail("unexpected end of hex escape");
  }
  const auto low = read_hex4();
  if (!low) return low.error();
  if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape");
  // The pair D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  utf8::append(*out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
  return {};
}

Status Reader::read_string(std::string* out) {
  // Steps over the opening quote, which the caller has already peeked.
  ++pos_;
  if (out) out->clear();
  for (;;) {
    const std::size_t run = pos_;
    // Plain bytes are gathered into runs and appended one run at a time. A run stops at a quote, a
    // backslash or a control byte.
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
           static_cast<unsigned char>(text_[pos_]) >= 0x20) {
      ++pos_;
    }
    if (out) out->append(text_.substr(run, pos_ - run));
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    const char c = text_[pos_++];
    if (c == '"') break;
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (Status s = read_escape(out); !s) return s;
  }
  // Raw bytes are copied unchecked, so the whole result is validated once unescaping is done.
  if (out && !utf8::valid(*out)) return fail("invalid unicode code point");
  return {};
}

Status Reader::skip_scalar() {
  switch (peek()) {
    case 'n': return read_ident("null");
    case 't': return read_ident("true");
    case 'f': return read_ident("false");
    case '"': return read_string(nullptr);
    default:
      // Only a '-' or a digit can begin a number. Any other byte is not a value.
      if (const int c = peek(); c == '-' || is_digit(c)) return scan_number();
      return fail_ahead("expected value");
  }
}

// Skips one whole value of any nesting depth. It keeps an explicit stack instead of recursing.
// When depth_limited is set, the containers it opens count on top of depth_: with depth_ 120 and 7
// open, one more gives 128 and is refused.
Status Reader::skip_value(bool depth_limited) {
  struct Open {
    bool array;
    bool first;
  };
  std::vector<Open> open;
  for (;;) {
    const auto c = peek_value();
    if (!c) return c.error();
    if (*c == '[' || *c == '{') {
      if (depth_limited && depth_ + int(open.size()) + 1 >= nesting_limit) return fail_ahead("recursion limit exceeded");
      // Consumes the opening bracket. The stack records whether the next step must look for a
      // comma.
      bump();
      open.push_back({*c == '[', true});
    } else if (Status s = skip_scalar(); !s) {
      return s;
    }
    // Find where the next value starts, closing every container that ends.
    while (!open.empty()) {
      Open& top = open.back();
      const auto more = top.array ? next_element(top.first) : next_key(top.first, nullptr);
      if (!more) return more.error();
      if (*more) {
        if (!top.array) {
          // next_key has already read the key, so the colon must come before the member's value.
          if (Status s = colon(); !s) return s;
        }
        break;
      }
      // next_element and next_key leave the closing bracket in place. It is consumed here before
      // the parent container is resumed.
      bump();
      open.pop_back();
    }
    // The value is done once its outermost container closes, or at once when it was a scalar.
    if (open.empty()) return {};
  }
}

Status Reader::enter() {
  // At most nesting_limit − 1 = 127 containers may be open at once.
  if (depth_ + 1 >= nesting_limit) return fail_ahead("recursion limit exceeded");
  ++depth_;
  bump();
  return {};
}

// Returns whether another element follows. The comma is consumed, but the closing bracket is left
// for the caller. first says no comma is needed yet, and it is cleared on the first element.
Result<bool> Reader::next_element(bool& first) {
  const int c = peek();
  if (c < 0) return fail_ahead("EOF while parsing a list");
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') return fail_ahead("expected `,` or `]`");
  bump();
  const int next = peek();
  // A comma directly before ']' is refused.
  if (next == ']') return fail_ahead("trailing comma");
  if (next < 0) return fail_ahead("EOF while parsing a value");
  return true;
}

// Works like next_element for object members and also reads the key. A null key reads the key
// without keeping it.
Result<bool> Reader::next_key(bool& first, std::string* key) {
  int c = peek();
  if (c < 0) return fail_ahead("EOF while parsing an object");
  if (c == '}') return false;
  if (first) {
    first = false;
  } else {
    if (c != ',') return fail_ahead("expected `,` or `}`");
    bump();
    c = peek();
    if (c == '}') return fail_ahead("trailing comma");
    if (c < 0) return fail_ahead("EOF while parsing a value");
  }
  if (c != '"') return fail_ahead("key must be a string");
  if (Status s = read_string(key); !s) return s.error();
  return true;
}

Status Reader::colon() {
  const int c = peek();
  if (c < 0) return fail_ahead("EOF while parsing an object");
  if (c != ':') return fail_ahead("expected `:`");
  bump();
  return {};
}

// After the expected elements of a fixed-length array, only ']' may follow. A comma before ']' is
// a trailing comma. A comma before anything else, or any other byte, counts as trailing
// characters.
Status Reader::close_array() {
  const int c = peek();
  if (c < 0) return fail_ahead("EOF while parsing a list");
  if (c == ']') {
    bump();
    return {};
  }
  if (c == ',') {
    bump();
    if (peek() == ']') return fail_ahead("trailing comma");
  }
  return fail_ahead("trailing characters");
}

Status Reader::end() {
  // Only whitespace may follow the top-level value.
  if (peek() >= 0) return fail_ahead("trailing characters");
  return {};
}

// ---- Writer ----

void Writer::begin(char bracket) {
  out_ += bracket;
  levels_.push_back({bracket == '[', {}, 0});
  // first_ stays true until an entry is written, which lets end tell that a container is empty.
  first_ = true;
}

void Writer::end(char bracket) {
  // An empty container closes straight away as [] or {}. Otherwise the level is popped first, so
  // the closing bracket goes on its own line at the outer indent.
  const bool empty = first_;
  levels_.pop_back();
  if (!empty) newline_and_indent();
  out_ += bracket;
  first_ = false;
}

void Writer::newline_and_indent() {
  out_ += '\n';
  // The indent is two spaces for each open level.
  out_.append(2 * levels_.size(), ' ');
}

void Writer::key(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  // The key is kept for where, so that an error message can name the member.
  levels_.back().key = key;
  newline_and_indent();
  append_string(key);
  out_ += ": ";
}

void Writer::element() {
  if (!first_) {
    out_ += ',';
    // The index counts the commas written so far, so it is 0 for the first element.
    ++levels_.back().index;
  }
  first_ = false;
  newline_and_indent();
}

void Writer::integer(std::uint64_t value) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

Status Writer::number(double value) {
  // Written as null, a NaN or infinity could never be read back: refuse it.
  if (!std::isfinite(value)) return Error::message(fmt::format("`{}` is not a finite number", {where()}));
  append_number(out_, value);
  return {};
}

Status Writer::text(std::string_view value) {
  if (!utf8::valid(value)) return Error::message(fmt::format("`{}` is not valid UTF-8", {where()}));
  append_string(value);
  return {};
}

Status Writer::path(std::string_view value) {
  // This message names no key path.
  if (!utf8::valid(value)) return Error::message("path contains invalid UTF-8 characters");
  append_string(value);
  return {};
}

void Writer::append_string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  for (char c : value) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out_ += "\\u00";
          out_ += hex[c >> 4];
          out_ += hex[c & 0xF];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

// The key path of the value being written, as "blocks[0].rect.x".
std::string Writer::where() const {
  std::string out;
  for (const Level& level : levels_) {
    if (level.array) {
      // An array level adds its current index, and an object level adds its last key after a dot.
      out += fmt::format("[{}]", {std::uint64_t(level.index)});
    } else {
      if (!out.empty()) out += '.';
      out += level.key;
    }
  }
  return out;
}

// ---- Scalars ----

Status read_value(Reader& r, NumberKind, double& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  // Any JSON number is accepted, integers included, and stored as its double value.
  if (*c != '-' && !is_digit(*c)) return r.invalid_type("f64");
  const auto n = r.read_number();
  if (!n) return n.error();
  out = n->value;
  return {};
}

Status read_value(Reader& r, const IntegerKind& kind, std::uint64_t& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '-' && !is_digit(*c)) return r.invalid_type(kind.expected);
  const auto n = r.read_number();
  if (!n) return n.error();
  const std::string found = found_text(*n);
  // A float literal, even 3.0 or 1e2, is a type error here rather than a value error.
  if (n->kind == Number::Kind::Float) {
    return r.fail(fmt::format("invalid type: {}, expected {}", {found, kind.expected}));
  }
  // Negative values and values above kind.max are reported as invalid values.
  if (n->kind == Number::Kind::Negative || n->magnitude > kind.max) return invalid_value(r, found, kind.expected);
  out = n->magnitude;
  return {};
}

Status read_value(Reader& r, const IntegerKind& kind, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (Status s = read_value(r, kind, value); !s) return s;
  // The value is read with kind's bound as a 64-bit number, then narrowed to 32 bits.
  out = std::uint32_t(value);
  return {};
}

Status read_value(Reader& r, BoolKind, bool& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != 't' && *c != 'f') return r.invalid_type("a boolean");
  const auto value = r.read_bool();
  if (!value) return value.error();
  out = *value;
  return {};
}

Status read_value(Reader& r, const TextKind& kind, std::string& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '"') return r.invalid_type(kind.expected);
  return r.read_string(&out);
}

Status read_value(Reader& r, CharKind, char32_t& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '"') return r.invalid_type("a character");
  std::string value;
  if (Status s = r.read_string(&value); !s) return s;
  // The string must be exactly one character; "" and "ab" are both refused.
  if (utf8::length(value) != 1) return invalid_value(r, "string " + fmt::quoted(value), "a character");
  std::size_t pos = 0;
  out = utf8::next(value, pos);
  return {};
}

Status write_value(Writer& w, NumberKind, double value) { return w.number(value); }

Status write_value(Writer& w, const IntegerKind&, std::uint64_t value) {
  w.integer(value);
  return {};
}

Status write_value(Writer& w, BoolKind, bool value) {
  w.boolean(value);
  return {};
}

Status write_value(Writer& w, const TextKind& kind, const std::string& value) {
  // The two paths differ only in the message given for invalid UTF-8.
  return kind.is_path ? w.path(value) : w.text(value);
}

Status write_value(Writer& w, CharKind, char32_t value) { return w.text(utf8::encode(value)); }

// ---- Generic forms ----

Result<std::size_t> read_enum(Reader& r, std::span<const std::string_view> names) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c == '"') {
    std::string name;
    if (Status s = r.read_string(&name); !s) return s.error();
    return find_name(r, names, name);
  }
  if (*c != '{') return r.fail_ahead("expected value");
  // The one-member object form, {"mm": null}.
  if (Status s = r.enter(); !s) return s.error();
  const auto index = read_variant_name(r, names);
  if (!index) return index.error();
  if (Status s = r.colon(); !s) return s.error();
  const auto value = r.peek_value();
  if (!value) return value.error();
  if (*value != 'n') return r.invalid_type("unit");
  if (Status s = r.read_null(); !s) return s.error();
  const int close = r.peek();
  if (close < 0) return r.fail("EOF while parsing an object");
  // A second member, or anything else before '}', is refused.
  if (close != '}') return r.fail("expected value");
  r.bump();
  r.leave();
  return *index;
}

// Reads an internally tagged value. In object form the tag key may come anywhere among the
// members. In array form the tag comes first. Every other member's key and starting offset are
// recorded and the member is skipped, so the caller can read them once the variant is known.
// tagged.end is the offset just past the closing bracket.
Result<Tagged> read_tagged(Reader& r, std::string_view type, std::string_view tag_key,
                           std::span<const std::string_view> tags) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '{' && *c != '[') return r.invalid_type(fmt::format("internally tagged enum {}", {type}));
  if (Status s = r.enter(); !s) return s.error();
  Tagged tagged;
  tagged.array_form = *c == '[';
  std::optional<std::size_t> variant;
  bool first = true;
  if (tagged.array_form) {
    const auto more = r.next_element(first);
    if (!more) return more.error();
    if (!*more) {
      // Consumes ']' of an empty array before reporting the missing tag.
      r.bump();
      return missing_field(r, tag_key);
    }
    const auto index = read_variant_name(r, tags);
    if (!index) return index.error();
    variant = *index;
  }
  // Every value but the tag is kept by position: which keys count is only
  // known once the tag has been read, and it may come last.
  std::string key;
  for (;;) {
    const auto more = tagged.array_form ? r.next_element(first) : r.next_key(first, &key);
    if (!more) return more.error();
    if (!*more) break;
    if (!tagged.array_form) {
      // A second tag key is refused, whatever its value.
      if (key == tag_key && variant) return duplicate_field(r, tag_key);
      if (Status s = r.colon(); !s) return s.error();
      if (key == tag_key) {
        const auto index = read_variant_name(r, tags);
        if (!index) return index.error();
        variant = *index;
        continue;
      }
    }
    // The peek skips whitespace, so the recorded offset is the value's first byte. In array form
    // the key stays empty and members count by position.
    r.peek();
    tagged.members.emplace_back(key, r.offset());
    if (Status s = r.skip_value(true); !s) return s.error();
  }
  // The closing bracket is still unread after the loop, so it is consumed here.
  r.bump();
  tagged.end = r.offset();
  if (!variant) return missing_field(r, tag_key);
  tagged.variant = *variant;
  return tagged;
}

Error missing_field(const Reader& r, std::string_view key) {
  return r.fail(fmt::format("missing field `{}`", {key}));
}

Error duplicate_field(const Reader& r, std::string_view key) {
  return r.fail(fmt::format("duplicate field `{}`", {key}));
}

Error invalid_length(const Reader& r, std::size_t length, std::string_view expected) {
  return r.fail(fmt::format("invalid length {}, expected {}", {std::uint64_t(length), expected}));
}

std::string struct_text(std::string_view name) { return fmt::format("struct {}", {name}); }

std::string struct_length_text(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} elements", {name, std::uint64_t(count)});
}

std::string variant_length_text(std::string_view owner, std::string_view name, std::size_t count) {
  // The singular form is used for exactly one element.
  return fmt::format(count == 1 ? "struct variant {}::{} with {} element" : "struct variant {}::{} with {} elements",
                     {owner, name, std::uint64_t(count)});
}

std::string sequence_length_text(std::size_t count) {
  return fmt::format(count == 1 ? "{} element in sequence" : "{} elements in sequence", {std::uint64_t(count)});
}

}  // namespace corvane::json
