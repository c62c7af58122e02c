/*
 * Checks how a font face and the glyphs a document uses become a composite PDF font: `embed` runs
 * prepare_font and then embed_font, and the tests read the written objects back as text or as
 * decompressed stream data. The first tests use a made-up face, so the five objects can be
 * compared byte for byte. Later ones read real faces from fixed system paths with HarfBuzz through
 * HbFace, embed them whole or as a subset, and check the resulting page with qpdf and command-line
 * PDF tools. A font collection is also built in memory to check that one face is cut out of it and
 * embedded alone.
 */
#include "core/pdf/font.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <map>

#include "core/pdf/content.hpp"
#include "core/pdf/page.hpp"
#include "core/utf8.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using pdf::ObjectId;

// These tests need the fonts at these fixed paths; the DejaVu files are TrueType and the Nimbus
// file carries CFF outlines, which gives the two font kinds the read-back test expects.
const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string dejavu_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Looks up the object, treats it as a stream and returns its data inflated, since the font program
// and ToUnicode streams are written compressed.
std::string stream_content(const pdf::Document& doc, ObjectId id) {
  return testing::inflate(doc.get(id)->as<pdf::Stream>()->data);
}

// The span views the string's own bytes without copying, so the string must outlive it; a FontFace
// built from it keeps pointing at that storage.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Prepares and embeds in one step, as a job with one output file does.
EmbeddedFont embed(pdf::Document& doc, const pdf::FontFace& face, std::span<const pdf::UsedGlyph> used,
                   std::optional<FontSubset> subset, std::string name) {
  return pdf::embed_font(doc, pdf::prepare_font(face, used, std::move(subset)), std::move(name));
}

pdf::FontFace fake_face(std::string_view file) {
  pdf::FontFace face;
  face.postscript_name = "Test-Regular";
  face.file = bytes_of(file);
  face.ascent = 0.9;
  face.descent = -0.2;
  face.cap_height = 0.7;
  face.italic_angle = -12;
  face.bbox = {-100, -200, 1000, 900.5};
  face.italic = true;
  face.monospaced = true;
  return face;
}

TEST(PdfFont, WritesTheFiveObjectsOfACompositeFont) {
  pdf::Document doc;
  const std::string file = "not a font program";
  // Glyphs 3, 4 and 5 are consecutive and 9 stands apart, so /W below has one run of three widths
  // and one of a single width; an advance of 0.5 em is written as 500.
  const pdf::UsedGlyph used[] = {{3, U'a', 0.5}, {4, U'b', 0.6}, {5, U'c', 0.25}, {9, U'\u00E9', 1}};
  // No subset is given, so the face file is embedded unchanged and every glyph keeps its own
  // number in glyph_map.
  const EmbeddedFont font = embed(doc, fake_face(file), used, std::nullopt, "F0");

  EXPECT_EQ(font.name, "F0");
  // Objects are numbered in the order they are written: font file, descriptor, CID font, ToUnicode
  // map, and last the Type0 font that pages refer to.
  EXPECT_EQ(font.font_id, (ObjectId{5, 0}));
  EXPECT_EQ(font.glyph_map, (GlyphMap{{3, 3}, {4, 4}, {5, 5}, {9, 9}}));
  // /Length1 is the size of the uncompressed program, the 18 bytes of `file`.
  EXPECT_THAT(testing::object_text(doc, {1, 0}), HasSubstr("/Length1 18 /Filter /FlateDecode >>"));
  EXPECT_EQ(stream_content(doc, {1, 0}), file);
  // /Flags 69 is the sum of the flag bits 1, 4 and 64, and the face sets monospaced and italic;
  // the six letters before the PostScript name are the subset tag, and /FontFile2 is the key for a
  // program without CFF outlines.
  EXPECT_EQ(testing::object_text(doc, {2, 0}),
            "<< /Type /FontDescriptor /FontName /RPEALM+Test-Regular /Flags 69 /FontBBox [-100 -200 1000 900.5] "
            "/ItalicAngle -12 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 1 0 R >>");
  EXPECT_EQ(testing::object_text(doc, {3, 0}),
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /RPEALM+Test-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 2 0 R /DW 1000 /W [3 [500 600 250] 9 [1000]] "
            "/CIDToGIDMap /Identity >>");
  // Each used glyph gets one bfchar line from its two-byte code to the UTF-16 of its character, in
  // glyph order; the code space spans all two-byte codes because the font uses Identity-H.
  EXPECT_EQ(stream_content(doc, {4, 0}),
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
            "4 beginbfchar\n<0003> <0061>\n<0004> <0062>\n<0005> <0063>\n<0009> <00E9>\nendbfchar\n"
            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
  EXPECT_EQ(testing::object_text(doc, {5, 0}),
            "<< /Type /Font /Subtype /Type0 /BaseFont /RPEALM+Test-Regular /Encoding /Identity-H "
            "/DescendantFonts [3 0 R] /ToUnicode 4 0 R >>");
}

TEST(PdfFont, WidthsAndCharactersFollowTheSubsetNumbering) {
  pdf::Document doc;
  std::vector<pdf::UsedGlyph> used;
  // The characters U+1F601 to U+1F6FA lie beyond the Basic Multilingual Plane, so every ToUnicode
  // target is a surrogate pair.
  for (std::uint16_t gid = 1; gid <= 250; ++gid) used.push_back({gid, char32_t(0x1F600 + gid), 0.5});
  const std::string program = "subset program";
  FontSubset subset{{program.begin(), program.end()}, {}};
  // The subset renumbers glyph g as g + 2; for example, 7 becomes 9, as checked below.
  for (std::uint16_t gid = 1; gid <= 250; ++gid) subset.glyph_map[gid] = std::uint16_t(gid + 2);
  subset.glyph_map[250] = 3;  // shares its new id with glyph 1: the later entry wins
  const EmbeddedFont font = embed(doc, fake_face("whole file"), used, subset, "F1");

  EXPECT_EQ(font.glyph_map.at(7), 9);
  EXPECT_EQ(stream_content(doc, {1, 0}), "subset program");
  const std::string cmap = stream_content(doc, {4, 0});
  // New id 3 takes the character of glyph 250, 0x1F6FA, written as D83D DEFA, and new id 4 is
  // glyph 2, 0x1F602; the 249 distinct new ids 3 to 251 fall into blocks of at most 100 entries,
  // that is 100, 100 and 49.
  EXPECT_THAT(cmap, HasSubstr("100 beginbfchar\n<0003> <D83DDEFA>\n<0004> <D83DDE02>\n"));
  EXPECT_THAT(cmap, HasSubstr("endbfchar\n100 beginbfchar\n"));
  EXPECT_THAT(cmap, HasSubstr("endbfchar\n49 beginbfchar\n"));
  // Widths are listed under the new ids too, starting at 3.
  EXPECT_THAT(testing::object_text(doc, {3, 0}), HasSubstr("/W [3 [500 500 500 "));
}

TEST(PdfFont, TagDependsOnNameAndGlyphsOnly) {
  // Returns the Type0 font dictionary, whose /BaseFont carries the tag.
  const auto base_font = [](std::vector<pdf::UsedGlyph> used) {
    pdf::Document doc;
    embed(doc, fake_face("x"), used, std::nullopt, "F0");
    return testing::object_text(doc, {5, 0});
  };
  const std::string one = base_font({{3, U'a', 0.5}});
  // Changing only the character and the width keeps the tag, while adding a glyph changes it.
  EXPECT_EQ(base_font({{3, U'b', 0.7}}), one);
  EXPECT_NE(base_font({{3, U'a', 0.5}, {4, U'b', 0.5}}), one);

  pdf::Document doc;
  // With no glyphs, the widths array is empty and no bfchar block is written at all.
  embed(doc, fake_face("x"), {}, std::nullopt, "F0");
  EXPECT_THAT(testing::object_text(doc, {3, 0}), HasSubstr("/W []"));
  EXPECT_THAT(stream_content(doc, {4, 0}), HasSubstr("endcodespacerange\nendcmap\n"));
}

// A real face as the font module describes it, read here with HarfBuzz.
class HbFace {
public:
  // The blob is made read-only over the bytes of file_ without a copy, so file_ must stay alive
  // and in place as long as face_; the face holds its own reference to the blob, which is why ours
  // is released at once.
  explicit HbFace(const std::string& path, unsigned index = 0) : file_(testing::read_file(path)) {
    hb_blob_t* blob = hb_blob_create(file_.data(), unsigned(file_.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face_ = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    font_ = hb_font_create(face_);
    // The PostScript name is read into a 64-byte buffer, so a longer name comes back cut short.
    char name[64];
    unsigned size = sizeof name;
    hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    name_ = name;
  }
  ~HbFace() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
  }

  // Ascent and descent are the horizontal extents divided by units per em, giving the em fractions
  // FontFace expects; cap height and bounding box are fixed values, not read from the font.
  // `index` picks the face when file_ is a collection, and the returned face points into file_.
  pdf::FontFace face(std::uint32_t index = 0) const {
    const double upem = hb_face_get_upem(face_);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_, &extents);
    pdf::FontFace face;
    face.postscript_name = name_;
    face.file = bytes_of(file_);
    face.index = index;
    face.ascent = extents.ascender / upem;
    face.descent = extents.descender / upem;
    face.cap_height = 0.7;
    face.bbox = {-200, -300, 1200, 1000};
    return face;
  }

  // Maps each UTF-8 character to its nominal glyph, 0 when the font has none, and gives its
  // advance in ems; the map sorts the list by glyph id and keeps one entry per glyph, so a glyph
  // reached by two characters keeps the later one.
  std::vector<pdf::UsedGlyph> used(std::string_view text) const {
    std::map<std::uint16_t, pdf::UsedGlyph> glyphs;
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t ch = utf8::next(text, pos);
      hb_codepoint_t gid = 0;
      hb_font_get_nominal_glyph(font_, ch, &gid);
      glyphs[std::uint16_t(gid)] = {std::uint16_t(gid), ch,
                                    hb_font_get_glyph_h_advance(font_, gid) / double(hb_face_get_upem(face_))};
    }
    std::vector<pdf::UsedGlyph> list;
    for (const auto& [gid, glyph] : glyphs) list.push_back(glyph);
    return list;
  }

  unsigned glyph_count() const { return hb_face_get_glyph_count(face_); }

  // Asks HarfBuzz to keep just the used glyphs and records the number each of them gets in the
  // subset, reading the mapping while the plan still exists; a failure to plan or to execute
  // yields nullopt.
  std::optional<FontSubset> subset(std::span<const pdf::UsedGlyph> used) const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    for (const pdf::UsedGlyph& glyph : used) hb_set_add(hb_subset_input_glyph_set(input), glyph.gid);
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (!plan) return std::nullopt;
    FontSubset subset;
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (const pdf::UsedGlyph& glyph : used) subset.glyph_map[glyph.gid] = std::uint16_t(hb_map_get(map, glyph.gid));
    hb_face_t* result = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (!result) return std::nullopt;
    hb_blob_t* blob = hb_face_reference_blob(result);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // The subset program is copied out before the blob and the face are released.
    subset.program.assign(data, data + length);
    hb_blob_destroy(blob);
    hb_face_destroy(result);
    return subset;
  }

private:
  std::string file_;
  hb_face_t* face_;
  hb_font_t* font_;
  std::string name_;
};

// One A4 page showing `text` in the embedded face, written to `path`.
void write_text_page(const std::string& path, const pdf::FontFace& face, std::span<const pdf::UsedGlyph> glyphs,
                     std::optional<FontSubset> subset, std::string_view text, const HbFace& hb) {
  pdf::Document doc;
  const EmbeddedFont font = embed(doc, face, glyphs, std::move(subset), "F0");
  struct Item {
    std::uint16_t gid;
    double adjust;
  };
  std::vector<Item> items;
  // Each character is looked up on its own to find its glyph, with an adjustment of 0, so no extra
  // spacing is requested.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    utf8::next(text, pos);
    items.push_back({hb.used(text.substr(start, pos - start))[0].gid, 0});
  }
  std::string content = "BT\n/F0 24 Tf\n72 700 Td\n";
  // Glyphs are written under the embedded font's numbering, which a subset may have changed; at()
  // requires every glyph of the text to be in glyph_map.
  pdf::append_tj_array(content, items, [&](std::uint16_t gid) { return font.glyph_map.at(gid); });
  content += "\nET\n";

  // The page tree starts empty, and set_pages fills in its kids once the page exists.
  pdf::Dict tree;
  tree.set("Type", pdf::name("Pages"));
  tree.set("Kids", pdf::Array());
  tree.set("Count", 0);
  const ObjectId pages = doc.add(tree);
  pdf::Dict catalog;
  catalog.set("Type", pdf::name("Catalog"));
  catalog.set("Pages", pages);
  doc.trailer.set("Root", doc.add(catalog));
  const ObjectId resources = pdf::make_resources(doc, {}, {}, std::span(&font, 1));
  // 595.2756 by 841.8898 points is A4, that is 210 by 297 mm.
  const ObjectId page = pdf::make_page(doc, pages, content, resources, 595.2756, 841.8898);
  pdf::set_pages(doc, pages, std::span(&page, 1), 595.2756, 841.8898);
  testing::write_bytes(path, pdf::to_bytes(doc).value());
}

TEST(PdfFont, EmbeddedFacesReadBackWithPdfTools) {
  struct Case {
    std::string file;
    bool subset;
    const char* type;
  };
  // DejaVu is TrueType and Nimbus has CFF outlines, so pdffonts names them as different CID font
  // types; each is tried whole and as a subset.
  const Case cases[] = {
      {dejavu, true, "CID TrueType"},
      {dejavu, false, "CID TrueType"},
      {nimbus, true, "CID Type 0C (OT)"},
      {nimbus, false, "CID Type 0C (OT)"},
  };
  // ë and Ü take two bytes in UTF-8, and the dash and € take three, so extraction checks the
  // ToUnicode map beyond ASCII.
  const std::string text = "Zoë Ünal – 1€ fly";
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.subset ? " subset" : " whole"));
    const HbFace hb(c.file);
    const std::vector<pdf::UsedGlyph> glyphs = hb.used(text);
    std::optional<FontSubset> subset = c.subset ? hb.subset(glyphs) : std::nullopt;
    ASSERT_EQ(subset.has_value(), c.subset);
    const std::string path = dir / "text.pdf";
    write_text_page(path, hb.face(), glyphs, std::move(subset), text, hb);

    std::string report;
    EXPECT_TRUE(testing::qpdf_clean(path, &report)) << report;
    const testing::Run fonts = testing::run("pdffonts " + path);
    EXPECT_THAT(fonts.output, HasSubstr(c.type));
    // The three yes columns say the font is embedded, carries a subset tag and has a ToUnicode
    // map; the tag is written even when the whole face is embedded.
    EXPECT_THAT(fonts.output, HasSubstr("Identity-H       yes yes yes"));
    const testing::Run extracted = testing::run("pdftotext " + path + " -");
    EXPECT_EQ(extracted.output, text + "\n\n\f");  // no warning from the reader either
    const testing::Run raster = testing::run("pdftoppm -r 10 -png " + path + " " + (dir / "page"));
    EXPECT_EQ(raster.output, "");
  }
}

// Two fonts joined into a collection, their tables copied after both
// directories.
std::string collection_of(const std::string& a, const std::string& b) {
  // The header is the 12-byte collection header followed by one 4-byte directory offset per font,
  // 20 bytes in all; directory_size adds each font's 12-byte offset table and 16 bytes per table
  // record.
  const std::string fonts[] = {testing::read_file(a), testing::read_file(b)};
  std::string directories, tables;
  const std::size_t header = 12 + 2 * 4;
  std::size_t directory_size = 0;
  for (const std::string& font : fonts) directory_size += 12 + 16 * std::size_t(std::uint8_t(font[5]));
  // The collection tag, version 1.0 and a font count of 2, all big-endian.
  std::string out = std::string("ttcf\0\1\0\0\0\0\0\2", 12);
  // Appends v as four big-endian bytes.
  const auto put32 = [](std::string& s, std::size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
  };
  for (const std::string& font : fonts) {
    // Each font's directory offset is where its offset table will sit after the header.
    put32(out, header + directories.size());
    // The table count is the big-endian 16-bit field at bytes 4 and 5 of the font.
    const std::size_t count = std::size_t(std::uint8_t(font[4])) << 8 | std::uint8_t(font[5]);
    directories += font.substr(0, 12);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string record = font.substr(12 + i * 16, 16);
      const auto read32 = [&](std::size_t at) {
        std::size_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | std::uint8_t(record[at + k]);
        return v;
      };
      // Tag and checksum are kept, the offset is rewritten to the table's place in the shared area
      // after both directories, and the length is kept; the checksum still holds because the table
      // bytes are copied unchanged.
      directories += record.substr(0, 8);
      put32(directories, header + directory_size + tables.size());
      directories += record.substr(12, 4);
      tables += font.substr(read32(8), read32(12));
      // Each table is padded to a multiple of 4 bytes so that the next one starts aligned; for
      // example, a 6-byte table gets 2 zero bytes.
      tables.append((4 - tables.size() % 4) % 4, '\0');
    }
  }
  return out + directories + tables;
}

TEST(PdfFont, AFaceOfACollectionIsEmbeddedAlone) {
  testing::ScratchDir dir;
  const std::string collection = collection_of(dejavu, dejavu_bold);
  testing::write_bytes(dir / "pair.ttc", collection);
  const HbFace bold(dir / "pair.ttc", 1);

  // Cutting face 1 out yields a font file of its own; index 2 is past the two faces, and a plain
  // font file is not a collection, so both give nullopt.
  const auto extracted = font::sfnt::extract_face(bytes_of(collection), 1);
  ASSERT_TRUE(extracted);
  const std::string alone = text_of(*extracted);
  EXPECT_EQ(font::sfnt::extract_face(bytes_of(collection), 2), std::nullopt);
  EXPECT_EQ(font::sfnt::extract_face(bytes_of(testing::read_file(dejavu)), 0), std::nullopt);
  EXPECT_LT(alone.size(), collection.size());
  testing::write_bytes(dir / "alone.ttf", alone);
  // Read back, the cut-out face must match the original bold file in glyph count and advances.
  const HbFace reread(dir / "alone.ttf");
  const HbFace original(dejavu_bold);
  EXPECT_EQ(reread.glyph_count(), original.glyph_count());
  EXPECT_EQ(reread.used("Bold")[0].advance, original.used("Bold")[0].advance);

  pdf::Document doc;
  // With no subset, the whole of face 1 is embedded, and that must be the cut-out file rather than
  // the collection.
  embed(doc, bold.face(1), bold.used("B"), std::nullopt, "F0");
  EXPECT_EQ(stream_content(doc, {1, 0}), alone);

  // The B stands for a character beyond the BMP, which the ToUnicode map
  // gives as a surrogate pair.
  const std::string text = "Bold face";
  std::vector<pdf::UsedGlyph> glyphs = bold.used(text);
  for (pdf::UsedGlyph& glyph : glyphs) {
    // Only the ToUnicode target changes; the glyph drawn is still the one for B, so extraction
    // shows U+1F600 in its place.
    if (glyph.ch == U'B') glyph.ch = U'\U0001F600';
  }
  write_text_page(dir / "bold.pdf", bold.face(1), glyphs, std::nullopt, text, bold);
  EXPECT_TRUE(testing::qpdf_clean(dir / "bold.pdf"));
  EXPECT_EQ(testing::run("pdftotext " + (dir / "bold.pdf") + " -").output, "\U0001F600old face\n\n\f");
  EXPECT_THAT(testing::run("pdffonts " + (dir / "bold.pdf")).output, HasSubstr("DejaVuSans-Bold"));
  // has_cff tells the TrueType face of the collection apart from the Nimbus face with CFF
  // outlines.
  EXPECT_FALSE(font::sfnt::has_cff(bytes_of(collection), 1));
  EXPECT_TRUE(font::sfnt::has_cff(bytes_of(testing::read_file(nimbus)), 0));
}

}  // namespace
}  // namespace corvane
