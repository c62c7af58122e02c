#include "core/data/encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <uchardet/uchardet.h>

#include <array>
#include <memory>

#include "core/utf8.hpp"

namespace corvane::data {

namespace {

constexpr std::string_view utf8_name = "UTF-8";
constexpr std::string_view utf16le_name = "UTF-16LE";
constexpr std::string_view utf16be_name = "UTF-16BE";
constexpr std::string_view windows1252_name = "windows-1252";
constexpr std::string_view iso8859_16_name = "ISO-8859-16";

// What the detector may answer, as the WHATWG encoding of the same name or
// label and the ICU converter that decodes it (none: decoded here). Answers
// missing from the table, and those the standard maps to its "replacement"
// encoding (ISO-2022-KR, ISO-2022-CN, HZ-GB-2312), fall back to windows-1252.
struct Legacy {
  std::string_view detector;
  std::string_view whatwg;
  const char* converter;
};

constexpr Legacy legacy_encodings[] = {
    {"UTF-8", utf8_name, nullptr},
    {"UTF-16LE", utf16le_name, nullptr},
    {"UTF-16BE", utf16be_name, nullptr},
    {"WINDOWS-1252", windows1252_name, nullptr},
    {"ISO-8859-16", iso8859_16_name, nullptr},  // ICU has no converter for it
    {"ISO-8859-2", "ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-9", "windows-1254", "windows-1254"},
    {"ISO-8859-11", "windows-874", "windows-874"},
    {"TIS-620", "windows-874", "windows-874"},
    {"WINDOWS-1250", "windows-1250", "windows-1250"},
    {"WINDOWS-1251", "windows-1251", "windows-1251"},
    {"WINDOWS-1253", "windows-1253", "windows-1253"},
    {"WINDOWS-1254", "windows-1254", "windows-1254"},
    {"WINDOWS-1255", "windows-1255", "windows-1255"},
    {"WINDOWS-1256", "windows-1256", "windows-1256"},
    {"WINDOWS-1257", "windows-1257", "windows-1257"},
    {"WINDOWS-1258", "windows-1258", "windows-1258"},
    {"IBM866", "IBM866", "IBM866"},
    {"KOI8-R", "KOI8-R", "KOI8-R"},
    {"MAC-CYRILLIC", "x-mac-cyrillic", "x-mac-cyrillic"},
    {"SHIFT_JIS", "Shift_JIS", "windows-31j"},
    {"EUC-JP", "EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP"},
    {"EUC-KR", "EUC-KR", "windows-949"},
    {"UHC", "EUC-KR", "windows-949"},
    {"GB18030", "gb18030", "gb18030"},
    {"BIG5", "Big5", "Big5-HKSCS"},
};

// ---- Single-byte encodings decoded here ----

using HighHalf = std::array<char16_t, 128>;  // bytes 0x80 to 0xFF

constexpr HighHalf latin1_with(std::size_t first, std::initializer_list<char16_t> chars) {
  HighHalf table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = char16_t(0x80 + i);
  for (char16_t ch : chars) table[first++ - 0x80] = ch;
  return table;
}

// Bytes 0x80 to 0x9F; the five the code page leaves open keep their C1 code.
constexpr HighHalf windows1252 = latin1_with(
    0x80, {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
           0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
           0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178});

// Bytes 0xA0 to 0xFF.
constexpr HighHalf iso8859_16 = latin1_with(
    0xA0, {0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
           0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
           0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
           0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
           0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
           0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
           0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
           0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF});

void decode_single_byte(std::string_view bytes, const HighHalf& high, std::string& out) {
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
      out += byte;
    } else {
      utf8::append(out, high[b - 0x80]);
    }
  }
}

// ---- UTF-8 and UTF-16 ----

// Appends the text of `bytes` as utf8::next reads it, up to the first
// sequence that starts at or past `end`; returns where that one starts.
// Every sequence that starts before `end` must be whole or malformed.
std::size_t decode_utf8_until(std::string_view bytes, std::size_t end, std::string& out, bool& malformed) {
  std::size_t pos = 0;
  while (pos < end) {
    const std::size_t valid = utf8::valid_prefix(bytes.substr(pos));
    out.append(bytes.substr(pos, valid));
    pos += valid;
    if (pos >= end) break;
    utf8::next(bytes, pos);
    utf8::append(out, utf8::replacement);
    malformed = true;
  }
  return pos;
}

// Where decoding may stop in `bytes` when more may follow: a sequence is at
// most four bytes long, so one that starts three bytes before the end or
// earlier is decided by the bytes at hand.
std::size_t decided_end(std::string_view bytes, bool last) {
  return last ? bytes.size() : bytes.size() - std::min<std::size_t>(bytes.size(), 3);
}

// `carry` holds the bytes of the pieces before that are not decoded yet.
void decode_utf8_piece(std::string& carry, std::string_view bytes, bool last, std::string& out, bool& malformed) {
  if (!carry.empty()) {
    // Four bytes of the piece decide every sequence that starts in the carry.
    const std::string joined = carry + std::string(bytes.substr(0, 4));
    const bool whole = last && bytes.size() <= 4;
    const std::size_t end = std::min(carry.size(), decided_end(joined, whole));
    const std::size_t pos = decode_utf8_until(joined, end, out, malformed);
    if (pos < carry.size()) {  // a piece of fewer than four bytes
      carry = joined.substr(pos);
      return;
    }
    bytes.remove_prefix(pos - carry.size());
    carry.clear();
  }
  const std::size_t pos = decode_utf8_until(bytes, decided_end(bytes, last), out, malformed);
  carry.assign(bytes.substr(pos));
}

bool is_lead_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trail_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Utf16State {
  std::optional<char16_t> lead;         // awaiting its trail surrogate
  std::optional<unsigned char> odd;     // the first byte of a unit
};

// Every unpaired surrogate is one U+FFFD, and so is an odd byte or a lead
// surrogate left at the end.
void decode_utf16_piece(Utf16State& state, std::string_view bytes, bool big_endian, bool last, std::string& out,
                        bool& malformed) {
  const auto replace = [&] {
    utf8::append(out, utf8::replacement);
    malformed = true;
  };
  const auto unit = [&](unsigned char first, unsigned char second) {
    const auto code = big_endian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    if (state.lead) {
      if (is_trail_surrogate(code)) {
        utf8::append(out, 0x10000 + ((char32_t(*state.lead) - 0xD800) << 10) + (code - 0xDC00));
        state.lead.reset();
        return;
      }
      state.lead.reset();
      replace();
    }
    if (is_lead_surrogate(code)) {
      state.lead = code;
    } else if (is_trail_surrogate(code)) {
      replace();
    } else {
      utf8::append(out, code);
    }
  };
  std::size_t i = 0;
  if (state.odd && !bytes.empty()) {
    unit(*state.odd, static_cast<unsigned char>(bytes[0]));
    state.odd.reset();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
  if (i < bytes.size()) state.odd = static_cast<unsigned char>(bytes[i]);
  if (last && (state.lead || state.odd)) {
    state.lead.reset();
    state.odd.reset();
    replace();
  }
}

// ---- Other encodings, through ICU ----

void replace_and_note(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;
  *static_cast<bool*>(const_cast<void*>(context)) = true;
  *status = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// A converter that turns malformed input into U+FFFD and notes it in
// `malformed`; none when ICU cannot open it.
Converter open_converter(const char* name, bool& malformed) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), replace_and_note, &malformed, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// `lead` holds a lead surrogate of the piece before, awaiting its trail.
void decode_icu_piece(UConverter* converter, std::optional<UChar>& lead, std::string_view bytes, bool last,
                      std::string& out, bool& malformed) {
  std::u16string units;
  if (lead) units += *lead;
  lead.reset();
  std::array<UChar, 16384> buffer;
  const char* source = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  do {
    status = U_ZERO_ERROR;
    UChar* target = buffer.data();
    ucnv_toUnicode(converter, &target, buffer.data() + buffer.size(), &source, bytes.data() + bytes.size(), nullptr,
                   last, &status);
    units.append(buffer.data(), target);
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  // Not met with the callback above; the piece is then one replacement.
  if (U_FAILURE(status)) {
    units += char16_t(0xFFFD);
    malformed = true;
  }
  std::size_t end = units.size();
  if (!last && end > 0 && is_lead_surrogate(units[end - 1])) lead = units[--end];
  for (std::size_t i = 0; i < end;) {
    UChar32 ch;
    U16_NEXT(units.data(), i, end, ch);
    utf8::append(out, char32_t(ch));
  }
}

const Legacy* legacy_by_detector_name(std::string_view name) {
  const std::string key = utf8::ascii_lower(name);
  for (const Legacy& entry : legacy_encodings) {
    if (utf8::ascii_lower(entry.detector) == key) return &entry;
  }
  return nullptr;
}

const Legacy* legacy_by_whatwg_name(std::string_view name) {
  for (const Legacy& entry : legacy_encodings) {
    if (entry.whatwg == name) return &entry;
  }
  return nullptr;
}

struct DetectorDelete {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

std::string_view guess(std::string_view bytes) {
  std::unique_ptr<uchardet, DetectorDelete> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return windows1252_name;
  uchardet_data_end(detector.get());
  const char* answer = uchardet_get_charset(detector.get());
  const Legacy* entry = legacy_by_detector_name(answer ? answer : "");
  return entry ? entry->whatwg : windows1252_name;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return utf8_name;
    case Encoding::Utf16le: return utf16le_name;
    case Encoding::Utf16be: return utf16be_name;
    case Encoding::Windows1252: return windows1252_name;
  }
  return utf8_name;
}

std::optional<std::string_view> bom_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_name;
  if (bytes.starts_with("\xFF\xFE")) return utf16le_name;
  if (bytes.starts_with("\xFE\xFF")) return utf16be_name;
  return std::nullopt;
}

std::string_view detect_encoding(std::string_view bytes) {
  if (utf8::valid(bytes)) return utf8_name;
  return guess(bytes);
}

Decoding decoding_of(std::string_view start, std::string_view encoding) {
  if (const auto marked = bom_encoding(start)) return {*marked, *marked == utf8_name ? std::size_t(3) : 2};
  return {encoding, 0};
}

struct Decoder::State {
  enum class Kind { Utf8, Utf16le, Utf16be, SingleByte, Icu };
  Kind kind = Kind::SingleByte;
  const HighHalf* table = &windows1252;
  Converter converter;
  std::string carry;           // UTF-8
  Utf16State utf16;
  std::optional<UChar> lead;   // ICU
  // Boxed with the state, so that the converter's callback keeps its address.
  bool malformed = false;
};

Decoder::Decoder(std::string_view encoding) : state_(std::make_unique<State>()) {
  using Kind = State::Kind;
  State& state = *state_;
  if (encoding == utf8_name) {
    state.kind = Kind::Utf8;
  } else if (encoding == utf16le_name) {
    state.kind = Kind::Utf16le;
  } else if (encoding == utf16be_name) {
    state.kind = Kind::Utf16be;
  } else if (encoding == iso8859_16_name) {
    state.table = &iso8859_16;
  } else if (const Legacy* entry = legacy_by_whatwg_name(encoding); entry && entry->converter) {
    state.converter = open_converter(entry->converter, state.malformed);
    if (state.converter) state.kind = Kind::Icu;
  }
}

Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

void Decoder::decode(std::string_view bytes, bool last, std::string& out) {
  using Kind = State::Kind;
  State& state = *state_;
  switch (state.kind) {
    case Kind::Utf8: return decode_utf8_piece(state.carry, bytes, last, out, state.malformed);
    case Kind::Utf16le: return decode_utf16_piece(state.utf16, bytes, false, last, out, state.malformed);
    case Kind::Utf16be: return decode_utf16_piece(state.utf16, bytes, true, last, out, state.malformed);
    case Kind::SingleByte: return decode_single_byte(bytes, *state.table, out);
    case Kind::Icu: return decode_icu_piece(state.converter.get(), state.lead, bytes, last, out, state.malformed);
  }
}

bool Decoder::malformed() const { return state_->malformed; }

Decoded decode(std::string bytes, std::string_view encoding) {
  const Decoding decoding = decoding_of(bytes, encoding);
  bytes.erase(0, decoding.mark);
  if (decoding.encoding == utf8_name && utf8::valid(bytes)) return {std::move(bytes), false};
  Decoder decoder(decoding.encoding);
  Decoded out;
  out.text.reserve(bytes.size());
  decoder.decode(bytes, true, out.text);
  out.malformed = decoder.malformed();
  return out;
}

std::uint64_t count_replacements(std::string_view text) {
  std::uint64_t count = 0;
  for (std::size_t pos = text.find("\xEF\xBF\xBD"); pos != std::string_view::npos;
       pos = text.find("\xEF\xBF\xBD", pos + 3)) {
    ++count;
  }
  return count;
}

}  // namespace corvane::data
