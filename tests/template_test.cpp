/*
 * Tests how a PDF template page is embedded as a form object and how the output document is
 * trimmed around it. Most tests build a small PDF with PdfBuilder, parse its bytes back through
 * template_::from_bytes, and embed one page through a helper that discards warnings unless given a
 * collector. Cases cover page-box inheritance and overrides, page turns and their matrices, bleed
 * margins, the form's joined content and merged resources, failures that add no objects, and
 * damaged or qpdf-encrypted files. The output tests run embed, clear_pages, prune and a new page
 * in that order, then check the file with qpdf, pdfinfo and pdftoppm.
 */
#include "core/template.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "core/job/output.hpp"
#include "core/pdf/page.hpp"
#include "core/pdf/parse.hpp"
#include "pdf_builder.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using pdf::ObjectId;
using testing::dict_of;
using testing::PdfBuilder;

// Parsing the builder's bytes gives each test the document as it would be read from a file;
// value() assumes the bytes parse.
pdf::Document read_back(const PdfBuilder& builder) { return template_::from_bytes("t.pdf", builder.bytes()).value(); }

// t.pdf is the name that appears in error texts; warnings go to a local collector when the caller
// passes none.
Result<EmbeddedTemplate> embed(pdf::Document& doc, std::uint64_t page, const PageBoxes& boxes = {},
                               Rotation rotate = Rotation::R0, Warnings* warnings = nullptr) {
  Warnings scratch;
  return template_::embed_page_with(doc, "t.pdf", page, boxes, rotate, warnings ? *warnings : scratch);
}

// The form's stream is stored Flate-compressed, so it is inflated before comparison.
std::string form_content(const pdf::Document& doc, ObjectId form) {
  return testing::inflate(doc.get(form)->as<pdf::Stream>()->data);
}

TEST(TemplateBoxes, OwnInheritedOverriddenAndMalformed) {
  struct Case {
    std::string_view name;
    pdf::Dict on_root;
    pdf::Dict on_page;
    PageBoxes overrides;
    Rect media, crop, bleed, trim, art;
  };
  const Rect letter{0, 0, 612, 792};
  // Rect reads x, y, width, height: [10 10 390 290] becomes {10, 10, 380, 280}. The crop box is
  // cut to the media box, a missing bleed box takes the media box, a missing trim box takes the
  // uncut crop box (third case, -10 -10 220 120) and a missing art box takes the trim box.
  // Overrides replace a box whole, only the crop override being cut. Malformed page boxes fall
  // back to the root's, and reals pass through single precision, hence the float casts.
  const Case cases[] = {
      {"no box anywhere", {}, {}, {}, letter, letter, letter, letter, letter},
      {"media, crop and art from the root, own trim",
       dict_of({{"MediaBox", pdf::reals({0, 0, 400, 300})},
                {"CropBox", pdf::reals({0, 0, 390, 310})},
                {"ArtBox", pdf::reals({20, 20, 40, 40})}}),
       dict_of({{"TrimBox", pdf::reals({10, 10, 390, 290})}}),
       {},
       {0, 0, 400, 300}, {0, 0, 390, 300}, {0, 0, 400, 300}, {10, 10, 380, 280}, {20, 20, 20, 20}},
      {"crop larger than media",
       {},
       dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})}, {"CropBox", pdf::reals({-10, -10, 210, 110})}}),
       {},
       {0, 0, 200, 100}, {0, 0, 200, 100}, {0, 0, 200, 100}, {-10, -10, 220, 120}, {-10, -10, 220, 120}},
      {"override trim",
       {},
       dict_of({{"MediaBox", pdf::reals({0, 0, 612, 792})}, {"TrimBox", pdf::reals({1, 1, 2, 2})}}),
       {std::nullopt, std::nullopt, std::nullopt, Rect{36, 36, 540, 720}, std::nullopt},
       letter, letter, letter, {36, 36, 540, 720}, {36, 36, 540, 720}},
      {"overrides cut and uncut",
       {},
       dict_of({{"MediaBox", pdf::reals({0, 0, 100, 100})}}),
       {std::nullopt, Rect{-5, 10, 50, 200}, Rect{-5, -5, 110, 110}, std::nullopt, Rect{20, 20, 10, 10}},
       {0, 0, 100, 100}, {0, 10, 45, 90}, {-5, -5, 110, 110}, {-5, 10, 50, 200}, {20, 20, 10, 10}},
      {"malformed boxes pass over to the parent's",
       dict_of({{"TrimBox", pdf::reals({5, 5, 95, 95})}, {"BleedBox", pdf::reals({0, 0, 100, 100})}}),
       dict_of({{"MediaBox", pdf::reals({0, 0, 100, 100})},
                {"TrimBox", pdf::reals({1, 2, 3})},
                {"BleedBox", pdf::Array{pdf::name("a"), 0, 0, 0}},
                {"ArtBox", pdf::literal("0 0 1 1")}}),
       {},
       {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {5, 5, 90, 90}, {5, 5, 90, 90}},
      {"single-precision reals",
       {},
       dict_of({{"MediaBox", pdf::reals({0, 0, 595.2756, 841.8898})}}),
       {},
       {0, 0, double(595.2756f), double(841.8898f)}, {0, 0, double(595.2756f), double(841.8898f)},
       {0, 0, double(595.2756f), double(841.8898f)}, {0, 0, double(595.2756f), double(841.8898f)},
       {0, 0, double(595.2756f), double(841.8898f)}},
  };
  // Root entries go on the page tree's root dictionary, which the page built beneath it inherits
  // from.
  for (const Case& c : cases) {
    PdfBuilder builder;
    for (const auto& entry : c.on_root.entries()) builder.dict(builder.root).set(entry.key, entry.value);
    builder.add_page("0 0 m", c.on_page);
    pdf::Document doc = read_back(builder);
    const EmbeddedTemplate t = embed(doc, 0, c.overrides).value();
    EXPECT_EQ(t.media, c.media) << c.name;
    EXPECT_EQ(t.crop, c.crop) << c.name;
    EXPECT_EQ(t.bleed, c.bleed) << c.name;
    EXPECT_EQ(t.trim, c.trim) << c.name;
    EXPECT_EQ(t.art, c.art) << c.name;
    // With no turn, the instance size is the trim box's size.
    EXPECT_EQ(t.width, c.trim.width) << c.name;
    EXPECT_EQ(t.height, c.trim.height) << c.name;
  }
}

TEST(TemplateBoxes, InheritedRectFollowsReferencesAndStopsAtThirtyTwo) {
  PdfBuilder builder;
  // The root's ArtBox is an indirect array, so the lookup must follow the reference.
  const ObjectId box = builder.doc.add(pdf::reals({1, 2, 3, 4}));
  builder.dict(builder.root).set("ArtBox", box);
  // 31 nodes under the root: the page's 32 dictionaries end before the root.
  ObjectId parent = builder.root;
  for (int i = 0; i < 31; ++i) parent = builder.add_node(parent);
  builder.dict(parent).set("TrimBox", pdf::reals({0, 0, 10, 10}));
  const ObjectId page = builder.add_page("", {}, parent);
  const pdf::Document& doc = builder.doc;
  EXPECT_EQ(template_::inherited_rect(std::nullopt, doc, page, "TrimBox"), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(template_::inherited_rect(std::nullopt, doc, page, "ArtBox"), std::nullopt);
  // A box passed in is returned as is, even with negative size, without looking at the page.
  EXPECT_EQ(template_::inherited_rect(Rect{0, 0, -1, -1}, doc, page, "TrimBox"), (Rect{0, 0, -1, -1}));
  const ObjectId parent_of_page = *builder.dict(page).get("Parent")->as<ObjectId>();
  // From the page's parent the walk needs one dictionary fewer, so the root is reached and its [1
  // 2 3 4] art box comes back as {1, 2, 2, 2}.
  EXPECT_EQ(template_::inherited_rect(std::nullopt, doc, parent_of_page, "ArtBox"), (Rect{1, 2, 2, 2}));
}

TEST(TemplateTurn, MatrixSizeAndWarnings) {
  struct Case {
    std::optional<pdf::Object> page_rotate;
    Rotation rotate;
    std::array<double, 6> matrix;
    double width, height;
    std::string warning;
  };
  // Content box 10 20 210 120: w 200, h 100.
  const std::array<double, 6> upright{1, 0, 0, 1, -10, -20};
  // With x' = a x + c y + e and y' = b x + d y + f, quarter sends the corner (10, 20) to (0, 200)
  // and (210, 120) to (100, 0), so the turned instance is 100 wide and 200 high.
  const std::array<double, 6> quarter{0, -1, 1, 0, -20, 210};
  const std::array<double, 6> half{-1, 0, 0, -1, 210, 120};
  const std::array<double, 6> three_quarters{0, 1, -1, 0, 120, -10};
  // The turn applied is the page's /Rotate plus the one asked for: 270 plus R90 is upright, -90
  // acts as 270, and 450 plus R180 as 270 again. A real /Rotate such as 90.5 is passed over with
  // no warning, while 45 is warned about with the summed angle, 135 under R90, and left upright.
  const Case cases[] = {
      {std::nullopt, Rotation::R0, upright, 200, 100, ""},
      {std::int64_t(90), Rotation::R0, quarter, 100, 200, ""},
      {std::nullopt, Rotation::R90, quarter, 100, 200, ""},
      {std::int64_t(270), Rotation::R90, upright, 200, 100, ""},
      {std::int64_t(-90), Rotation::R0, three_quarters, 100, 200, ""},
      {std::int64_t(180), Rotation::R0, half, 200, 100, ""},
      {std::int64_t(450), Rotation::R180, three_quarters, 100, 200, ""},
      {pdf::Object(90.5f), Rotation::R0, upright, 200, 100, ""},
      {std::int64_t(45), Rotation::R0, upright, 200, 100, "template: ignoring unsupported /Rotate 45"},
      {std::int64_t(45), Rotation::R90, upright, 200, 100, "template: ignoring unsupported /Rotate 135"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    PdfBuilder builder;
    pdf::Dict entries = dict_of({{"MediaBox", pdf::reals({10, 20, 210, 120})}});
    if (c.page_rotate) entries.set("Rotate", *c.page_rotate);
    builder.add_page("0 0 m", entries);
    pdf::Document doc = read_back(builder);
    Warnings warnings;
    const EmbeddedTemplate t = embed(doc, 0, {}, c.rotate, &warnings).value();
    const std::string label = "case " + std::to_string(i);
    EXPECT_EQ(t.matrix, c.matrix) << label;
    EXPECT_EQ(t.width, c.width) << label;
    EXPECT_EQ(t.height, c.height) << label;
    // Warnings are compared as a whole list: none, or exactly the one expected.
    EXPECT_EQ(warnings.texts(), c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning}) << label;
  }
}

TEST(TemplateTurn, RotateIsInheritedAndFirstIntegerWins) {
  PdfBuilder builder;
  // The node between root and page holds a name rather than an integer, so the lookup goes on to
  // the root's 90, and the 200-by-100 media box comes out 100 wide and 200 high.
  builder.dict(builder.root).set("Rotate", std::int64_t(90));
  const ObjectId node = builder.add_node(builder.root);
  builder.dict(node).set("Rotate", pdf::name("Ninety"));
  builder.add_page("0 0 m", dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})}}), node);
  pdf::Document doc = read_back(builder);
  const EmbeddedTemplate t = embed(doc, 0).value();
  EXPECT_EQ(t.width, 100);
  EXPECT_EQ(t.height, 200);
}

TEST(TemplateTurn, ToPageAndVisibleAreaForEveryTurn) {
  PdfBuilder builder;
  builder.add_page("0 0 m", dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})},
                                     {"CropBox", pdf::reals({10, 10, 190, 90})},
                                     {"TrimBox", pdf::reals({0, 0, 200, 100})}}));
  const pdf::Document parsed = read_back(builder);
  const Rotation turns[] = {Rotation::R0, Rotation::R90, Rotation::R180, Rotation::R270};
  const Rect visible[] = {{10, 10, 180, 80}, {10, 10, 80, 180}, {10, 10, 180, 80}, {10, 10, 80, 180}};
  for (int i = 0; i < 4; ++i) {
    // Each turn embeds into a fresh copy, since embedding adds a form object to the document.
    pdf::Document doc = parsed;
    const EmbeddedTemplate t = embed(doc, 0, {}, turns[i]).value();
    // Mapping the whole instance back gives the trim box for every turn; visible is the 180-by-80
    // crop area, its width and height swapped on quarter turns.
    EXPECT_EQ(t.to_page({0, 0, t.width, t.height}), t.trim) << i;
    EXPECT_EQ(t.visible, visible[i]) << i;
  }
  // A quarter turn clockwise puts the page's left edge at the top of the
  // instance: its top-left corner comes from the page's bottom-left corner.
  pdf::Document doc = parsed;
  const EmbeddedTemplate quarter = embed(doc, 0, {}, Rotation::R90).value();
  EXPECT_EQ(quarter.to_page({0, 0, 10, 20}), (Rect{0, 0, 20, 10}));
}

TEST(TemplateBleed, MarginIsTheLeastReachNeverNegative) {
  struct Case {
    std::array<double, 4> bleed;
    double margin;
  };
  const Case cases[] = {
      {{9, 9, 209, 109}, 0},     // equal to the trim box
      {{10, 10, 208, 108}, 0},   // inside it
      {{0, 0, 218, 112}, 3},     // 9 beyond on three sides, 3 on the top
      {{-20, -20, 300, 300}, 29},
  };
  for (const Case& c : cases) {
    PdfBuilder builder;
    // The media box is wide enough that no bleed box is cut; the margin is the least of the four
    // distances the bleed box reaches past the trim box, so [-20 -20 300 300] gives the least of
    // 29, 29, 91 and 191, which is 29.
    builder.add_page("0 0 m", dict_of({{"MediaBox", pdf::reals({-50, -50, 400, 400})},
                                       {"TrimBox", pdf::reals({9, 9, 209, 109})},
                                       {"BleedBox", pdf::reals({c.bleed[0], c.bleed[1], c.bleed[2], c.bleed[3]})}}));
    pdf::Document doc = read_back(builder);
    EXPECT_EQ(embed(doc, 0)->bleed_margin, c.margin) << c.margin;
  }
}

TEST(TemplateEmbed, FormObjectWithJoinedContentAndMergedResources) {
  PdfBuilder builder;
  const ObjectId helvetica = builder.doc.add(dict_of(
      {{"Type", pdf::name("Font")}, {"Subtype", pdf::name("Type1")}, {"BaseFont", pdf::name("Helvetica")}}));
  const ObjectId courier = builder.doc.add(dict_of(
      {{"Type", pdf::name("Font")}, {"Subtype", pdf::name("Type1")}, {"BaseFont", pdf::name("Courier")}}));
  // Root resources define F1 and F2 as Helvetica plus a ProcSet; the page's own, held by
  // reference, redefine F2 as Courier. The expected form keeps F1 and the ProcSet from the root
  // and takes F2 from the page, so merging goes key by key inside Font.
  builder.dict(builder.root).set("Resources", dict_of({{"Font", dict_of({{"F1", helvetica}, {"F2", helvetica}})},
                                                       {"ProcSet", pdf::Array{pdf::name("PDF")}}}));
  const ObjectId own = builder.doc.add(dict_of({{"Font", dict_of({{"F2", courier}})}}));
  const ObjectId page = builder.add_page("", dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})},
                                                      {"BleedBox", pdf::reals({-3, -3, 203, 103})},
                                                      {"Resources", own}}));
  const ObjectId first = builder.doc.add(pdf::flate_stream({}, "BT /F1 12 Tf"));
  const ObjectId second = builder.doc.add(pdf::Stream{{}, "(x) Tj ET"});
  const ObjectId empty = builder.doc.add(pdf::Stream{{}, ""});
  // One Flate stream, one empty and one uncompressed: the form joins the decoded pieces with
  // newlines between q and Q, and the empty stream adds no line.
  builder.dict(page).set("Contents", pdf::Array{first, empty, second});
  pdf::Document doc = read_back(builder);
  const std::size_t before = doc.objects().size();

  Warnings warnings;
  const EmbeddedTemplate t = embed(doc, 0, {}, Rotation::R0, &warnings).value();
  EXPECT_THAT(warnings.texts(), IsEmpty());
  // Exactly one object is added, the form, which takes the highest object number; its /BBox is the
  // bleed box and its content is Flate-compressed.
  EXPECT_EQ(doc.objects().size(), before + 1);
  EXPECT_EQ(t.form.number, doc.objects().rbegin()->first);
  const std::string text = testing::object_text(doc, t.form);
  EXPECT_THAT(text, HasSubstr("/Type /XObject /Subtype /Form /FormType 1 /BBox [-3 -3 203 103] "
                              "/Matrix [1 0 0 1 0 0] /Resources << /Font << /F1 " +
                              std::to_string(helvetica.number) + " 0 R /F2 " + std::to_string(courier.number) +
                              " 0 R >> /ProcSet [/PDF] >> /Filter /FlateDecode >>"));
  EXPECT_EQ(form_content(doc, t.form), "q\nBT /F1 12 Tf\n(x) Tj ET\nQ");
}

TEST(TemplateEmbed, PagesWithoutUsableContentWarnButEmbed) {
  PdfBuilder builder;
  // Each of the three pages, one with no content, one filtered with JBIG2Decode and one whose
  // Flate data is junk, gives the same warning and an empty form body; having no MediaBox, each is
  // 612 wide.
  builder.add_page("");  // no content at all
  const ObjectId undecodable = builder.add_page("");
  builder.dict(undecodable)
      .set("Contents", builder.doc.add(pdf::Stream{dict_of({{"Filter", pdf::name("JBIG2Decode")}}), "0 0 m"}));
  const ObjectId damaged = builder.add_page("");
  builder.dict(damaged).set("Contents",
                            builder.doc.add(pdf::Stream{dict_of({{"Filter", pdf::name("FlateDecode")}}), "junk"}));
  pdf::Document doc = read_back(builder);
  for (std::uint64_t page = 0; page < 3; ++page) {
    Warnings warnings;
    const EmbeddedTemplate t = embed(doc, page, {}, Rotation::R0, &warnings).value();
    EXPECT_THAT(warnings.texts(), ElementsAre("template: page " + std::to_string(page) +
                                              " has no content stream; cells will be blank"));
    EXPECT_EQ(form_content(doc, t.form), "q\n\nQ");
    EXPECT_EQ(t.width, 612);
  }
}

TEST(TemplateEmbed, ErrorsAddNothing) {
  PdfBuilder builder;
  // Page 0's trim box has zero width and page 1's media box runs from 50 down to 40, so both count
  // as empty; index 2 is past the two pages, and no case adds an object.
  builder.add_page("0 0 m", dict_of({{"TrimBox", pdf::reals({10, 10, 10, 50})}}));
  builder.add_page("0 0 m", dict_of({{"MediaBox", pdf::reals({0, 50, 100, 40})}}));
  pdf::Document doc = read_back(builder);
  const std::size_t before = doc.objects().size();
  struct Case {
    std::uint64_t page;
    std::string message;
  };
  const Case cases[] = {
      {0, "template page 0 has an empty page box"},
      {1, "template page 1 has an empty page box"},
      {2, "template t.pdf has 2 page(s); page index 2 was requested"},
  };
  for (const Case& c : cases) {
    const Result<EmbeddedTemplate> t = embed(doc, c.page);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().text(), c.message);
    EXPECT_EQ(doc.objects().size(), before);
  }
  // The out-of-range index is reported as Error::TemplatePage.
  EXPECT_TRUE(embed(doc, 2).error().is<Error::TemplatePage>());
}

TEST(TemplateOpen, UnreadableDamagedAndEncryptedFiles) {
  testing::ScratchDir dir;
  const Result<pdf::Document> missing = template_::open(dir / "none.pdf");
  EXPECT_EQ(missing.error().text(),
            "could not read PDF template " + (dir / "none.pdf") + ": No such file or directory (os error 2)");

  // An empty file, a bare header, text with no header and a catalog with no cross-reference table
  // or trailer all fail as TemplateRead, with the file name in the text.
  const std::string damaged[] = {"", "%PDF-1.7\n", "hello", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"};
  for (const std::string& bytes : damaged) {
    const Result<pdf::Document> read = template_::from_bytes("t.pdf", bytes);
    ASSERT_FALSE(read.ok()) << bytes;
    EXPECT_TRUE(read.error().is<Error::TemplateRead>());
    EXPECT_THAT(read.error().text(), ::testing::StartsWith("could not read PDF template t.pdf: ")) << bytes;
  }

  PdfBuilder builder;
  builder.dict(builder.catalog).set("Lang", pdf::literal("en-GB"));
  builder.add_page("1 0 0 rg 0 0 50 50 re f");
  testing::write_bytes(dir / "plain.pdf", builder.bytes());
  // qpdf writes two 256-bit encrypted copies: open.pdf with an empty user password and locked.pdf
  // with one; only the first must open.
  ASSERT_EQ(testing::run("qpdf --encrypt '' owner 256 -- " + (dir / "plain.pdf") + " " + (dir / "open.pdf")).status, 0);
  ASSERT_EQ(testing::run("qpdf --encrypt user owner 256 -- " + (dir / "plain.pdf") + " " + (dir / "locked.pdf")).status,
            0);

  const Result<pdf::Document> locked = template_::open(dir / "locked.pdf");
  EXPECT_EQ(locked.error().text(),
            "template " + (dir / "locked.pdf") + " is encrypted with a user password and cannot be opened");

  pdf::Document doc = template_::open(dir / "open.pdf").value();
  // A file with an empty user password opens decrypted: the trailer has no /Encrypt, the catalog's
  // /Lang reads as plain text and the page content embeds as written.
  EXPECT_EQ(doc.trailer.get("Encrypt"), nullptr);
  const pdf::Dict* catalog = pdf::dict_of(doc, doc.trailer.get("Root"));
  EXPECT_EQ(*catalog->get("Lang"), pdf::literal("en-GB"));
  const EmbeddedTemplate t = embed(doc, 0).value();
  EXPECT_EQ(form_content(doc, t.form), "q\n1 0 0 rg 0 0 50 50 re f\nQ");
}

// What the render job does with each output file: the template's pages as
// forms, an empty page tree, pruning, then its own page and document
// information.
std::string output_with_back_page(const pdf::Document& parsed, const testing::ScratchDir& dir) {
  pdf::Document doc = parsed;
  Warnings warnings;
  const EmbeddedTemplate back = template_::embed_page_with(doc, "t.pdf", 1, {}, Rotation::R90, warnings).value();
  // Embedding comes first because after clear_pages the catalog points at an empty page tree,
  // where page 1 could no longer be found.
  const ObjectId tree = template_::clear_pages(doc);
  // The form is the only root passed in; whatever neither it nor the trailer reaches, such as the
  // other pages, is dropped.
  template_::prune(doc, std::span(&back.form, 1));
  const pdf::Resource forms[] = {{"Tpl1", back.form}};
  const ObjectId resources = pdf::make_resources(doc, forms, {}, {});
  // The new page takes the turned form's size, 100 by 200 here, and draws the form once at the
  // origin under the name Tpl1.
  const ObjectId page = pdf::make_page(doc, tree, "q\n1 0 0 1 0 0 cm\n/Tpl1 Do\nQ\n", resources, back.width, back.height);
  pdf::set_pages(doc, tree, std::span(&page, 1), back.width, back.height);
  job::write_info(doc, true);
  const std::string path = dir / "out.pdf";
  testing::write_bytes(path, pdf::to_bytes(doc).value());
  return path;
}

TEST(TemplateOutput, OnlyTheFormsAndDocumentLevelEntriesReachTheFile) {
  testing::DesignerFile file;
  testing::ScratchDir dir;
  const pdf::Document parsed = read_back(file.builder);
  const std::string path = output_with_back_page(parsed, dir);

  std::string report;
  EXPECT_TRUE(testing::qpdf_clean(path, &report)) << report;
  const std::string bytes = testing::read_file(path);
  // Interactive, navigation and structure entries of the designer file must be gone, as must the
  // title text, while the catalog's /Metadata reference survives.
  for (const char* gone : {"/Annots", "/Widget", "/AcroForm", "/Outlines", "/Names", "/Dests", "/PageLabels",
                           "/Threads", "/OpenAction", "/StructTreeRoot", "Template title"}) {
    EXPECT_THAT(bytes, Not(HasSubstr(gone))) << gone;
  }
  EXPECT_THAT(bytes, HasSubstr("/Metadata " + std::to_string(file.metadata.number) + " 0 R"));
  const testing::Run info = testing::run("pdfinfo -box " + path);
  EXPECT_THAT(info.output, HasSubstr("Pages:           1"));
  EXPECT_THAT(info.output, HasSubstr("MediaBox:            0.00     0.00   100.00   200.00"));

  // The back page turned a quarter clockwise: its blue left half on top, its
  // green right half below.
  ASSERT_EQ(testing::run("pdftoppm -r 72 -singlefile " + path + " " + (dir / "out")).status, 0);
  const std::string ppm = testing::read_file(dir / "out.ppm");
  // At 72 dpi one pixel is one point: (50, 50) lies in the top half of the 100-by-200 page and
  // (50, 150) in the bottom half.
  EXPECT_EQ(testing::pixel(ppm, 50, 50), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(testing::pixel(ppm, 50, 150), (std::array<int, 3>{0, 255, 0}));
}

TEST(TemplateOutput, OnePageOfAHundredKeepsTheOutputSmall) {
  const std::string template_bytes = testing::noisy_pages(100);
  ASSERT_GT(template_bytes.size(), 3'000'000u);
  const pdf::Document parsed = template_::from_bytes("t.pdf", template_bytes).value();
  testing::ScratchDir dir;
  const std::string path = output_with_back_page(parsed, dir);
  // Pruning leaves one page's content, so the output stays under 40,000 bytes though the template
  // is over 3,000,000.
  EXPECT_LT(testing::read_file(path).size(), 40'000u);  // one picture of 30,000 bytes
  EXPECT_TRUE(testing::qpdf_clean(path));
}

TEST(TemplateDocument, ClearPagesOnATemplateAndOnANewDocument) {
  testing::DesignerFile file;
  pdf::Document doc = read_back(file.builder);
  const ObjectId tree = template_::clear_pages(doc);
  const pdf::Dict* catalog = pdf::dict_of(doc, doc.trailer.get("Root"));
  std::vector<std::string> keys;
  for (const auto& entry : catalog->entries()) keys.push_back(entry.key);
  // clear_pages leaves the catalog only Metadata, Pages and Type, takes /Info out of the trailer
  // and points Pages at a new empty tree.
  EXPECT_THAT(keys, ElementsAre("Metadata", "Pages", "Type"));
  EXPECT_EQ(*catalog->get("Pages"), pdf::Object(tree));
  EXPECT_EQ(testing::object_text(doc, tree), "<< /Type /Pages /Kids [] /Count 0 >>");
  EXPECT_EQ(doc.trailer.get("Info"), nullptr);

  pdf::Document fresh;
  const ObjectId root = template_::clear_pages(fresh);
  const ObjectId catalog_id = *fresh.trailer.get("Root")->as<ObjectId>();
  EXPECT_EQ(testing::object_text(fresh, catalog_id), "<< /Type /Catalog /Pages " + std::to_string(root.number) +
                                                         " 0 R >>");
  // With no forms, prune keeps only the two objects the trailer's root reaches: the catalog and
  // the empty tree.
  template_::prune(fresh, {});
  EXPECT_EQ(fresh.objects().size(), 2u);
}

TEST(TemplateDocument, ReferencesAndPrune) {
  const pdf::Object object = dict_of({{"A", ObjectId{3, 0}},
                                      {"B", pdf::Array{ObjectId{4, 0}, dict_of({{"C", ObjectId{5, 0}}})}},
                                      {"D", pdf::Stream{dict_of({{"E", ObjectId{6, 0}}}), "7 0 R"}},
                                      {"F", ObjectId{3, 0}}});
  // Every indirect reference is listed in order of appearance, duplicates included, looking into
  // arrays, nested dictionaries and a stream's dictionary but not its data, so the 7 0 R in the
  // stream text is not listed.
  EXPECT_THAT(template_::references(object),
              ElementsAre(ObjectId{3, 0}, ObjectId{4, 0}, ObjectId{5, 0}, ObjectId{6, 0}, ObjectId{3, 0}));

  pdf::Document doc;
  const ObjectId leaf = doc.add(pdf::literal("leaf"));
  const ObjectId loop = doc.add(pdf::Null{});
  doc.put(loop, pdf::Array{loop, leaf});                  // refers to itself
  const ObjectId unused = doc.add(pdf::Array{leaf});      // refers to kept objects only
  const ObjectId info = doc.add(dict_of({{"X", ObjectId{99, 0}}}));  // refers to a missing object
  const ObjectId alias = doc.add(loop);                   // an object that is itself a reference
  doc.trailer.set("Info", info);
  // Only the alias is passed: it reaches loop, whose self-reference does not stop the walk, and
  // through it leaf; info stays because the trailer names it, though it points at a missing
  // object; unused refers only to kept objects, yet nothing reaches it, so it goes. Kept objects
  // come out in object-number order.
  template_::prune(doc, std::span(&alias, 1));
  std::vector<std::uint32_t> kept;
  for (const auto& [number, indirect] : doc.objects()) kept.push_back(number);
  EXPECT_THAT(kept, ElementsAre(leaf.number, loop.number, info.number, alias.number));
  EXPECT_EQ(doc.get(unused), nullptr);
}

}  // namespace
}  // namespace corvane
