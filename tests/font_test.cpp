/*
 * Tests the font loader on installed system faces and on small sfnt programs built from the
 * builder's tables. It covers metrics, style flags, names, character maps, advances, kerning,
 * parse and I/O error texts, sharing within a collection, and subsetting. HarfBuzz, wrapped in
 * Reference, gives a second reading of glyph ids, advances and subset outlines to compare against.
 * load_bytes parses a buffer directly under the key test.ttf. load_path goes through a FontDb
 * created for that call, so no cache carries over between calls. The kern tables of each layout
 * are built byte by byte in this file.
 */
#include "core/font/font.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/pdf_support.hpp"
#include "tests/sfnt_builder.hpp"

namespace corvane {
namespace {

using namespace test;
using ::testing::ElementsAre;
using ::testing::Pair;

// Parses an in-memory buffer under a fixed key. On failure it records a test failure that carries
// the parser's text and returns nullptr, so a caller should check the result before dereferencing
// it.
SharedFont load_bytes(Bytes bytes, std::uint32_t index = 0) {
  auto font = font::load(std::move(bytes), FontKey{"test.ttf", index});
  EXPECT_TRUE(font.ok()) << (font.ok() ? "" : font.error().text());
  return font.ok() ? *font : nullptr;
}

// The FontDb lives only for this call, so every load_path parses afresh. Failure is reported as in
// load_bytes and yields nullptr.
SharedFont load_path(const std::string& path, std::uint32_t index = 0) {
  FontDb db;
  auto font = db.load_file(path, index);
  EXPECT_TRUE(font.ok()) << (font.ok() ? "" : font.error().text());
  return font.ok() ? *font : nullptr;
}

// A HarfBuzz view of a font program, as an independent reading to compare with.
struct Reference {
  // Each handle is owned by the struct and released by the destructor.
  hb_blob_t* blob;
  hb_face_t* face;
  hb_font_t* font;

  // Takes ownership of the blob and opens face 0 of it.
  explicit Reference(hb_blob_t* b) : blob(b), face(hb_face_create(b, 0)), font(hb_font_create(face)) {}
  // Wraps the vector's bytes in read-only mode with no destroy callback, so HarfBuzz reads them in
  // place and the vector must outlive the Reference.
  explicit Reference(const std::vector<std::uint8_t>& program)
      : Reference(hb_blob_create(reinterpret_cast<const char*>(program.data()), unsigned(program.size()),
                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr)) {}
  // Destroys in the reverse order of creation, because the font was made from the face and the
  // face from the blob.
  ~Reference() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
};

// Returns the word parsed when loading succeeds, so a case that unexpectedly parses fails with a
// readable mismatch instead of an exception. The key bad.ttf is the name every expected message
// quotes.
std::string parse_error(const Bytes& bytes, std::uint32_t index = 0) {
  auto font = font::load(bytes, FontKey{"bad.ttf", index});
  return font.ok() ? "parsed" : font.error().text();
}

TEST(Font, ReadsTheMetricsOfInstalledFaces) {
  const auto dejavu = load_path(dejavu_sans);
  ASSERT_TRUE(dejavu);
  EXPECT_EQ(dejavu->family, "DejaVu Sans");
  EXPECT_EQ(dejavu->postscript_name, "DejaVuSans");
  EXPECT_EQ(dejavu->units_per_em, 2048);
  // Metrics are font units divided by units_per_em. For example, 1901 units at 2048 per em gives
  // an ascent of about 0.928.
  EXPECT_DOUBLE_EQ(dejavu->ascent, 1901.0 / 2048);
  EXPECT_DOUBLE_EQ(dejavu->descent, -483.0 / 2048);
  EXPECT_DOUBLE_EQ(dejavu->cap_height, 0.7);  // OS/2 version 1 has no cap height
  // The bounding box alone is scaled to thousandths of an em: -2090 units become -2090 * 1000 /
  // 2048, about -1020.5.
  EXPECT_DOUBLE_EQ(dejavu->bbox[0], -2090 * 1000.0 / 2048);
  EXPECT_DOUBLE_EQ(dejavu->bbox[3], 2524 * 1000.0 / 2048);
  EXPECT_DOUBLE_EQ(dejavu->underline_position, -40.0 / 2048);
  EXPECT_DOUBLE_EQ(dejavu->underline_thickness, 90.0 / 2048);
  EXPECT_FALSE(dejavu->bold || dejavu->italic || dejavu->monospaced);

  const auto liberation = load_path(liberation_sans);
  ASSERT_TRUE(liberation);
  EXPECT_EQ(liberation->family, "Liberation Sans");
  // This face does have a cap height, so it is read from the table rather than defaulted: 1409 /
  // 2048, about 0.688.
  EXPECT_DOUBLE_EQ(liberation->cap_height, 1409.0 / 2048);

  const auto nimbus = load_path(nimbus_sans);  // CFF outlines
  ASSERT_TRUE(nimbus);
  EXPECT_EQ(nimbus->family, "Nimbus Sans");
  EXPECT_EQ(nimbus->units_per_em, 1000);
  // With 1000 units per em, 0.718 corresponds to 718 units.
  EXPECT_DOUBLE_EQ(nimbus->cap_height, 0.718);

  // Each style flag comes from that face's own tables.
  EXPECT_TRUE(load_path(dejavu_sans_bold)->bold);
  EXPECT_TRUE(load_path(dejavu_sans_oblique)->italic);
  EXPECT_TRUE(load_path(dejavu_mono)->monospaced);
}

TEST(Font, GlyphsAndAdvancesAgreeWithHarfBuzz) {
  const auto font = load_path(dejavu_sans);
  ASSERT_TRUE(font);
  const Reference reference(hb_blob_create_from_file(dejavu_sans.c_str()));
  // The characters cover ASCII, Latin-1, a BMP symbol, a supplementary-plane letter and a CJK
  // ideograph. Any of them the font lacks must be absent from both readings.
  for (char32_t ch : {U'A', U'g', U' ', U'é', U'€', U'♔', U'\U0001D400', U'中'}) {
    hb_codepoint_t expected = 0;
    const bool mapped = hb_font_get_nominal_glyph(reference.font, ch, &expected);
    const auto glyph = font->glyph(ch);
    // A HarfBuzz result of glyph 0 counts as unmapped here, matching glyph() returning nullopt.
    ASSERT_EQ(glyph.has_value(), mapped && expected != 0) << std::uint32_t(ch);
    if (!glyph) continue;
    EXPECT_EQ(glyph->id, expected);
    // HarfBuzz's default scale is the face's units per em, so its advance divided by 2048 is the
    // advance in ems.
    EXPECT_DOUBLE_EQ(glyph->advance, hb_font_get_glyph_h_advance(reference.font, expected) / 2048.0);
  }
  // The last segment of the format 4 map sends U+FFFF to glyph 0, which
  // HarfBuzz reads as unmapped; here it is a glyph like any other.
  EXPECT_EQ(font->glyph(U'\uFFFF')->id, 0);
}

TEST(Font, KernsFromTheKernTableOnly) {
  const auto dejavu = load_path(dejavu_sans);
  const auto a = dejavu->glyph(U'A')->id, v = dejavu->glyph(U'V')->id;
  // -131 units at 2048 per em is about -0.064 em.
  EXPECT_DOUBLE_EQ(dejavu->kern(a, v), -131.0 / 2048);
  // A pair the table does not list gives 0, not an error.
  EXPECT_DOUBLE_EQ(dejavu->kern(v, v), 0);
  const auto liberation = load_path(liberation_sans);
  EXPECT_DOUBLE_EQ(liberation->kern(liberation->glyph(U'T')->id, liberation->glyph(U'o')->id), -227.0 / 2048);
  // Nimbus Sans kerns through GPOS only.
  const auto nimbus = load_path(nimbus_sans);
  EXPECT_EQ(nimbus->kern(nimbus->glyph(U'A')->id, nimbus->glyph(U'V')->id), 0);
}

TEST(Font, ParseFailuresHaveFixedTexts) {
  // A base program with one table removed, to reach each missing-table branch.
  auto tables_without = [](const std::string& tag) {
    auto tables = base_tables();
    tables.erase(tag);
    return sfnt(tables);
  };
  // A base program with one table replaced by bytes that are too short or invalid.
  auto tables_with = [](const std::string& tag, Bytes bytes) {
    auto tables = base_tables();
    tables[tag] = std::move(bytes);
    return sfnt(tables);
  };
  // 20 bytes hold the 12-byte header but cut off the first 16-byte table record. The parser
  // reports this as malformed, not as a missing table.
  Bytes truncated = sfnt(base_tables());
  truncated.resize(20);
  // Sixteen bytes: a collection header claiming a huge face count, followed by a single face
  // offset that points past the end of the buffer.
  Bytes huge_collection;
  put32(huge_collection, 0x74746366);
  put32(huge_collection, 0x00010000);
  put32(huge_collection, 0xFFFFFFFF);
  put32(huge_collection, 0x7FFFFFF0);

  struct Case {
    const char* what;
    Bytes bytes;
    std::uint32_t index;
    std::string text;
  };
  // Index 1 of a bare single-face program and index 1 of a one-face collection give the same text,
  // so a bare sfnt behaves as a collection of one.
  const Case cases[] = {
      {"empty file", {}, 0, "unknown magic"},
      {"text file", ascii("hello world, not a font"), 0, "unknown magic"},
      {"truncated directory", truncated, 0, "malformed font"},
      {"second face of a single face", sfnt(base_tables()), 1, "face index is out of bounds"},
      {"no head", tables_without("head"), 0, "the head table is missing or malformed"},
      {"short head", tables_with("head", Bytes(40, 0)), 0, "the head table is missing or malformed"},
      {"zero units per em", tables_with("head", head_table(0)), 0, "the head table is missing or malformed"},
      {"no hhea", tables_without("hhea"), 0, "the hhea table is missing or malformed"},
      {"no maxp", tables_without("maxp"), 0, "the maxp table is missing or malformed"},
      {"collection offset past the end", huge_collection, 0, "malformed font"},
      {"collection index past the count", collection({sfnt(base_tables())}), 1, "face index is out of bounds"},
  };
  for (const Case& c : cases) {
    // Every message is the common prefix quoting bad.ttf, followed by the case's fixed reason.
    // c.what names the failing case.
    EXPECT_EQ(parse_error(c.bytes, c.index), "font file bad.ttf could not be parsed: " + c.text) << c.what;
  }
  EXPECT_EQ(font::face_count(huge_collection), 1u);  // clamped to the offsets the file holds

}

// Each path is unreadable in a different way: it does not exist, it is a folder named like a font,
// or it is a named pipe. Each must give an I/O error that quotes the path and the OS message with
// its error number.
TEST(Font, UnreadableFilesAreIoErrors) {
  const testing::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  std::filesystem::create_directories(dir / "folder.ttf");
  const std::string pipe = (dir / "pipe.ttf").string();
  // The test stops here if the system cannot create the pipe.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/font.ttf", "No such file or directory (os error 2)"},
      {(dir / "folder.ttf").string(), "Is a directory (os error 21)"},
      {pipe, "Invalid argument (os error 22)"},  // a pipe could stream forever
  };
  FontDb db;
  for (const auto& [path, error] : cases) {
    // Index 0 is passed, so any failure comes from opening the file rather than from choosing a
    // face.
    const auto font = db.load_file(path, 0);
    ASSERT_FALSE(font.ok()) << path;
    EXPECT_EQ(font.error().text(), "i/o error on " + path + ": " + error);
  }
}

TEST(Font, StyleFlagsAndDefaultsFollowTheTablesPresent) {
  struct Case {
    const char* what;
    std::map<std::string, Bytes> extra;
    bool bold, italic, monospaced;
    double cap_height, italic_angle, underline_position, underline_thickness;
  };
  // A version-2 OS/2 table supplies its cap height only if it is long enough: 650 reads as 0.65 at
  // 96 bytes, while at 88 bytes the 0.7 default stays. Under 64 bytes no style flag is taken from
  // the table at all. A nonzero post angle alone marks the face italic, and its underline of -150
  // and thickness of 60 scale to -0.15 and 0.06.
  const Case cases[] = {
      {"no OS/2, no post", {}, false, false, false, 0.7, 0, -0.1, 0.05},
      {"italic by fsSelection, no post", {{"OS/2", os2_table(1, 86, 0x01, 0)}}, false, true, false, 0.7, 0, -0.1, 0.05},
      {"bold, version 2 with cap height",
       {{"OS/2", os2_table(2, 96, 0x20, 650)}}, true, false, false, 0.65, 0, -0.1, 0.05},
      {"version 2 but too short for cap height", {{"OS/2", os2_table(2, 88, 0x20, 650)}}, true, false, false, 0.7, 0,
       -0.1, 0.05},
      {"OS/2 shorter than 64 bytes never bold", {{"OS/2", os2_table(1, 62, 0x21, 0)}}, false, false, false, 0.7, 0,
       -0.1, 0.05},
      {"italic by post angle, fixed pitch",
       {{"OS/2", os2_table(0, 78, 0, 0)}, {"post", post_table(-12.5, -150, 60, true)}}, false, true, true, 0.7, -12.5,
       -0.15, 0.06},
  };
  for (const Case& c : cases) {
    auto tables = base_tables();
    // map::insert never overwrites a key already present, so extra can only add tables.
    tables.insert(c.extra.begin(), c.extra.end());
    const auto font = load_bytes(sfnt(tables));
    ASSERT_TRUE(font) << c.what;
    EXPECT_EQ(font->bold, c.bold) << c.what;
    EXPECT_EQ(font->italic, c.italic) << c.what;
    EXPECT_EQ(font->monospaced, c.monospaced) << c.what;
    EXPECT_DOUBLE_EQ(font->cap_height, c.cap_height) << c.what;
    EXPECT_DOUBLE_EQ(font->italic_angle, c.italic_angle) << c.what;
    EXPECT_DOUBLE_EQ(font->underline_position, c.underline_position) << c.what;
    EXPECT_DOUBLE_EQ(font->underline_thickness, c.underline_thickness) << c.what;
  }
}

TEST(Font, NamesPreferUnicodeRecordsAndKeepPostScriptCharacters) {
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    std::string family;
    std::string postscript;
  };
  // Records are platform, encoding, name id and bytes; ids 1, 4 and 6 are family, full name and
  // PostScript name. Unicode-platform records win over Macintosh ones regardless of order, and
  // blank or unprintable records fall back. The PostScript name drops spaces and non-ASCII but
  // keeps letters, digits, '-' and '+'. When nothing is left it becomes EmbeddedFont.
  const Case cases[] = {
      {"no name table", {}, "", "EmbeddedFont"},
      {"punctuation dropped", {{3, 1, 6, utf16be(U"My Font-Bold Italic")}}, "", "MyFont-BoldItalic"},
      {"full name when no PostScript name", {{3, 1, 4, utf16be(U"Tést Sans+1")}}, "", "TstSans+1"},
      {"non-ASCII only", {{3, 1, 6, utf16be(U"Ωμέγα")}}, "", "EmbeddedFont"},
      {"Macintosh family when no Unicode one", {{1, 0, 1, ascii("Mac Family")}}, "Mac Family", "EmbeddedFont"},
      {"Unicode record wins over an earlier Macintosh one",
       {{1, 0, 1, ascii("Mac Family")}, {3, 1, 1, utf16be(U"Win Family")}}, "Win Family", "EmbeddedFont"},
      {"blank Unicode record falls back", {{3, 1, 1, utf16be(U"  ")}, {1, 0, 1, ascii("Mac")}}, "Mac", "EmbeddedFont"},
      {"non-printable Macintosh bytes ignored", {{1, 0, 1, Bytes{'A', 0x01}}}, "", "EmbeddedFont"},
      {"unicode text kept untrimmed", {{0, 3, 1, utf16be(U" Spaced ")}}, " Spaced ", "EmbeddedFont"},
      {"platform above 4 ignored", {{7, 1, 1, utf16be(U"Odd")}}, "", "EmbeddedFont"},
  };
  for (const Case& c : cases) {
    auto tables = base_tables();
    // An empty record list leaves the base tables as built, and that case expects the defaults: an
    // empty family and EmbeddedFont.
    if (!c.records.empty()) tables["name"] = name_table(c.records);
    const auto font = load_bytes(sfnt(tables));
    ASSERT_TRUE(font) << c.what;
    EXPECT_EQ(font->family, c.family) << c.what;
    EXPECT_EQ(font->postscript_name, c.postscript) << c.what;
  }
}

TEST(Font, CharacterMapsAreTriedInTableOrder) {
  auto tables = base_tables();
  // The subtables are tried in the order listed, and the first one that maps a character decides.
  tables["cmap"] = cmap_table({
      {3, 0, {{U'x', 2}}},                // symbol: never consulted
      {3, 10, {{U'y', 3}}},               // full repertoire, format 12: consulted
      {0, 3, {{U'z', 0}, {U'a', 1}}},     // glyph 0 is a mapping like any other
      {3, 1, {{U'z', 2}, {U'a', 2}, {U'x', 1}}},
  });
  const auto font = load_bytes(sfnt(tables));
  ASSERT_TRUE(font);
  // x skips the (3,0) entry and is found only in the (3,1) subtable, which maps it to 1.
  EXPECT_EQ(font->glyph(U'x')->id, 1);
  EXPECT_EQ(font->glyph(U'y')->id, 3);
  // Glyph 0 from the earlier (0,3) subtable is still a mapping, so the search stops before (3,1)
  // can give 2.
  EXPECT_EQ(font->glyph(U'z')->id, 0);
  EXPECT_DOUBLE_EQ(font->glyph(U'z')->advance, 0.5);
  EXPECT_EQ(font->glyph(U'a')->id, 1);
  // A character that no consulted subtable maps gives nullopt.
  EXPECT_FALSE(font->glyph(U'q'));
}

TEST(Font, AdvancesBeyondTheMetricsRepeatTheLastOne) {
  auto tables = base_tables();
  tables["hhea"] = hhea_table(800, -200, 2);
  // hmtx holds advances for glyphs 0 and 1 only. Glyph 3 reuses the last one, 600 units, read as
  // 0.6 em.
  tables["hmtx"] = hmtx_table({500, 600});
  tables["cmap"] = cmap_table({{3, 1, {{U'a', 1}, {U'b', 3}, {U'c', 9}}}});
  const auto font = load_bytes(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_DOUBLE_EQ(font->glyph(U'a')->advance, 0.6);
  EXPECT_DOUBLE_EQ(font->glyph(U'b')->advance, 0.6);
  EXPECT_DOUBLE_EQ(font->glyph(U'c')->advance, 0);  // past the glyph count
}

// 'kern' subtables of the OpenType (version 0) and Apple (version 1) layouts.
Bytes kern_format0(std::uint16_t coverage, std::vector<std::tuple<std::uint16_t, std::uint16_t, std::int16_t>> pairs) {
  // Builds one version-0 subtable: a 14-byte header (version, length, coverage, pair count and
  // three search fields left 0), then 6 bytes per pair. Two pairs give a length of 14 + 12 = 26.
  Bytes sub;
  put16(sub, 0);
  put16(sub, std::uint16_t(14 + 6 * pairs.size()));
  // Coverage 0x0001 marks a horizontal subtable, and 0x0000 makes it vertical, which the lookup
  // skips.
  put16(sub, coverage);
  put16(sub, std::uint16_t(pairs.size()));
  put16(sub, 0);
  put16(sub, 0);
  put16(sub, 0);
  for (auto [l, r, v] : pairs) {
    put16(sub, l);
    put16(sub, r);
    // Signed values are stored as their two's-complement 16 bits, so -50 is written as 0xFFCE.
    put16(sub, std::uint16_t(v));
  }
  return sub;
}

Bytes opentype_kern(const std::vector<Bytes>& subtables) {
  Bytes t;
  // Version 0 and a 16-bit subtable count, followed by the subtables back to back.
  put16(t, 0);
  put16(t, std::uint16_t(subtables.size()));
  for (const Bytes& s : subtables) t.insert(t.end(), s.begin(), s.end());
  return t;
}

// Apple format 2: glyphs 1 and 2 in left class row 1, glyph 3 in right column 1.
Bytes apple_format2(std::uint8_t coverage) {
  Bytes sub;
  // Common header: a 32-bit length, a coverage byte, the format byte and a 16-bit tuple index, 8
  // bytes in all. The cases pass coverage 0x20 to mark the subtable variable and 0x80 to mark it
  // vertical, and both are skipped.
  put32(sub, 0);  // length, set below
  sub.push_back(coverage);
  sub.push_back(2);
  put16(sub, 0);
  const std::size_t header = 8;
  // Left class table at 16, right class table at 24, value array at 30, so the whole subtable is
  // 38 bytes.
  const std::size_t left_table = header + 8, right_table = left_table + 8, array = right_table + 6;
  put16(sub, 4);  // row width: two columns
  put16(sub, std::uint16_t(left_table));
  put16(sub, std::uint16_t(right_table));
  put16(sub, std::uint16_t(array));
  // Left values are byte offsets from the subtable start that already include the row: array + 4
  // is row 1 at a row width of 4. Glyph 3 falls outside this table and has no row, so that pair
  // gives 0.
  put16(sub, 1);  // left: first glyph 1, two glyphs, both row 1 (premultiplied, from the subtable start)
  put16(sub, 2);
  put16(sub, std::uint16_t(array + 4));
  put16(sub, std::uint16_t(array + 4));
  // Right values are byte offsets within a row, so 2 is column 1. For the pair (2, 3) the sum 34 +
  // 2 = 36 reaches the fourth value, -40, which is -0.04 em.
  put16(sub, 3);  // right: glyph 3 in column 1
  put16(sub, 1);
  put16(sub, 2);
  for (std::int16_t v : {0, 0, 0, -40}) put16(sub, std::uint16_t(v));
  // Patches the low 16 bits of the length at byte 2. The high half stays 0, which is correct while
  // the subtable stays under 64 KiB.
  set16(sub, 2, std::uint16_t(sub.size()));
  return sub;
}

// Apple format 3: glyphs 0-3, left classes {0,1,1,0}, right classes {0,0,0,1}.
Bytes apple_format3() {
  Bytes sub;
  put32(sub, 0);
  sub.push_back(0);
  sub.push_back(3);
  put16(sub, 0);
  // After the common 8 bytes come the glyph count, then the counts of kern values, left classes
  // and right classes, then a flags byte.
  put16(sub, 4);     // glyph count
  sub.push_back(2);  // kern values
  sub.push_back(2);  // left classes
  sub.push_back(2);  // right classes
  sub.push_back(0);
  put16(sub, 0);
  put16(sub, std::uint16_t(std::int16_t(-25)));
  for (std::uint8_t c : {0, 1, 1, 0}) sub.push_back(c);
  for (std::uint8_t c : {0, 0, 0, 1}) sub.push_back(c);
  // The index array is laid out by left class, then right class, at left * 2 + right. Glyphs 1 and
  // 3 have classes 1 and 1, giving entry 3, value index 1, -25 units, -0.025 em. Glyph 7 lies past
  // the count of 4 and gives 0.
  for (std::uint8_t i : {0, 0, 0, 1}) sub.push_back(i);
  set16(sub, 2, std::uint16_t(sub.size()));
  return sub;
}

Bytes apple_kern(const std::vector<Bytes>& subtables) {
  Bytes t;
  // 32-bit version 0x00010000 and a 32-bit subtable count.
  put32(t, 0x00010000);
  put32(t, std::uint32_t(subtables.size()));
  for (const Bytes& s : subtables) t.insert(t.end(), s.begin(), s.end());
  return t;
}

TEST(Font, KernSubtablesOfEachFormat) {
  struct Case {
    const char* what;
    Bytes kern;
    std::uint16_t left, right;
    double value;
  };
  // Subtables are tried in order. One lacking the pair lets the search go on, but the first one
  // that has it decides: -10 in the second beats -20 in the third. With 1000 units per em here, 30
  // units is 0.03.
  const Case cases[] = {
      {"format 0", opentype_kern({kern_format0(0x0001, {{1, 2, -50}, {2, 3, 30}})}), 2, 3, 0.03},
      {"format 0 pair absent", opentype_kern({kern_format0(0x0001, {{1, 2, -50}})}), 2, 1, 0},
      {"vertical subtable skipped, next decides",
       opentype_kern({kern_format0(0x0000, {{1, 2, -50}}), kern_format0(0x0001, {{1, 2, -20}})}), 1, 2, -0.02},
      {"first subtable with a value decides",
       opentype_kern({kern_format0(0x0001, {{1, 3, -50}}), kern_format0(0x0001, {{1, 2, -10}}),
                      kern_format0(0x0001, {{1, 2, -20}})}),
       1, 2, -0.01},
      {"format 2", apple_kern({apple_format2(0)}), 2, 3, -0.04},
      {"format 2, left glyph in no class", apple_kern({apple_format2(0)}), 3, 3, 0},
      {"format 2 marked variable skipped", apple_kern({apple_format2(0x20)}), 2, 3, 0},
      {"format 2 vertical skipped", apple_kern({apple_format2(0x80)}), 2, 3, 0},
      {"format 3", apple_kern({apple_format3()}), 1, 3, -0.025},
      {"format 3, glyph past the count", apple_kern({apple_format3()}), 1, 7, 0},
  };
  for (const Case& c : cases) {
    auto tables = base_tables();
    tables["kern"] = c.kern;
    const auto font = load_bytes(sfnt(tables));
    ASSERT_TRUE(font) << c.what;
    EXPECT_DOUBLE_EQ(font->kern(c.left, c.right), c.value) << c.what;
  }
}

// Two faces of one collection file share one byte buffer, and asking again for a loaded face
// returns the cached object instead of parsing again.
TEST(Font, LoadsEachFaceOfACollectionOnceFromOneCopyOfTheFile) {
  const testing::ScratchDir scratch;
  const std::string path = scratch / "pair.ttc";
  write_bytes(path, collection({read_bytes(dejavu_sans), read_bytes(dejavu_sans_bold)}));

  FontDb db;
  const auto regular = db.load_file(path, 0);
  const auto bold = db.load_file(path, 1);
  ASSERT_TRUE(regular.ok() && bold.ok());
  EXPECT_FALSE((*regular)->bold);
  EXPECT_TRUE((*bold)->bold);
  // The key holds the path as given together with the face index.
  EXPECT_EQ((*bold)->key, (FontKey{path, 1}));
  // One copy of the file serves both: a collection of many large faces would
  // otherwise be held once for every face a job uses.
  EXPECT_EQ((*bold)->data.data(), (*regular)->data.data());
  EXPECT_EQ(db.load_file(path, 0)->get(), regular->get());
  // A doubled slash in the path still reaches the same cached face.
  EXPECT_EQ(db.load_file(scratch.path().string() + "//pair.ttc", 1)->get(), bold->get());
  // Face 2 of a two-face collection is out of bounds even though the file is already cached.
  EXPECT_EQ(db.load_file(path, 2).error().text(),
            "font file " + path + " could not be parsed: face index is out of bounds");
}

// The glyph-id map of a subset and the tables its program holds.
std::vector<std::string> table_tags(const std::vector<std::uint8_t>& program) {
  std::vector<std::string> tags;
  // The table count is the big-endian 16-bit value at bytes 4 and 5. Records are 16 bytes each
  // from offset 12, tag first, so the program must hold a full directory.
  const std::size_t count = std::size_t(program[4]) << 8 | program[5];
  for (std::size_t i = 0; i < count; ++i) tags.emplace_back(program.begin() + 12 + 16 * i, program.begin() + 16 + 16 * i);
  return tags;
}

// A subset keeps glyph 0, the requested glyphs once each, and any glyphs they are built from. The
// old-to-new map is ordered by old id and numbered densely from 0.
TEST(Font, SubsetKeepsRequestedGlyphsAndTheirComponents) {
  const auto font = load_path(dejavu_sans);
  const std::uint16_t e_acute = font->glyph(U'é')->id, e = font->glyph(U'e')->id, a = font->glyph(U'A')->id;

  // Even an empty request yields glyph 0, mapped to itself.
  const auto empty = font->subset({});
  ASSERT_TRUE(empty);
  EXPECT_THAT(empty->glyph_map, ElementsAre(Pair(0, 0)));

  const std::vector<std::uint16_t> wanted = {e_acute, a, e_acute, a};
  const auto subset = font->subset(wanted);
  ASSERT_TRUE(subset);
  // é is drawn from e and an accent, which come along; numbering stays dense
  // and in the order of the old ids.
  EXPECT_TRUE(subset->glyph_map.contains(e));
  // At least glyph 0, é, A and e; the accent may add more, so only a lower bound is fixed.
  EXPECT_GE(subset->glyph_map.size(), 4u);
  std::uint16_t expected_new = 0;
  for (const auto& [old_id, new_id] : subset->glyph_map) EXPECT_EQ(new_id, expected_new++) << old_id;
  for (const std::string& tag : table_tags(subset->program)) {
    EXPECT_TRUE(tag != "GSUB" && tag != "GPOS" && tag != "GDEF") << tag;
  }

  // The accented letter keeps its outline in the subset.
  const Reference reference(subset->program);
  // Equal counts show that the program holds exactly the mapped glyphs.
  EXPECT_EQ(hb_face_get_glyph_count(reference.face), subset->glyph_map.size());
  hb_glyph_extents_t extents{};
  // é is looked up by its new id; its extents are read to confirm it still has an outline.
  ASSERT_TRUE(hb_font_get_glyph_extents(reference.font, subset->glyph_map.at(e_acute), &extents));
  EXPECT_GT(extents.width, 0);
  EXPECT_LT(extents.height, 0);  // HarfBuzz measures height downward from the top
}

TEST(Font, SubsetsCffAndCollectionFaces) {
  const auto nimbus = load_path(nimbus_sans);
  // For a CFF face, glyph 0 plus one requested glyph gives a map of two, and that glyph is
  // renumbered to 1.
  const std::vector<std::uint16_t> glyphs = {nimbus->glyph(U'A')->id};
  const auto cff = nimbus->subset(glyphs);
  ASSERT_TRUE(cff);
  EXPECT_EQ(cff->glyph_map.size(), 2u);
  EXPECT_EQ(cff->glyph_map.at(glyphs[0]), 1);

  // Face 1 of this in-memory collection is the second program added. Its subset must be a
  // standalone program that reparses at index 0 and keeps its family name.
  const auto collected = load_bytes(collection({read_bytes(liberation_sans), read_bytes(dejavu_sans)}), 1);
  const std::vector<std::uint16_t> bold_glyphs = {collected->glyph(U'B')->id};
  const auto subset = collected->subset(bold_glyphs);
  ASSERT_TRUE(subset);
  const auto reread = load_bytes(subset->program);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->family, "DejaVu Sans");
}

}  // namespace
}  // namespace corvane
