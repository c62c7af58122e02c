#include "core/pdf/parse.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf_builder.hpp"
#include "pdf_support.hpp"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using pdf::ObjectId;
using testing::dict_of;
using testing::PdfBuilder;

pdf::Document read_ok(const std::string& bytes) {
  std::variant<pdf::Document, pdf::ReadError> read = pdf::read(bytes);
  if (const auto* failure = std::get_if<pdf::ReadError>(&read)) ADD_FAILURE() << failure->text;
  return std::get<pdf::Document>(std::move(read));
}

std::vector<std::string> keys(const pdf::Dict& dict) {
  std::vector<std::string> out;
  for (const auto& entry : dict.entries()) out.push_back(entry.key);
  return out;
}

TEST(PdfRead, CarriesTheDocumentNotTheFileStructure) {
  PdfBuilder builder;
  const ObjectId length = builder.doc.add(std::int64_t(5));
  const ObjectId page = builder.add_page("");
  builder.dict(page).set("Contents", builder.doc.add(pdf::Stream{dict_of({{"Length", length}}), "0 0 m"}));
  builder.dict(page).set("Missing", pdf::Array{ObjectId{500, 0}});
  builder.doc.add(pdf::literal("nothing refers to this"));
  builder.doc.trailer.set("Info", builder.doc.add(dict_of({{"Title", pdf::literal("t")}})));
  testing::ScratchDir dir;
  testing::write_bytes(dir / "plain.pdf", builder.bytes());
  // Object streams and a cross-reference stream, whose dictionary is the
  // reader's trailer.
  ASSERT_EQ(testing::run("qpdf --object-streams=generate " + (dir / "plain.pdf") + " " + (dir / "packed.pdf")).status,
            0);
  const pdf::Document doc = read_ok(testing::read_file(dir / "packed.pdf"));
  EXPECT_THAT(keys(doc.trailer), ElementsAre("Root", "Info", "ID"));
  EXPECT_EQ(doc.version, "1.7");
  const std::vector<ObjectId> pages = pdf::page_list(doc);
  ASSERT_EQ(pages.size(), 1u);
  const pdf::Dict* page_dict = pdf::dict_of(doc, &doc.objects().at(pages[0].number).object);
  EXPECT_EQ(*page_dict->get("Missing"), pdf::Object(pdf::Array{pdf::Null{}}));
  const pdf::Stream* content = pdf::follow(doc, page_dict->get("Contents"))->as<pdf::Stream>();
  EXPECT_EQ(content->dict.get("Length"), nullptr);
  EXPECT_EQ(pdf::page_content(doc, pages[0], 100).value(), "0 0 m");
  // Catalog, page tree, page, content, Info: the length object, the orphan
  // and the reader's object streams stay behind.
  EXPECT_EQ(doc.objects().size(), 5u);
}

TEST(PdfRead, CarriesOnlyAWellFormedFileIdentifier) {
  struct Case {
    std::string_view what;
    pdf::Object id;
    bool kept;
  };
  const pdf::Object pair = pdf::Array{pdf::String{"first"}, pdf::String{"second"}};
  const Case cases[] = {
      {"two strings", pair, true},
      {"a number", std::int64_t(77777777), false},
      {"one string", pdf::Array{pdf::String{"first"}}, false},
      {"three strings", pdf::Array{pdf::String{"a"}, pdf::String{"b"}, pdf::String{"c"}}, false},
      {"a string and a name", pdf::Array{pdf::String{"a"}, pdf::name("b")}, false},
      {"a string alone", pdf::String{"first"}, false},
  };
  for (const auto& c : cases) {
    PdfBuilder builder;
    builder.doc.trailer.set("ID", c.id);
    const pdf::Document doc = read_ok(builder.bytes());
    const pdf::Object* id = doc.trailer.get("ID");
    EXPECT_EQ(id != nullptr, c.kept) << c.what;
    if (id) {
      EXPECT_EQ(*id, c.id) << c.what;
    }
  }

  PdfBuilder referred;
  referred.doc.trailer.set("ID", referred.doc.add(pair));
  const pdf::Document doc = read_ok(referred.bytes());
  ASSERT_NE(doc.trailer.get("ID"), nullptr);
  EXPECT_EQ(*doc.trailer.get("ID"), pair);  // written in place, as a trailer keeps it
}

TEST(PdfRead, RefusesObjectsNestedTooDeep) {
  pdf::Object nested = pdf::Array{};
  for (int i = 0; i < 300; ++i) nested = pdf::Array{nested};
  PdfBuilder builder;
  builder.dict(builder.catalog).set("Deep", nested);
  std::variant<pdf::Document, pdf::ReadError> read = pdf::read(builder.bytes());
  ASSERT_TRUE(std::holds_alternative<pdf::ReadError>(read));
  EXPECT_EQ(std::get<pdf::ReadError>(read).text, "objects are nested more than 256 levels deep");
}

TEST(PdfPageTree, OrderLoopsSharedNodesAndStrayKids) {
  PdfBuilder builder;
  const ObjectId a = builder.add_page("");
  const ObjectId node = builder.add_node(builder.root);
  const ObjectId b = builder.add_page("", {}, node);
  const ObjectId c = builder.add_page("");
  pdf::Array& node_kids = *builder.dict(node).get("Kids")->as<pdf::Array>();
  node_kids.push_back(builder.root);                       // a loop back to the root
  node_kids.push_back(builder.doc.add(std::int64_t(4)));   // not a page
  node_kids.push_back(dict_of({{"Type", pdf::name("Page")}}));  // not a reference
  builder.dict(builder.root).get("Kids")->as<pdf::Array>()->push_back(node);  // shared: entered once
  EXPECT_THAT(pdf::page_list(builder.doc), ElementsAre(a, b, c));

  builder.dict(builder.catalog).set("Pages", pdf::Null{});
  EXPECT_THAT(pdf::page_list(builder.doc), ::testing::IsEmpty());
}

TEST(PdfPageContent, FiltersJoinAndLimit) {
  PdfBuilder builder;
  const ObjectId page = builder.add_page("");
  const pdf::Stream flate = pdf::flate_stream({}, "BT (chained) Tj ET");
  std::string hex;
  for (unsigned char byte : flate.data) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const ObjectId chained = builder.doc.add(pdf::Stream{
      dict_of({{"Filter", pdf::Array{pdf::name("ASCIIHexDecode"), pdf::name("FlateDecode")}}}), hex + ">"});
  const ObjectId plain = builder.doc.add(pdf::Stream{{}, "0 0 m"});
  builder.dict(page).set("Contents", builder.doc.add(pdf::Array{plain, chained}));
  const pdf::Document doc = read_ok(builder.bytes());
  const ObjectId read_page = pdf::page_list(doc).at(0);
  EXPECT_EQ(pdf::page_content(doc, read_page, 100).value(), "0 0 m\nBT (chained) Tj ET");
  EXPECT_TRUE(pdf::page_content(doc, read_page, 24).ok());
  EXPECT_EQ(pdf::page_content(doc, read_page, 23).error().text(), "the content decodes to more than 23 bytes");
  EXPECT_EQ(pdf::page_content(doc, read_page, 4).error().text(), "the content decodes to more than 4 bytes");
}

}  // namespace
}  // namespace corvane
