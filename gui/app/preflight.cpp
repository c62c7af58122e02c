/*
 * Gathers the errors and warnings the preflight pass reports for a project, each tied to a block
 * index when a block is at fault. preflight validates the project, checks the grid and blocks
 * against the instance size when one is known, and checks the template's page column against the
 * data. It then checks each block's text, page, font size and barcode, and finally looks for
 * duplicate ids. A barcode check encodes every record's text until one record fails. Its result is
 * keyed by the block's text, line suppression, symbology and level, so a BarcodeChecks from an
 * earlier run can answer without encoding again.
 */
#include "gui/app/preflight.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "core/barcode.hpp"
#include "core/format.hpp"
#include "core/image.hpp"
#include "core/job/job.hpp"
#include "core/layout.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

namespace corvane::app {

namespace {

// Blocks sit on the instance within this much, in points.
constexpr double placement_tolerance = 0.01;
// A smaller turn is drawn as no turn at all.
constexpr double no_turn_deg = 1e-9;

// The third member of an Issue is false for an error and true for a warning.
struct Findings {
  std::vector<Issue> list;

  void error(std::string message, std::optional<std::size_t> block = std::nullopt) {
    list.push_back({block, std::move(message), false});
  }
  void warning(std::string message, std::optional<std::size_t> block = std::nullopt) {
    list.push_back({block, std::move(message), true});
  }
};

std::uint64_t count(std::size_t n) { return std::uint64_t(n); }

bool is_directory(const Path& path) {
  // The error_code overload makes a path that cannot be checked count as no folder instead of
  // throwing.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// Why a picture name finds no file in the folder, in words that follow the
// name; none when it finds one.
std::optional<std::string> not_in_folder(const Path& folder, std::string_view name) {
  if (image::resolve(folder, name)) return std::nullopt;
  // The picture module's own reason is used when it has one; otherwise the name is simply not in
  // the folder.
  return image::not_a_picture_file(folder, name).value_or("is not in the folder");
}

// Compared as the picture pass compares a column with the data's headers:
// same length, ASCII letters without regard to case.
bool same_column(std::string_view a, std::string_view b) {
  return a.size() == b.size() && utf8::ascii_lower(a) == utf8::ascii_lower(b);
}

bool has_header(const Dataset& dataset, std::string_view column) {
  for (const std::string& header : dataset.headers) {
    if (same_column(header, column)) return true;
  }
  return false;
}

// The page a 0-based index stands for, also for the largest index.
std::string one_based(std::uint64_t index) {
  // Adding 1 to the largest index would wrap to 0, so its successor is written out as text.
  if (index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return std::to_string(index + 1);
}

Rect bounds_on_instance(const Block& block) {
  const Rect& r = block.rect;
  if (std::abs(block.rotation_deg) <= no_turn_deg) return r;
  // The rect turns about its top-left corner by the negated angle, and the box spans the four
  // turned corners. For a 10×20 rect at (0,0) turned 90°, the corners land at (0,0), (20,0),
  // (0,-10) and (20,-10), so the box is {0,-10,20,10} and starts above the instance.
  const double theta = -block.rotation_deg * std::numbers::pi / 180;
  const double cos = std::cos(theta), sin = std::sin(theta);
  double x0 = r.x, y0 = r.y, x1 = r.x, y1 = r.y;
  for (const double dx : {0.0, r.width}) {
    for (const double dy : {0.0, r.height}) {
      const double x = r.x + dx * cos - dy * sin;
      const double y = r.y + dx * sin + dy * cos;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void check_grid(const LayoutConfig& layout, Size instance, Findings& out) {
  const Size sheet = layout.oriented_sheet();
  const auto grid = Grid::compute(layout.margins, layout.grid, layout.align_h, layout.align_v, sheet.width,
                                  sheet.height, instance.width, instance.height, layout.gap.x, layout.gap.y);
  // A grid that cannot be laid out gives one error and skips the start-cell check.
  if (!grid) return out.error(grid.error().text());
  // A start cell equal to the cell count is already past the end: 6 on a 6-cell sheet.
  if (layout.start_cell >= grid->per_sheet) {
    out.error(fmt::format("start cell {} is past the end of a {}-cell sheet", {layout.start_cell, grid->per_sheet}));
  }
}

void check_rules(const Block& block, std::size_t index, bool folder_exists, Findings& out) {
  const ImageRef& ref = *block.image;
  const std::string_view id = block.id;
  // A block without rules gets this single warning and no rule checks.
  if (ref.rules.empty()) return out.warning(fmt::format("block {} has no rules, so it draws nothing", {id}), index);
  for (std::size_t i = 0; i < ref.rules.size(); ++i) {
    const ImageRule& rule = ref.rules[i];
    const std::uint64_t number = count(i + 1);
    const std::string_view name = utf8::trim(rule.image);
    if (name.empty()) {
      out.warning(fmt::format("block {}: rule {} names no picture", {id, number}), index);
    } else if (const auto why = folder_exists ? not_in_folder(ref.folder, name) : std::nullopt) {
      out.warning(fmt::format("block {}: rule {} names {}, which {}", {id, number, name, *why}), index);
    }
    // Only a Matches test has a pattern to compile; a string result is the compile error.
    if (const auto* matches = std::get_if<Comparison::Matches>(&rule.test.kind)) {
      const image::Compiled compiled = image::compile(matches->pattern, ref.match_case);
      if (const auto* message = std::get_if<std::string>(&compiled)) {
        out.warning(fmt::format("block {}: rule {} — {}", {id, number, *message}), index);
      }
    }
  }
}

void check_picture(const Block& block, std::size_t index, const Dataset* dataset, Findings& out) {
  const ImageRef& ref = *block.image;
  const std::string_view id = block.id;
  const bool folder_exists = !ref.folder.empty() && is_directory(ref.folder);
  if (ref.folder.empty()) {
    out.warning(fmt::format("block {} has no image folder chosen", {id}), index);
  } else if (!folder_exists) {
    out.warning(fmt::format("block {}: the image folder {} is not there", {id, ref.folder}), index);
  }

  const std::string_view column = utf8::trim(ref.column);
  // Without a column there are no rules to check. A warning comes only when the text has no fields
  // either, and the fallback is not checked.
  if (column.empty()) {
    if (text::parse(block.text).fields().empty()) {
      out.warning(fmt::format("block {} names the same picture for every record; put a column in its text, or "
                              "choose one to make rules on",
                              {id}),
                  index);
    }
    return;
  }
  // The header check needs loaded data; without it the column is taken as given.
  if (dataset && !has_header(*dataset, column)) {
    out.warning(fmt::format("block {}: the data has no column {}", {id, ref.column}), index);
  }
  check_rules(block, index, folder_exists, out);
  const std::string_view fallback = utf8::trim(ref.fallback);
  if (const auto why = !fallback.empty() && folder_exists ? not_in_folder(ref.folder, fallback) : std::nullopt) {
    out.warning(fmt::format("block {}: the fallback picture {} {}", {id, fallback, *why}), index);
  }
}

void check_placement(const Block& block, std::size_t index, Size instance, Findings& out) {
  const Rect box = bounds_on_instance(block);
  // The else means each block gets at most one placement warning, and the start is tested first.
  if (box.x < -placement_tolerance || box.y < -placement_tolerance) {
    out.warning(fmt::format("block {} starts outside the instance", {block.id}), index);
  } else if (box.x + box.width > instance.width + placement_tolerance ||
             box.y + box.height > instance.height + placement_tolerance) {
    out.warning(fmt::format("block {} extends past the instance edge", {block.id}), index);
  }
}

void check_instance(const Project& project, Size instance, const Dataset* dataset, Findings& out) {
  check_grid(project.layout, instance, out);
  for (std::size_t i = 0; i < project.blocks.size(); ++i) {
    if (project.blocks[i].image) check_picture(project.blocks[i], i, dataset, out);
  }
  // Placement is checked for every block, picture or not, after all the picture checks.
  for (std::size_t i = 0; i < project.blocks.size(); ++i) check_placement(project.blocks[i], i, instance, out);
}

// Every record's page, as the export will take it and in its words: a page
// number, and once the template's page count is known (0: not known) one of
// its pages.
void check_page_column(const std::string& column, const Dataset& dataset, std::uint64_t template_pages,
                       Findings& out) {
  // A missing column gives one error and skips the per-record checks.
  if (!dataset.has_column(column)) {
    return out.error(fmt::format("template pages: no column named {}", {fmt::quoted(column)}));
  }
  for (std::size_t i = 0; i < dataset.records.size(); ++i) {
    const std::size_t row = dataset.records[i];
    // A record pointing past the rows is skipped, not reported.
    if (row >= dataset.rows.size()) continue;
    const std::string_view value = utf8::trim(dataset.get(dataset.rows[row], column).value_or(""));
    const auto page = job::column_page_number(value);
    // The first bad record ends the check, so the column yields at most one error. Records are
    // numbered from 1 in records order.
    if (!page) return out.error(job::page_not_a_number(count(i + 1), value));
    // Column pages count from 1, so 0 is out, as is any page above the count. A count of 0 means
    // unknown and skips this test.
    if (template_pages >= 1 && (*page == 0 || *page > template_pages)) {
      return out.error(job::page_outside_template(count(i + 1), *page, template_pages));
    }
  }
}

// The block's text for every record, encoded until the first that fails.
BarcodeChecks::Failure first_failing_record(const Block& block, const Template& parsed, const Dataset& dataset) {
  const FieldColumns columns = parsed.columns(dataset);
  std::string payload;
  for (std::size_t i = 0; i < dataset.records.size(); ++i) {
    const std::size_t row = dataset.records[i];
    if (row >= dataset.rows.size()) continue;
    payload.clear();
    const auto lines = parsed.render(RecordSource{&dataset, row, &columns}, block.suppress_empty_lines);
    // The payload is the rendered lines joined by '\n', each line's pieces run together.
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (l > 0) payload += '\n';
      for (const Piece& piece : lines[l].pieces) payload += piece.text;
    }
    const auto encoded = barcode::encode(payload, block.barcode->symbology, block.barcode->ec_level);
    // The failure holds the 0-based record position in records and the encoder's message;
    // check_barcode adds 1 to the position.
    if (!encoded) return std::make_pair(i, encoded.error().text());
  }
  return std::nullopt;
}

// What the checks of earlier runs found, and what this run used of them.
struct KeptChecks {
  const BarcodeChecks* earlier = nullptr;
  BarcodeChecks used;

  // With no earlier run, every key is unknown and is encoded.
  const BarcodeChecks::Failure* find(const BarcodeChecks::Key& key) const {
    if (!earlier) return nullptr;
    const auto known = earlier->results.find(key);
    return known == earlier->results.end() ? nullptr : &known->second;
  }
};

void check_barcode(const Block& block, std::size_t index, const Template& parsed, const Dataset& dataset,
                   KeptChecks& kept, Findings& out) {
  BarcodeChecks::Key key{block.text, block.suppress_empty_lines, block.barcode->symbology, block.barcode->ec_level};
  BarcodeChecks::Failure failure;
  // A known result is reused, whether a failure or a pass.
  if (const BarcodeChecks::Failure* known = kept.find(key)) {
    failure = *known;
  } else {
    failure = first_failing_record(block, parsed, dataset);
  }
  // Only keys met in this run go into used, so results for texts no longer present are dropped
  // when the caller stores it.
  kept.used.results.insert_or_assign(std::move(key), failure);
  if (failure) {
    out.error(fmt::format("block {}, record {}: {}", {block.id, count(failure->first + 1), failure->second}), index);
  }
}

void check_block(const Block& block, std::size_t index, const Dataset* dataset, std::uint64_t template_pages,
                 KeptChecks& kept, Findings& out) {
  const Template parsed = text::parse(block.text);
  const bool picture_by_column = block.image && !utf8::trim(block.image->column).empty();
  // A block whose picture is chosen by a column needs no text.
  if (utf8::trim(block.text).empty() && !picture_by_column) {
    out.warning(fmt::format("block {} is empty", {block.id}), index);
  }
  if (dataset) {
    // Each field in the text must name a column, but only when data is loaded.
    for (const std::string& name : parsed.fields()) {
      if (!dataset->has_column(name)) {
        out.error(fmt::format("block {}: no column named {}", {block.id, fmt::quoted(name)}), index);
      }
    }
  }
  // block.page counts from 0, so a page equal to the count is already past the end and is shown
  // 1-based in the message.
  if (block.page && template_pages >= 1 && *block.page >= template_pages) {
    out.error(fmt::format("block {}: bound to page {} of a {}-page template",
                          {block.id, one_based(*block.page), template_pages}),
              index);
  }
  // Written as !(> 0) so that NaN is reported as well as zero and negatives.
  if (!(block.size_pt > 0)) out.error(fmt::format("block {}: font size must be positive", {block.id}), index);
  // Barcodes are encoded only when there are records to encode.
  if (block.barcode && dataset && !dataset->records.empty()) {
    check_barcode(block, index, parsed, *dataset, kept, out);
  }
}

void check_duplicate_ids(const std::vector<Block>& blocks, Findings& out) {
  // The views point into blocks' ids. The first holder of an id passes, and each later one gets an
  // error.
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!seen.insert(blocks[i].id).second) {
      out.error(fmt::format("duplicate block id {}", {fmt::quoted(blocks[i].id)}), i);
    }
  }
}

}  // namespace

std::vector<Issue> preflight(const Project& project, std::optional<Size> instance, const Dataset* dataset,
                             std::uint64_t template_pages, BarcodeChecks* checks) {
  Findings out;
  // A validation failure is reported first but does not stop the other checks.
  if (const auto valid = project.validate(); !valid) out.error(valid.error().text());
  if (instance) {
    check_instance(project, *instance, dataset, out);
  } else {
    // Without an instance size, the grid, picture and placement checks are all skipped.
    out.error("no instance size: load a template, or set one explicitly");
  }
  if (project.template_ && dataset) {
    if (const auto* column = std::get_if<PageSource::Column>(&project.template_->pages.kind)) {
      check_page_column(column->name, *dataset, template_pages, out);
    }
  }
  if (!project.data.csv_path) out.warning("no CSV loaded");
  if (project.blocks.empty()) {
    out.warning("no text blocks placed");
    // Returning here leaves the caller's checks untouched.
    return std::move(out.list);
  }
  KeptChecks kept{checks, {}};
  for (std::size_t i = 0; i < project.blocks.size(); ++i) {
    check_block(project.blocks[i], i, dataset, template_pages, kept, out);
  }
  // The caller's checks are replaced by the results used in this run.
  if (checks) *checks = std::move(kept.used);
  check_duplicate_ids(project.blocks, out);
  return std::move(out.list);
}

}  // namespace corvane::app
