/*
 * Reads the table directory of an sfnt font file, or of one face within a collection, using
 * big-endian readers that return nothing rather than read past the end. `tables` finds a face's
 * directory through `directory_offset` and returns its records once each is checked to lie inside
 * the file. `has_cff` scans those records for a "CFF " or "CFF2" tag, and `extract_face` rebuilds
 * one collection face as a font file of its own. No state is kept between calls.
 */
#include "core/pdf/sfnt.hpp"

#include <vector>

namespace corvane::pdf::sfnt {

namespace {

struct TableRecord {
  std::uint32_t tag;
  std::uint32_t checksum;
  std::uint32_t offset;
  std::uint32_t length;
};

// Packs four characters big-endian, as tags are stored in the file, so tag("CFF ") compares equal
// to a tag read by read32.
constexpr std::uint32_t tag(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

std::optional<std::uint32_t> read32(std::string_view file, std::size_t at) {
  // Testing at against the size first keeps file.size() - at from wrapping when at lies past the
  // end.
  if (at > file.size() || file.size() - at < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(file[at + i]);
  return value;
}

std::optional<std::uint16_t> read16(std::string_view file, std::size_t at) {
  if (at > file.size() || file.size() - at < 2) return std::nullopt;
  return std::uint16_t(std::uint8_t(file[at]) << 8 | std::uint8_t(file[at + 1]));
}

bool is_collection(std::string_view file) { return read32(file, 0) == tag("ttcf"); }

// Where the table directory of face `index` starts.
std::optional<std::uint32_t> directory_offset(std::string_view file, std::uint32_t index) {
  // A file that is not a collection has one face, whose directory starts at byte 0.
  if (!is_collection(file)) return index == 0 ? std::optional<std::uint32_t>(0) : std::nullopt;
  const std::optional<std::uint32_t> faces = read32(file, 8);
  if (!faces || index >= *faces) return std::nullopt;
  // A collection holds its face count at byte 8, then one 32-bit directory offset per face from
  // byte 12, so face 2's offset is read at byte 20.
  return read32(file, 12 + std::size_t(index) * 4);
}

// The table records of a face, each checked to lie inside the file.
std::optional<std::vector<TableRecord>> tables(std::string_view file, std::uint32_t index) {
  const std::optional<std::uint32_t> start = directory_offset(file, index);
  if (!start) return std::nullopt;
  const std::optional<std::uint16_t> count = read16(file, std::size_t(*start) + 4);
  if (!count) return std::nullopt;
  std::vector<TableRecord> records;
  for (std::size_t i = 0; i < *count; ++i) {
    // Each directory starts with 12 bytes (version, table count, three search fields), followed by
    // 16-byte records.
    const std::size_t at = std::size_t(*start) + 12 + i * 16;
    const auto t = read32(file, at), checksum = read32(file, at + 4), offset = read32(file, at + 8),
               length = read32(file, at + 12);
    if (!t || !checksum || !offset || !length) return std::nullopt;
    // The offset is compared first so that file.size() - offset cannot underflow.
    if (*offset > file.size() || file.size() - *offset < *length) return std::nullopt;
    records.push_back(TableRecord{*t, *checksum, *offset, *length});
  }
  return records;
}

void append32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

void append16(std::string& out, std::uint16_t value) {
  out += char(value >> 8);
  out += char(value & 0xFF);
}

}  // namespace

bool has_cff(std::string_view file, std::uint32_t index) {
  const auto records = tables(file, index);
  if (!records) return false;
  for (const TableRecord& record : *records) {
    if (record.tag == tag("CFF ") || record.tag == tag("CFF2")) return true;
  }
  return false;
}

std::optional<std::string> extract_face(std::string_view file, std::uint32_t index) {
  // A file that is already a single font gives nothing here.
  if (!is_collection(file)) return std::nullopt;
  const std::optional<std::uint32_t> start = directory_offset(file, index);
  const auto records = tables(file, index);
  if (!start || !records) return std::nullopt;
  const std::optional<std::uint32_t> version = read32(file, *start);
  if (!version) return std::nullopt;

  // A face's tables are distinct parts of the file; records that claim more
  // bytes than the file holds would only multiply its bytes.
  std::uint64_t total = 0;
  for (const TableRecord& record : *records) total += record.length;
  if (total > file.size()) return std::nullopt;

  const auto count = std::uint16_t(records->size());
  // Finds the largest power of two not above the count: for 11 tables, power is 8 and exponent is
  // 3, so the header stores 128, 3 and 176 - 128 = 48.
  std::uint16_t power = 1, exponent = 0;
  while (power * 2 <= count) {
    power = std::uint16_t(power * 2);
    ++exponent;
  }
  std::string out;
  append32(out, *version);
  append16(out, count);
  append16(out, std::uint16_t(power * 16));
  append16(out, exponent);
  append16(out, std::uint16_t(count * 16 - power * 16));

  // Tables follow the directory in its order, each on a 4-byte boundary.
  std::size_t offset = 12 + records->size() * 16;
  for (const TableRecord& record : *records) {
    append32(out, record.tag);
    append32(out, record.checksum);
    append32(out, std::uint32_t(offset));
    append32(out, record.length);
    // Rounds each length up to a multiple of four, so a 13-byte table takes 16.
    offset += (std::size_t(record.length) + 3) / 4 * 4;
  }
  for (const TableRecord& record : *records) {
    out.append(file.substr(record.offset, record.length));
    // Zero padding matching the rounding above, so each next table starts at the offset written
    // for it.
    out.append((4 - record.length % 4) % 4, '\0');
  }
  return out;
}

}  // namespace corvane::pdf::sfnt
