// Character-to-glyph lookup through the Unicode subtables of 'cmap'.
#include <algorithm>

#include "core/font/sfnt.hpp"

namespace corvane::font::sfnt {

namespace {

using Lookup = std::optional<std::uint16_t>;

// Symbol subtables (platform 3, encoding 0) never serve: their codes are not
// characters.
bool unicode_subtable(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  // A platform 0 subtable is Unicode whatever its encoding. On platform 3, encoding 1 is accepted
  // in any format, while encoding 10 is accepted only in the 32-bit formats 12 and 13.
  if (platform == 0) return true;
  if (platform != 3) return false;
  return encoding == 1 || (encoding == 10 && (format == 12 || format == 13));
}

// Format 0 is 256 one-byte glyph ids from offset 6, so any code above 0xFF is unmapped.
Lookup byte_encoding(Bytes table, char32_t ch) {
  if (ch > 0xFF) return std::nullopt;
  const auto glyph = u8(table, 6 + ch);
  if (!glyph) return std::nullopt;
  return *glyph;
}

// Format 4 stores four parallel arrays of segCountX2/2 entries: end codes from 14, then a 2-byte
// pad, then start codes, deltas and range offsets. For 3 segments these begin at 14, 22, 28 and
// 34.
Lookup segment_mapping(Bytes table, char32_t ch) {
  if (ch > 0xFFFF) return std::nullopt;
  const auto seg_x2 = u16(table, 6);
  if (!seg_x2) return std::nullopt;
  const std::size_t segments = *seg_x2 / 2;
  const std::size_t ends = 14, starts = 16 + segments * 2, deltas = starts + segments * 2,
                    range_offsets = deltas + segments * 2;
  // One check requires all four arrays to lie in the table, and the unchecked dereferences below
  // rely on it.
  if (!slice(table, ends, range_offsets + segments * 2 - ends)) return std::nullopt;

  // The first segment whose end is not below the character.
  std::size_t low = 0, high = segments;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (*u16(table, ends + mid * 2) < ch) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == segments) return std::nullopt;
  const std::uint16_t start = *u16(table, starts + low * 2);
  // A character in the gap before its segment's start is unmapped.
  if (ch < start) return std::nullopt;
  const std::uint16_t delta = *u16(table, deltas + low * 2);
  const std::size_t range_at = range_offsets + low * 2;
  const std::uint16_t range_offset = *u16(table, range_at);
  // The delta is added modulo 65536: 'A' (0x41) with delta 0xFFE3 gives glyph 0x24.
  if (range_offset == 0) return std::uint16_t(ch + delta);
  // The offset counts in bytes from the range-offset entry itself, plus two bytes per character
  // past the start. A zero read there means the missing glyph and gets no delta.
  const auto glyph = u16(table, range_at + range_offset + (ch - start) * 2);
  if (!glyph) return std::nullopt;
  return *glyph == 0 ? std::uint16_t(0) : std::uint16_t(*glyph + delta);
}

// Format 6 is `count` 16-bit ids for consecutive codes from `first`, stored from offset 10.
Lookup trimmed_table(Bytes table, char32_t ch) {
  const auto first = u16(table, 6);
  const auto count = u16(table, 8);
  if (!first || !count || ch < *first || ch - *first >= *count) return std::nullopt;
  return u16(table, 10 + (ch - *first) * 2);
}

// Format 10 is the same layout with a 32-bit first code and count at 12 and 16, and ids from 20.
Lookup trimmed_array(Bytes table, char32_t ch) {
  const auto first = u32(table, 12);
  const auto count = u32(table, 16);
  if (!first || !count || ch < *first || ch - *first >= *count) return std::nullopt;
  return u16(table, 20 + std::size_t(ch - *first) * 2);
}

// Formats 12 and 13: sorted groups of (first char, last char, glyph); a
// format 12 group counts up from its glyph, a format 13 group maps every
// character to it.
Lookup groups(Bytes table, char32_t ch, bool counting) {
  const auto declared = u32(table, 12);
  if (!declared) return std::nullopt;
  // The declared count is capped to the whole 12-byte groups present, so the search cannot step
  // past the table.
  const std::size_t count = std::min<std::size_t>(*declared, tail(table, 16).size() / 12);
  std::size_t low = 0, high = count;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const std::size_t at = 16 + mid * 12;
    // The search compares each group's last character, at +4, to find the first group ending at or
    // after the character.
    if (*u32(table, at + 4) < ch) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == count) return std::nullopt;
  const std::size_t at = 16 + low * 12;
  const std::uint32_t first = *u32(table, at);
  if (ch < first) return std::nullopt;
  // The sum is done in 64 bits so it cannot wrap. A group 0x4E00–0x4EFF starting at glyph 500 maps
  // 0x4E05 to 505 in format 12 and to 500 in format 13.
  const std::uint64_t glyph = std::uint64_t(*u32(table, at + 8)) + (counting ? ch - first : 0);
  if (glyph > 0xFFFF) return std::nullopt;
  return std::uint16_t(glyph);
}

// Any other format gives nothing, so its subtable is passed over.
Lookup subtable_lookup(Bytes table, std::uint16_t format, char32_t ch) {
  switch (format) {
    case 0: return byte_encoding(table, ch);
    case 4: return segment_mapping(table, ch);
    case 6: return trimmed_table(table, ch);
    case 10: return trimmed_array(table, ch);
    case 12: return groups(table, ch, true);
    case 13: return groups(table, ch, false);
    default: return std::nullopt;
  }
}

}  // namespace

// Records are 8 bytes each from offset 4: platform, encoding, then the subtable offset. Subtables
// are tried in record order.
std::optional<std::uint16_t> glyph_index(const Face& face, char32_t ch) {
  const auto count = u16(face.cmap, 2);
  if (!count) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t record = 4 + i * 8;
    const auto platform = u16(face.cmap, record);
    const auto encoding = u16(face.cmap, record + 2);
    const auto offset = u32(face.cmap, record + 4);
    // When the offset field is out of reach, every later record is too, so the loop ends. Platform
    // and encoding lie before the offset and so were read.
    if (!offset) break;
    const Bytes table = tail(face.cmap, *offset);
    const auto format = u16(table, 0);
    if (!format || !unicode_subtable(*platform, *encoding, *format)) continue;
    // A subtable that maps the character to glyph 0 still answers, and later subtables are not
    // tried.
    if (const auto glyph = subtable_lookup(table, *format, ch)) return glyph;
  }
  return std::nullopt;
}

}  // namespace corvane::font::sfnt
