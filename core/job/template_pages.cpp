// Which template page every record shows, and which pages a job needs.
#include <algorithm>
#include <charconv>
#include <set>

#include "core/format.hpp"
#include "core/job/job.hpp"
#include "core/utf8.hpp"

namespace corvane {

// A record inside per_record gets its own page. With no record, or one past the list (a fixed page
// source leaves per_record empty), the fixed page is used.
std::uint64_t TemplatePages::front(std::optional<std::uint64_t> record) const {
  if (record && *record < per_record.size()) return per_record[*record];
  return fixed;
}

// The back is the page after the front, clamped to the last page. With 3 pages and front 2, min(3,
// 2) gives 2, so the last page backs itself. A template of zero pages gives 0.
std::uint64_t TemplatePages::back(std::uint64_t front) const {
  if (pages == 0) return 0;
  return std::min(front + 1, pages - 1);
}

namespace job {

namespace {

Result<std::vector<std::uint64_t>> pages_from_column(const std::string& column, std::uint64_t pages,
                                                     const Dataset& data) {
  const auto index = data.column(column);
  if (!index) return Error::message(fmt::format("the template page column {:?} is not in the data", {column}));
  std::vector<std::uint64_t> per_record;
  per_record.reserve(data.records.size());
  // r is the 1-based record number used in the messages. The page numbers from the column are
  // 1-based and are stored 0-based.
  for (std::size_t i = 0; i < data.records.size(); ++i) {
    const std::uint64_t r = i + 1;
    const RowView row = data.rows[data.records[i]];
    // A row shorter than the column reads as empty, which then fails as not a page number.
    const std::string_view value = utf8::trim(*index < row.size() ? row[*index] : "");
    const auto number = column_page_number(value);
    if (!number) return Error::message(page_not_a_number(r, value));
    if (*number < 1 || *number > pages) {
      return Error::message(page_outside_template(r, *number, pages));
    }
    per_record.push_back(*number - 1);
  }
  return per_record;
}

}  // namespace

// Accepts one leading plus and then digits only. "+7" gives 7, while "-1", " 7", "7.0", "+" and ""
// give nullopt. A value too large for uint64 makes from_chars report an error, so it also gives
// nullopt.
std::optional<std::uint64_t> column_page_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string page_not_a_number(std::uint64_t record, std::string_view value) {
  return fmt::format("record {}: template page {:?} is not a page number", {record, value});
}

std::string page_outside_template(std::uint64_t record, std::uint64_t page, std::uint64_t pages) {
  return fmt::format("record {}: template page {} is outside the {}-page template", {record, page, pages});
}

Result<TemplatePages> template_page_per_record(const TemplateRef& template_ref, std::uint64_t pages,
                                               const Dataset& data, bool two_sided) {
  // The fixed page is page_index clamped to the last page. With page_index 5 and 3 pages it is 2.
  TemplatePages result{{}, pages == 0 ? 0 : std::min(template_ref.page_index, pages - 1), pages, two_sided};
  if (std::holds_alternative<PageSource::Cycle>(template_ref.pages.kind)) {
    const std::uint64_t modulus = std::max<std::uint64_t>(pages, 1);
    for (std::uint64_t i = 0; i < data.records.size(); ++i) {
      // Two-sided jobs step by two, so a record's back can be the page after its front. With 4
      // pages, records 0, 1 and 2 get 0, 2 and 0. The modulus is at least 1, so zero pages yields
      // 0 instead of dividing by zero.
      result.per_record.push_back((two_sided ? i * 2 : i) % modulus);
    }
  } else if (const auto* column = std::get_if<PageSource::Column>(&template_ref.pages.kind)) {
    auto per_record = pages_from_column(column->name, pages, data);
    if (!per_record) return std::move(per_record).error();
    result.per_record = std::move(*per_record);
  }
  // This is checked after the column is read, so a bad column value is reported before a short
  // template.
  if (two_sided && pages < 2) {
    return Error::message(
        "a two-sided job needs a template with a page for the back:              this one has only one page");
  }
  return result;
}

std::vector<std::uint64_t> template_pages_needed(const TemplatePages& pages) {
  // The set sorts the pages and drops duplicates. The fixed page is always included even if no
  // record uses it, since check_pages looks it up among the embedded pages.
  std::set<std::uint64_t> fronts(pages.per_record.begin(), pages.per_record.end());
  fronts.insert(pages.fixed);
  std::set<std::uint64_t> needed = fronts;
  if (pages.two_sided) {
    for (std::uint64_t front : fronts) needed.insert(pages.back(front));
  }
  return std::vector<std::uint64_t>(needed.begin(), needed.end());
}

}  // namespace job

}  // namespace corvane
