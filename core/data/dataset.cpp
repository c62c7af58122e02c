/*
 * Finds a row's field by column name: the name is trimmed and lowercased into a key, and the index
 * maps that key to a column position. Rows keeps every field in one shared text, with cumulative
 * end offsets per field and per row.
 */
#include "core/data.hpp"
#include "core/utf8.hpp"

namespace corvane {

namespace {

std::optional<std::size_t> column_of(const ColumnIndex& index, std::string_view name) {
  const auto found = index.find(data::column_key(name));
  if (found == index.end()) return std::nullopt;
  return found->second;
}

// The field of a stored row or of a caller's own.
template <class AnyRow>
std::optional<std::string_view> field_of(const ColumnIndex& index, const AnyRow& row, std::string_view name) {
  const auto column = column_of(index, name);
  if (!column) return std::nullopt;
  // Unknown names give nullopt, but a known column past a short row's end gives an empty field.
  return *column < row.size() ? std::string_view(row[*column]) : std::string_view();
}

}  // namespace

void Rows::push_back(const Row& row) {
  for (const std::string& field : row) {
    text += field;
    // Fields "ab" then "c" give text "abc" and ends 2, 3.
    field_ends.push_back(text.size());
  }
  // A row's fields run from the previous row end to this count.
  row_ends.push_back(field_ends.size());
}

bool Dataset::has_column(std::string_view name) const { return column_of(index, name).has_value(); }

std::optional<std::size_t> Dataset::column(std::string_view name) const { return column_of(index, name); }

std::optional<std::string_view> Dataset::get(RowView row, std::string_view name) const {
  return field_of(index, row, name);
}

std::optional<std::string_view> Dataset::get(const Row& row, std::string_view name) const {
  return field_of(index, row, name);
}

std::optional<std::string_view> Dataset::cell(const ColumnIndex& index, RowView row, std::string_view name) {
  return field_of(index, row, name);
}

namespace data {

std::string column_key(std::string_view name) { return utf8::to_lower(utf8::trim(name)); }

}  // namespace data

}  // namespace corvane
