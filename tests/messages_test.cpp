/*
 * Checks the exact wording that Error::text() and Warning::text() give for each variant, and how
 * the Warnings collector limits what it keeps. The message tests are tables that pair one built
 * variant with its expected string, so any change to wording, punctuation or number format must be
 * matched here. The collector tests push a series of warnings into a fresh Warnings and then read
 * back its items and suppressed count.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/report.hpp"

namespace corvane {
namespace {

// Each Case wraps one alternative in Error by brace initialisation. A failing case does not stop
// the loop, so every mismatched message is reported.
TEST(Messages, ErrorTexts) {
  struct Case {
    Error error;
    std::string_view text;
  };
  // DoesNotFit prints one decimal, so 700.04 shows as 700.0 and 540 as 540.0. NoImage given a
  // fifth argument swaps the "no image named" wording for "name in folder reason". With an empty
  // name and reason but a sixth value, it reports that value in quotes and escapes the quotes
  // inside it.
  const Case cases[] = {
      {{Error::Io{"/tmp/x.pdf", "No such file or directory (os error 2)"}},
       "i/o error on /tmp/x.pdf: No such file or directory (os error 2)"},
      {{Error::BarcodeEncode{"EAN-13", "bad digit"}}, "EAN-13 barcode: bad digit"},
      {{Error::BlockBarcode{"code", 4, "QR", "too long"}}, "block code, record 4: QR barcode: too long"},
      {{Error::Json{"job.corv.json", "expected value at line 1 column 1"}},
       "job.corv.json is not valid JSON: expected value at line 1 column 1"},
      {{Error::SchemaVersion{"p.json", 2, 1}},
       "project p.json uses schema_version 2, but this build of corvane understands up to 1; upgrade corvane to "
       "open it"},
      {{Error::TemplateRead{"t.pdf", "broken"}}, "could not read PDF template t.pdf: broken"},
      {{Error::TemplateEncrypted{"t.pdf"}}, "template t.pdf is encrypted with a user password and cannot be opened"},
      {{Error::TemplatePage{"t.pdf", 2, 5}}, "template t.pdf has 2 page(s); page index 5 was requested"},
      {{Error::CsvRead{"d.csv", "bad"}}, "could not read CSV d.csv: bad"},
      {{Error::CsvNoHeader{"d.csv"}}, "CSV d.csv has no header row, so no columns could be named"},
      {{Error::NoCsv{}}, "no CSV file configured; set data.csv_path in the project or pass --csv"},
      {{Error::FontParse{"a.ttf", "unknown magic"}}, "font file a.ttf could not be parsed: unknown magic"},
      {{Error::FontNotFound{"Helvetica Neue", 3}},
       "no font matching \"Helvetica Neue\" was found; searched 3 system font path(s)"},
      {{Error::DoesNotFit{"horizontal", 700.04, 540}},
       "the instance does not fit the sheet: 700.0 pt of horizontal space is required but only 540.0 pt is "
       "available between the margins"},
      {{Error::PinnedGrid{3, 4, "too wide"}}, "pinned grid of 3x4 does not fit: too wide"},
      {{Error::MissingColumns{"a, b", "x, y"}}, "block a, b references unknown column(s): x, y"},
      {{Error::TextOverflow{"name", 7}}, "block name on record 7: text does not fit and overflow policy is `error`"},
      {{Error::NoImage{"photo", "ann", "/pics", 2}}, "block photo on record 2: no image named ann in /pics"},
      {{Error::NoImage{"photo", "ann", "/pics", 2, "is a named pipe, not a picture file"}},
       "block photo on record 2: ann in /pics is a named pipe, not a picture file"},
      {{Error::NoImage{"photo", "", "/pics", 2, "", "Gold \"plus\""}},
       "block photo on record 2: no rule matched \"Gold \\\"plus\\\"\", and no fallback"},
      {{Error::ImageLoad{"/pics/a.png", "not a PNG"}}, "/pics/a.png: not a PNG"},
      {{Error::Message{"free text"}}, "free text"},
      {{Error::Strict{3}}, "3 warning(s) were raised and --strict is in effect"},
      {{Error::Cancelled{}}, "cancelled"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

// Error::io takes a path and an errno number. 2 must yield the same text as the hand-built Io
// case, so both the description and the "(os error 2)" suffix come from the number.
TEST(Messages, IoErrorFromErrno) {
  EXPECT_EQ(Error::io("/x", 2).text(), "i/o error on /x: No such file or directory (os error 2)");
}

// The 0xFF byte is not valid UTF-8; text() puts the UTF-8 bytes of U+FFFD in its place, so the
// message stays valid UTF-8.
TEST(Messages, PathsThatAreNotUtf8ShowReplacementCharacters) {
  EXPECT_EQ((Error{Error::CsvNoHeader{"/d\xFF.csv"}}).text(),
            "CSV /d\xEF\xBF\xBD.csv has no header row, so no columns could be named");
}

// Number formats differ by kind. Shrunk prints two decimals (12 becomes 12.00). MissingGlyph
// prints the code point in upper-case hex padded to four digits (U+00E9, U+1F600). DuplicateColumn
// escapes quotes in both names.
TEST(Messages, WarningTexts) {
  struct Case {
    Warning warning;
    std::string_view text;
  };
  const Case cases[] = {
      {{Warning::FieldCount{3, 4, 2}},
       "record 3: expected 4 field(s), found 2; missing fields are empty and extra fields were dropped"},
      {{Warning::Undecodable{"d.csv", 2}},
       "d.csv: 2 byte sequence(s) were not valid in the detected encoding and became U+FFFD"},
      {{Warning::DuplicateColumn{"a\"b", "a\"b_2"}}, R"(duplicate column "a\"b" was renamed to "a\"b_2")"},
      {{Warning::BadCopies{5, "x"}}, "record 5: copies value \"x\" is not a positive integer; using 1"},
      {{Warning::MissingColumn{"b", "Name"}},
       "block b: placeholder {{Name}} names a column the CSV does not have; it renders as empty"},
      {{Warning::Shrunk{"name", 1, 12, 7.5}}, "block name on record 1: shrunk from 12.00 pt to 7.50 pt to fit"},
      {{Warning::Clipped{"name", 1, 2}}, "block name on record 1: 2 line(s) clipped"},
      {{Warning::Overflows{"name", 1}}, "block name on record 1: text overflows the block bounds"},
      {{Warning::MissingGlyph{"b", "\xC3\xA9", U'\u00E9'}}, "block b: no glyph for U+00E9 (\"\xC3\xA9\"); rendered as '?'"},
      {{Warning::MissingGlyph{"b", "\xF0\x9F\x98\x80", U'\U0001F600'}},
       "block b: no glyph for U+1F600 (\"\xF0\x9F\x98\x80\"); rendered as '?'"},
      {{Warning::TemplateIssue{"page 0 has no content stream; cells will be blank"}},
       "template: page 0 has no content stream; cells will be blank"},
      {{Warning::Other{"anything"}}, "anything"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.warning.text(), c.text);
}

// Of 25 FieldCount warnings with distinct records, the first twenty pushed (records 0 to 19) are
// kept in order, and the last five only raise suppressed. The cap counts per kind.
TEST(Messages, CollectorKeepsTwentyOfEachKindAndCountsTheRest) {
  Warnings warnings;
  for (std::uint64_t i = 0; i < 25; ++i) warnings.push({Warning::FieldCount{i, 2, 1}});
  EXPECT_EQ(warnings.items.size(), 20u);
  EXPECT_EQ(warnings.suppressed, 5u);
  EXPECT_EQ(warnings.items.front(), (Warning{Warning::FieldCount{0, 2, 1}}));
  EXPECT_EQ(warnings.items.back(), (Warning{Warning::FieldCount{19, 2, 1}}));

  warnings.push({Warning::Other{"x"}});
  EXPECT_EQ(warnings.items.size(), 21u) << "another kind is still kept";
}

// The first two pushes match in every field, so the second is counted as suppressed. The third
// differs only in its record and is kept.
TEST(Messages, CollectorCountsRepeatsAsSuppressed) {
  Warnings warnings;
  warnings.push({Warning::Shrunk{"b", 1, 12, 7.5}});
  warnings.push({Warning::Shrunk{"b", 1, 12, 7.5}});
  warnings.push({Warning::Shrunk{"b", 2, 12, 7.5}});
  EXPECT_EQ(warnings.items.size(), 2u);
  EXPECT_EQ(warnings.suppressed, 1u);
}

// cap is a plain field read on each push. At zero, even two different Other warnings both go to
// suppressed.
TEST(Messages, CollectorWithCapZeroKeepsNothing) {
  Warnings warnings;
  warnings.cap = 0;
  warnings.push({Warning::Other{"a"}});
  warnings.push({Warning::Other{"b"}});
  EXPECT_TRUE(warnings.items.empty());
  EXPECT_EQ(warnings.suppressed, 2u);
}

}  // namespace
}  // namespace corvane
