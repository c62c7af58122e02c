// A bounds-checked reader for the sfnt tables that fitting and embedding
// read: the table directory (single faces and collections), head, hhea,
// maxp, OS/2, post, name, cmap, hmtx and kern. Every read past the end of a
// table answers nothing, so any bytes give a face or a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::font::sfnt {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads; nothing when the value is not all there. Inline: kerning
// and character-map searches make many of them per character.
inline std::optional<std::uint8_t> u8(Bytes bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  return bytes[at];
}

inline std::optional<std::uint16_t> u16(Bytes bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

inline std::optional<std::int16_t> i16(Bytes bytes, std::size_t at) {
  const auto value = u16(bytes, at);
  if (!value) return std::nullopt;
  return std::int16_t(*value);
}

inline std::optional<std::uint32_t> u32(Bytes bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
         std::uint32_t(bytes[at + 3]);
}

// The `length` bytes from `at`, or nothing when they are not all there.
inline std::optional<Bytes> slice(Bytes bytes, std::size_t at, std::size_t length) {
  if (at > bytes.size() || bytes.size() - at < length) return std::nullopt;
  return bytes.subspan(at, length);
}

// The bytes from `at` to the end; empty past the end.
inline Bytes tail(Bytes bytes, std::size_t at) { return at >= bytes.size() ? Bytes() : bytes.subspan(at); }

// Why a face could not be parsed; each has one fixed text.
enum class Failure { Malformed, UnknownMagic, IndexOutOfBounds, Head, Hhea, Maxp };
std::string_view failure_text(Failure failure);

// One face: views into the file's bytes (which must outlive it) and the few
// values every face must have. An absent table is an empty view.
struct Face {
  Bytes cmap, hmtx, kern, name, os2, post;
  std::uint16_t units_per_em = 0;  // never 0
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::int16_t ascender = 0, descender = 0;
  std::uint16_t glyph_count = 0;
  std::uint16_t h_metric_count = 0;
};

// The number of faces in a file: a collection's count, clamped to the
// offsets the file can hold; 1 for anything else.
std::uint32_t face_count(Bytes file);

std::variant<Face, Failure> parse(Bytes file, std::uint32_t index);

// Whether face `index` has CFF outlines ('CFF ' or 'CFF2' table) rather than
// TrueType ones; false when its table directory cannot be read.
bool has_cff(Bytes file, std::uint32_t index);
// Whether face `index` has CFF2 outlines, which PDF readers do not take.
bool has_cff2(Bytes file, std::uint32_t index);

// Face `index` of a collection as a font file of its own: its own table
// directory and a copy of each of its tables. Nothing when the file is not a
// collection or does not hold that face whole.
std::optional<std::vector<std::uint8_t>> extract_face(Bytes file, std::uint32_t index);

// The glyph of a character from the first Unicode subtable of 'cmap' that
// maps it; glyph 0 counts as a mapping.
std::optional<std::uint16_t> glyph_index(const Face& face, char32_t ch);

// Horizontal advance in font units; nothing when 'hmtx' cannot give it.
std::optional<std::uint16_t> advance(const Face& face, std::uint16_t glyph);

// Pair kerning in font units from the first horizontal, non-variable 'kern'
// subtable (formats 0, 2 and 3) that has a value for the pair.
std::optional<std::int16_t> kerning(const Face& face, std::uint16_t left, std::uint16_t right);

// A 'name' string: the first Unicode record with text, else the first
// printable-ASCII record of any platform.
std::optional<std::string> name_string(const Face& face, std::uint16_t name_id);

struct Style {
  bool bold = false;
  bool italic = false;
};
Style style(const Face& face);

// 'post' values; nothing without a table of at least 32 bytes.
struct Post {
  double italic_angle = 0;
  std::int16_t underline_position = 0;
  std::int16_t underline_thickness = 0;
  bool fixed_pitch = false;
};
std::optional<Post> post(const Face& face);

// OS/2 sCapHeight, present from version 2 in a table of at least 90 bytes.
std::optional<std::int16_t> cap_height(const Face& face);

}  // namespace corvane::font::sfnt
