/*
 * Computes the sidebar's page and record arithmetic and the texts its rows show, with no ImGui
 * calls, so the tabs draw only the results. Page-box fields are converted both ways against the
 * media corner of the listed boxes, so page_box_fields and page_box_from_fields need the same list
 * for a round trip to return the same rectangle. The page-source choice maps to and from the
 * PageSource variant through one enum, whose values follow the Template tab's segmented control.
 * Placeholder insertion counts the caret in UTF-8 characters but builds the text in bytes.
 */
#include "gui/app/sidebar_model.hpp"

#include <algorithm>
#include <filesystem>

#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::app {

namespace {

constexpr Size cleared_instance{288, 144};  // what a blank instance starts as when no page size is known

// The values 0, 1 and 2 match the page_sources options in the Template tab, so the int from
// page_source_choice goes straight into the segmented control.
enum PageSourceChoice { ThisPage = 0, Cycle = 1, Column = 2 };

// Returns the first entry of the given kind, so a kind listed twice gives its first rectangle; an
// absent kind gives nullopt.
std::optional<Rect> listed_box(const std::vector<std::pair<PageBoxKind, Rect>>& listed, PageBoxKind kind) {
  const auto found = std::ranges::find(listed, kind, &std::pair<PageBoxKind, Rect>::first);
  if (found == listed.end()) return std::nullopt;
  return found->second;
}

// Fields are measured from the media box's corner, the page's own origin.
std::pair<double, double> media_corner(const std::vector<std::pair<PageBoxKind, Rect>>& listed) {
  const std::optional<Rect> media = listed_box(listed, PageBoxKind::Media);
  // Without a media entry the corner is (0, 0), and the fields then equal the listed coordinates.
  return media ? std::pair{media->x, media->y} : std::pair{0.0, 0.0};
}

template <class Boxes>
auto& override_slot(Boxes& boxes, PageBoxKind kind) {
  switch (kind) {
    case PageBoxKind::Media: return boxes.media;
    case PageBoxKind::Crop: return boxes.crop;
    case PageBoxKind::Bleed: return boxes.bleed;
    case PageBoxKind::Trim: return boxes.trim;
    case PageBoxKind::Art: break;
  }
  return boxes.art;
}

}  // namespace

// A template reporting 0 pages counts as 1, which keeps pages_shown - 1 in page_shown from
// wrapping below zero.
std::uint64_t page_count_shown(std::uint64_t template_pages) { return std::max<std::uint64_t>(template_pages, 1); }

std::uint64_t page_shown(std::uint64_t page_index, std::uint64_t pages_shown) {
  // Clamps a stale index to the last page: index 5 with 3 pages shown gives 2. Callers pass
  // page_count_shown's result, which is at least 1.
  return std::min(page_index, pages_shown - 1);
}

std::string file_name(const Path& path) { return utf8::lossy(std::filesystem::path(path).filename().string()); }

int page_source_choice(const PageSource& source) {
  // A Fixed kind, or any other alternative, counts as ThisPage.
  if (std::holds_alternative<PageSource::Cycle>(source.kind)) return Cycle;
  if (std::holds_alternative<PageSource::Column>(source.kind)) return Column;
  return ThisPage;
}

PageSource chosen_page_source(const PageSource& current, int choice) {
  switch (choice) {
    case Cycle: return PageSource{PageSource::Cycle{}};
    case Column:
      // Choosing Column while already on a column keeps its name instead of resetting it to
      // "Page".
      if (std::holds_alternative<PageSource::Column>(current.kind)) return current;
      return PageSource{PageSource::Column{"Page"}};
    default: return PageSource{PageSource::Fixed{}};
  }
}

std::string page_source_note(const PageSource& source, std::uint64_t pages_shown, std::uint64_t record_page) {
  switch (page_source_choice(source)) {
    case Cycle: return fmt::format("the {} pages in turn, one per record", {pages_shown});
    // record_page is 0-based, so the note counts from 1: page 0 reads "showing page 1".
    case Column: return fmt::format("showing page {} of this record", {record_page + 1});
    default: return "every instance uses this page";
  }
}

Size size_after_clear(const std::optional<Size>& template_page_size) {
  return template_page_size.value_or(cleared_instance);
}

std::string_view page_box_name(PageBoxKind kind) { return page_box_names[std::size_t(kind)]; }

const std::optional<Rect>& page_box_override(const PageBoxes& boxes, PageBoxKind kind) {
  return override_slot(boxes, kind);
}

std::optional<Rect>& page_box_override(PageBoxes& boxes, PageBoxKind kind) { return override_slot(boxes, kind); }

// True when the boxes differ from a default PageBoxes, the value that "Reset all" writes back.
bool any_page_box_override(const PageBoxes& boxes) { return boxes != PageBoxes{}; }

std::string page_box_button(PageBoxKind kind, bool overridden) {
  return fmt::format("{} {}", {page_box_name(kind), overridden ? "\u2022" : " "});
}

std::optional<Rect> page_box_fields(const std::vector<std::pair<PageBoxKind, Rect>>& listed, PageBoxKind kind) {
  const std::optional<Rect> box = listed_box(listed, kind);
  if (!box) return std::nullopt;
  // Example: media at (10, 20) and trim at (19, 29, 500, 700) give fields (9, 9, 500, 700); width
  // and height pass through unchanged.
  const auto [mx, my] = media_corner(listed);
  return Rect{box->x - mx, box->y - my, box->width, box->height};
}

Rect page_box_from_fields(const std::vector<std::pair<PageBoxKind, Rect>>& listed, const Rect& fields) {
  const auto [mx, my] = media_corner(listed);
  // The inverse of page_box_fields: fields (9, 9) over a media corner of (10, 20) give (19, 29).
  return Rect{mx + fields.x, my + fields.y, fields.width, fields.height};
}

std::string separator_text(const std::optional<char32_t>& delimiter) {
  for (const SeparatorOption& option : separator_options) {
    // Compares the optionals directly, so nullopt matches the "detect" option.
    if (option.value == delimiter) return std::string(option.label);
  }
  // Reached only for a character that has no option; nullopt always matches "detect" above, so the
  // dereference holds a value.
  return utf8::encode(*delimiter);
}

std::string_view encoding_text(const std::optional<Encoding>& encoding) {
  // Indexes encoding_names by the enum's value, so that table must follow Encoding's order.
  return encoding ? encoding_names[std::size_t(*encoding)] : "detect";
}

std::string data_summary(std::size_t records, std::size_t columns, std::string_view encoding) {
  return fmt::format("{} rows \u00b7 {} columns \u00b7 {}", {std::uint64_t(records), std::uint64_t(columns), encoding});
}

// Stays at 0 at the first record rather than wrapping.
std::uint64_t previous_record(std::uint64_t record) { return record == 0 ? 0 : record - 1; }

std::uint64_t next_record(std::uint64_t record, std::uint64_t count) {
  // Stays on the last record; with a count of 0 the record comes back unchanged.
  return record + 1 < count ? record + 1 : record;
}

// Turns a 1-based shown number into a 0-based record; 0 and negative numbers give record 0, and 3
// gives 2.
std::uint64_t record_for_shown(std::int64_t shown) { return shown <= 1 ? 0 : std::uint64_t(shown - 1); }

PlaceholderInsertion insert_placeholder(std::string_view text, std::optional<std::size_t> caret,
                                        std::string_view column) {
  const std::string placeholder = "{{" + std::string(column) + "}}";
  std::size_t at = text.size();
  if (caret) {
    at = 0;
    // Walks `caret` UTF-8 characters forward to reach a byte offset; a caret past the end stops at
    // the text's end, so the placeholder is appended.
    for (std::size_t chars = 0; chars < *caret && at < text.size(); ++chars) utf8::next(text, at);
  }
  PlaceholderInsertion out;
  out.text.reserve(text.size() + placeholder.size());
  out.text.append(text.substr(0, at)).append(placeholder).append(text.substr(at));
  // The caret moves past the placeholder: its four brace characters plus the column's characters,
  // so caret 3 with column "Name" gives 11.
  if (caret) out.caret = *caret + utf8::length(column) + 4;
  return out;
}

}  // namespace corvane::app
