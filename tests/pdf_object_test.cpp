/*
 * Tests the PDF object model and its writer. small_document builds five numbered objects and a
 * trailer holding stale values, and the first test compares the serialized bytes exactly and
 * checks them with qpdf. The other tests cover object numbering and cross-reference subsections,
 * the refusal of nested streams, ordered dictionaries, single-precision reals and flate
 * compression.
 */
#include "core/pdf/object.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pdf/serialize.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using namespace std::literals;
using ::testing::HasSubstr;
using pdf::Array;
using pdf::Dict;
using pdf::ObjectId;

pdf::Document small_document() {
  pdf::Document doc;
  Dict catalog;
  catalog.set("Type", pdf::name("Catalog"));
  catalog.set("Pages", ObjectId{2, 0});
  doc.add(catalog);
  Dict pages;
  pages.set("Type", pdf::name("Pages"));
  pages.set("Kids", Array{ObjectId{3, 0}});
  pages.set("Count", 1);
  doc.add(pages);
  Dict page;
  page.set("Type", pdf::name("Page"));
  page.set("Parent", ObjectId{2, 0});
  page.set("MediaBox", Array{0, 0, pdf::real(595.2756), pdf::real(841.8898)});
  page.set("Contents", ObjectId{4, 0});
  doc.add(page);
  Dict stream_dict;
  stream_dict.set("Length", 999);  // stale: the written length is the content's
  doc.add(pdf::Stream{stream_dict, "0 g\n"});
  // The array holds one value of each kind: the reals check float rounding, the name holds bytes
  // that must be escaped as #xx, and the literal holds parentheses, a backslash and line breaks.
  doc.add(Array{pdf::Null{}, true, false, -42, pdf::real(0.5), pdf::real(-0.0), pdf::real(1e20), pdf::real(1.0 / 3),
                pdf::name("A B#(x)/\xC3\xA9"), pdf::literal("a(b)\\c\r\nd"), pdf::String{"\x00\xff"s, true}, Dict()});
  doc.trailer.set("Root", ObjectId{1, 0});
  doc.trailer.set("Size", 77);  // replaced by the real count
  doc.trailer.set("ID", Array{pdf::String{"\x01\xAB"s, true}, pdf::String{"\x01\xAB"s, true}});
  return doc;
}

TEST(PdfSerializer, WritesASmallDocumentByteForByte) {
  // Object 1 starts at 15, after the 9-byte version line and the 6-byte binary comment line.
  // /Length counts the 4 content bytes, though a newline is written before endstream. Reals print
  // as floats, so 1e20 shows the float's exact value, 1/3 shows as 0.33333334 and -0.0 as 0. The
  // trailer writes /Size first, set to 6, one more than the highest object number.
  const std::string expected =
      "%PDF-1.7\n"
      "%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2756 841.8898] /Contents 4 0 R >>\nendobj\n"
      "4 0 obj\n<< /Length 4 >>\nstream\n0 g\n\nendstream\nendobj\n"
      "5 0 obj\n[null true false -42 0.5 0 100000002004087734272.0 0.33333334 /A#20B#23#28x#29#2F#C3#A9 "
      "(a\\(b\\)\\\\c\\r\\nd) <00FF> << >>]\nendobj\n"
      "xref\n"
      "0 6\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000064 00000 n \n"
      "0000000121 00000 n \n"
      "0000000218 00000 n \n"
      "0000000271 00000 n \n"
      "trailer\n<< /Size 6 /Root 1 0 R /ID [<01AB> <01AB>] >>\n"
      "startxref\n405\n%%EOF\n";
  EXPECT_EQ(pdf::to_bytes(small_document()).value(), expected);

  testing::ScratchDir dir;
  testing::write_bytes(dir / "small.pdf", expected);
  std::string report;
  EXPECT_TRUE(testing::qpdf_clean(dir / "small.pdf", &report)) << report;
}

TEST(PdfSerializer, NumbersGapsWithSubsectionsAndKeepsGenerations) {
  pdf::Document doc;
  // Objects may be placed at chosen numbers and generations, but object 0 is refused; add
  // continues after the highest number in use.
  ASSERT_TRUE(doc.put(ObjectId{3, 0}, pdf::name("three")));
  ASSERT_TRUE(doc.put(ObjectId{4, 2}, pdf::name("four")));
  EXPECT_FALSE(doc.put(ObjectId{0, 0}, 1));
  EXPECT_EQ(doc.add(pdf::name("five")), (ObjectId{5, 0}));
  EXPECT_EQ(doc.add(Dict()), (ObjectId{6, 0}));
  // Lookups match the generation as well as the number.
  EXPECT_EQ(doc.get(ObjectId{4, 0}), nullptr);  // wrong generation
  EXPECT_TRUE(doc.remove(ObjectId{5, 0}));
  EXPECT_FALSE(doc.remove(ObjectId{5, 0}));
  doc.trailer.set("Root", ObjectId{6, 0});
  doc.trailer.set("Prev", 12345);
  doc.trailer.set("Encrypt", ObjectId{3, 0});

  const std::string bytes = pdf::to_bytes(doc).value();
  const std::size_t xref = bytes.find("xref\n");
  ASSERT_NE(xref, std::string::npos);
  const std::string table = bytes.substr(xref, bytes.find("trailer") - xref);
  // The removed object 5 leaves a gap, so the table has one subsection for 3 and 4 and another for
  // 6; object 4 keeps generation 2 in its entry.
  EXPECT_EQ(table,
            "xref\n0 1\n0000000000 65535 f \n"
            "3 2\n0000000015 00000 n \n0000000037 00002 n \n"
            "6 1\n0000000058 00000 n \n");
  for (auto [number, generation, offset] : {std::tuple{3, 0, 15}, {4, 2, 37}, {6, 0, 58}}) {
    EXPECT_EQ(bytes.substr(offset, 7), std::to_string(number) + " " + std::to_string(generation) + " obj");
  }
  // /Size is 7, and only /Root is kept beside it: /Prev and /Encrypt are not written.
  EXPECT_THAT(bytes, HasSubstr("trailer\n<< /Size 7 /Root 6 0 R >>\n"));

  // The highest number in use, not the highest ever used, decides the next.
  EXPECT_TRUE(doc.remove(ObjectId{6, 0}));
  // With 5 and 6 both gone, 4 is the highest number in use, so 5 is handed out again.
  EXPECT_EQ(doc.add(pdf::Null{}), (ObjectId{5, 0}));
}

TEST(PdfSerializer, RefusesAStreamInsideAnotherObject) {
  pdf::Document doc;
  doc.add(Array{pdf::Stream{Dict(), "x"}});
  const Result<std::string> bytes = pdf::to_bytes(doc);
  ASSERT_FALSE(bytes.ok());
  // The error names the top-level object that holds the stream.
  EXPECT_EQ(bytes.error().text(), "object 1 holds a stream inside another object");
}

TEST(PdfObjects, DictionariesKeepFirstOrderAndReplaceInPlace) {
  Dict dict;
  dict.set("Type", pdf::name("Pages"));
  dict.set("Kids", Array());
  dict.set("Count", 0);
  // Setting an existing key replaces its value in place, so Kids stays second.
  dict.set("Kids", Array{ObjectId{7, 0}});
  dict.set("MediaBox", Array());
  EXPECT_TRUE(dict.remove("Count"));
  EXPECT_FALSE(dict.remove("Count"));
  // A key removed and then set again goes to the end.
  dict.set("Count", 1);
  std::vector<std::string> keys;
  for (const auto& entry : dict.entries()) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Kids", "MediaBox", "Count"}));
  EXPECT_EQ(*dict.get("Kids"), pdf::Object(Array{ObjectId{7, 0}}));
}

TEST(PdfObjects, RealsAreSinglePrecisionAndAlwaysFinite) {
  // Values are stored as float: NaN becomes 0, and a value beyond float range is clamped to the
  // largest finite float with its sign.
  EXPECT_EQ(*pdf::real(595.2756).as<float>(), 595.2756f);
  EXPECT_EQ(*pdf::real(std::nan("")).as<float>(), 0.0f);
  EXPECT_EQ(*pdf::real(-1e300).as<float>(), -std::numeric_limits<float>::max());
}

TEST(PdfObjects, StreamsCompressOnRequest) {
  const std::string text(1000, 'a');
  pdf::Stream stream{Dict(), text};
  ASSERT_TRUE(pdf::compress(stream));
  EXPECT_EQ(*stream.dict.get("Filter"), pdf::name("FlateDecode"));
  EXPECT_EQ(testing::inflate(stream.data), text);
  EXPECT_FALSE(pdf::compress(stream));  // already filtered: left alone
  EXPECT_EQ(testing::inflate(stream.data), text);

  Dict dict;
  dict.set("Length1", 1000);
  const pdf::Stream made = pdf::flate_stream(dict, text);
  // The dictionary gets exactly one entry beside the given /Length1.
  EXPECT_EQ(made.dict.entries().size(), 2u);
  EXPECT_EQ(testing::inflate(made.data), text);
}

}  // namespace
}  // namespace corvane
