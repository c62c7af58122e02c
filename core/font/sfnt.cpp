/*
 * Parses an sfnt font file, or one face of a collection, into a `Face` of table views and header
 * values. `face_offset` finds a face's table directory, `directory` slices its 16-byte records,
 * and `parse` reads head, hhea and maxp before keeping views of the other tables and applying the
 * OS/2 typographic metrics. Every read goes through the bounds-checked helpers, so malformed bytes
 * give a `Failure` or an absent value. `extract_face` rebuilds a collection face as a font file of
 * its own, with a new directory and its tables copied on 4-byte boundaries. The remaining
 * functions read single fields from the tables a parsed `Face` keeps.
 */
#include "core/font/sfnt.hpp"

#include <algorithm>
#include <initializer_list>

namespace corvane::font::sfnt {

namespace {

// Packs four characters big-endian, so `tag("head")` equals the `u32` read from a record whose
// bytes are 'h', 'e', 'a', 'd'.
constexpr std::uint32_t tag(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t collection_magic = tag("ttcf");

bool face_magic(std::uint32_t magic) { return magic == 0x00010000 || magic == tag("OTTO") || magic == tag("true"); }

// The offset of the face's table directory inside the file.
std::variant<std::size_t, Failure> face_offset(Bytes file, std::uint32_t index) {
  const auto magic = u32(file, 0);
  if (!magic) return Failure::UnknownMagic;
  // A single-face file has only face 0, with its directory at the start of the file.
  if (*magic != collection_magic) {
    if (!face_magic(*magic)) return Failure::UnknownMagic;
    if (index != 0) return Failure::IndexOutOfBounds;
    return std::size_t(0);
  }
  // The collection header keeps its face count at byte 8, followed by one 4-byte directory offset
  // per face from byte 12.
  const auto count = u32(file, 8);
  if (!count) return Failure::Malformed;
  if (index >= *count) return Failure::IndexOutOfBounds;
  const auto offset = u32(file, 12 + std::size_t(index) * 4);
  if (!offset) return Failure::Malformed;
  // The offset must lead to a face's magic, so an offset past the file or into other data fails
  // here.
  const auto inner = u32(file, *offset);
  if (!inner) return Failure::Malformed;
  if (!face_magic(*inner)) return Failure::UnknownMagic;
  return std::size_t(*offset);
}

struct Directory {
  Bytes file;
  std::size_t start = 0;  // of the directory inside the file
  Bytes records;          // 16 bytes each: tag, checksum, offset, length

  // `records` is sliced to exactly count × 16 bytes, so each index below `count()` has all 16
  // bytes, and the dereferences in `tag_at` and `bytes_at` hold.
  std::size_t count() const { return records.size() / 16; }
  std::uint32_t tag_at(std::size_t i) const { return *u32(records, i * 16); }
  // The bytes of table i; nothing when they do not lie inside the file.
  std::optional<Bytes> bytes_at(std::size_t i) const {
    return slice(file, *u32(records, i * 16 + 8), *u32(records, i * 16 + 12));
  }

  // The first table with that tag whose bytes lie inside the file.
  Bytes table(std::uint32_t wanted) const {
    for (std::size_t i = 0; i < count(); ++i) {
      // The search stops at the first record with the tag; when that record's bytes fall outside
      // the file, the result is an empty view and later records with the same tag are not tried.
      if (tag_at(i) == wanted) return bytes_at(i).value_or(Bytes());
    }
    return {};
  }
};

std::variant<Directory, Failure> directory(Bytes file, std::uint32_t index) {
  const auto offset = face_offset(file, index);
  if (const auto* failure = std::get_if<Failure>(&offset)) return *failure;
  const std::size_t start = std::get<std::size_t>(offset);
  // numTables sits at byte 4 of the 12-byte directory header, and the records follow that header.
  const auto table_count = u16(file, start + 4);
  if (!table_count) return Failure::Malformed;
  // When the file cannot hold every record, the whole face is `Malformed`.
  const auto records = slice(file, start + 12, std::size_t(*table_count) * 16);
  if (!records) return Failure::Malformed;
  return Directory{file, start, *records};
}

void append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(std::uint8_t(value >> 8));
  out.push_back(std::uint8_t(value));
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  append16(out, std::uint16_t(value >> 16));
  append16(out, std::uint16_t(value));
}

// The search fields of a table directory's header: the largest power of two
// not above the table count, times 16; its exponent; the rest, times 16.
void append_search_fields(std::vector<std::uint8_t>& out, std::uint16_t count) {
  std::uint16_t power = 1, exponent = 0;
  // For 10 tables the loop ends with power 8 and exponent 3, so the fields written are 128, 3 and
  // 160 − 128 = 32.
  while (power * 2 <= count) {
    power = std::uint16_t(power * 2);
    ++exponent;
  }
  append16(out, std::uint16_t(power * 16));
  append16(out, exponent);
  append16(out, std::uint16_t(count * 16 - power * 16));
}

bool read_head(Bytes head, Face& face) {
  // 54 bytes cover every field read below, so the dereferences always have values.
  if (head.size() < 54) return false;
  face.units_per_em = *u16(head, 18);
  face.x_min = *i16(head, 36);
  face.y_min = *i16(head, 38);
  face.x_max = *i16(head, 40);
  face.y_max = *i16(head, 42);
  // Every metric is divided by the em size.
  return face.units_per_em != 0;
}

bool read_hhea(Bytes hhea, Face& face) {
  // 36 bytes reach numberOfHMetrics at byte 34.
  if (hhea.size() < 36) return false;
  face.ascender = *i16(hhea, 4);
  face.descender = *i16(hhea, 6);
  face.h_metric_count = *u16(hhea, 34);
  return true;
}

bool read_maxp(Bytes maxp, Face& face) {
  if (maxp.size() < 6) return false;
  // A face with no glyphs fails as `Maxp`.
  face.glyph_count = *u16(maxp, 4);
  return face.glyph_count != 0;
}

constexpr std::uint16_t use_typo_metrics = 1 << 7;

// Fonts that set USE_TYPO_METRICS ask for the OS/2 typographic values
// instead of the hhea ones.
void prefer_typo_metrics(Face& face) {
  // A missing or short OS/2 table leaves any of these empty, and the hhea values then stay.
  const auto selection = u16(face.os2, 62);
  const auto ascender = i16(face.os2, 68);
  const auto descender = i16(face.os2, 70);
  if (selection && (*selection & use_typo_metrics) && ascender && descender) {
    face.ascender = *ascender;
    face.descender = *descender;
  }
}

}  // namespace

std::string_view failure_text(Failure failure) {
  switch (failure) {
    case Failure::Malformed: return "malformed font";
    case Failure::UnknownMagic: return "unknown magic";
    case Failure::IndexOutOfBounds: return "face index is out of bounds";
    case Failure::Head: return "the head table is missing or malformed";
    case Failure::Hhea: return "the hhea table is missing or malformed";
    case Failure::Maxp: return "the maxp table is missing or malformed";
  }
  // Reached only for a value outside the enumerators.
  return "malformed font";
}

std::uint32_t face_count(Bytes file) {
  if (file.size() < 12 || u32(file, 0) != collection_magic) return 1;
  // A header may claim billions of faces; no more offsets fit than the file holds.
  const std::size_t room = (file.size() - 12) / 4;
  // For example, a 100-byte collection has room for (100 − 12) / 4 = 22 offsets whatever count it
  // claims.
  return std::uint32_t(std::min<std::size_t>(*u32(file, 8), room));
}

std::variant<Face, Failure> parse(Bytes file, std::uint32_t index) {
  const auto found = directory(file, index);
  if (const auto* failure = std::get_if<Failure>(&found)) return *failure;
  const Directory& tables = std::get<Directory>(found);

  Face face;
  // The first of head, hhea and maxp that fails decides the failure reported; only these three
  // tables are required.
  if (!read_head(tables.table(tag("head")), face)) return Failure::Head;
  if (!read_hhea(tables.table(tag("hhea")), face)) return Failure::Hhea;
  if (!read_maxp(tables.table(tag("maxp")), face)) return Failure::Maxp;
  // Any of these may be an empty view when the table is absent or lies outside the file.
  face.cmap = tables.table(tag("cmap"));
  face.hmtx = tables.table(tag("hmtx"));
  face.kern = tables.table(tag("kern"));
  face.name = tables.table(tag("name"));
  face.os2 = tables.table(tag("OS/2"));
  face.post = tables.table(tag("post"));
  // Must follow `read_hhea`, whose ascender and descender it may overwrite.
  prefer_typo_metrics(face);
  return face;
}

namespace {

bool has_table(Bytes file, std::uint32_t index, std::initializer_list<std::uint32_t> wanted) {
  const auto found = directory(file, index);
  const auto* tables = std::get_if<Directory>(&found);
  if (!tables) return false;
  for (std::size_t i = 0; i < tables->count(); ++i) {
    if (std::find(wanted.begin(), wanted.end(), tables->tag_at(i)) != wanted.end()) return true;
  }
  return false;
}

}  // namespace

bool has_cff(Bytes file, std::uint32_t index) { return has_table(file, index, {tag("CFF "), tag("CFF2")}); }

bool has_cff2(Bytes file, std::uint32_t index) { return has_table(file, index, {tag("CFF2")}); }

std::optional<std::vector<std::uint8_t>> extract_face(Bytes file, std::uint32_t index) {
  // A single-face file gives nothing; the caller can use it as it is.
  if (u32(file, 0) != collection_magic) return std::nullopt;
  const auto found = directory(file, index);
  const auto* tables = std::get_if<Directory>(&found);
  if (!tables) return std::nullopt;
  std::vector<Bytes> contents;
  // A face's tables are distinct parts of the file; records that claim more
  // bytes than the file holds would only multiply its bytes.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < tables->count(); ++i) {
    const auto bytes = tables->bytes_at(i);
    // A table lying outside the file means the face cannot be copied whole.
    if (!bytes) return std::nullopt;
    total += bytes->size();
    contents.push_back(*bytes);
  }
  if (total > file.size()) return std::nullopt;

  // The record count came from a 16-bit field, so it fits.
  const auto count = std::uint16_t(tables->count());
  std::vector<std::uint8_t> out;
  // The three extra bytes per table bound each table's padding.
  out.reserve(12 + std::size_t(count) * 16 + total + std::size_t(count) * 3);
  // The new file keeps the face's own sfnt version.
  append32(out, *u32(file, tables->start));
  append16(out, count);
  append_search_fields(out, count);
  // Tables follow the directory in its order, each on a 4-byte boundary.
  std::size_t offset = 12 + std::size_t(count) * 16;
  for (std::size_t i = 0; i < count; ++i) {
    append32(out, tables->tag_at(i));
    // Checksums are copied unchanged; only the offsets are rewritten.
    append32(out, *u32(tables->records, i * 16 + 4));
    append32(out, std::uint32_t(offset));
    append32(out, std::uint32_t(contents[i].size()));
    // For example, a 13-byte table takes 16 bytes, so the next table starts 16 bytes later.
    offset += (contents[i].size() + 3) / 4 * 4;
  }
  for (const Bytes& content : contents) {
    out.insert(out.end(), content.begin(), content.end());
    // Pads a 13-byte table with (4 − 1) % 4 = 3 zero bytes, and a 16-byte table with none.
    out.resize(out.size() + (4 - content.size() % 4) % 4, 0);
  }
  return out;
}

std::optional<std::uint16_t> advance(const Face& face, std::uint16_t glyph) {
  const std::size_t metrics = face.h_metric_count;
  // 'hmtx' must hold all numberOfHMetrics 4-byte records, and glyphs at or past the face's glyph
  // count give nothing.
  if (metrics == 0 || face.hmtx.size() / 4 < metrics || glyph >= face.glyph_count) return std::nullopt;
  // Glyphs past the last record share its advance.
  return u16(face.hmtx, std::min<std::size_t>(glyph, metrics - 1) * 4);
}

Style style(const Face& face) {
  constexpr std::uint16_t italic_bit = 1 << 0;
  constexpr std::uint16_t bold_bit = 1 << 5;
  // fsSelection sits at byte 62, so the table needs 64 bytes; bit 0 marks italic and bit 5 bold.
  const auto selection = face.os2.size() >= 64 ? u16(face.os2, 62) : std::nullopt;
  const auto values = post(face);
  return {
      .bold = selection && (*selection & bold_bit),
      .italic = (selection && (*selection & italic_bit)) || (values && values->italic_angle != 0),
  };
}

std::optional<Post> post(const Face& face) {
  if (face.post.size() < 32) return std::nullopt;
  return Post{
      .italic_angle = double(std::int32_t(*u32(face.post, 4))) / 65536.0,
      .underline_position = *i16(face.post, 8),
      .underline_thickness = *i16(face.post, 10),
      .fixed_pitch = *u32(face.post, 12) != 0,
  };
}

std::optional<std::int16_t> cap_height(const Face& face) {
  // The version field at byte 0 must be at least 2 for sCapHeight at byte 88 to exist.
  if (face.os2.size() < 90 || *u16(face.os2, 0) < 2) return std::nullopt;
  return i16(face.os2, 88);
}

}  // namespace corvane::font::sfnt
