/*
 * Tests reading a PDF back into a Document. Files are written with PdfBuilder, sometimes repacked
 * by qpdf, and pdf::read must return the document's objects rather than the file's structure. The
 * tests check which trailer entries and objects survive, the nesting limit, how page_list walks
 * and repairs page trees, and how page_content decodes, joins and limits a page's streams.
 */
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

// Reports a read error as a test failure; std::get then throws because the variant holds no
// Document, which ends the test.
pdf::Document read_ok(const std::string& bytes) {
  std::variant<pdf::Document, pdf::ReadError> read = pdf::read(bytes);
  if (const auto* failure = std::get_if<pdf::ReadError>(&read)) ADD_FAILURE() << failure->text;
  return std::get<pdf::Document>(std::move(read));
}

// Returns the keys in the order the dictionary keeps them.
std::vector<std::string> keys(const pdf::Dict& dict) {
  std::vector<std::string> out;
  for (const auto& entry : dict.entries()) out.push_back(entry.key);
  return out;
}

TEST(PdfRead, CarriesTheDocumentNotTheFileStructure) {
  PdfBuilder builder;
  // The stream's /Length is an indirect object, so the reader must follow it to read the stream.
  const ObjectId length = builder.doc.add(std::int64_t(5));
  const ObjectId page = builder.add_page("");
  builder.dict(page).set("Contents", builder.doc.add(pdf::Stream{dict_of({{"Length", length}}), "0 0 m"}));
  // Object 500 does not exist.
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
  // Of the cross-reference stream's dictionary, only /Root, /Info and /ID are carried over, in
  // that order.
  EXPECT_THAT(keys(doc.trailer), ElementsAre("Root", "Info", "ID"));
  EXPECT_EQ(doc.version, "1.7");
  const std::vector<ObjectId> pages = pdf::page_list(doc);
  ASSERT_EQ(pages.size(), 1u);
  const pdf::Dict* page_dict = pdf::dict_of(doc, &doc.objects().at(pages[0].number).object);
  // A reference to a missing object is read as null.
  EXPECT_EQ(*page_dict->get("Missing"), pdf::Object(pdf::Array{pdf::Null{}}));
  const pdf::Stream* content = pdf::follow(doc, page_dict->get("Contents"))->as<pdf::Stream>();
  // The length is used to read the stream and is not kept in its dictionary.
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
  // The identifier is kept only as an array of exactly two strings; every other shape below is
  // dropped.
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
  // An identifier given as a reference is read and kept as the array itself.
  referred.doc.trailer.set("ID", referred.doc.add(pair));
  const pdf::Document doc = read_ok(referred.bytes());
  ASSERT_NE(doc.trailer.get("ID"), nullptr);
  EXPECT_EQ(*doc.trailer.get("ID"), pair);  // written in place, as a trailer keeps it
}

TEST(PdfRead, RefusesObjectsNestedTooDeep) {
  pdf::Object nested = pdf::Array{};
  // 300 wrappings around the innermost array make 301 levels, beyond the 256 the reader allows.
  for (int i = 0; i < 300; ++i) nested = pdf::Array{nested};
  PdfBuilder builder;
  builder.dict(builder.catalog).set("Deep", nested);
  std::variant<pdf::Document, pdf::ReadError> read = pdf::read(builder.bytes());
  ASSERT_TRUE(std::holds_alternative<pdf::ReadError>(read));
  EXPECT_EQ(std::get<pdf::ReadError>(read).text, "objects are nested more than 256 levels deep");
}

TEST(PdfPageTree, OrderLoopsSharedNodesAndStrayKids) {
  PdfBuilder builder;
  // The root's kids end up as a, node, c and node again, and node holds b, so depth-first order
  // gives a, b, c.
  const ObjectId a = builder.add_page("");
  const ObjectId node = builder.add_node(builder.root);
  const ObjectId b = builder.add_page("", {}, node);
  const ObjectId c = builder.add_page("");
  pdf::Array& node_kids = *builder.dict(node).get("Kids")->as<pdf::Array>();
  node_kids.push_back(builder.root);                       // a loop back to the root
  node_kids.push_back(builder.doc.add(std::int64_t(4)));   // not a page
  node_kids.push_back(dict_of({{"Type", pdf::name("Page")}}));  // not a reference
  builder.dict(builder.root).get("Kids")->as<pdf::Array>()->push_back(node);  // shared: entered once
  // The loop, the number, the direct dictionary and the second visit to node add no pages.
  EXPECT_THAT(pdf::page_list(builder.doc), ElementsAre(a, b, c));

  // Without a page tree under the catalog there are no pages.
  builder.dict(builder.catalog).set("Pages", pdf::Null{});
  EXPECT_THAT(pdf::page_list(builder.doc), ::testing::IsEmpty());
}

// A page written in place in its parent's kids, as some producers do: the
// reader makes it an object of its own when it lists the pages.
pdf::Dict page_in_place(std::string_view content, PdfBuilder& builder) {
  // Only the content stream is a separate object; the page dictionary stays direct, to be put
  // inside a Kids array.
  return dict_of({{"Type", pdf::name("Page")},
                  {"Parent", builder.root},
                  {"Contents", builder.doc.add(pdf::flate_stream(pdf::Dict(), content))}});
}

// A chain of `depth` nodes below the root, the last holding a page in place.
PdfBuilder deep_tree(int depth) {
  PdfBuilder builder;
  ObjectId node = builder.root;
  // Each add_node hangs a new node under the previous one, and the page goes under the last.
  for (int i = 0; i < depth; ++i) node = builder.add_node(node);
  builder.dict(node).set("Kids", pdf::Array{page_in_place("0 0 m", builder)});
  return builder;
}

TEST(PdfPageTree, TreesOurWalkCannotReadAreReadAsTheReaderRepairsThem) {
  PdfBuilder builder;
  const ObjectId first = builder.add_page("1 0 0 rg");
  const ObjectId last = builder.add_page("0 0 1 rg");
  pdf::Array& kids = *builder.dict(builder.root).get("Kids")->as<pdf::Array>();
  // The in-place page goes between the two page objects, and the MediaBox sits only on the root,
  // for the pages to inherit.
  kids.insert(kids.begin() + 1, page_in_place("0 1 0 rg", builder));
  builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 200, 100}));

  const pdf::Document doc = read_ok(builder.bytes());
  const std::vector<ObjectId> pages = pdf::page_list(doc);
  // The repaired page keeps its place in the order, between the other two.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], first);
  EXPECT_EQ(pages[2], last);
  const char* contents[] = {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pdf::page_content(doc, pages[i], 100).value(), contents[i]) << i;
  // The page made an object keeps its parent, and so what it inherits.
  const pdf::Dict* middle = pdf::dict_of(doc, &doc.objects().at(pages[1].number).object);
  const pdf::Dict* parent = pdf::dict_of(doc, middle->get("Parent"));
  ASSERT_NE(parent, nullptr);
  EXPECT_NE(parent->get("MediaBox"), nullptr);

  struct Case {
    std::string_view what;
    std::string bytes;
    std::size_t pages;
  };
  PdfBuilder looping = deep_tree(2);
  // inner is the first node under the root, and giving it the root as a kid closes a loop.
  const ObjectId inner = *looping.dict(looping.root).get("Kids")->as<pdf::Array>()->at(0).as<ObjectId>();
  looping.dict(inner).get("Kids")->as<pdf::Array>()->push_back(looping.root);
  const Case cases[] = {
      {"in place, 200 levels down", deep_tree(200).bytes(), 1},
      // Deeper than objects may nest: the reader is not asked.
      {"in place, 300 levels down", deep_tree(300).bytes(), 0},
      // The reader refuses a tree that loops, and nothing is repaired.
      {"in place, in a tree that loops", looping.bytes(), 0},
  };
  // Each case must still read without error; only the page count differs.
  for (const auto& c : cases) EXPECT_EQ(pdf::page_list(read_ok(c.bytes)).size(), c.pages) << c.what;
}

TEST(PdfPageContent, FiltersJoinAndLimit) {
  PdfBuilder builder;
  const ObjectId page = builder.add_page("");
  const pdf::Stream flate = pdf::flate_stream({}, "BT (chained) Tj ET");
  std::string hex;
  // Hex-encodes the compressed bytes so that the stream needs ASCIIHexDecode and then FlateDecode;
  // the > ends the hex data.
  for (unsigned char byte : flate.data) {
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const ObjectId chained = builder.doc.add(pdf::Stream{
      dict_of({{"Filter", pdf::Array{pdf::name("ASCIIHexDecode"), pdf::name("FlateDecode")}}}), hex + ">"});
  const ObjectId plain = builder.doc.add(pdf::Stream{{}, "0 0 m"});
  // A Contents array joins its streams in order, with a newline between them.
  builder.dict(page).set("Contents", builder.doc.add(pdf::Array{plain, chained}));
  const pdf::Document doc = read_ok(builder.bytes());
  const ObjectId read_page = pdf::page_list(doc).at(0);
  EXPECT_EQ(pdf::page_content(doc, read_page, 100).value(), "0 0 m\nBT (chained) Tj ET");
  // The joined content is 5 + 1 + 18 = 24 bytes, so a limit of 24 passes and 23 fails.
  EXPECT_TRUE(pdf::page_content(doc, read_page, 24).ok());
  EXPECT_EQ(pdf::page_content(doc, read_page, 23).error().text(), "the content decodes to more than 23 bytes");
  // A limit smaller than even the first stream fails with the same message.
  EXPECT_EQ(pdf::page_content(doc, read_page, 4).error().text(), "the content decodes to more than 4 bytes");
}

}  // namespace
}  // namespace corvane
