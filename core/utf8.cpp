/*
 * Decodes, encodes, validates and repairs UTF-8 by hand, trims Unicode white space and maps case
 * one character at a time through ICU. next is the one decoder: lead_of classifies the first byte
 * and bounds the second, and valid_prefix, length, trimming, to_lower and lossy all step through
 * text with it, so its handling of malformed bytes decides how they count and replace them.
 */
#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace corvane::utf8 {

namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bounds of the second byte, which also rule out overlongs and surrogates.
struct Lead {
  // Length 0 marks a byte that cannot start a sequence; bits is the lead byte's payload.
  int length;
  char32_t bits;
  unsigned char low;
  unsigned char high;
};

// E0 needs a second byte of at least A0, refusing overlongs such as E0 80 80; ED stops at 9F, so
// surrogates cannot be encoded; F4 stops at 8F, keeping results at most U+10FFFF; C0, C1 and F5
// upward are never leads.
Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1, byte, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, char32_t(byte & 0x1F), 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0xD, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, char32_t(byte & 0x0F), 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, char32_t(byte & 0x07), 0x80, 0xBF};
  if (byte == 0xF4) return {4, 4, 0x80, 0x8F};
  return {0, 0, 0, 0};
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// ICU maps whole strings; handing it one character at a time keeps it from
// applying context rules such as the final sigma.
void append_mapped(std::string& out, char32_t ch, CaseMapping mapping) {
  UChar source[2];
  int32_t source_length = 0;
  // Two units hold any code point, one as a surrogate pair.
  U16_APPEND_UNSAFE(source, source_length, UChar32(ch));
  UChar mapped[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = mapping(mapped, 16, source, source_length, "", &status);
  // On any ICU failure the character is written unchanged.
  if (U_FAILURE(status)) {
    append(out, ch);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(mapped, i, length, c);
    append(out, char32_t(c));
  }
}

}  // namespace

char32_t next(std::string_view text, std::size_t& pos) {
  // Needs pos < text.size(); every call advances at least one byte, which keeps the callers' loops
  // finite.
  const auto first = static_cast<unsigned char>(text[pos++]);
  const Lead lead = lead_of(first);
  if (lead.length == 1) return first;
  if (lead.length == 0) return replacement;
  char32_t ch = lead.bits;
  for (int i = 1; i < lead.length; ++i) {
    // On a truncated or out-of-range byte pos stays on that byte, so only the valid prefix is
    // consumed and the byte is read again as a new lead.
    if (pos >= text.size()) return replacement;
    const auto byte = static_cast<unsigned char>(text[pos]);
    const bool in_range = i == 1 ? (byte >= lead.low && byte <= lead.high) : continuation(byte);
    if (!in_range) return replacement;
    // E2 82 AC: bits 0x2, then 0x82, then 0x20AC.
    ch = (ch << 6) | (byte & 0x3F);
    ++pos;
  }
  return ch;
}

void append(std::string& out, char32_t ch) {
  // Surrogates and values past U+10FFFF are replaced before encoding, so the output is always
  // well-formed.
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = replacement;
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

std::string encode(char32_t ch) {
  std::string out;
  append(out, ch);
  return out;
}

std::size_t valid_prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Data files are mostly ASCII: step over eight such bytes at a time.
    std::uint64_t word = 0;
    // The fast path needs eight whole bytes; a shorter tail is stepped by character.
    if (pos + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    const std::size_t start = pos;
    // Real EF BF BD bytes also decode to the replacement character, so only a replacement made
    // from other bytes marks the text invalid.
    if (next(text, pos) == replacement && text.substr(start, pos - start) != "\xEF\xBF\xBD") return start;
  }
  return pos;
}

bool valid(std::string_view text) { return valid_prefix(text) == text.size(); }

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next(text, pos);
  return count;
}

bool is_white_space(char32_t ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
         ch == 0x3000;
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t pos = begin;
    if (!is_white_space(next(text, pos))) break;
    begin = pos;
  }
  return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // end moves past each non-white character, so it ends after the last one; all-white text
    // leaves end 0 and an empty view.
    if (!is_white_space(next(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

void append_lower(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : char(ch);
    return;
  }
  append_mapped(out, ch, u_strToLower);
}

void append_upper(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : char(ch);
    return;
  }
  append_mapped(out, ch, u_strToUpper);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_lower(out, next(text, pos));
  return out;
}

std::string ascii_lower(std::string_view text) {
  // Bytes of multibyte UTF-8 sequences are all 0x80 or above, so they are never changed.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool is_alphanumeric(char32_t ch) {
  if (u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(UChar32(ch));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string lossy(std::string_view text) {
  // Valid text is copied as it is; otherwise each character is re-encoded, malformed sequences
  // becoming EF BF BD.
  if (valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) append(out, next(text, pos));
  return out;
}

}  // namespace corvane::utf8
