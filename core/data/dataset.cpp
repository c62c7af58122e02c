#include "core/data.hpp"
#include "core/utf8.hpp"

namespace corvane {

namespace {

std::optional<std::size_t> column_of(const ColumnIndex& index, std::string_view name) {
  const auto found = index.find(data::column_key(name));
  if (found == index.end()) return std::nullopt;
  return found->second;
}

}  // namespace

bool Dataset::has_column(std::string_view name) const { return column_of(index, name).has_value(); }

std::optional<std::size_t> Dataset::column(std::string_view name) const { return column_of(index, name); }

std::optional<std::string_view> Dataset::get(const Row& row, std::string_view name) const {
  const auto column = column_of(index, name);
  if (!column) return std::nullopt;
  return *column < row.size() ? std::string_view(row[*column]) : std::string_view();
}

std::optional<std::string> Dataset::cell(const ColumnIndex& index, const Row& row, std::string_view name) {
  const auto column = column_of(index, name);
  if (!column) return std::nullopt;
  return *column < row.size() ? row[*column] : std::string();
}

namespace data {

std::string column_key(std::string_view name) { return utf8::to_lower(utf8::trim(name)); }

}  // namespace data

}  // namespace corvane
