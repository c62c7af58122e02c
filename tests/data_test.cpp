#include "core/data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>

#include "core/data/csv.hpp"
#include "core/data/encoding.hpp"
#include "tests/pdf_support.hpp"

namespace {

// Bytes asked of operator new on this thread while a check counts them.
thread_local bool counting_allocations = false;
thread_local std::uint64_t allocated_bytes = 0;

// Every allocation that does not ask for an alignment of its own goes
// through these, so that what they allocate they also free.
void* counted_malloc(std::size_t size) noexcept {
  if (counting_allocations) allocated_bytes += size;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = counted_malloc(size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
// Out of line: inlined, the compiler would see memory from operator new
// handed to free and take it for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace corvane {
namespace {

// The bytes allocated on this thread while `run` runs, freed or not.
template <typename Run>
std::uint64_t allocated_by(Run run) {
  allocated_bytes = 0;
  counting_allocations = true;
  run();
  counting_allocations = false;
  return allocated_bytes;
}

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::literals;

struct Loaded {
  Result<Dataset> result;
  Warnings warnings;
};

Loaded load(std::string bytes, const DataConfig& config = {}) {
  Warnings warnings;
  auto result = data::load_bytes(std::move(bytes), "data.csv", config, warnings);
  return {std::move(result), std::move(warnings)};
}

DataConfig no_header() {
  DataConfig c;
  c.has_header = false;
  return c;
}

DataConfig delimited(char32_t delimiter) {
  DataConfig c;
  c.delimiter = delimiter;
  return c;
}

DataConfig encoded(std::optional<Encoding> encoding) {
  DataConfig c;
  c.encoding = encoding;
  return c;
}

DataConfig ranged(RecordRange range) {
  DataConfig c;
  c.range = range;
  return c;
}

DataConfig selected(std::optional<std::string> filter, std::optional<std::string> copies) {
  DataConfig c;
  c.filter_nonempty = std::move(filter);
  c.copies_column = std::move(copies);
  return c;
}

Dataset loaded(std::string bytes, const DataConfig& config = {}) {
  Loaded l = load(std::move(bytes), config);
  EXPECT_TRUE(l.result.ok()) << l.result.error().text();
  return std::move(l.result).value();
}

Warning field_count(std::uint64_t record, std::uint64_t expected, std::uint64_t found) {
  return Warning{Warning::FieldCount{record, expected, found}};
}

Warning bad_copies(std::uint64_t record, std::string value) {
  return Warning{Warning::BadCopies{record, std::move(value)}};
}

// The stored rows as texts of their own.
std::vector<Row> rows_of(const Rows& rows) {
  std::vector<Row> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const RowView row = rows[r];
    Row& copy = out.emplace_back();
    for (std::size_t k = 0; k < row.size(); ++k) copy.emplace_back(row[k]);
  }
  return out;
}

std::vector<Row> read_all(std::string_view text, char delimiter = ',') {
  data::CsvReader reader(text, delimiter);
  std::vector<Row> rows;
  while (auto record = reader.next()) {
    EXPECT_TRUE(record->ok()) << text;
    if (record->ok()) rows.push_back(record->value());
  }
  return rows;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Hands the text on in pieces of `size` bytes, as a file is read.
class PieceSource final : public data::TextSource {
public:
  PieceSource(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  bool more(std::string& out) override {
    if (text_.empty()) return false;
    out += text_.substr(0, size_);
    text_.remove_prefix(std::min(size_, text_.size()));
    return true;
  }

private:
  std::string_view text_;
  std::size_t size_;
};

// Each record as its fields, or as the text of the error that ends reading.
std::vector<std::string> records_of(data::CsvReader& reader) {
  std::vector<std::string> out;
  while (auto record = reader.next()) {
    if (!record->ok()) {
      out.push_back("error: " + record->error().text());
      continue;
    }
    std::string joined;
    for (const std::string& field : record->value()) joined += "[" + field + "]";
    out.push_back(joined);
  }
  return out;
}

TEST(Csv, ReaderRecordsAndQuoting) {
  struct Case {
    std::string_view text;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"a,b\r\nc,d\re,f\n\n\r\ng", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g"}}},
      {"\"a,b\",\"c\"\"d\"\n", {{"a,b", "c\"d"}}},
      {"\"multi\r\nline\",x", {{"multi\r\nline", "x"}}},
      {"a\"b,c", {{"a\"b", "c"}}},        // a quote inside an unquoted field is text
      {"\"ab\"cd,e", {{"abcd", "e"}}},    // text after the closing quote joins the field
      {"\"a\" \"b\"", {{"a \"b\""}}},
      {"\"a\"\"\"", {{"a\""}}},
      {"\"\"", {{""}}},
      {"a,\n,\n", {{"a", ""}, {"", ""}}},
      {" a , b ", {{" a ", " b "}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.text), c.rows) << c.text;
  EXPECT_EQ(read_all("a;b,c", ';'), (std::vector<Row>{{"a", "b,c"}}));
}

// The rows are written over the text they are read from; they must keep
// what the reader read, blank records dropped and short or long ones fitted
// to the first record's width.
TEST(Csv, StoredRowsKeepWhatTheReaderRead) {
  const std::string_view cases[] = {
      "a,b\r\nc,d\re,f\n\n\r\ng",
      "\"a,b\",\"c\"\"d\"\n\"\"\"\",\"x\"\"\"\"y\"\n",
      "h1,h2\n\"multi\r\nline\",x\n\"ab\"cd,\"a\" \"b\"\n",
      "a,\n,\n   \n\"\"\n1,2,3,4\n\"long \"\"quoted\"\" text\",z\n",
      "\xC3\xA9t\xC3\xA9,\"\xE2\x82\xAC\"\"\"\n\"\"\"\xF0\x9F\x98\x80\",\n",
  };
  for (const std::string_view text : cases) {
    std::vector<Row> expected;
    for (Row row : read_all(text)) {
      const bool blank = row.size() == 1 && row[0].find_first_not_of(' ') == std::string::npos;
      if (blank && !expected.empty()) continue;
      row.resize(expected.empty() ? row.size() : expected.front().size());
      expected.push_back(std::move(row));
    }
    EXPECT_EQ(rows_of(loaded(std::string(text), no_header()).rows), expected) << text;
  }
}

// A reader handed the text in pieces, down to a byte at a time, reads what
// it reads from the whole text: fields, quotes, CR LF pairs and line counts
// split anywhere.
TEST(Csv, TextInPiecesReadsAsTheWholeText) {
  const std::string_view cases[] = {
      "a,b\r\nc,d\re,f\n\n\r\ng",
      "\"a,b\",\"c\"\"d\"\n\"\"\"\",\"x\"\"\"\"y\"\n",
      "h1,h2\n\"multi\r\nline\",x\n\"ab\"cd,\"a\" \"b\"\n",
      "a,\n,\n   \n\"\"\n1,2,3,4\n\"long \"\"quoted\"\" text\",z\r\n",
      "n,m\n\"two\nlines\",\"x\"\"\ry\"\n\n\r\n\"a\"\"b\",\"open\r\n\r\nstill open\r",
      "\"\r\r\n\r\",x\r\n\"\"\"\"\"\"",
      "h1,h2\r\"a\rb\",\"\r\r\"\r\r\"\"\"\r\",c\r",
  };
  for (const std::string_view text : cases) {
    data::CsvReader whole(text, ',');
    const std::vector<std::string> expected = records_of(whole);
    for (const std::size_t size : {1, 2, 3, 5, 64}) {
      PieceSource source(text, size);
      data::CsvReader pieces(source, ',');
      EXPECT_EQ(records_of(pieces), expected) << text << " in pieces of " << size;
      EXPECT_EQ(pieces.position(), text.size()) << text;
    }
  }
}

TEST(Csv, UnclosedQuoteIsAnErrorNamingItsLine) {
  const Loaded l = load("name,note\nA,x\r\nB,\"open\nstill open");
  ASSERT_FALSE(l.result.ok());
  EXPECT_TRUE(l.result.error().is<Error::CsvRead>());
  EXPECT_EQ(l.result.error().text(), "could not read CSV data.csv: the quoted field that starts on line 3 is not closed");

  // Line breaks inside closed quoted fields, lone CRs and blank lines count,
  // though the rows before have been written over the text.
  const Loaded later = load("n,m\n\"two\nlines\",\"x\"\"\ry\"\n\n\r\n\"a\"\"b\",\"open\r\n");
  ASSERT_FALSE(later.result.ok());
  EXPECT_EQ(later.result.error().text(),
            "could not read CSV data.csv: the quoted field that starts on line 7 is not closed");
}

TEST(Csv, DelimiterDetection) {
  struct Case {
    std::string text;
    char delimiter;
  };
  const Case cases[] = {
      {"name;city\nA;B\n", ';'},
      {"a,b;c\n1,2;3\n", ','},                 // tie: the comma comes first
      {"a,b,c;d\na,b,c;d\na,b;c\n", ';'},      // 3, 3, 2 under the comma scores 3; 2, 2, 2 scores 200
      {"one\ntwo\n", ','},                     // nothing splits: the comma
      {"a\tb\n1\t2\n", '\t'},
      {"a|b|c\n1|2|3", '|'},
      {"", ','},
      {"a;b\r\n1;2\r\n", ';'},
      // Only the first ten lines count: the eleventh would favour the semicolon.
      {"a,b\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\nx\ny;z;w;v;u\n", ','},
      // A quoted field that opens on the tenth line is cut there, whatever
      // ends the lines; read whole it would favour the semicolon.
      {repeated("a,b;c\n", 9) + "\"p\nq\",r,s;t\n", ','},
      {repeated("a,b;c\r\n", 9) + "\"p\r\nq\",r,s;t\r\n", ','},
      {repeated("a,b;c\r", 9) + "\"p\rq\",r,s;t\r", ','},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data::detect_delimiter(c.text), c.delimiter) << c.text;
    EXPECT_EQ(loaded(c.text, no_header()).delimiter, c.delimiter) << c.text;
  }
}

// The delimiter is detected on the first lines, and a line ends where a
// record may: at CR, LF or CR LF, however the text comes in pieces.
TEST(Csv, DelimiterSampleLinesEndWhereRecordsDo) {
  struct Case {
    std::string_view text;
    std::size_t lines;
    std::string_view sample;
  };
  const Case cases[] = {
      {"a,b\nc,d\ne,f\n", 2, "a,b\nc,d"},
      {"a,b\r\nc,d\r\ne,f\r\n", 2, "a,b\nc,d"},
      {"a,b\rc,d\re,f\r", 2, "a,b\nc,d"},
      {"a\r\rb\r\n\nc", 5, "a\n\nb\n\nc"},
      {"a\r\n\r\n\n\rb", 5, "a\n\n\n\nb"},
      {"\"q\rr\",s\rt", 10, "\"q\nr\",s\nt"},
  };
  for (const Case& c : cases) {
    for (const std::size_t size : {1, 2, 3, 5, 64}) {
      data::LineSample sample(c.lines, std::numeric_limits<std::uint64_t>::max());
      for (std::size_t at = 0; at < c.text.size(); at += size) {
        if (!sample.add(c.text.substr(at, size))) break;
      }
      EXPECT_EQ(sample.take(), c.sample) << c.text << " in pieces of " << size;
    }
  }
  // Ten lines ended by CRs are all the sample needs: the rest of the file is
  // never taken in.
  data::LineSample sample(data::delimiter_sample_lines, std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(sample.add(repeated("x,y\r", 10)));
}

TEST(Csv, ConfiguredDelimiter) {
  EXPECT_THAT(loaded("a\tb,c\n", delimited(U'\t')).headers, ElementsAre("a", "b,c"));
  const Loaded refused = load("a\xC3\xA9" "b\n", delimited(U'é'));
  ASSERT_FALSE(refused.result.ok());
  EXPECT_EQ(refused.result.error().text(), "delimiter 'é' is not a single ASCII character");
}

TEST(Encoding, ChoiceAndDecoding) {
  struct Case {
    std::string bytes;
    std::optional<Encoding> configured;
    std::string_view encoding;
    std::string_view first_column;
    std::uint64_t replacements;  // 0: no warning
  };
  const Case cases[] = {
      {"\xEF\xBB\xBFname\nx", std::nullopt, "UTF-8", "name", 0},
      {"plain\nx", std::nullopt, "UTF-8", "plain", 0},
      {"\xFF\xFEn\0a\0\n\0x\0"s, Encoding::Windows1252, "windows-1252", "na", 0},
      {"\xFE\xFF\0n\0\xE9\0\n"s, std::nullopt, "UTF-16BE", "n\u00E9", 0},
      {"a\xFF\xC3(\n", Encoding::Utf8, "UTF-8", "a\uFFFD\uFFFD(", 2},
      {"a\xF0\x9F\x98\n", Encoding::Utf8, "UTF-8", "a\uFFFD", 1},      // a truncated sequence is one error
      {"a\xEF\xBF\xBD\xFF\n", Encoding::Utf8, "UTF-8", "a\uFFFD\uFFFD", 2},  // real U+FFFD counts too
      {"a\xEF\xBF\xBD\n", Encoding::Utf8, "UTF-8", "a\uFFFD", 0},
      {"=\xD8\0\xDE\n\0"s, Encoding::Utf16le, "UTF-16LE", "\U0001F600", 0},
      {"a\0\0\xD8" "b\0\n\0"s, Encoding::Utf16le, "UTF-16LE", "a\uFFFD" "b", 1},
      {"a\0\0\xDC\n\0"s, Encoding::Utf16le, "UTF-16LE", "a\uFFFD", 1},
      {"a\0\0\xD8"s, Encoding::Utf16le, "UTF-16LE", "a\uFFFD", 1},
      {"a\0\0\xD8\n"s, Encoding::Utf16le, "UTF-16LE", "a\uFFFD", 1},  // lead surrogate and odd byte: one error
      {"\0a\0b\0"s, Encoding::Utf16be, "UTF-16BE", "ab\uFFFD", 1},
      {"caf\xE9 \x80\x81\n", Encoding::Windows1252, "windows-1252", "caf\u00E9 \u20AC\u0081", 0},
      {"name;ville\nRen\xE9;Orl\xE9" "ans\n", std::nullopt, "windows-1252", "name", 0},
      {"\xE8\xEC\xFF,\xE3\xEE\xF0\xEE\xE4\n\xC8\xE2\xE0\xED,\xCC\xEE\xF1\xEA\xE2\xE0\n", std::nullopt, "windows-1251",
       "\u0438\u043C\u044F", 0},
      {"\x96\xBC\x91O,\x93s\x8Es\n\x8ER\x93" "c,\x93\x8C\x8B\x9E\n", std::nullopt, "Shift_JIS", "\u540D\u524D", 0},
  };
  for (const auto& c : cases) {
    const Loaded l = load(c.bytes, encoded(c.configured));
    ASSERT_TRUE(l.result.ok()) << c.first_column;
    EXPECT_EQ(l.result->encoding, c.encoding) << c.first_column;
    EXPECT_EQ(l.result->headers.front(), c.first_column);
    if (c.replacements == 0) {
      EXPECT_TRUE(l.warnings.items.empty()) << c.first_column;
    } else {
      EXPECT_THAT(l.warnings.items, ElementsAre(Warning{Warning::Undecodable{"data.csv", c.replacements}}))
          << c.first_column;
    }
  }
}

TEST(Encoding, LegacyConvertersDecode) {
  struct Case {
    std::string_view encoding;
    std::string_view bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {"ISO-8859-16", "\xAA\xBA\xA4", "\u0218\u0219\u20AC"},
      {"ISO-8859-2", "\xA3", "\u0141"},
      {"ISO-8859-7", "\xE1", "\u03B1"},
      {"windows-1254", "\xF0", "\u011F"},
      {"windows-874", "\xA1", "\u0E01"},
      {"IBM866", "\x80", "\u0410"},
      {"KOI8-R", "\xC1", "\u0430"},
      {"x-mac-cyrillic", "\x80", "\u0410"},
      {"Shift_JIS", "\x82\xA0", "\u3042"},
      {"EUC-JP", "\xA4\xA2", "\u3042"},
      {"ISO-2022-JP", "\x1B$B$\"\x1B(B", "\u3042"},
      {"EUC-KR", "\xB0\xA1", "\uAC00"},
      {"gb18030", "\xD6\xD0", "\u4E2D"},
      {"Big5", "\xA4\x40", "\u4E00"},
  };
  for (const auto& c : cases) {
    const data::Decoded decoded = data::decode(std::string(c.bytes), c.encoding);
    EXPECT_EQ(decoded.text, c.text) << c.encoding;
    EXPECT_FALSE(decoded.malformed) << c.encoding;
  }
  const data::Decoded broken = data::decode("a\x81\x20", "Shift_JIS");
  EXPECT_TRUE(broken.malformed);
  EXPECT_THAT(broken.text, HasSubstr("\uFFFD"));
}

// A decoder handed the bytes in pieces, down to a byte at a time, decodes
// what it decodes from the whole bytes: sequences, surrogate pairs and
// converter states split anywhere, malformed input at a piece's end.
TEST(Encoding, BytesInPiecesDecodeAsTheWholeBytes) {
  struct Case {
    std::string_view encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {"UTF-8", "a\xFF\xC3(\xE2\x82\xF0\x9F\x98\xEF\xBF\xBD\xC3"},
      {"UTF-8", "\xF0\x9F\x98\x80\xF0\x9F\x98"},
      {"UTF-16LE", "a\0=\xD8\0\xDE\0\xD8" "b\0\0\xDC\xE9\0x"s},
      {"UTF-16BE", "\0a\xD8=\xDE\0\xD8\0\0b\0"s},
      {"windows-1252", "caf\xE9 \x80\x81"},
      {"Shift_JIS", "\x82\xA0\x96\xBC\x91O\x82\x41\x80\x82"},
      {"gb18030", "\xD6\xD0\x81\x30\x81\x30\x95\x32\x82\x36" "a"},
      {"ISO-2022-JP", "a\x1B$B$\"$$\x1B(Bb\x1B$B$"},
  };
  for (const Case& c : cases) {
    const data::Decoded whole = data::decode(c.bytes, c.encoding);
    for (const std::size_t size : {1, 2, 3, 5}) {
      data::Decoder decoder(c.encoding);
      std::string text;
      for (std::size_t at = 0; at < c.bytes.size(); at += size) {
        decoder.decode(std::string_view(c.bytes).substr(at, size), false, text);
      }
      decoder.decode("", true, text);
      EXPECT_EQ(text, whole.text) << c.encoding << " in pieces of " << size;
      EXPECT_EQ(decoder.malformed(), whole.malformed) << c.encoding << " in pieces of " << size;
    }
  }
}

// Files larger than a read: the encoding is detected on all of the bytes, and
// a character that a read splits is decoded whole.
TEST(Encoding, DetectedAndDecodedAcrossTheWholeFile) {
  const testing::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  struct Case {
    std::string_view name;
    std::string row;  // repeated for a mebibyte and a half
    std::string_view tail;
    std::string_view encoding;
    std::string row_text;
    std::string_view last_text;
  };
  const Case cases[] = {
      // Rows of characters of three bytes: a read of a mebibyte splits one.
      {"utf8.csv", repeated("\xE2\x82\xAC", 21) + "\n", "Ren\xC3\xA9\n", "UTF-8", repeated("\u20AC", 21),
       "Ren\u00E9"},
      // Bytes that are not UTF-8 only past the first reads.
      {"latin.csv", repeated("Ann ", 16) + "\n", "Ren\xE9 \xE0 Orl\xE9" "ans\n", "windows-1252",
       repeated("Ann ", 16), "Ren\u00E9 \u00E0 Orl\u00E9" "ans"},
  };
  for (const Case& c : cases) {
    std::string content = "name\n";
    while (content.size() < 3 * (std::size_t(1) << 19)) content += c.row;
    content += c.tail;
    const std::string path = (dir / c.name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);

    Warnings warnings;
    const auto read = data::load(path, DataConfig{}, warnings);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read->encoding, c.encoding) << c.name;
    EXPECT_TRUE(warnings.items.empty()) << c.name;
    const Rows& rows = read->rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[rows.size() - 1][0], c.last_text) << c.name;
    std::size_t as_written = 0;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) as_written += rows[r][0] == c.row_text;
    EXPECT_EQ(as_written, rows.size() - 1) << c.name;
  }
}

TEST(Headers, TrimmedAndDeduplicated) {
  const Loaded l = load(" Name ,name,NAME\n1,2,3\n");
  ASSERT_TRUE(l.result.ok());
  const Dataset& d = *l.result;
  EXPECT_THAT(d.headers, ElementsAre("Name", "name_2", "NAME_3"));
  EXPECT_THAT(l.warnings.items, ElementsAre(Warning{Warning::DuplicateColumn{"name", "name_2"}},
                                            Warning{Warning::DuplicateColumn{"NAME", "NAME_3"}}));
  EXPECT_EQ(d.get(d.rows[0], "name"), "1");
  EXPECT_EQ(d.get(d.rows[0], " NAME\u00A0"), "1");
  EXPECT_EQ(d.get(d.rows[0], "name_3"), "3");

  // Generated names are not counted: the index names the last column with a key.
  const Dataset generated = loaded("a,a,a_2\n1,2,3\n");
  EXPECT_THAT(generated.headers, ElementsAre("a", "a_2", "a_2"));
  EXPECT_EQ(generated.get(generated.rows[0], "A_2"), "3");

  // Keys are full lower-case mappings, one character at a time.
  const Dataset unicode = loaded("\u00C9COLE,STRA\u1E9EE,\u03A3\u03A3\n1,2,3\n");
  EXPECT_EQ(unicode.get(unicode.rows[0], "\u00E9cole"), "1");
  EXPECT_EQ(unicode.get(unicode.rows[0], "stra\u00DFe"), "2");
  EXPECT_EQ(unicode.get(unicode.rows[0], "\u03C3\u03C3"), "3");
}

TEST(Dataset, LookupByColumnName) {
  const Dataset d = loaded("first,second\nA, b \n");
  EXPECT_TRUE(d.has_column(" SECOND "));
  EXPECT_FALSE(d.has_column("third"));
  EXPECT_EQ(d.get(d.rows[0], "second"), " b ");  // as stored, untrimmed
  EXPECT_EQ(d.get(Row{"x"}, "second"), "");      // a short row of the caller's own
  EXPECT_EQ(d.get(d.rows[0], "third"), std::nullopt);
  EXPECT_EQ(Dataset::cell(d.index, d.rows[0], "First"), "A");
}

TEST(Records, RowsFieldCountsAndBlankLines) {
  const Loaded numbered = load("x,y\n1,2,3\n", no_header());
  ASSERT_TRUE(numbered.result.ok());
  EXPECT_THAT(numbered.result->headers, ElementsAre("1", "2"));
  EXPECT_EQ(rows_of(numbered.result->rows), (std::vector<Row>{{"x", "y"}, {"1", "2"}}));
  EXPECT_THAT(numbered.warnings.items, ElementsAre(field_count(2, 2, 3)));

  // Blank lines leave no row and do not advance the record numbers.
  const Loaded blanks = load("a,b\n1,2\n   \n\"\"\n3\n  ,  \n");
  ASSERT_TRUE(blanks.result.ok());
  EXPECT_EQ(rows_of(blanks.result->rows), (std::vector<Row>{{"1", "2"}, {"3", ""}, {"  ", "  "}}));
  EXPECT_THAT(blanks.result->records, ElementsAre(0, 1, 2));
  EXPECT_THAT(blanks.warnings.items, ElementsAre(field_count(2, 2, 1)));

  // Without a header the first row is kept even when blank.
  EXPECT_EQ(rows_of(loaded(" \na\n", no_header()).rows), (std::vector<Row>{{" "}, {"a"}}));
}

TEST(Records, EmptyFiles) {
  const Loaded with_header = load("");
  ASSERT_FALSE(with_header.result.ok());
  EXPECT_TRUE(with_header.result.error().is<Error::CsvNoHeader>());
  const Dataset without = loaded("\r\n\n", no_header());
  EXPECT_TRUE(without.headers.empty());
  EXPECT_TRUE(without.rows.empty());
  EXPECT_TRUE(without.records.empty());
}

TEST(Records, Range) {
  struct Case {
    RecordRange range;
    std::vector<std::size_t> records;
  };
  const Case cases[] = {
      {{2, 3}, {1, 2}}, {{0, 1}, {0}}, {{4, 2}, {}}, {{5, 99}, {4}}, {{1, 5}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loaded("n\n1\n2\n3\n4\n5\n", ranged(c.range)).records, c.records) << c.range.first;
  }
}

TEST(Records, FilterAndCopies) {
  const std::string file = "name,copies,keep\na,3,x\nb, +2 ,x\nc,0,x\nd,-1, \ne,x,x\nf,,\ng,99999999999999999999,x\n";
  const Loaded copies = load(file, selected(std::nullopt, "Copies"));
  ASSERT_TRUE(copies.result.ok());
  EXPECT_THAT(copies.result->records, ElementsAre(0, 0, 0, 1, 1, 2, 3, 4, 5, 6));
  EXPECT_THAT(copies.warnings.items, ElementsAre(bad_copies(3, "0"), bad_copies(4, "-1"), bad_copies(5, "x"),
                                                 bad_copies(6, ""), bad_copies(7, "99999999999999999999")));

  const Loaded filtered = load(file, selected("keep", "copies"));
  ASSERT_TRUE(filtered.result.ok());
  EXPECT_THAT(filtered.result->records, ElementsAre(0, 0, 0, 1, 1, 2, 4, 6));

  EXPECT_TRUE(loaded(file, selected("nothing", std::nullopt)).records.empty());

  const Loaded missing = load("n\n1\n2\n", selected(std::nullopt, "copies"));
  ASSERT_TRUE(missing.result.ok());
  EXPECT_THAT(missing.result->records, ElementsAre(0, 1));
  EXPECT_THAT(missing.warnings.items, ElementsAre(bad_copies(1, ""), bad_copies(2, "")));
}

TEST(Records, LimitsKeepMemoryBounded) {
  // Copies past the limit are refused before any record is stored.
  for (std::string_view copies : {"10000000000", "10000000", "9223372036854775807"}) {
    const Loaded l = load("n,copies\na,1\nb," + std::string(copies) + "\n", selected(std::nullopt, "copies"));
    ASSERT_FALSE(l.result.ok()) << copies;
    EXPECT_EQ(l.result.error().text(),
              "data row 2 takes the number of records past the limit of 10000000; lower its copies or set a record "
              "range");
  }

  Warnings warnings;
  const auto many_rows = data::load_bytes("n\na\nb\nc\n", "data.csv", DataConfig{}, warnings, {.records = 2, .fields = 10});
  ASSERT_FALSE(many_rows.ok());
  EXPECT_THAT(many_rows.error().text(), HasSubstr("data row 3 takes the number of records past the limit of 2"));

  // A wide header over short rows would pad each of them to its width.
  std::string wide = std::string(999, ',') + "\n";
  for (int i = 0; i < 200; ++i) wide += "x\n";
  const auto padded = data::load_bytes(wide, "data.csv", DataConfig{}, warnings, {.records = 1000, .fields = 100'000});
  ASSERT_FALSE(padded.ok());
  EXPECT_EQ(padded.error().text(), "data row 101 takes the data past the limit of 100000 fields (1000 in every row)");
}

// A row is its fields and the delimiters between them, without its line
// end: one of exactly the most a row may hold loads, whatever ends it; a
// byte more is refused, as the header row or as a data row. Line breaks in a
// quoted field are part of it, its quotes are not.
TEST(Records, ARowOfExactlyTheLimitLoadsAndOneByteMoreIsRefused) {
  const data::Limits limits{.field_bytes = 8, .row_bytes = 64};
  const std::string field(7, 'a');
  std::string exact;  // eight fields of seven bytes, an empty one, eight delimiters
  for (int i = 0; i < 8; ++i) exact += field + ",";
  ASSERT_EQ(exact.size(), limits.row_bytes);
  std::string quoted;  // the same, its last field quoted and holding a CR LF
  for (int i = 0; i < 7; ++i) quoted += field + ",";
  quoted.append("\"").append(field, 2).append("\r\n\",");
  const std::string too_long = std::string("a").append(exact);
  const std::string refused_data = "data row 1 is longer than 64 bytes, the most a row may hold";
  const std::string refused_header = "the header row is longer than 64 bytes, the most a row may hold";
  struct Case {
    std::string_view what;
    std::string csv;
    std::string_view error;  // empty: loads
    std::size_t rows;        // data rows loaded
  };
  const Case cases[] = {
      {"data row, LF", "h\n" + exact + "\nx\n", "", 2},
      {"data row, CR LF", "h\r\n" + exact + "\r\nx\r\n", "", 2},
      {"data row, CR", "h\r" + exact + "\rx\r", "", 2},
      {"data row at the end", "h\n" + exact, "", 1},
      {"header row, LF", exact + "\nx\n", "", 1},
      {"header row at the end", exact, "", 0},
      {"quoted line break, data row", "h\n" + quoted + "\nx\n", "", 2},
      {"quoted line break, header row", quoted + "\r\nx\r\n", "", 1},
      {"data row a byte longer", "h\n" + too_long + "\nx\n", refused_data, 0},
      {"data row a byte longer, at the end", "h\n" + too_long, refused_data, 0},
      {"header row a byte longer", too_long + "\r\nx\r\n", refused_header, 0},
      {"quoted line break a byte longer", "h\n" + quoted.substr(0, 3) + "a" + quoted.substr(3) + "\nx\n",
       refused_data, 0},
  };
  for (const Case& c : cases) {
    Warnings warnings;
    const auto read = data::load_bytes(c.csv, "data.csv", DataConfig{}, warnings, limits);
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok()) << c.what;
      EXPECT_EQ(read.error().text(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().text();
    EXPECT_EQ(read->rows.size(), c.rows) << c.what;
  }
  // The quoted field keeps its line break.
  Warnings warnings;
  const auto split = data::load_bytes(quoted + "\n", "data.csv", no_header(), warnings, limits);
  ASSERT_TRUE(split.ok()) << split.error().text();
  EXPECT_EQ(split->rows[0][7], field.substr(2) + "\r\n");
}

// A file that may hold more fields than the data may is counted before any
// row is kept: refused with what the reading would have met on the way, or
// read as if it had not been counted.
TEST(Records, RowsCountedBeforeTheyAreKept) {
  const data::Limits limits{.records = 1000, .fields = 100'000};
  std::string header = "c0";
  for (int i = 1; i < 1000; ++i) header += ",c" + std::to_string(i);
  header += "\n";
  const auto rows = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "x\n";
    return out;
  };
  struct Case {
    std::string_view what;
    std::string csv;
    std::string_view error;   // empty: loads
    std::size_t loaded;       // rows
    std::uint64_t suppressed; // field-count warnings past the twenty kept
  };
  const Case cases[] = {
      {"more fields than the limit", header + rows(200), "data row 101 takes the data past the limit of 100000 fields (1000 in every row)", 0, 80},
      {"more line breaks than rows", header + rows(50) + std::string(200, '\n'), "", 50, 30},
      {"a quote never closed before the limit", header + rows(50) + "\"" + rows(200),
       "could not read CSV data.csv: the quoted field that starts on line 52 is not closed", 0, 30},
  };
  for (const Case& c : cases) {
    Warnings warnings;
    const auto read = data::load_bytes(c.csv, "data.csv", DataConfig{}, warnings, limits);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.what << ": " << read.error().text();
      EXPECT_EQ(read->rows.size(), c.loaded) << c.what;
    } else {
      ASSERT_FALSE(read.ok()) << c.what;
      EXPECT_EQ(read.error().text(), c.error) << c.what;
    }
    EXPECT_EQ(warnings.items.size(), 20u) << c.what;
    EXPECT_EQ(warnings.items.front(), field_count(1, 1000, 1)) << c.what;
    EXPECT_EQ(warnings.suppressed, c.suppressed) << c.what;
  }
  // The count refuses the file before it keeps a row: far less is ever
  // allocated than the ends of the fields of the thousand rows it counted.
  const std::string too_many = header + rows(2000);
  Warnings warnings;
  const std::uint64_t allocated = allocated_by([&] {
    const auto read = data::load_bytes(too_many, "data.csv", DataConfig{}, warnings, {.fields = 1'000'000});
    EXPECT_FALSE(read.ok());
  });
  EXPECT_LT(allocated, 1000 * 1000 * sizeof(std::uint64_t) / 4);
}

// A file's records are the same whatever ends its lines (LF, CR LF or a bare
// CR, also inside quoted fields, where the line end is kept as read), with
// each byte of the lines around the end of the first piece of the file read
// as that piece's last.
TEST(Records, LineEndsReadTheSameAtThePieceBoundary) {
  const std::size_t piece = std::size_t(1) << 20;
  for (const std::string_view end : {"\n"sv, "\r"sv, "\r\n"sv}) {
    const std::string e(end);
    const std::string header = "h1,h2" + e;
    const std::string tail = "p,q" + e + "\"m" + e + "n\",o" + e + "\"" + e + e + "\"," + e + "r,s";
    for (std::size_t last = 0; last < tail.size(); ++last) {
      // A first row that puts byte `last` of the tail at the end of the piece.
      const std::size_t pad = piece - 1 - header.size() - 2 - e.size() - last;
      std::string csv = header;
      csv.reserve(piece + tail.size());
      csv.append(pad, 'x').append(",g").append(e).append(tail);
      ASSERT_EQ(csv[piece - 1], tail[last]);
      const Dataset read = loaded(std::move(csv));
      EXPECT_THAT(read.headers, ElementsAre("h1", "h2"));
      ASSERT_EQ(read.rows.size(), 5u) << "line end " << int(e.back()) << ", byte " << last;
      EXPECT_EQ(read.rows[0][0].size(), pad);
      EXPECT_EQ(read.rows[0][0].find_first_not_of('x'), std::string_view::npos);
      EXPECT_EQ(read.rows[0][1], "g");
      std::vector<Row> rest;
      for (std::size_t r = 1; r < read.rows.size(); ++r) {
        rest.push_back({std::string(read.rows[r][0]), std::string(read.rows[r][1])});
      }
      const std::vector<Row> expected = {{"p", "q"}, {"m" + e + "n", "o"}, {e + e, ""}, {"r", "s"}};
      EXPECT_EQ(rest, expected) << "line end " << int(e.back()) << ", byte " << last;
    }
  }
}

// A record past a limit is refused where the reading finds it: the rest of
// its line is never read, so what follows cannot change the outcome. Only a
// quoted field is read on to its closing quote, since a quote never closed
// is the error to show.
TEST(Records, ReadingStopsAtARecordPastItsLimit) {
  const data::Limits limits{.field_bytes = 8, .row_bytes = 32};
  const std::string row(40, 'a');
  const std::string row_of_fields = "aaaa,aaaa,aaaa,aaaa,aaaa,aaaa,aaaa,aaaa";
  const std::string far(std::size_t(3) << 20, 'b');
  struct Case {
    std::string_view what;
    std::string csv;
    std::optional<Encoding> encoding;
    std::string_view error;
  };
  const Case cases[] = {
      {"a quote never closed after a row past the limit", "h\n" + std::string(3, 'x') + "," + row + ",\"open\n1\n",
       std::nullopt, "data row 1 has a field longer than 8 bytes, the most a field may hold"},
      // Past the first read of the text, so that only reading on decodes them.
      {"bytes that are not UTF-8 after a row past the limit", "h\n" + row_of_fields + far + "\xFF\xFE\n",
       Encoding::Utf8, "data row 1 is longer than 32 bytes, the most a row may hold"},
      {"a quote never closed after the header row", row_of_fields + ",\"open\n", std::nullopt,
       "the header row is longer than 32 bytes, the most a row may hold"},
      {"a quoted field past the limit, closed, then a quote never closed", "h\n\"" + row + "\",\"open\n",
       std::nullopt, "data row 1 has a field longer than 8 bytes, the most a field may hold"},
      {"a quoted field past the limit, never closed", "h\nx\n\"" + row + "\nmore\n", std::nullopt,
       "could not read CSV data.csv: the quoted field that starts on line 3 is not closed"},
  };
  for (const Case& c : cases) {
    Warnings warnings;
    const auto read = data::load_bytes(c.csv, "data.csv", encoded(c.encoding), warnings, limits);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error().text(), c.error) << c.what;
    EXPECT_TRUE(warnings.items.empty()) << c.what;
  }
}

// A million-row file takes seconds to read: the reading reports as it goes,
// and a refusal stops it.
TEST(Load, ReportsWhileReading) {
  const testing::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  const std::string path = (dir / "progress.csv").string();
  std::string content = "name,city\n";
  while (content.size() < 3 * (std::size_t(1) << 20)) content += "Ann,Oslo\n";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);

  using Report = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<Report> reports;
  Warnings warnings;
  const auto read = data::load(path, DataConfig{}, warnings, [&](std::uint64_t done, std::uint64_t total) {
    reports.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(read.ok());
  const std::uint64_t size = content.size();
  // Before the file is read, after the header, at the first and second mebibyte, at the end.
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0], (Report{0, 1}));
  EXPECT_EQ(reports[1], (Report{10, size}));
  for (std::size_t i = 2; i + 1 < reports.size(); ++i) {
    const std::uint64_t mebibytes = i - 1;
    EXPECT_EQ(reports[i].second, size);
    EXPECT_GE(reports[i].first, mebibytes << 20);
    EXPECT_LT(reports[i].first, (mebibytes << 20) + 9);  // within the record that crosses the mebibyte
  }
  EXPECT_EQ(reports.back(), (Report{size, size}));

  std::size_t calls = 0;
  const auto refused = data::load(path, DataConfig{}, warnings, [&](std::uint64_t, std::uint64_t) { return ++calls < 4; });
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().is<Error::Cancelled>());
  EXPECT_EQ(calls, 4u);  // refused at the first mebibyte
}

TEST(Load, ReadsTheFileWhole) {
  const testing::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  const std::string path = (dir / "people.csv").string();
  std::string content = "name;city\n";
  for (int i = 0; i < 20000; ++i) content += "Ann \xC3\xA9;Oslo\n";  // more than one read's worth
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);

  Warnings warnings;
  const auto result = data::load(path, DataConfig{}, warnings);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->rows.size(), 20000u);
  EXPECT_EQ(result->delimiter, ';');
  EXPECT_EQ(rows_of(result->rows).back(), (Row{"Ann \u00E9", "Oslo"}));

  const auto missing = data::load((dir / "missing.csv").string(), DataConfig{}, warnings);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is<Error::Io>());
  EXPECT_THAT(missing.error().text(), HasSubstr("(os error 2)"));
  const auto folder = data::load(dir.string(), DataConfig{}, warnings);
  ASSERT_FALSE(folder.ok());
  EXPECT_TRUE(folder.error().is<Error::Io>());
}

}  // namespace
}  // namespace corvane
