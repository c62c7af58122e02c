// Pair kerning from the 'kern' table, in its OpenType (version 0) and Apple
// (version 1) layouts.
#include <algorithm>

#include "core/font/sfnt.hpp"

namespace corvane::font::sfnt {

namespace {

using Value = std::optional<std::int16_t>;

struct Subtable {
  Bytes bytes;  // from the subtable's header on, as its offsets count
  std::size_t header = 0;
  std::uint8_t format = 0;
  bool horizontal = false;
  bool variable = false;
};

// A sorted list of (left, right, value), searched by bisection.
Value pair_list(const Subtable& sub, std::uint16_t left, std::uint16_t right) {
  const auto declared = u16(sub.bytes, sub.header);
  if (!declared) return std::nullopt;
  const std::size_t pairs = sub.header + 8;
  // Large OpenType subtables overflow their 16-bit length; the pair count is
  // what the font means, bounded by the bytes there are.
  const std::size_t count = std::min<std::size_t>(*declared, tail(sub.bytes, pairs).size() / 6);
  const std::uint32_t wanted = std::uint32_t(left) << 16 | right;
  std::size_t low = 0, high = count;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const std::uint32_t key = *u32(sub.bytes, pairs + mid * 6);
    if (key == wanted) return i16(sub.bytes, pairs + mid * 6 + 4);
    if (key < wanted) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

// A class table: first glyph, glyph count, then one u16 class per glyph.
std::optional<std::uint16_t> class_of(Bytes bytes, std::size_t table, std::uint16_t glyph) {
  const auto first = u16(bytes, table);
  const auto count = u16(bytes, table + 2);
  if (!first || !count || glyph < *first || glyph - *first >= *count) return std::nullopt;
  return u16(bytes, table + 4 + std::size_t(glyph - *first) * 2);
}

// Class values are byte offsets from the subtable's start, the left ones
// already multiplied by the row width; their sum addresses the value.
Value class_array(const Subtable& sub, std::uint16_t left, std::uint16_t right) {
  const auto left_table = u16(sub.bytes, sub.header + 2);
  const auto right_table = u16(sub.bytes, sub.header + 4);
  const auto array = u16(sub.bytes, sub.header + 6);
  if (!left_table || !right_table || !array) return std::nullopt;
  const std::size_t row = class_of(sub.bytes, *left_table, left).value_or(0);
  const std::size_t column = class_of(sub.bytes, *right_table, right).value_or(0);
  if (row < *array) return std::nullopt;
  return i16(sub.bytes, row + column);
}

// Byte classes for both sides index a table of value indices.
Value class_index(const Subtable& sub, std::uint16_t left, std::uint16_t right) {
  const Bytes body = tail(sub.bytes, sub.header);
  const auto glyphs = u16(body, 0);
  const auto values = u8(body, 2);
  const auto left_classes = u8(body, 3);
  const auto right_classes = u8(body, 4);
  if (!glyphs || !values || !left_classes || !right_classes) return std::nullopt;
  if (left >= *glyphs || right >= *glyphs) return std::nullopt;
  const std::size_t value_table = 6;
  const std::size_t left_table = value_table + std::size_t(*values) * 2;
  const std::size_t right_table = left_table + *glyphs;
  const std::size_t index_table = right_table + *glyphs;
  const auto left_class = u8(body, left_table + left);
  const auto right_class = u8(body, right_table + right);
  if (!left_class || !right_class || *left_class >= *left_classes || *right_class >= *right_classes) {
    return std::nullopt;
  }
  const auto index = u8(body, index_table + std::size_t(*left_class) * *right_classes + *right_class);
  if (!index || *index >= *values) return std::nullopt;
  return i16(body, value_table + std::size_t(*index) * 2);
}

Value lookup(const Subtable& sub, std::uint16_t left, std::uint16_t right) {
  switch (sub.format) {
    case 0: return pair_list(sub, left, right);
    case 2: return class_array(sub, left, right);
    case 3: return class_index(sub, left, right);
    default: return std::nullopt;  // format 1 is a state machine, not pair kerning
  }
}

// Subtables start after a 4-byte (OpenType) or 8-byte (Apple) table header;
// `next` is advanced past the one read.
std::optional<Subtable> read_subtable(Bytes kern, bool apple, std::size_t& next) {
  const std::size_t start = next;
  Subtable sub;
  std::size_t length = 0;
  if (apple) {
    const auto size = u32(kern, start);
    const auto coverage = u8(kern, start + 4);
    const auto format = u8(kern, start + 5);
    if (!size || !coverage || !format || !u16(kern, start + 6)) return std::nullopt;
    length = *size;
    sub.header = 8;
    sub.format = *format;
    sub.horizontal = !(*coverage & 0x80);
    sub.variable = *coverage & 0x20;
  } else {
    const auto size = u16(kern, start + 2);
    const auto format = u8(kern, start + 4);
    const auto coverage = u8(kern, start + 5);
    if (!size || !format || !coverage) return std::nullopt;
    length = *size;
    sub.header = 6;
    sub.format = *format;
    sub.horizontal = *coverage & 0x01;
  }
  sub.bytes = tail(kern, start);
  next = length < sub.header ? kern.size() : start + length;
  return sub;
}

}  // namespace

std::optional<std::int16_t> kerning(const Face& face, std::uint16_t left, std::uint16_t right) {
  const auto version = u16(face.kern, 0);
  if (!version || *version > 1) return std::nullopt;
  const bool apple = *version == 1;
  const auto declared = apple ? u32(face.kern, 4) : std::optional<std::uint32_t>(u16(face.kern, 2));
  if (!declared) return std::nullopt;
  std::size_t next = apple ? 8 : 4;
  for (std::uint32_t i = 0; i < *declared && next < face.kern.size(); ++i) {
    const auto sub = read_subtable(face.kern, apple, next);
    if (!sub) break;
    if (!sub->horizontal || sub->variable) continue;
    if (const auto value = lookup(*sub, left, right)) return value;
  }
  return std::nullopt;
}

}  // namespace corvane::font::sfnt
