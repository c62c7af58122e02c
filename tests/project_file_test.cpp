/*
 * Tests the project file format and the opening and saving of project files. Project::serialize
 * and Project::deserialize are checked on texts: the exact layout written, number forms, escapes,
 * refusals to write, defaults, every accepted input form, refusal messages with and without
 * positions, and nesting limits. model::open_project, save_project and reopened_paths then run on
 * real files in a folder made for each test. Those tests cover path resolution, size and count
 * limits, unreadable files, failed writes and refusals to overwrite files the project reads. Small
 * helpers wrap a document around the one required key so that cases fit in tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "core/model/model.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::literals;

// A document with the one required key, and more members after it.
std::string doc(std::string_view members = "") {
  // The sheet as a two-number array is the shortest form of the one key a document must hold, so
  // doc() alone reads.
  std::string out = R"({"layout": {"sheet": [612, 792]})";
  // members are spliced in after a comma, so they must be complete JSON members with no leading or
  // trailing comma.
  if (!members.empty()) out += ", " + std::string(members);
  return out + "}";
}

// A document holding one block with its required keys, and more members.
std::string block_doc(std::string_view members) {
  // The comma after size_pt is always written, so members must not be empty; the extra keys follow
  // the four required ones.
  return doc(R"("blocks": [{"id": "b", "rect": [0, 0, 10, 10], "text": "", "size_pt": 10, )" + std::string(members) +
             "}]");
}

// A document whose one text value is written `escaped`.
std::string text_doc(std::string_view escaped) {
  // escaped goes between the quotes exactly as given, so its backslash escapes reach the parser
  // and any raw bytes stay raw.
  return doc(R"("data": {"filter_nonempty": ")" + std::string(escaped) + "\"}");
}

// A successful read gives "(read)", so a table can expect success by that text. A failure gives
// the message with its position.
std::string read_error(std::string_view text) {
  const auto p = Project::deserialize(text);
  return p ? "(read)" : p.error().text();
}

// The message without its position.
std::string read_message(std::string_view text) {
  // When no position follows, find gives npos and substr keeps the whole message.
  std::string message = read_error(text);
  return message.substr(0, message.find(" at line "));
}

// A document and the message reading it gives, without or with its position.
struct Refusal {
  std::string text;
  std::string_view message;
};

// message_of is read_error to compare positions too, or read_message to compare the message alone.
void expect_messages(std::initializer_list<Refusal> cases, std::string (*message_of)(std::string_view)) {
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.text;
}

// A failed read fails the test but still returns a default Project, so the caller carries on to
// its own checks.
Project read(std::string_view text) {
  auto p = Project::deserialize(text);
  EXPECT_TRUE(p.ok()) << text << "\n" << (p ? "" : p.error().text());
  return p ? *p : Project{};
}

// A failed write fails the test and gives an empty text.
std::string write(const Project& p) {
  auto text = p.serialize();
  EXPECT_TRUE(text.ok()) << (text ? "" : text.error().text());
  return text ? *text : "";
}

// Only the id, rect and size_pt are set; every other member keeps the model's default.
Block block(std::string id) {
  Block b;
  b.id = std::move(id);
  b.rect = {18, 18, 252, 108};
  b.size_pt = 11;
  return b;
}

// Every kind of value the file holds, with numbers that stress the writer.
Project everything() {
  // schema_version 0 comes back as 0 through serialize and deserialize. Only save_project writes
  // 1, as the saving test below expects.
  Project p;
  p.schema_version = 0;
  p.template_ = TemplateRef{"/jobs/t.pdf", 2, PageSource{PageSource::Column{"Page"}}, {}, Rotation::R270};
  // -0.0 checks that the sign survives, as the round-trip test asks. 1e-7 and 1e16 lie just past
  // where the writer switches to exponent form.
  p.template_->boxes.trim = Rect{1.5, -0.0, 1e-7, 1e16};
  // 0.30000000000000004 needs seventeen significant digits to read back the same, and 5e-324 is
  // the smallest positive double.
  p.template_->boxes.art = Rect{0.1, 0.2, 0.30000000000000004, 5e-324};
  p.instance = Size{1e300, 2.5e20};
  p.bleed = 123456.789;
  // A quote, a tab and a control byte in the id make the writer escape each of them.
  Block text = block("name \"quoted\"\tand\x01 more");
  // CRLF, a two-byte and a four-byte UTF-8 sequence, a slash and a backslash test the string
  // writer and reader.
  text.text = "Dear {{name}},\r\nsee you in Z\xC3\xBCrich \xF0\x9F\x98\x80 / \\";
  text.font.kind = FontRef::File{"fonts/a.ttc", 3};
  text.line_height.kind = LineHeight::Absolute{14};
  text.letter_spacing = -0.25;
  text.color.kind = Color::Cmyk{0, 1, 0.5, 0.25};
  text.align_h = HAlign::Justify;
  text.align_v = VAlign::Bottom;
  text.rotation_deg = 90;
  text.overflow.kind = Overflow::Visible{};
  text.suppress_empty_lines = false;
  text.transform = TextTransform::CollapseWhitespace;
  text.side = Side::Both;
  text.page = 7;
  Block code = block("qr");
  code.color.kind = Color::Rgb{1, 0, 0};
  code.overflow.kind = Overflow::Error{};
  code.barcode = Barcode{Symbology::Ean8, 2.5, EcLevel::High, false};
  Block picture = block("photo");
  picture.overflow.kind = Overflow::Clip{};
  picture.image = ImageRef{"pics", ImageFit::Stretch, HAlign::Right, VAlign::Middle, MissingImage::Error, "Level",
                           {{Comparison{Comparison::Between{"1", "9"}}, "low"},
                            {Comparison{Comparison::IsNotEmpty{}}, "any"},
                            {Comparison{Comparison::Matches{"^A.*"}}, "a"}},
                           "none", true};
  p.blocks = {text, code, picture};
  p.data = DataConfig{"data.csv", false, U'\t', Encoding::Utf16be, RecordRange{2, 5}, "Name", "Copies"};
  p.layout.sheet = Size{841.89, 1190.55};
  p.layout.orientation = Orientation::Landscape;
  p.layout.margins = Margins{1, 2, 3, 4};
  p.layout.gap = Gap{0, 18};
  p.layout.grid.kind = GridMode::Pinned{3, 4};
  p.layout.flow = Flow{Axis::Vertical, HDir::RightToLeft, VDir::BottomToTop};
  p.layout.align_h = SheetAlign::Distribute;
  p.layout.align_v = SheetAlign::End;
  p.layout.start_cell = 5;
  p.layout.last_sheet = LastSheet::TemplateOnly;
  // The repeat count is the largest unsigned 64-bit value.
  p.layout.repeat_mode = RepeatMode{1, 18446744073709551615u};
  // Both split_every and a batch are set; opening a saved file drops split_every, as the saving
  // test below expects.
  p.output = OutputConfig{"out/cards.pdf", CropMarks{18, 9, 0.25}, true, 5, Batch{100, BatchBy::Sheets}, true,
                          Duplex::ShortEdge};
  p.display_unit = Unit::Mm;
  return p;
}

// ---- Writing ----

TEST(ProjectFile, WritesTheDocumentedLayoutByteForByte) {
  // The whole text of a project with one block and every other value at its default. It uses a
  // two-space indent and keys in a fixed order, writes every float with a decimal point, and
  // writes absent optional values as null.
  const std::string expected = R"({
  "schema_version": 1,
  "template": null,
  "instance": null,
  "bleed": 0.0,
  "blocks": [
    {
      "id": "address",
      "rect": {
        "x": 18.0,
        "y": 18.0,
        "width": 252.0,
        "height": 108.0
      },
      "text": "",
      "font": {
        "kind": "family",
        "name": "Helvetica"
      },
      "size_pt": 11.0,
      "line_height": {
        "mode": "multiple",
        "factor": 1.2
      },
      "letter_spacing": 0.0,
      "color": {
        "space": "gray",
        "g": 0.0
      },
      "align_h": "left",
      "align_v": "top",
      "rotation_deg": 0.0,
      "overflow": {
        "policy": "shrink",
        "min_pt": 6.0
      },
      "suppress_empty_lines": true,
      "transform": null,
      "side": "front",
      "page": null,
      "barcode": null
    }
  ],
  "data": {
    "csv_path": null,
    "has_header": true,
    "delimiter": null,
    "encoding": null,
    "range": null,
    "filter_nonempty": null,
    "copies_column": null
  },
  "layout": {
    "sheet": {
      "width": 612.0,
      "height": 792.0
    },
    "orientation": "portrait",
    "margins": {
      "top": 36.0,
      "right": 36.0,
      "bottom": 36.0,
      "left": 36.0
    },
    "gap": {
      "x": 0.0,
      "y": 0.0
    },
    "grid": {
      "mode": "auto"
    },
    "flow": {
      "primary": "horizontal",
      "h_dir": "left_to_right",
      "v_dir": "top_to_bottom"
    },
    "align_h": "start",
    "align_v": "start",
    "start_cell": 0,
    "last_sheet": "blank",
    "repeat_mode": null
  },
  "output": {
    "path": "out.pdf",
    "crop_marks": null,
    "cut_guides": false,
    "deterministic": false,
    "duplex": "off"
  },
  "display_unit": "in"
})";
  // The input gives the sheet and rect as objects and every number as an integer. The writer still
  // writes 612.0 and every default.
  const Project p = read(R"({"layout": {"sheet": {"width": 612, "height": 792}},
    "blocks": [{"id": "address", "rect": {"x": 18, "y": 18, "width": 252, "height": 108}, "text": "", "size_pt": 11}]})");
  EXPECT_EQ(write(p), expected);
  // Reading the expected text and writing it again gives it unchanged, so the layout is stable.
  EXPECT_EQ(write(read(expected)), expected);
}

// Each double is written in the shortest form that reads back to it, with .0 on whole numbers, and
// exponents have no plus sign or leading zeros. Plain notation holds from 0.00001 up to
// 9999999999999998.0. 9.5e-6 below that range and 1e16 above it switch to exponent form.
TEST(ProjectFile, WritesNumbersInTheShortestForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {9, "9.0"},         {0.1, "0.1"},           {1e-7, "1e-7"},        {1e16, "1e16"},
      {1e-5, "0.00001"},  {9.5e-6, "9.5e-6"},     {1.5e-7, "1.5e-7"},    {2.5e20, "2.5e20"},
      {0.0, "0.0"},       {-0.0, "-0.0"},         {-36.25, "-36.25"},    {9999999999999998.0, "9999999999999998.0"},
      {123456.789, "123456.789"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    Project p = read(doc());
    p.bleed = c.value;
    // The indent and the comma after the value pin the whole number, not just a prefix of it.
    EXPECT_THAT(write(p), HasSubstr("\n  \"bleed\": " + std::string(c.text) + ",\n")) << c.text;
  }
}

TEST(ProjectFile, WritesStringsWithJsonEscapesOnly) {
  Project p = read(doc());
  Block b = block("b");
  b.text = "tab\tline\nquote\" back\\ slash/ \x01\x1F\x7F caf\xC3\xA9 \b\f\r";
  p.blocks = {b};
  // The delimiter is a char32_t and is written as a one-character string.
  p.data.delimiter = U'\t';
  const std::string text = write(p);
  // The expected text is a raw string joined to a plain one, because the DEL and UTF-8 bytes must
  // appear raw while the short escapes are spelled with their backslashes.
  EXPECT_THAT(text, HasSubstr(R"("text": "tab\tline\nquote\" back\\ slash/ \u0001\u001f)"
                              "\x7F caf\xC3\xA9 \\b\\f\\r\""));
  EXPECT_THAT(text, HasSubstr(R"("delimiter": "\t")"));
}

// A template with only a path still writes page_index, the fixed pages mode, an empty boxes object
// and rotate. A block without an image leaves the image key out, so barcode ends the block, while
// barcode itself is written null. An image with only its folder writes the members shown and none
// of its unset ones.
TEST(ProjectFile, LeavesOutWhatIsAbsentOrEmpty) {
  Project p = read(doc());
  p.template_ = TemplateRef{};
  p.template_->path = "t.pdf";
  Block plain = block("plain");
  Block picture = block("picture");
  picture.image = ImageRef{};
  picture.image->folder = "pics";
  p.blocks = {plain, picture};
  std::string text = write(p);
  EXPECT_THAT(text, HasSubstr(R"("page_index": 0,
    "pages": {
      "mode": "fixed"
    },
    "boxes": {},
    "rotate": "0")"));
  EXPECT_THAT(text, HasSubstr(R"("barcode": null
    },)"));
  EXPECT_THAT(text, HasSubstr(R"("barcode": null,
      "image": {
        "folder": "pics",
        "fit": "fit",
        "align_h": "left",
        "align_v": "top",
        "missing": "blank",
        "match_case": false
      })"));

  // With no blocks, the array is written on one line. Once set, split_every and the batch appear
  // between cut_guides and deterministic.
  p.blocks.clear();
  p.output.split_every = 5;
  p.output.batch = Batch{10, BatchBy::Records};
  text = write(p);
  EXPECT_THAT(text, HasSubstr(R"("blocks": [],)"));
  EXPECT_THAT(text, HasSubstr(R"("cut_guides": false,
    "split_every": 5,
    "batch": {
      "size": 10,
      "by": "records"
    },
    "deterministic": false,)"));
}

// serialize refuses what JSON cannot hold or what would not read back. A NaN or infinite number is
// named by its path with indexes and, for a colour, by its component's key. Invalid UTF-8 in a
// text is refused too. For a path member, the message is the same whichever member it is.
TEST(ProjectFile, RefusesToWriteWhatCouldNotBeReadBack) {
  struct Case {
    std::function<void(Project&)> change;
    std::string_view message;
  };
  const Case cases[] = {
      {[](Project& p) { p.bleed = std::numeric_limits<double>::quiet_NaN(); }, "`bleed` is not a finite number"},
      {[](Project& p) { p.blocks[1].rect.width = -std::numeric_limits<double>::infinity(); },
       "`blocks[1].rect.width` is not a finite number"},
      {[](Project& p) { p.blocks[0].color.kind = Color::Rgb{0, std::numeric_limits<double>::infinity(), 0}; },
       "`blocks[0].color.g` is not a finite number"},
      {[](Project& p) { p.blocks[0].text = "caf\xE9"; }, "`blocks[0].text` is not valid UTF-8"},
      {[](Project& p) { p.output.path = "out\xFF.pdf"; }, "path contains invalid UTF-8 characters"},
      {[](Project& p) { p.blocks[1].font.kind = FontRef::File{"\xC3", 0}; }, "path contains invalid UTF-8 characters"},
  };
  for (const auto& c : cases) {
    Project p = read(doc());
    // Two blocks let a case show an index of 1 in its message.
    p.blocks = {block("a"), block("b")};
    c.change(p);
    const auto text = p.serialize();
    // ASSERT ends the test at the first successful write, so error() is never asked of a text that
    // was written.
    ASSERT_FALSE(text.ok()) << c.message;
    EXPECT_EQ(text.error().text(), c.message);
  }
}

// ---- Reading ----

TEST(ProjectFile, AbsentKeysTakeTheFileDefaults) {
  // A document with only the sheet leaves every other member at its default, such as
  // schema_version 1, margins of 36 and inches.
  const Project p = read(R"({"layout": {"sheet": {"width": 612, "height": 792}}})");
  EXPECT_EQ(p.schema_version, 1u);
  EXPECT_FALSE(p.template_);
  EXPECT_FALSE(p.instance);
  EXPECT_EQ(p.bleed, 0);
  EXPECT_TRUE(p.blocks.empty());
  EXPECT_EQ(p.data, DataConfig{});
  EXPECT_EQ(p.layout.margins, (Margins{36, 36, 36, 36}));
  EXPECT_EQ(p.layout.gap, (Gap{0, 0}));
  EXPECT_EQ(p.layout.grid, GridMode{});
  EXPECT_EQ(p.layout.flow, Flow{});
  EXPECT_EQ(p.output, OutputConfig{});
  EXPECT_EQ(p.display_unit, Unit::In);

  // A block with only its required keys takes the default font, line height, colour, alignment,
  // overflow and side, and none of the optional members.
  const Project with_block = read(doc(R"("blocks": [{"id": "b", "rect": [0, 0, 1, 1], "text": "t", "size_pt": 9}])"));
  ASSERT_EQ(with_block.blocks.size(), 1u);
  const Block& b = with_block.blocks[0];
  EXPECT_EQ(b.font.kind, (FontRef{FontRef::Family{"Helvetica"}}.kind));
  EXPECT_EQ(b.line_height.kind, (LineHeight{LineHeight::Multiple{1.2}}.kind));
  EXPECT_EQ(b.letter_spacing, 0);
  EXPECT_EQ(b.color.kind, (Color{Color::Gray{0}}.kind));
  EXPECT_EQ(b.align_h, HAlign::Left);
  EXPECT_EQ(b.align_v, VAlign::Top);
  EXPECT_EQ(b.rotation_deg, 0);
  EXPECT_EQ(b.overflow.kind, (Overflow{Overflow::Shrink{6}}.kind));
  EXPECT_TRUE(b.suppress_empty_lines);
  EXPECT_FALSE(b.transform || b.page || b.barcode || b.image);
  EXPECT_EQ(b.side, Side::Front);

  // A barcode naming only its symbology, and an image naming only its folder, fill in the rest
  // with their own defaults.
  const Project with_picture = read(block_doc(R"("barcode": {"symbology": "qr"}, "image": {"folder": ""})"));
  EXPECT_EQ(with_picture.blocks[0].barcode, (Barcode{Symbology::Qr, 4, EcLevel::Medium, true}));
  EXPECT_EQ(with_picture.blocks[0].image,
            (ImageRef{"", ImageFit::Fit, HAlign::Left, VAlign::Top, MissingImage::Blank, "", {}, "", false}));
}

// Covers every alternative input form. A struct may be an array of its members in order; an enum
// may be an array of its tag and values, or an object whose tag comes after its values. Keys may
// be escaped and numbers may use exponent form. A number too small for a double reads as 0.
// Unknown keys are accepted with any value, even when repeated.
TEST(ProjectFile, ReadsEveryAcceptedForm) {
  struct Case {
    std::string text;
    std::function<void(Project&)> expected;  // applied to the project of doc()
  };
  // with_block builds the block that block_doc writes, so each case states only what its members
  // change.
  const auto with_block = [](std::function<void(Block&)> change) {
    return [change](Project& p) {
      Block b = block("b");
      b.rect = {0, 0, 10, 10};
      b.text = "";
      b.size_pt = 10;
      change(b);
      p.blocks = {b};
    };
  };
  const Case cases[] = {
      {doc(R"("blocks": [{"id": "b", "rect": [18, 18, 252, 108], "text": "", "size_pt": 10}])"),
       with_block([](Block& b) { b.rect = {18, 18, 252, 108}; })},
      {R"({"layout": {"sheet": [612, 792], "gap": [1, 2], "margins": [1, 2, 3, 4], "flow": ["vertical"]}})",
       [](Project& p) {
         // A flow array with only its first member leaves the directions at their defaults.
         p.layout.gap = {1, 2};
         p.layout.margins = {1, 2, 3, 4};
         p.layout.flow.primary = Axis::Vertical;
       }},
      {block_doc(R"("color": ["cmyk", 0, 0, 0, 1])"), with_block([](Block& b) { b.color.kind = Color::Cmyk{0, 0, 0, 1}; })},
      {block_doc(R"("color": {"g": 0.5, "space": "gray"})"), with_block([](Block& b) { b.color.kind = Color::Gray{0.5}; })},
      {block_doc(R"("overflow": {"policy": "clip", "min_pt": 3})"),
       with_block([](Block& b) { b.overflow.kind = Overflow::Clip{}; })},
      {block_doc(R"("overflow": ["overflow"], "line_height": ["multiple", 1.5])"), with_block([](Block& b) {
         // The array tag "overflow" reads as Visible. In the case before, a clip policy ignores
         // the min_pt that belongs to shrink.
         b.overflow.kind = Overflow::Visible{};
         b.line_height.kind = LineHeight::Multiple{1.5};
       })},
      {block_doc(R"("font": ["file", "a.ttf"])"), with_block([](Block& b) { b.font.kind = FontRef::File{"a.ttf", 0}; })},
      {block_doc(R"("font": {"index": 4294967295, "kind": "file", "path": "a.ttc"})"),
       with_block([](Block& b) { b.font.kind = FontRef::File{"a.ttc", 4294967295u}; })},
      {block_doc(R"("image": {"folder": "p", "rules": [{"image": "x", "test": {"op": "between", "high": "9", "low": "1"}},
                   [["is_empty"], "y"], [["contains", "A"], "z"]]})"),
       with_block([](Block& b) {
         // A rule reads as an object with test and image in either order, or as a pair. A test
         // reads as an op object with its keys in any order, or as a tag array.
         b.image = ImageRef{};
         b.image->folder = "p";
         b.image->rules = {{Comparison{Comparison::Between{"1", "9"}}, "x"},
                           {Comparison{Comparison::IsEmpty{}}, "y"},
                           {Comparison{Comparison::Contains{"A"}}, "z"}};
       })},
      {doc(R"("display_unit": {"mm": null})"), [](Project& p) { p.display_unit = Unit::Mm; }},
      {doc(R"("display_unit": { "cm" : null } )"), [](Project& p) { p.display_unit = Unit::Cm; }},
      {doc(R"("bleed": 9, "instance": [1e2, 0.5E+1])"), [](Project& p) {
         // 1e2 and 0.5E+1 show that an exponent with a capital E and a plus sign reads.
         p.bleed = 9;
         p.instance = Size{100, 5};
       }},
      {doc(R"("bleed": 1e-400)"), [](Project& p) { p.bleed = 0; }},
      {doc(R"("bl\u0065ed": 2)"), [](Project& p) { p.bleed = 2; }},
      {doc(R"("data": {"delimiter": ";", "range": [2, 5], "encoding": "windows1252", "csv_path": null})"),
       [](Project& p) {
         // A null csv_path keeps its default of no path.
         p.data.delimiter = U';';
         p.data.range = RecordRange{2, 5};
         p.data.encoding = Encoding::Windows1252;
       }},
      {doc(R"("data": {"delimiter": "\u00e9"})"), [](Project& p) { p.data.delimiter = U'\u00e9'; }},
      {doc(R"("data": {"filter_nonempty": "a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00"})"),
       [](Project& p) { p.data.filter_nonempty = "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"; }},
      {doc(R"("template": {"path": "t.pdf", "pages": ["column", "Page"], "boxes": {"trim": [1, 2, 3, 4], "crop": null},
              "rotate": "90"})"),
       [](Project& p) {
         // A null crop leaves that box unset, the pages read as a tagged array, and rotate is a
         // string.
         p.template_ = TemplateRef{"t.pdf", 0, PageSource{PageSource::Column{"Page"}}, {}, Rotation::R90};
         p.template_->boxes.trim = Rect{1, 2, 3, 4};
       }},
      {R"({"layout": {"sheet": [1, 2], "grid": ["pinned", 3, 4], "repeat_mode": [0, 2]}})", [](Project& p) {
         p.layout.sheet = {1, 2};
         p.layout.grid.kind = GridMode::Pinned{3, 4};
         p.layout.repeat_mode = RepeatMode{0, 2};
       }},
      // Keys the model does not have, anywhere, with any well-formed value.
      {doc(R"("comment": "made by hand", "comment": {"again": [1, {"deep": [[]]}, "\udc00"]}, "z": 1e999)"),
       [](Project&) {}},
      {block_doc(R"("note": [[{"a": null}], {"b": [true, false, -0.5e-3]}], "color": {"space": "gray", "g": 0, "x": [[]]})"),
       with_block([](Block&) {})},
      {R"([1, null, [288, 144], 9, [], {}, [[612, 792]]])", [](Project& p) {
         // The elements follow the written key order: schema_version, template, instance, bleed,
         // blocks, data, then layout, whose one element is the sheet. output and display_unit are
         // not given and keep their defaults.
         p.instance = Size{288, 144};
         p.bleed = 9;
       }},
      {" \t\r\n" + doc() + "\n\n", [](Project&) {}},
  };
  // Each case's expectation is the project doc() reads, changed by the case.
  for (const auto& c : cases) {
    Project expected = read(doc());
    c.expected(expected);
    EXPECT_EQ(read(c.text), expected) << c.text;
  }
}

TEST(ProjectFile, NegativeZeroKeepsItsSignAsANumberOnly) {
  // The same -0 text keeps its sign as a double and reads as a plain 0 into the unsigned
  // start_cell.
  const Project p = read(R"({"layout": {"sheet": [1, 2], "start_cell": -0}, "bleed": -0})");
  EXPECT_TRUE(std::signbit(p.bleed));
  EXPECT_EQ(p.layout.start_cell, 0u);
}

TEST(ProjectFile, RefusesWhatTheModelCannotHold) {
  // Messages are compared without their positions. A struct read from an array needs all its
  // members, and any element past them gives "trailing characters". Members of model objects may
  // not repeat, unlike unknown keys. An integer beyond the unsigned 64-bit range is read as a
  // floating-point number and refused as one, while the largest one reads. 1e400 is out of range,
  // where 1e-400 read as 0. For display_unit, null, a number, an empty object or two keys give
  // "expected value".
  expect_messages({
      {"{}", "missing field `layout`"},
      {R"({"layout": {}})", "missing field `sheet`"},
      {doc(R"("output": {"crop_marks": null})"), "missing field `path`"},
      {doc(R"("template": {"page_index": 0})"), "missing field `path`"},
      {doc(R"("blocks": [{"id": "b", "rect": [0, 0, 1, 1], "text": ""}])"), "missing field `size_pt`"},
      {doc(R"("blocks": [["b", [0, 0, 1, 1], ""]])"), "invalid length 4, expected struct Block with 18 elements"},
      {R"([1])", "invalid length 6, expected struct Project with 9 elements"},
      {doc(R"("blocks": [{"id": "b", "rect": [18, 18, 252], "text": "", "size_pt": 1}])"),
       "invalid length 3, expected struct Rect with 4 elements"},
      {doc(R"("blocks": [{"id": "b", "rect": [1, 2, 3, 4, 5], "text": "", "size_pt": 1}])"), "trailing characters"},
      {block_doc(R"("rect": {"x": 1})"), "duplicate field `rect`"},
      {R"({"layout": {"sheet": [612, 792, 1]}})", "trailing characters"},
      {R"({"layout": {"sheet": [612]}})", "invalid length 1, expected struct Size with 2 elements"},
      {R"({"layout": {"sheet": [612, 792], "margins": [1, 2, 3]}})",
       "invalid length 3, expected struct Margins with 4 elements"},
      {doc(R"("bleed": 1, "bleed": 2)"), "duplicate field `bleed`"},
      {doc(R"("template": null, "template": null)"), "duplicate field `template`"},
      {block_doc(R"("color": {"space": "grey", "g": 0.5})"),
       "unknown variant `grey`, expected one of `gray`, `rgb`, `cmyk`"},
      {block_doc(R"("color": {"g": 0.5})"), "missing field `space`"},
      {block_doc(R"("color": [])"), "missing field `space`"},
      {block_doc(R"("color": "black")"), R"(invalid type: string "black", expected internally tagged enum Color)"},
      {block_doc(R"("color": null)"), "invalid type: null, expected internally tagged enum Color"},
      {block_doc(R"("color": {"space": "gray", "g": 0, "space": "rgb"})"), "duplicate field `space`"},
      {block_doc(R"("color": {"space": "gray", "g": 0, "g": 1})"), "duplicate field `g`"},
      {block_doc(R"("color": {"space": 1, "g": 0})"), "invalid type: integer `1`, expected variant identifier"},
      {block_doc(R"("color": {"space": "rgb", "r": 1, "g": "0", "b": 0})"), R"(invalid type: string "0", expected f64)"},
      {block_doc(R"("color": ["rgb", 1])"), "invalid length 1, expected struct variant Color::Rgb with 3 elements"},
      {block_doc(R"("color": ["cmyk", 0, 0, 0, 1, 0])"), "invalid length 5, expected 4 elements in sequence"},
      {block_doc(R"("overflow": ["clip", 1])"), "invalid length 1, expected 0 elements in sequence"},
      {block_doc(R"("font": ["family", "A", 1])"), "invalid length 2, expected 1 element in sequence"},
      {block_doc(R"("font": ["file", "a.ttc", 4294967296])"), "invalid value: integer `4294967296`, expected u32"},
      {block_doc(R"("line_height": {"mode": "absolute"})"), "missing field `pt`"},
      {doc(R"("display_unit": "MM")"), "unknown variant `MM`, expected one of `pt`, `mm`, `cm`, `in`"},
      {doc(R"("display_unit": {"px": null})"), "unknown variant `px`, expected one of `pt`, `mm`, `cm`, `in`"},
      {doc(R"("display_unit": {"mm": 1})"), "invalid type: integer `1`, expected unit"},
      {doc(R"("display_unit": {"mm": null, "cm": null})"), "expected value"},
      {doc(R"("display_unit": {})"), "expected value"},
      {doc(R"("display_unit": null)"), "expected value"},
      {doc(R"("display_unit": 1)"), "expected value"},
      {doc(R"("output": {"path": "o.pdf", "batch": {"size": 10, "by": "pages"}})"),
       "unknown variant `pages`, expected `records` or `sheets`"},
      {doc(R"("template": {"path": "t.pdf", "page_index": 2.0})"),
       "invalid type: floating point `2.0`, expected u64"},
      {doc(R"("template": {"path": "t.pdf", "rotate": 90})"), "expected value"},
      {block_doc(R"("page": -1)"), "invalid value: integer `-1`, expected u64"},
      {R"({"layout": {"sheet": [1, 2], "start_cell": 1e2}})", "invalid type: floating point `100.0`, expected u64"},
      {R"({"layout": {"sheet": [1, 2], "start_cell": 18446744073709551616}})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"layout": {"sheet": [1, 2], "start_cell": 18446744073709551615}, "x": 1})", "(read)"},
      {doc(R"("schema_version": 4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {doc(R"("bleed": "9")"), R"(invalid type: string "9", expected f64)"},
      {doc(R"("bleed": true)"), "invalid type: boolean `true`, expected f64"},
      {doc(R"("bleed": 1e400)"), "number out of range"},
      {doc(R"("data": {"has_header": 1})"), "invalid type: integer `1`, expected a boolean"},
      {doc(R"("data": {"csv_path": 5})"), "invalid type: integer `5`, expected path string"},
      {doc(R"("data": {"filter_nonempty": [1]})"), "invalid type: sequence, expected a string"},
      {doc(R"("data": {"delimiter": ""})"), R"(invalid value: string "", expected a character)"},
      {doc(R"("data": {"delimiter": "ab"})"), R"(invalid value: string "ab", expected a character)"},
      {doc(R"("data": {"delimiter": 9})"), "invalid type: integer `9`, expected a character"},
      {doc(R"("data": {"range": [2]})"), "invalid length 1, expected a tuple of size 2"},
      {doc(R"("data": {"range": [2, 3, 4]})"), "trailing characters"},
      {doc(R"("data": {"range": {}})"), "invalid type: map, expected a tuple of size 2"},
      {doc(R"("data": null)"), "invalid type: null, expected struct DataConfig"},
      {doc(R"("blocks": {})"), "invalid type: map, expected a sequence"},
      {doc(R"("template": 3)"), "invalid type: integer `3`, expected struct TemplateRef"},
      {doc(R"("template": -3.5)"), "invalid type: floating point `-3.5`, expected struct TemplateRef"},
      {doc(R"("instance": "x\ny")"), R"(invalid type: string "x\ny", expected struct Size)"},
      {block_doc(R"("image": {"folder": "p", "rules": {}})"), "invalid type: map, expected a sequence"},
      {block_doc(R"("image": {"folder": "p", "rules": [{"image": "x"}]})"), "missing field `test`"},
      {block_doc(R"("image": {"folder": "p", "rules": [{"test": ["matches"], "image": "x"}]})"),
       "invalid length 0, expected struct variant Comparison::Matches with 1 element"},
  }, read_message);
}

TEST(ProjectFile, SyntaxErrorsUseTheReaderMessages) {
  expect_messages({
      {"", "EOF while parsing a value"},
      {" \n\t", "EOF while parsing a value"},
      {"\xEF\xBB\xBF" + doc(), "expected value"},
      {doc() + " {}", "trailing characters"},
      {doc() + " x", "trailing characters"},
      {doc(R"("bleed": 1,)"), "trailing comma"},
      {doc(R"("blocks": [],)"), "trailing comma"},
      {R"({"layout": {"sheet": [612, 792,]}})", "trailing comma"},
      {doc(R"("x": [1, 2,])"), "trailing comma"},
      {doc(R"("x": {"a": 1,})"), "trailing comma"},
      {R"({"layout")", "EOF while parsing an object"},
      {R"({"layout": {"sheet": [612)", "EOF while parsing a list"},
      {R"({"layout" 1})", "expected `:`"},
      {R"({"layout": {"sheet": [612 792]}})", "expected `,` or `]`"},
      {R"({"layout": {"sheet": [612, 792]} "x": 1})", "expected `,` or `}`"},
      {R"({1: 2})", "key must be a string"},
      {R"({"layout": {"sheet": [1, 2]}, 5: 1})", "key must be a string"},
      {doc(R"("x": tru)"), "expected ident"},
      {R"({"x": nul)", "EOF while parsing a value"},
      {doc(R"("x": @)"), "expected value"},
      {doc(R"("x": [1, })"), "expected value"},
      {doc(R"("x": 01)"), "invalid number"},
      {doc(R"("x": -)"), "invalid number"},
      {doc(R"("x": 1.)"), "invalid number"},
      {doc(R"("x": 1.e5)"), "invalid number"},
      {doc(R"("x": 1e)"), "invalid number"},
      {doc(R"("x": +1)"), "expected value"},
      {doc(R"("bleed": 1e400)"), "number out of range"},
      {doc(R"("bleed": -1)" + std::string(400, '0')), "number out of range"},
      {R"({"layout": {"sheet": [612, 792]}, "x": "abc)", "EOF while parsing a string"},
      {doc(R"("x": "\q")"), "invalid escape"},
      {doc(R"("x": "\u12x4")"), "invalid escape"},
      {R"({"layout": {"sheet": [612, 792]}, "x": "\u12)", "EOF while parsing a string"},
      {doc("\"x\": \"a\x01\""), "control character (\\u0000-\\u001F) found while parsing a string"},
      {doc("\"x\": \"a\nb\""), "control character (\\u0000-\\u001F) found while parsing a string"},
      {text_doc(R"(\udc00)"), "lone leading surrogate in hex escape"},
      {text_doc(R"(\ud800\u0041)"), "lone leading surrogate in hex escape"},
      {text_doc(R"(\ud800x)"), "unexpected end of hex escape"},
      {text_doc(R"(\ud800\n)"), "unexpected end of hex escape"},
      {text_doc("caf\xE9"), "invalid unicode code point"},
  }, read_message);
}

TEST(ProjectFile, MessagesNameLineAndColumn) {
  expect_messages({
      {"", "EOF while parsing a value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}", "missing field `layout` at line 1 column 2"},
      {"{\n  \"layout\": {\"sheet\": [612, 792]},\n  \"bleed\": \"x\"\n}",
       "invalid type: string \"x\", expected f64 at line 3 column 14"},
      {"{\n  \"bleed\": 1\n}", "missing field `layout` at line 3 column 1"},
      {"{\"layout\": @}", "expected value at line 1 column 12"},
      {"{\"layout\": {\"sheet\": [1, 2]}}\n\n  []", "trailing characters at line 3 column 3"},
  }, read_error);
}

TEST(ProjectFile, NestingIsLimitedWhereValuesAreKeptButNotWhereTheyAreSkipped) {
  // nested(d) is d opening brackets followed by d closing ones.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Inside a tagged object at depth 4, the 124th nested array is the 128th level.
  EXPECT_EQ(read_message(block_doc(R"("color": {"space": "gray", "g": 0, "x": )" + nested(123) + "}")), "(read)");
  EXPECT_EQ(read_message(block_doc(R"("color": {"space": "gray", "g": 0, "x": )" + nested(124) + "}")),
            "recursion limit exceeded");
  // Elements of a tagged array are kept, not skipped, so 200 levels there pass the limit.
  EXPECT_EQ(read_message(block_doc(R"("color": ["gray", 0, )" + nested(200) + "]")), "recursion limit exceeded");
  // An unknown key of a plain object is skipped at any depth, without recursion.
  EXPECT_EQ(read_message(doc(R"("x": )" + nested(200'000))), "(read)");
  // Unclosed brackets are still walked to the end of the text, which gives the end-of-input
  // message, not the recursion one.
  EXPECT_EQ(read_message(R"({"layout": {"sheet": [1, 2]}, "x": )" + std::string(200'000, '[')),
            "EOF while parsing a list");
  // The skip runs through 200,000 levels before the missing layout is found, so the missing-field
  // message still comes last.
  EXPECT_EQ(read_message(R"({"x": )" + nested(200'000) + "}"), "missing field `layout`");
}

TEST(ProjectFile, RoundTripsEveryValue) {
  const Project p = everything();
  const std::string text = write(p);
  const Project back = read(text);
  // Reading the written text gives back every value, and writing that again gives the same bytes.
  EXPECT_EQ(back, p);
  EXPECT_EQ(write(back), text);
  EXPECT_TRUE(std::signbit(back.template_->boxes.trim->y));
}

// ---- Opening and saving ----

class ProjectFiles : public ::testing::Test {
protected:
  // The folder is named by process and test, so tests run side by side in other processes do not
  // share it. Removing it first clears one left by an earlier run.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane-projfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(std::string_view name) const { return (dir_ / name).string(); }

  // put writes the file in binary mode and returns its full path.
  std::string put(std::string_view name, std::string_view content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

  std::string contents(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Lists only the folder's direct entries, sorted, so a test can check that no temporary or extra
  // file was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// A relative template path is joined to the file's folder, and an absolute data path is kept. The
// default output out.pdf is resolved too. An empty picture folder stays empty, meaning the working
// directory.
TEST_F(ProjectFiles, OpenResolvesPathsAgainstTheFilesFolder) {
  const std::string file = put("job.corv.json", doc(R"("template": {"path": "t.pdf"}, "data": {"csv_path": "/abs/d.csv"},
      "blocks": [{"id": "b", "rect": [0, 0, 1, 1], "text": "", "size_pt": 9, "image": {"folder": ""}}])"));
  const auto p = model::open_project(file);
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(p->template_->path, dir_.string() + "/t.pdf");
  EXPECT_EQ(p->data.csv_path, "/abs/d.csv");
  EXPECT_EQ(p->output.path, dir_.string() + "/out.pdf");
  EXPECT_EQ(p->blocks[0].image->folder, "");
  EXPECT_EQ(p->schema_version, 1u);
}

// The in-memory template path t.pdf is written as it is and resolved against the saved file's
// folder, jobs, on opening. reopened_paths must predict that result without reading the file.
TEST_F(ProjectFiles, ReopenedPathsAreWhatSavingAndOpeningAgainGive) {
  fs::create_directories(dir_ / "jobs");
  Project project;
  project.template_ = TemplateRef{"t.pdf", 0, PageSource{}, PageBoxes{}, Rotation::R0};
  project.data.csv_path = (dir_ / "jobs/./d.csv").string();
  project.blocks.push_back(Block{});
  project.blocks[0].font = FontRef{FontRef::File{"/abs/f.ttf", 0}};
  const std::string file = (dir_ / "jobs/job.corv.json").string();
  ASSERT_TRUE(model::save_project(project, file).ok());
  const auto opened = model::open_project(file);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  const Project reopened = model::reopened_paths(project, file);
  EXPECT_EQ(reopened, *opened);
  EXPECT_EQ(reopened.template_->path, (dir_ / "jobs/t.pdf").string());
}

// A path written by hand as a folder ("sub/", "..") stays one when the
// project is opened and saved again: the output's "sub/" names a folder,
// which an export refuses, where "sub" would become a file named sub. Opening
// the saved file gives every path its meaning again; a picture folder that is
// the project's own folder is written ".", since an empty one means the
// working directory.
TEST_F(ProjectFiles, AFolderWrittenByHandStaysAFolderThroughSaveAndOpen) {
  struct Case {
    std::string_view output, folder;              // as written by hand
    std::string_view saved_output, saved_folder;  // as a save writes them
  };
  const Case cases[] = {
      {"sub/", "pics/", "sub/", "pics/"},
      {"sub//", "pics//", "sub//", "pics//"},
      {"sub/.", "pics/.", "sub/.", "pics/."},
      {"./", "./", "", "."},
      {".", ".", "", "."},
      {"", "", "", ""},  // an empty picture folder is the working directory, and stays so
      {"../", "../", "../", "../"},
      {"..", "..", "..", ".."},
      {"sub", "pics", "sub", "pics"},
      {"a/./b.pdf", "a/./p", "a/./b.pdf", "a/./p"},
      {"a/../b.pdf", "a/../p", "a/../b.pdf", "a/../p"},
  };
  // What a path means: its text with "." names and repeated separators
  // dropped, a separator that ends it kept.
  const auto meaning = [](const Path& path) { return fs::path(path).lexically_normal().string(); };
  // Opens the hand-written file, saves over it and checks the saved spellings. It then reopens the
  // file and compares what each path means and what reopened_paths predicts.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + std::string(c.folder));
    const std::string file =
        put("job.corv.json", doc(R"("blocks": [{"id": "b", "rect": [0, 0, 10, 10], "text": "", "size_pt": 10, )"
                                 R"("image": {"folder": ")" + std::string(c.folder) + R"("}}], "output": {"path": ")" +
                                 std::string(c.output) + R"("})"));
    const auto opened = model::open_project(file);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    ASSERT_TRUE(model::save_project(*opened, file).ok());
    const std::string text = contents("job.corv.json");
    EXPECT_THAT(text, HasSubstr(R"("path": ")" + std::string(c.saved_output) + "\""));
    EXPECT_THAT(text, HasSubstr(R"("folder": ")" + std::string(c.saved_folder) + "\""));
    const auto reopened = model::open_project(file);
    ASSERT_TRUE(reopened.ok()) << reopened.error().text();
    EXPECT_EQ(meaning(reopened->output.path), meaning(opened->output.path));
    EXPECT_EQ(meaning(reopened->blocks[0].image->folder), meaning(opened->blocks[0].image->folder));
    EXPECT_EQ(model::reopened_paths(*opened, file), *reopened) << "the editor holds what opening the file gives";
  }
}

// With a bare file name, the file's folder is empty, so opening leaves paths relative and saving
// writes them back as they are.
TEST_F(ProjectFiles, ABareFileNameLeavesPathsRelative) {
  put("job.corv.json", doc(R"("template": {"path": "t.pdf"})"));
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  const auto p = model::open_project("job.corv.json");
  // Status(p.error()) carries a failed open into the one check below, and the working directory is
  // restored before any ASSERT can end the test.
  const Status saved = p ? model::save_project(*p, "copy.json") : Status(p.error());
  fs::current_path(cwd);
  ASSERT_TRUE(saved.ok()) << saved.error().text();
  EXPECT_EQ(p->template_->path, "t.pdf");
  EXPECT_EQ(p->output.path, "out.pdf");
  EXPECT_THAT(contents("copy.json"), HasSubstr(R"("path": "t.pdf",)"));
}

// A newer version whose body reads gives the SchemaVersion error. A body that does not read gives
// the Json error instead, so the version is checked only after reading. An older version opens as
// it is and is saved as 1.
TEST_F(ProjectFiles, OpenChecksTheVersionAfterReading) {
  auto p = model::open_project(put("new.json", doc(R"("schema_version": 2)")));
  ASSERT_FALSE(p.ok());
  EXPECT_TRUE(p.error().is<Error::SchemaVersion>());
  EXPECT_EQ(p.error().text(), "project " + path("new.json") +
                                  " uses schema_version 2, but this build of corvane understands up to 1; upgrade "
                                  "corvane to open it");
  p = model::open_project(put("newer.json", doc(R"("schema_version": 2, "bleed": "x")")));
  EXPECT_TRUE(p.error().is<Error::Json>());

  const auto old = model::open_project(put("old.json", doc(R"("schema_version": 0)")));
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old->schema_version, 0u);
  ASSERT_TRUE(model::save_project(*old, path("old.json")).ok());
  EXPECT_THAT(contents("old.json"), HasSubstr(R"("schema_version": 1,)"));
}

// A project may hold up to model::max_blocks blocks; one more is refused with
// its count, before anything else reads it.
TEST_F(ProjectFiles, OpensAsManyBlocksAsAProjectMayHoldAndNoMore) {
  // Builds count blocks that all share one id; opening does not refuse the repeated id, as the
  // case at the limit shows.
  const auto blocks = [](std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
      list += (i == 0 ? "" : ",") + std::string(R"({"id": "b", "rect": [1, 1, 1, 1], "text": "", "size_pt": 1})");
    }
    return doc(R"("blocks": [)" + list + "]");
  };
  const auto most = model::open_project(put("most.json", blocks(model::max_blocks)));
  ASSERT_TRUE(most.ok()) << most.error().text();
  EXPECT_EQ(most->blocks.size(), model::max_blocks);
  const auto more = model::open_project(put("more.json", blocks(model::max_blocks + 1)));
  ASSERT_FALSE(more.ok());
  // The message takes max_blocks to be 10000.
  EXPECT_EQ(more.error().text(), path("more.json") + ": the project holds 10001 blocks, more than the 10000 a project may hold");
}

// A block text longer than a block may hold, and a file larger than a project
// may be, are refused with their sizes: the text before anything parses its
// tags, the file before its bytes are read.
TEST_F(ProjectFiles, OpenRefusesTextsAndFilesPastTheirLimits) {
  // with_text makes the text the block's last key.
  const auto with_text = [](const std::string& text) {
    return doc(R"("blocks": [{"id": "b", "rect": [0, 0, 10, 10], "size_pt": 10, "text": ")" + text + "\"}]");
  };
  // padded adds spaces after doc() to make a file of exactly size bytes, so size must be at least
  // doc().size().
  const auto padded = [](std::size_t size) { return doc() + std::string(size - doc().size(), ' '); };
  std::string tags;
  // Two million "[b]" tags make 6,000,000 bytes, and the x makes 6,000,001, the size the refusal
  // names.
  tags.reserve(6'000'001);
  for (int i = 0; i < 2'000'000; ++i) tags += "[b]";
  // 16 MiB, which is 16777216 bytes.
  const std::size_t most_bytes = std::size_t(16) << 20;
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // {} stands for the path; empty: the project opens
  };
  // The text limit is exact: max_block_text bytes open and one more is refused. Likewise, a file
  // of exactly 16 MiB opens and one byte more is refused by its size.
  const Case cases[] = {
      {"text-at-the-limit", with_text(std::string(model::max_block_text, 'x')), ""},
      {"text-past-the-limit", with_text(std::string(model::max_block_text + 1, 'x')),
       "{}: block b: its text of 65537 bytes is longer than the 65536 bytes a block may hold"},
      {"fifteen-megabytes", with_text(std::string(15 << 20, 'x')),
       "{}: block b: its text of 15728640 bytes is longer than the 65536 bytes a block may hold"},
      {"two-million-nested-tags", with_text(tags + "x"),
       "{}: block b: its text of 6000001 bytes is longer than the 65536 bytes a block may hold"},
      {"sixteen-mebibytes", padded(most_bytes), ""},
      {"one-byte-more", padded(most_bytes + 1),
       "{}: the project file of 16777217 bytes is larger than the 16777216 bytes (16 MiB) a project may be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = model::open_project(put(c.name, c.content));
    if (c.error.empty()) {
      EXPECT_TRUE(p.ok()) << p.error().text();
      continue;
    }
    ASSERT_FALSE(p.ok());
    std::string expected = c.error;
    // Only the first {} is replaced, since each message holds one.
    expected.replace(expected.find("{}"), 2, path(c.name));
    EXPECT_EQ(p.error().text(), expected);
  }
}

TEST_F(ProjectFiles, OpenReportsUnreadableFiles) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: no such file, unless `make` puts something else there
    std::string error;
    std::function<void(const std::string& path)> make = {};
  };
  // A file that is not UTF-8 fails while it is read, before any JSON parsing. A byte order mark or
  // an empty file fails as JSON. A named pipe and a link to /dev/null are refused as not regular
  // files.
  const Case cases[] = {
      {"missing.json", std::nullopt, "i/o error on {}: No such file or directory (os error 2)"},
      {"latin1.json", doc(R"("x": "caf)" "\xE9\")"), "i/o error on {}: stream did not contain valid UTF-8"},
      {"bom.json", "\xEF\xBB\xBF" + doc(), "{} is not valid JSON: expected value at line 1 column 1"},
      {"empty.json", "", "{} is not valid JSON: EOF while parsing a value at line 1 column 1"},
      {"pipe.json", std::nullopt, "i/o error on {}: a named pipe is there, not a regular file",
       [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"null.json", std::nullopt, "i/o error on {}: it leads to /dev/null, a device, not a regular file",
       [](const std::string& at) { fs::create_symlink("/dev/null", at); }},
  };
  for (const auto& c : cases) {
    // A missing file gets neither content nor make.
    if (c.content) put(c.name, *c.content);
    if (c.make) c.make(path(c.name));
    const auto p = model::open_project(path(c.name));
    ASSERT_FALSE(p.ok()) << c.name;
    std::string expected = c.error;
    expected.replace(expected.find("{}"), 2, path(c.name));
    EXPECT_EQ(p.error().text(), expected);
  }
  // A folder and the device itself are refused as i/o errors too.
  const auto dir = model::open_project(dir_.string());
  ASSERT_FALSE(dir.ok());
  EXPECT_TRUE(dir.error().is<Error::Io>());
  const auto device = model::open_project("/dev/null");
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error().text(), "i/o error on /dev/null: a device is there, not a regular file");
}

// Opening turns split_every into a batch of that many sheets, and 0 or null gives no batch. An
// explicit batch wins over it and takes records as its default unit. split_every is always
// cleared.
TEST_F(ProjectFiles, OpenTurnsSplitEveryIntoABatch) {
  struct Case {
    std::string output;
    std::optional<Batch> batch;
  };
  const Case cases[] = {
      {R"({"path": "o.pdf", "split_every": 5})", Batch{5, BatchBy::Sheets}},
      {R"({"path": "o.pdf", "split_every": 0})", std::nullopt},
      {R"({"path": "o.pdf", "split_every": 5, "batch": {"size": 10}})", Batch{10, BatchBy::Records}},
      {R"({"path": "o.pdf", "split_every": null})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = model::open_project(put("job.json", doc("\"output\": " + c.output)));
    ASSERT_TRUE(p.ok()) << p.error().text();
    EXPECT_EQ(p->output.batch, c.batch) << c.output;
    EXPECT_FALSE(p->output.split_every) << c.output;
  }
  // Reopens the last file written, from the null case, and saves it; split_every is not written
  // back.
  const auto p = model::open_project(path("job.json"));
  ASSERT_TRUE(model::save_project(*p, path("saved.json")).ok());
  EXPECT_THAT(contents("saved.json"), Not(HasSubstr("split_every")));
}

// save_project writes template and data paths inside the file's folder relative to it and keeps a
// path outside it absolute. It writes schema_version 1 and ends the text at the closing brace. The
// project it was given stays unchanged.
TEST_F(ProjectFiles, SaveWritesRelativePathsAndKeepsTheProjectAsItIs) {
  Project p = everything();
  p.template_->path = path("t.pdf");
  p.data.csv_path = path("data/d.csv");
  p.output.path = "/elsewhere/out.pdf";
  const Project before = p;
  ASSERT_TRUE(model::save_project(p, path("job.corv.json")).ok());
  EXPECT_EQ(p, before);
  const std::string text = contents("job.corv.json");
  EXPECT_THAT(text, HasSubstr(R"("path": "t.pdf",)"));
  EXPECT_THAT(text, HasSubstr(R"("csv_path": "data/d.csv",)"));
  EXPECT_THAT(text, HasSubstr(R"("path": "/elsewhere/out.pdf",)"));
  EXPECT_THAT(text, HasSubstr(R"("schema_version": 1,)"));
  EXPECT_EQ(text.back(), '}');

  // On reopening, the relative font path and picture folder from everything() resolve against the
  // folder. split_every is gone while its batch stays, and no temporary file is left beside the
  // saved one.
  const auto back = model::open_project(path("job.corv.json"));
  ASSERT_TRUE(back.ok()) << back.error().text();
  Project expected = before;
  expected.schema_version = 1;
  expected.output.split_every.reset();
  expected.blocks[0].font.kind = FontRef::File{path("fonts/a.ttc"), 3};
  expected.blocks[2].image->folder = path("pics");
  EXPECT_EQ(*back, expected);
  EXPECT_EQ(entries(), std::vector<std::string>{"job.corv.json"});
}

// A save that fails part way, or is refused, leaves the old file's bytes and no other file.
TEST_F(ProjectFiles, FailedSaveLeavesTheOldFileWhole) {
  // The old text is over 1000 bytes, well past the 100-byte limit below, so its survival shows it
  // was not rewritten.
  const std::string old_text = doc(R"("comment": ")" + std::string(1000, 'x') + "\"");
  put("job.json", old_text);
  Project p = read(doc());
  p.blocks = {block("a")};

  // A file-size limit makes the write fail part way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
  // process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved limits can be set back.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status status = model::save_project(p, path("job.json"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  // The limit and the signal handler were restored above, before any ASSERT could end the test.
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().is<Error::Io>());
  EXPECT_THAT(status.error().text(), StartsWith("i/o error on " + path("job.json") + ": "));
  EXPECT_EQ(contents("job.json"), old_text);
  EXPECT_EQ(entries(), std::vector<std::string>{"job.json"});

  // A number that cannot be written is refused before anything is written, with the path and the
  // serializer's message.
  p.bleed = std::numeric_limits<double>::infinity();
  const Status refused = model::save_project(p, path("job.json"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), path("job.json") + " is not valid JSON: `bleed` is not a finite number");
  EXPECT_EQ(contents("job.json"), old_text);

  // Saving into a missing folder is an i/o error and creates nothing.
  const Status no_folder = model::save_project(read(doc()), path("missing/job.json"));
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().text(),
            "i/o error on " + path("missing/job.json") + ": No such file or directory (os error 2)");
  EXPECT_EQ(entries(), std::vector<std::string>{"job.json"});
}

// A save never replaces a file the project reads, however the saved path
// leads to it: spelled otherwise, through a link, as a hard link; nor the
// file a relative path of the project names, in the working directory or,
// once the saved file is opened again, in its folder; nor a picture the
// project shows: one its rules or fallback name, or one the caller knows the
// records show. The refusal names that file, and nothing is written.
TEST_F(ProjectFiles, SaveRefusesToReplaceAFileTheProjectReads) {
  // These are files the project reads: a data file, a template, a font, a data file under jobs,
  // and a symbolic and a hard link to the data file.
  fs::create_directories(dir_ / "jobs");
  put("cards.csv", "Name\nAda\n");
  put("card.pdf", "%PDF-1.7");
  put("face.ttf", "font");
  put("jobs/people.csv", "Name\nBo\n");
  fs::create_symlink(path("cards.csv"), path("link.csv"));
  fs::create_hard_link(path("cards.csv"), path("hard.csv"));
  Project absolute = read(doc());
  absolute.data.csv_path = path("cards.csv");
  absolute.template_ = TemplateRef{path("card.pdf"), 0, PageSource{}, PageBoxes{}, Rotation::R0};
  absolute.blocks = {block("a"), block("b")};
  absolute.blocks[1].font = FontRef{FontRef::File{path("face.ttf"), 0}};
  fs::create_directories(dir_ / "pics");
  // none serves as the fallback and star, with an upper-case extension, as the rule's picture; the
  // project names both without extensions. ann counts only when the caller lists it as shown.
  put("pics/none.png", "png");
  put("pics/star.JPG", "jpeg");
  put("pics/ann.png", "png");
  absolute.blocks[0].image = ImageRef{};
  absolute.blocks[0].image->folder = path("pics");
  absolute.blocks[0].image->fallback = "none";
  absolute.blocks[0].image->rules = {ImageRule{Comparison{Comparison::Equals{"Ada"}}, "star"}};
  Project relative_pictures = read(doc());
  relative_pictures.blocks = {block("a")};
  relative_pictures.blocks[0].image = ImageRef{};
  relative_pictures.blocks[0].image->folder = "pics";
  relative_pictures.blocks[0].image->fallback = "none.png";
  Project relative = read(doc());
  relative.data.csv_path = "people.csv";  // in the working directory, dir_, where no such file is
  Project relative_there = read(doc());
  // A relative data path that exists in the working directory, so saving at another name for that
  // file is refused by the name the project holds.
  relative_there.data.csv_path = "cards.csv";
  struct Case {
    const Project& project;
    std::string_view saved_at;
    std::string refusal;  // "{}" stands for dir_; empty: saved
    std::vector<std::string> shown = {};  // pictures the records show, in dir_
  };
  // A relative path counts both where it reads now and where it would read once the saved file is
  // opened again. people.csv is missing from dir_, but saving at jobs/people.csv would make the
  // reopened project read that very file. The hard link is caught as the same file as cards.csv.
  const Case cases[] = {
      {absolute, "cards.csv", "{}/cards.csv would overwrite the project's data file {}/cards.csv"},
      {absolute, "jobs/../cards.csv", "{}/jobs/../cards.csv would overwrite the project's data file {}/cards.csv"},
      {absolute, "link.csv", "{}/link.csv would overwrite the project's data file {}/cards.csv"},
      {absolute, "hard.csv", "{}/hard.csv would overwrite the project's data file {}/cards.csv"},
      {absolute, "card.pdf", "{}/card.pdf would overwrite the project's template {}/card.pdf"},
      {absolute, "face.ttf", "{}/face.ttf would overwrite the project's font file {}/face.ttf"},
      {absolute, "jobs/new.corv.json", ""},
      {relative, "jobs/people.csv", "{}/jobs/people.csv would overwrite the project's data file {}/jobs/people.csv"},
      {relative_there, "hard.csv", "{}/hard.csv would overwrite the project's data file cards.csv"},
      {relative_there, "jobs/new.corv.json", ""},
      {absolute, "pics/none.png", "{}/pics/none.png would overwrite the project's picture {}/pics/none.png"},
      {absolute, "pics/star.JPG", "{}/pics/star.JPG would overwrite the project's picture {}/pics/star.JPG"},
      {relative_pictures, "pics/none.png", "{}/pics/none.png would overwrite the project's picture pics/none.png"},
      {absolute, "pics/ann.png", "{}/pics/ann.png would overwrite the project's picture {}/pics/ann.png",
       {"pics/ann.png"}},
      {absolute, "pics/ann.png", ""},
  };
  // Takes a snapshot of every entry under dir_ with its content, so any file written, replaced or
  // left behind changes it.
  const auto files = [&] {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().lexically_relative(dir_).string();
      found.emplace_back(name, entry.is_regular_file() ? contents(name) : "");
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const fs::path cwd = fs::current_path();
  // Relative project paths resolve in dir_. The loop uses only EXPECT, so the directory is always
  // set back.
  fs::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved_at);
    const auto before = files();
    std::vector<Path> shown;
    // Shown pictures are passed as full paths.
    for (const auto& name : c.shown) shown.push_back(path(name));
    const Status saved = model::save_project(c.project, path(c.saved_at), shown);
    if (c.refusal.empty()) {
      EXPECT_TRUE(saved.ok()) << saved.error().text();
      // A successful save is removed so the next case's snapshot matches its own.
      fs::remove(path(c.saved_at));
      continue;
    }
    // Every refusal is wrapped the same way, with {} standing for dir_ wherever it appears.
    std::string expected = "the project file " + c.refusal + "; choose another path";
    for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, dir_.string());
    EXPECT_EQ(saved ? "(saved)" : saved.error().text(), expected);
    EXPECT_EQ(files(), before) << "nothing written, nothing replaced";
  }
  fs::current_path(cwd);
}

TEST_F(ProjectFiles, SaveKeepsThePermissionsOfTheFileItReplaces) {
  // The replaced file had owner read and write and group read, and the new file must keep exactly
  // those, not a default mode.
  put("job.json", doc());
  fs::permissions(path("job.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(model::save_project(read(doc()), path("job.json")).ok());
  EXPECT_EQ(fs::status(path("job.json")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace corvane
