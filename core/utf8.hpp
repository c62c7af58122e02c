// UTF-8 stepping shared by the modules that walk text by character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::utf8 {

inline constexpr char32_t replacement = U'\uFFFD';

// Decodes the character at `pos` and advances `pos` past it. A malformed or
// truncated sequence yields U+FFFD and advances by the longest prefix that
// could start a valid sequence (at least one byte), as the WHATWG decoder does.
char32_t next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a character (a surrogate or a value past U+10FFFF
// is written as U+FFFD).
void append(std::string& out, char32_t ch);

std::string encode(char32_t ch);

// Whether every byte sequence is well-formed UTF-8.
bool valid(std::string_view text);
// The length of the longest start of the text that is well-formed UTF-8: it
// ends before the first malformed or truncated sequence.
std::size_t valid_prefix(std::string_view text);

// The text with every malformed sequence replaced by U+FFFD, as `next` reads
// it: how a path of arbitrary bytes is shown.
std::string lossy(std::string_view text);

// Number of characters, counting each malformed sequence as one.
std::size_t length(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t ch);

// The text without White_Space characters at either end, at its start only,
// or at its end only.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Full case mappings of one character in the root locale, without context
// rules (no final sigma): 'ß' upper-cases to "SS", 'İ' lower-cases to "i̇".
void append_lower(std::string& out, char32_t ch);
void append_upper(std::string& out, char32_t ch);

// The text lower-cased one character at a time, as append_lower does.
std::string to_lower(std::string_view text);

// ASCII letters lower-cased; every other byte is kept.
std::string ascii_lower(std::string_view text);

// Unicode Alphabetic, or a numeric general category (Nd, Nl, No).
bool is_alphanumeric(char32_t ch);

}  // namespace corvane::utf8
