/*
 * Checks how job::template_page_per_record turns a page source, a template's page count, a dataset
 * and a two-sided flag into TemplatePages, and how front, back and job::template_pages_needed read
 * the result. In the cases, a fixed source leaves the per-record list empty and puts its page in
 * `fixed`, while cycled and column sources give one entry per record. Failures come back as text
 * naming the output record or the column. The helpers build a dataset with a "page" column and a
 * template reference for each source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/job/job.hpp"

namespace corvane {
namespace {

// A dataset whose records hold the values in a column "page", from the row
// `first` (1-based) on.
Dataset pages_data(std::vector<std::string> values, std::uint64_t first = 1) {
  // The id column is filler. Each value is quoted, so surrounding spaces such as " 2 " and an
  // empty value reach the parser as written.
  std::string csv = "id,page\n";
  for (const std::string& value : values) csv += "x,\"" + value + "\"\n";
  DataConfig config;
  // Only a start past row 1 sets a range. With {"x", "1", "9"} and first 2, the output records are
  // the rows "1" and "9".
  if (first > 1) config.range = RecordRange{first, values.size()};
  Warnings warnings;
  return data::load_bytes(csv, "data.csv", config, warnings).value();
}

TemplateRef template_of(PageSource source, std::uint64_t page_index = 0) {
  TemplateRef ref;
  ref.path = "template.pdf";
  ref.pages = source;
  ref.page_index = page_index;
  return ref;
}

const PageSource fixed{PageSource::Fixed{}};
const PageSource cycle{PageSource::Cycle{}};
const PageSource column{PageSource::Column{"page"}};

TEST(JobTemplatePages, FixedAndCycledSources) {
  const Dataset four = pages_data({"a", "b", "c", "d"});
  struct Case {
    const char* what;
    TemplateRef ref;
    std::uint64_t pages;
    bool two_sided;
    std::vector<std::uint64_t> per_record;
    std::uint64_t fixed;
  };
  // Worked: fixed index 5 of 3 pages expects 2, the last page. A cycle over 3 pages gives record i
  // page i mod 3, so 0, 1, 2, 0. Two-sided over 4 pages steps fronts by two, 0, 2, 0, 2, leaving
  // the odd pages for backs. With 0 pages every record gets 0.
  const Case cases[] = {
      {"fixed", template_of(fixed, 1), 3, false, {}, 1},
      {"fixed page past the last", template_of(fixed, 5), 3, false, {}, 2},
      {"no pages", template_of(cycle, 5), 0, false, {0, 0, 0, 0}, 0},
      {"cycled", template_of(cycle), 3, false, {0, 1, 2, 0}, 0},
      {"cycled two-sided takes the even pages", template_of(cycle), 4, true, {0, 2, 0, 2}, 0},
  };
  for (const auto& c : cases) {
    const auto pages = job::template_page_per_record(c.ref, c.pages, four, c.two_sided);
    ASSERT_TRUE(pages.ok()) << c.what << ": " << pages.error().text();
    EXPECT_EQ(pages->per_record, c.per_record) << c.what;
    EXPECT_EQ(pages->fixed, c.fixed) << c.what;
    EXPECT_EQ(pages->pages, c.pages) << c.what;
    EXPECT_EQ(pages->two_sided, c.two_sided) << c.what;
  }
}

TEST(JobTemplatePages, PageNumbersFromAColumn) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> page;
    std::string message;
  };
  // Column values are 1-based while per_record holds 0-based indexes, so "3" of a 3-page template
  // gives 2. Blanks around the digits and a leading plus pass. A sign alone, a minus, a decimal or
  // a number too large for 64 bits is not a page number.
  const Case cases[] = {
      {"2", 1, ""},
      {" 2 ", 1, ""},
      {"+2", 1, ""},
      {"3", 2, ""},
      {"0", {}, "record 1: template page 0 is outside the 3-page template"},
      {"4", {}, "record 1: template page 4 is outside the 3-page template"},
      {"", {}, "record 1: template page \"\" is not a page number"},
      {"+", {}, "record 1: template page \"+\" is not a page number"},
      {"-", {}, "record 1: template page \"-\" is not a page number"},
      {"-1", {}, "record 1: template page \"-1\" is not a page number"},
      {"2.0", {}, "record 1: template page \"2.0\" is not a page number"},
      {"two", {}, "record 1: template page \"two\" is not a page number"},
      {"99999999999999999999", {}, "record 1: template page \"99999999999999999999\" is not a page number"},
  };
  for (const auto& c : cases) {
    const auto pages = job::template_page_per_record(template_of(column), 3, pages_data({c.value}), false);
    if (c.page) {
      ASSERT_TRUE(pages.ok()) << c.value << ": " << pages.error().text();
      EXPECT_EQ(pages->per_record, std::vector<std::uint64_t>{*c.page}) << c.value;
    } else {
      // The brackets make an empty or space-padded value visible in a failure.
      ASSERT_FALSE(pages.ok()) << "[" << c.value << "]";
      EXPECT_EQ(pages.error().text(), c.message);
    }
  }
}

TEST(JobTemplatePages, Messages) {
  // The record counts output records: the first data row lies outside the range.
  EXPECT_EQ(job::template_page_per_record(template_of(column), 3, pages_data({"x", "1", "9"}, 2), false)
                .error()
                .text(),
            "record 2: template page 9 is outside the 3-page template");
  EXPECT_EQ(job::template_page_per_record(template_of(PageSource{PageSource::Column{"side"}}), 3, pages_data({"1"}),
                                          false)
                .error()
                .text(),
            "the template page column \"side\" is not in the data");
  // A single page cannot serve as both front and back, so two-sided fails even with a fixed
  // source.
  EXPECT_EQ(job::template_page_per_record(template_of(fixed), 1, pages_data({"1"}), true).error().text(),
            "a two-sided job needs a template with a page for the back:              this one has only one page");
}

TEST(JobTemplatePages, FrontsBacksAndThePagesAJobNeeds) {
  // Fields in order: per_record, fixed, pages, two_sided. With an empty list any record's front is
  // the fixed page, so front(3) is 0.
  const TemplatePages one_page{{}, 0, 1, true};
  EXPECT_EQ(one_page.front(3), 0u);
  EXPECT_EQ(one_page.back(0), 0u);

  // front(i) reads per_record[i] inside the list and the fixed page past it or for nullopt. The
  // back of page 4 of 5 expects 4, as the back of page 0 of 1 expects 0, never a page past the
  // end.
  const TemplatePages cycled{{0, 2}, 1, 5, true};
  EXPECT_EQ(cycled.front(1), 2u);
  EXPECT_EQ(cycled.front(2), 1u);  // past the list: the fixed page
  EXPECT_EQ(cycled.front(std::nullopt), 1u);
  EXPECT_EQ(cycled.back(4), 4u);
  // Worked: fronts 0, 2 and the fixed 1, and backs 1, 3 and 2, give the sorted union 0 to 3.
  EXPECT_EQ(job::template_pages_needed(cycled), (std::vector<std::uint64_t>{0, 1, 2, 3}));

  TemplatePages one_sided = cycled;
  one_sided.two_sided = false;
  // Without backs only the fronts 0, 2 and 1 are needed.
  EXPECT_EQ(job::template_pages_needed(one_sided), (std::vector<std::uint64_t>{0, 1, 2}));
  // Even a template of 0 pages reports page 0 as needed.
  EXPECT_EQ(job::template_pages_needed(TemplatePages{{}, 0, 0, true}), (std::vector<std::uint64_t>{0}));
}

}  // namespace
}  // namespace corvane
