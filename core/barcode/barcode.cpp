/*
 * Turns a text into barcode modules and lays them out as rectangles inside a block's rectangle.
 * encode_symbol trims the text and dispatches on the symbology: Code 128, Code 39, EAN-13 and
 * EAN-8 are built here as one row of dark/light modules, and QR goes through qr::encode as a
 * square matrix. Each encoder also returns the human-readable form of what it encoded. Linear
 * failures come back as a Failure and are turned into an Error by linear_symbol. place sizes and
 * aligns the modules; build and render_block then attach the readable text and derive a separate
 * text block for it.
 */
#include "core/barcode.hpp"

#include <qrcodegen/qrcodegen.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "core/format.hpp"
#include "core/barcode/qr.hpp"
#include "core/utf8.hpp"

namespace corvane::barcode {

namespace {

// The display name and the payload description that linear_symbol passes to error_text for this
// symbology's failures.
struct SymbologyInfo {
  std::string_view name;
  std::string_view expectation;
};

SymbologyInfo info_of(Symbology symbology) {
  switch (symbology) {
    case Symbology::Qr: return {"QR", ""};
    case Symbology::Code128: return {"Code 128", "printable ASCII"};
    case Symbology::Code39: return {"Code 39", "digits, capitals and -. $/+%"};
    case Symbology::Ean13: return {"EAN-13", "12 digits"};
    case Symbology::Ean8: return {"EAN-8", "7 digits"};
  }
  // Reached only for a value outside the enumerators; it falls back to the QR entry, which has an
  // empty expectation.
  return {"QR", ""};
}

Error encode_error(Symbology symbology, std::string message) {
  // Every encoding error carries the symbology's display name next to the message.
  return Error{Error::BarcodeEncode{std::string(info_of(symbology).name), std::move(message)}};
}

// An encoded symbol with the text it carries, as the human-readable line shows it.
struct Symbol {
  // The module grid or row.
  Modules modules;
  // Trimmed input with Code 128 selectors removed, or the EAN number with its check digit; QR and
  // Code 39 keep the trimmed text as is.
  std::string readable;
};

struct Linear {
  // One entry per module, true for dark, in left-to-right order with no quiet zone.
  std::vector<bool> dark;
  std::string readable;
};
using LinearResult = std::variant<Linear, Failure>;

// Alternating dark and light elements, dark first, each the given number of modules wide.
void append_widths(std::vector<bool>& dark, std::string_view widths) {
  bool is_dark = true;
  for (const char w : widths) {
    // Each width is a single digit character. For example, "212222" appends 2 dark, 1 light, 2
    // dark, 2 light, 2 dark and 2 light modules, 11 in all.
    dark.insert(dark.end(), static_cast<std::size_t>(w - '0'), is_dark);
    is_dark = !is_dark;
  }
}

// Modules written out as '1' (dark) and '0' (light).
void append_bits(std::vector<bool>& dark, std::string_view bits) {
  for (const char b : bits) dark.push_back(b == '1');
}

// ---- Code 128 ----

// Bar and space widths of symbol values 0 to 105; the stop pattern follows.
constexpr std::array<std::string_view, 106> code128_patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven elements because the stop pattern includes its final bar, which makes it 13 modules wide.
constexpr std::string_view code128_stop = "2331112";

enum class CodeSet { A, B, C };

// Three code points that are never encoded; each one switches the current code set. When one comes
// first, it chooses the start code instead.
std::optional<CodeSet> code_set_selector(char32_t ch) {
  switch (ch) {
    case U'\u00C0': return CodeSet::A;
    case U'\u0181': return CodeSet::B;
    case U'\u0106': return CodeSet::C;
    default: return std::nullopt;
  }
}

// Relies on A, B and C being 0, 1 and 2, which gives start values 103, 104 and 105.
int start_value(CodeSet set) { return 103 + static_cast<int>(set); }

// The switch symbol to a set is the same from either of the other two sets.
int switch_value(CodeSet target) {
  switch (target) {
    case CodeSet::A: return 101;
    case CodeSet::B: return 100;
    case CodeSet::C: return 99;
  }
  return 100;
}

std::optional<int> code128_value(CodeSet set, char32_t ch) {
  // Set A maps control characters 0 to 31 to values 64 to 95, and 32 to 95 to values 0 to 63. Set
  // B maps 32 to 127 to values 0 to 95. Anything else, including every non-ASCII code point, has
  // no value.
  if (set == CodeSet::A && ch < 32) return static_cast<int>(ch) + 64;
  if (set == CodeSet::A && ch < 96) return static_cast<int>(ch) - 32;
  if (set == CodeSet::B && ch >= 32 && ch < 128) return static_cast<int>(ch) - 32;
  return std::nullopt;
}

bool is_digit(char32_t ch) { return ch >= '0' && ch <= '9'; }

// Symbol values from the start code through the last data symbol.
std::variant<std::vector<int>, Failure> code128_values(std::string_view text) {
  // When the text does not begin with a selector, pos stays 0, so the first character is read
  // again as data in set B.
  std::size_t pos = 0;
  std::size_t after_first = 0;
  const std::optional<CodeSet> start = code_set_selector(utf8::next(text, after_first));
  if (start) pos = after_first;
  CodeSet set = start.value_or(CodeSet::B);
  std::vector<int> values{start_value(set)};
  int pending_digit = -1;  // set C takes digits in pairs; -1 while none waits
  std::size_t data_symbols = 0;
  while (pos < text.size()) {
    const char32_t ch = utf8::next(text, pos);
    if (const auto target = code_set_selector(ch)) {
      // A selector between the two digits of a set C pair cannot be encoded, so it is rejected
      // rather than dropping the lone digit.
      if (pending_digit >= 0) return Failure::Character;
      // Selecting the set already in use adds no symbol.
      if (*target != set) values.push_back(switch_value(*target));
      set = *target;
    } else if (set == CodeSet::C) {
      if (!is_digit(ch)) return Failure::Character;
      if (pending_digit < 0) {
        pending_digit = static_cast<int>(ch - '0');
        continue;
      }
      // Two digits make one symbol. For example, "42" gives value 42.
      values.push_back(pending_digit * 10 + static_cast<int>(ch - '0'));
      pending_digit = -1;
      ++data_symbols;
    } else {
      const auto value = code128_value(set, ch);
      if (!value) return Failure::Character;
      values.push_back(*value);
      ++data_symbols;
    }
  }
  if (pending_digit >= 0) return Failure::Character;
  // A text made only of selectors yields just a start code and perhaps switches, and is reported
  // as a length failure.
  if (data_symbols == 0) return Failure::Length;
  return values;
}

// Keeps the exact UTF-8 bytes of every non-selector character, so the readable line is the input
// minus the selectors.
std::string without_selectors(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!code_set_selector(utf8::next(text, pos))) out += text.substr(start, pos - start);
  }
  return out;
}

LinearResult encode_code128(std::string_view text) {
  auto values = code128_values(text);
  if (const auto* failure = std::get_if<Failure>(&values)) return *failure;
  const auto& symbols = std::get<std::vector<int>>(values);
  // The check sums the start value plus each later value times its position, modulo 103. For
  // example, start B (104) followed by "A" (value 33) gives (104 + 33) % 103 = 34. Switch symbols
  // are weighted like data.
  int check = symbols.front();
  for (std::size_t i = 1; i < symbols.size(); ++i) check = (check + static_cast<int>(i) * symbols[i]) % 103;
  Linear out;
  // Every value is below 106 at this point: start codes are 103 to 105, switches are 99 to 101,
  // and data values are at most 99.
  for (const int value : symbols) append_widths(out.dark, code128_patterns[static_cast<std::size_t>(value)]);
  append_widths(out.dark, code128_patterns[static_cast<std::size_t>(check)]);
  append_widths(out.dark, code128_stop);
  out.readable = without_selectors(text);
  return out;
}

// ---- Code 39 ----

constexpr std::string_view code39_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Nine elements per character, bar first, the high bit first; a set bit is a wide element.
constexpr std::array<std::uint16_t, 43> code39_patterns = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109, 0x049, 0x148, 0x019, 0x118,
    0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A};
// The start and stop character, drawn on both ends but left out of the readable line.
constexpr std::uint16_t code39_asterisk = 0x094;

void append_code39(std::vector<bool>& dark, std::uint16_t pattern) {
  for (int i = 0; i < 9; ++i) {
    // Reads the nine pattern bits from bit 8 down to bit 0. Even positions are bars, and a set bit
    // makes the element two modules wide instead of one.
    const bool wide = (pattern >> (8 - i)) & 1;
    dark.insert(dark.end(), wide ? 2 : 1, i % 2 == 0);
  }
}

LinearResult encode_code39(std::string_view text) {
  Linear out;
  append_code39(out.dark, code39_asterisk);
  for (const char ch : text) {
    // Lower-case letters and any other character outside the alphabet fail the search and are
    // rejected.
    const std::size_t index = code39_alphabet.find(ch);
    if (index == std::string_view::npos) return Failure::Character;
    // A single light module separates each character from the one before it, including the first
    // from the start asterisk, and the last from the stop asterisk.
    out.dark.push_back(false);
    append_code39(out.dark, code39_patterns[index]);
  }
  out.dark.push_back(false);
  append_code39(out.dark, code39_asterisk);
  out.readable = std::string(text);
  return out;
}

// ---- EAN-13 and EAN-8 ----

// The L codes of digits 0 to 9; an R code is its complement, a G code the R code reversed.
constexpr std::array<std::string_view, 10> ean_l_codes = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                          "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the six left digits of an EAN-13 take a G code, by the first digit.
constexpr std::array<std::string_view, 10> ean13_parities = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                             "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

enum class EanCode { L, G, R };

void append_ean_digit(std::vector<bool>& dark, char digit, EanCode code) {
  // Assumes a digit; ean_number has already rejected anything else.
  const std::string_view l = ean_l_codes[static_cast<std::size_t>(digit - '0')];
  for (std::size_t i = 0; i < l.size(); ++i) {
    const char bit = code == EanCode::G ? l[l.size() - 1 - i] : l[i];
    // L uses the bits as listed. R flips every bit, and G flips the bits and reads them backwards,
    // matching the comment above the table.
    dark.push_back((bit == '1') != (code != EanCode::L));
  }
}

// Weights 3 and 1 alternate backwards from the last data digit.
char ean_check_digit(std::string_view data) {
  int sum = 0;
  // The last data digit gets weight 3. For example, the EAN-8 data "1234567" sums to
  // 7·3+6+5·3+4+3·3+2+1·3 = 60, so the check digit is (10 − 0) % 10 = 0.
  for (std::size_t i = 0; i < data.size(); ++i) sum += (data[i] - '0') * ((data.size() - 1 - i) % 2 == 0 ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The full number, check digit included, of a payload of `data_digits` digits
// with or without its check digit.
std::variant<std::string, Failure> ean_number(std::string_view text, std::size_t data_digits) {
  // Accepts the payload either with or without its check digit; any other length is a length
  // failure, even when it contains non-digits.
  if (text.size() != data_digits && text.size() != data_digits + 1) return Failure::Length;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return Failure::Character;
  const char check = ean_check_digit(text.substr(0, data_digits));
  // A supplied check digit must match the computed one; it is never silently replaced.
  if (text.size() == data_digits + 1 && text.back() != check) return Failure::Checksum;
  return std::string(text.substr(0, data_digits)) + check;
}

// Guards around two halves; `left_codes` gives the code, L or G, of each left digit.
Linear ean_symbol(std::string number, std::string_view left_digits, std::string_view right_digits,
                  std::string_view left_codes) {
  Linear out;
  // Start guard, then 7 modules per digit, the five-module centre guard, and the end guard. This
  // gives 95 modules for EAN-13 and 67 for EAN-8.
  append_bits(out.dark, "101");
  for (std::size_t i = 0; i < left_digits.size(); ++i)
    append_ean_digit(out.dark, left_digits[i], left_codes[i] == 'G' ? EanCode::G : EanCode::L);
  append_bits(out.dark, "01010");
  for (const char digit : right_digits) append_ean_digit(out.dark, digit, EanCode::R);
  append_bits(out.dark, "101");
  out.readable = std::move(number);
  return out;
}

LinearResult encode_ean13(std::string_view text) {
  auto number = ean_number(text, 12);
  if (const auto* failure = std::get_if<Failure>(&number)) return *failure;
  const std::string& digits = std::get<std::string>(number);
  // The first EAN-13 digit is not drawn as bars. It only picks the L/G pattern of digits 2 to 7,
  // and digits 8 to 13 (including the check digit) form the right half.
  const std::string_view parities = ean13_parities[static_cast<std::size_t>(digits[0] - '0')];
  return ean_symbol(digits, std::string_view(digits).substr(1, 6), std::string_view(digits).substr(7), parities);
}

LinearResult encode_ean8(std::string_view text) {
  auto number = ean_number(text, 7);
  if (const auto* failure = std::get_if<Failure>(&number)) return *failure;
  const std::string& digits = std::get<std::string>(number);
  // EAN-8 has no parity digit: four L-coded digits on the left and four R-coded digits on the
  // right, check digit included.
  return ean_symbol(digits, std::string_view(digits).substr(0, 4), std::string_view(digits).substr(4), "LLLL");
}

// ---- QR ----

// The library picks numeric, alphanumeric or byte mode from a C string, so a
// text holding a NUL byte goes whole as bytes rather than cut at the NUL.
std::vector<qrcodegen::QrSegment> qr_segments(std::string_view text) {
  // The copy into std::string provides the terminating NUL that the C-string overload needs.
  if (text.find('\0') == std::string_view::npos) return qrcodegen::QrSegment::makeSegments(std::string(text).c_str());
  return {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end()))};
}

Result<Symbol> encode_qr(std::string_view text, EcLevel level) {
  std::optional<qr::Symbol> symbol;
  try {
    symbol = qr::encode(qr_segments(text), level);
  } catch (const std::length_error&) {
    symbol.reset();  // more bytes than a segment can count: too long as well
  } catch (const std::invalid_argument&) {
    // Raised only for characters a segment mode cannot hold.
    return encode_error(Symbology::Qr, "invalid character");
  }
  if (!symbol) {
    // The count is in UTF-8 characters, not bytes, so it can differ from the byte length that the
    // QR segments actually measure.
    return encode_error(Symbology::Qr,
                        fmt::format("{} characters is more than a QR code can hold at this error correction level",
                                    {static_cast<std::uint64_t>(utf8::length(text))}));
  }
  // The matrix side comes from the symbol, and the modules are kept row by row as qr::Symbol
  // stores them.
  Modules::Matrix matrix{std::move(symbol->dark), static_cast<std::uint64_t>(symbol->size)};
  return Symbol{Modules{std::move(matrix)}, std::string(text)};
}

// ---- Encoding ----

Result<Symbol> linear_symbol(Symbology symbology, LinearResult result) {
  if (const auto* failure = std::get_if<Failure>(&result))
    return encode_error(symbology, error_text(*failure, info_of(symbology).expectation));
  auto& linear = std::get<Linear>(result);
  return Symbol{Modules{Modules::Linear{std::move(linear.dark)}}, std::move(linear.readable)};
}

Result<Symbol> encode_symbol(std::string_view text, Symbology symbology, EcLevel level) {
  // Leading and trailing whitespace never reach an encoder, so the readable line shows the trimmed
  // text.
  const std::string_view trimmed = utf8::trim(text);
  if (trimmed.empty()) return encode_error(symbology, "there is nothing to encode");
  switch (symbology) {
    case Symbology::Qr: return encode_qr(trimmed, level);
    case Symbology::Code128: return linear_symbol(symbology, encode_code128(trimmed));
    case Symbology::Code39: return linear_symbol(symbology, encode_code39(trimmed));
    case Symbology::Ean13: return linear_symbol(symbology, encode_ean13(trimmed));
    case Symbology::Ean8: return linear_symbol(symbology, encode_ean8(trimmed));
  }
  // Reached only for a symbology value outside the enumerators.
  return encode_error(symbology, error_text(Failure::Generate, ""));
}

// ---- Placing ----

// Whole points whenever a module can be at least one point wide.
double module_size(double extent, double total_modules) {
  // Written as a negated comparison so that a NaN or non-positive total gives 0 as well.
  if (!(total_modules > 0)) return 0;
  const double raw = extent / total_modules;
  // For example, a width of 200 over 115 modules gives 1.739, floored to 1. A width of 50 over 115
  // keeps the fraction 0.435, since flooring it would draw nothing.
  return raw < 1 ? raw : std::floor(raw);
}

double shift(double leftover, HAlign align) {
  // A symbol wider than its rectangle is never shifted; it starts at the rectangle's left or top
  // edge and overhangs on the other side.
  const double l = std::max(leftover, 0.0);
  switch (align) {
    case HAlign::Left:
    // Justify has no meaning for a single symbol and aligns it like Left.
    case HAlign::Justify: return 0;
    case HAlign::Center: return l * 0.5;
    case HAlign::Right: return l;
  }
  return 0;
}

double shift(double leftover, VAlign align) {
  const double l = std::max(leftover, 0.0);
  switch (align) {
    case VAlign::Top: return 0;
    case VAlign::Middle: return l * 0.5;
    case VAlign::Bottom: return l;
  }
  return 0;
}

// Calls run(begin, end) for every maximal run of dark modules in [first, last),
// with positions counted from `first`. The modules are gathered 64 to a word
// and the runs found from its changes of colour: a branch on every module
// would be mispredicted at every run.
template <class F>
void for_each_dark_run(const std::vector<bool>& dark, std::size_t first, std::size_t last, F run) {
  std::size_t begin = 0;
  bool in_run = false;
  for (std::size_t base = first; base < last; base += 64) {
    const std::size_t count = std::min<std::size_t>(64, last - base);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count; ++k) word |= std::uint64_t(dark[base + k]) << k;
    // Bit k of changes is set where module k differs from the module before it. Bit 0 compares
    // against in_run, which holds the colour of the previous word's last module. For example,
    // modules 0,1,1,0 give word 0b0110 and changes 0b1010, so one run is reported with run(1, 3).
    std::uint64_t changes = word ^ (word << 1 | (in_run ? 1 : 0));
    // Past count, the word is zero-filled, and a dark last module would otherwise show a false
    // change there. That run is closed by the next word or after the loop instead.
    if (count < 64) changes &= (std::uint64_t(1) << count) - 1;
    for (; changes != 0; changes &= changes - 1) {
      const std::size_t at = base - first + std::size_t(std::countr_zero(changes));
      if (in_run) run(begin, at);
      begin = at;
      in_run = !in_run;
    }
  }
  // Closes a run that reaches the last module.
  if (in_run) run(begin, last - first);
}

// The height of the human-readable line under the bars.
double text_strip(Rect rect, double font_size) { return std::min(font_size * 1.25, rect.height * 0.35); }

PlacedBarcode place_linear(const Modules::Linear& modules, bool with_text, double quiet, Rect rect, HAlign align_h,
                           double font_size) {
  // The quiet zone is counted in modules on each side, so it scales with the module width.
  const double u = module_size(rect.width, 2 * quiet + static_cast<double>(modules.dark.size()));
  const double width = (2 * quiet + static_cast<double>(modules.dark.size())) * u;
  const double strip = with_text ? text_strip(rect, font_size) : 0;
  const double bar_height = rect.height - strip;
  const double x0 = rect.x + shift(rect.width - width, align_h);
  PlacedBarcode out;
  out.bars.reserve(modules.dark.size() / 2 + 1);  // at most one bar in two modules
  for_each_dark_run(modules.dark, 0, modules.dark.size(), [&](std::size_t i, std::size_t j) {
    // Bars start after the left quiet zone, and each run of dark modules becomes one bar spanning
    // the full bar height.
    const double x = x0 + quiet * u + static_cast<double>(i) * u;
    out.bars.push_back({x, rect.y, static_cast<double>(j - i) * u, bar_height});
  });
  // The text rectangle runs under the whole symbol, quiet zones included. The font is reduced to
  // fit the strip, and its text stays empty until build fills it in.
  if (strip > 0) out.text = BarcodeText{"", {x0, rect.y + bar_height, width, strip}, std::min(font_size, strip / 1.25)};
  out.symbol = {x0, rect.y, width, rect.height};
  return out;
}

PlacedBarcode place_matrix(const Modules::Matrix& modules, double quiet, Rect rect, HAlign align_h, VAlign align_v) {
  const double total = 2 * quiet + static_cast<double>(modules.width);
  // The smaller side of the rectangle decides the module size, so the symbol stays square.
  const double u = module_size(std::min(rect.width, rect.height), total);
  const double side = total * u;
  const double x0 = rect.x + shift(rect.width - side, align_h);
  const double y0 = rect.y + shift(rect.height - side, align_v);
  // Rows that the list does not hold in full are left out rather than read past its end.
  const std::uint64_t rows =
      modules.width == 0 ? 0 : std::min<std::uint64_t>(modules.width, modules.dark.size() / modules.width);
  PlacedBarcode out;
  // Bars are one module tall and as wide as a horizontal run of dark modules in their row.
  out.bars.reserve(rows * ((modules.width + 1) / 2));  // at most one bar in two modules of a row
  for (std::uint64_t p = 0; p < rows; ++p) {
    const double y = y0 + quiet * u + static_cast<double>(p) * u;
    for_each_dark_run(modules.dark, p * modules.width, (p + 1) * modules.width, [&](std::size_t k, std::size_t l) {
      out.bars.push_back({x0 + quiet * u + static_cast<double>(k) * u, y, static_cast<double>(l - k) * u, u});
    });
  }
  out.symbol = {x0, y0, side, side};
  return out;
}

Block text_block_of(const Block& block, const BarcodeText& text) {
  // The text block inherits everything else from the barcode block, then takes the strip's
  // rectangle and font size. It is centred at the top and may shrink.
  Block out = block;
  out.rect = text.rect;
  out.text = text.text;
  out.size_pt = text.size;
  out.align_h = HAlign::Center;
  out.align_v = VAlign::Top;
  out.overflow = Overflow{Overflow::Shrink{4.0}};
  // Without barcode settings, render_block would refuse this block as "not a barcode".
  out.barcode.reset();
  return out;
}

}  // namespace

std::string_view name(Symbology symbology) { return info_of(symbology).name; }

Result<Modules> encode(std::string_view text, Symbology symbology, EcLevel level) {
  auto symbol = encode_symbol(text, symbology, level);
  // Same validation as build, but the readable text is dropped.
  if (!symbol) return std::move(symbol).error();
  return std::move(symbol->modules);
}

std::string error_text(Failure failure, std::string_view expectation) {
  switch (failure) {
    // The expectation completes the sentence, for example "the payload must be printable ASCII".
    case Failure::Character: return fmt::format("the payload must be {}", {expectation});
    case Failure::Length: return fmt::format("the payload is the wrong length; expected {}", {expectation});
    case Failure::Generate: return "Could not generate barcode data";
    case Failure::Checksum: return "Invalid checksum";
  }
  return "Could not generate barcode data";
}

PlacedBarcode place(const Modules& modules, const Barcode& settings, Rect rect, HAlign align_h, VAlign align_v,
                    double font_size) {
  // A zero, negative or NaN quiet zone becomes 0.
  const double quiet = settings.quiet_zone > 0 ? settings.quiet_zone : 0;
  if (const auto* matrix = std::get_if<Modules::Matrix>(&modules.kind))
    return place_matrix(*matrix, quiet, rect, align_h, align_v);
  return place_linear(std::get<Modules::Linear>(modules.kind), shows_text(settings), quiet, rect, align_h, font_size);
}

// A QR symbol never gets a readable line, whatever human_readable says.
bool shows_text(const Barcode& settings) { return settings.human_readable && settings.symbology != Symbology::Qr; }

Result<PlacedBarcode> build(std::string_view text, const Barcode& settings, Rect rect, HAlign align_h, VAlign align_v,
                            double font_size) {
  auto symbol = encode_symbol(text, settings.symbology, settings.ec_level);
  if (!symbol) return std::move(symbol).error();
  PlacedBarcode placed = place(symbol->modules, settings, rect, align_h, align_v, font_size);
  // The readable text is set only when place_linear reserved a strip for it, so an encoded form
  // such as an EAN number with its check digit replaces the empty placeholder.
  if (placed.text) placed.text->text = std::move(symbol->readable);
  return placed;
}

Result<RenderedBarcode> render_block(const Block& block, std::string_view text) {
  // The block id goes into the message so the failing block can be identified.
  if (!block.barcode) return Error::message(fmt::format("block {} is not a barcode", {block.id}));
  auto placed = build(text, *block.barcode, block.rect, block.align_h, block.align_v, block.size_pt);
  if (!placed) return std::move(placed).error();
  RenderedBarcode out{std::move(*placed), std::nullopt};
  // A text block exists only alongside a non-empty text strip.
  if (out.barcode.text) out.text_block = text_block_of(block, *out.barcode.text);
  return out;
}

std::optional<std::string> readable_line(const Block& block, std::string_view text) {
  // Applies the same tests as place_linear, so this returns a line exactly when build would show
  // one. Encoding failures give nullopt here rather than an error.
  if (!block.barcode || !shows_text(*block.barcode) || !(text_strip(block.rect, block.size_pt) > 0)) return std::nullopt;
  auto symbol = encode_symbol(text, block.barcode->symbology, block.barcode->ec_level);
  if (!symbol) return std::nullopt;
  return std::move(symbol->readable);
}

// A single line made of one piece in the default style.
std::vector<Line> line_of(std::string text) { return {Line{{Piece{SpanStyle{}, std::move(text), false}}}}; }

std::vector<Line> text_lines(const RenderedBarcode& rendered) {
  // Barcodes without a readable strip contribute no lines.
  if (!rendered.barcode.text) return {};
  return line_of(rendered.barcode.text->text);
}

}  // namespace corvane::barcode
