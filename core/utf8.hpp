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

// Number of characters, counting each malformed sequence as one.
std::size_t length(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t ch);

// The text without White_Space characters at either end.
std::string_view trim(std::string_view text);

}  // namespace corvane::utf8
