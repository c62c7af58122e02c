// The sidebar's logic that needs no frame: page and record arithmetic, the
// texts its rows show, the page-source choice, and placing a field's
// placeholder at the text caret.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/model.hpp"
#include "gui/app/app.hpp"

namespace corvane::app {

// ---- Template tab ----

// The page count the tab works with: a template that reports no pages still
// has its one page.
std::uint64_t page_count_shown(std::uint64_t template_pages);
// The stored page index as the tab shows it: never past the last page.
std::uint64_t page_shown(std::uint64_t page_index, std::uint64_t pages_shown);

// The last component of a path, invalid bytes replaced; empty without one.
std::string file_name(const Path& path);

// The page-source control's options in order: "This page", "Cycle", "Column".
int page_source_choice(const PageSource& source);
// The source after choosing `choice`: a column source keeps its name, a new
// one starts with "Page".
PageSource chosen_page_source(const PageSource& current, int choice);
// The note under the page source; `record_page` is the 0-based page the shown
// record uses.
std::string page_source_note(const PageSource& source, std::uint64_t pages_shown, std::uint64_t record_page);

// The size an instance keeps when its template is cleared.
Size size_after_clear(const std::optional<Size>& template_page_size);

inline constexpr std::array<std::string_view, 5> page_box_names{"Media", "Crop", "Bleed", "Trim", "Art"};
std::string_view page_box_name(PageBoxKind kind);
const std::optional<Rect>& page_box_override(const PageBoxes& boxes, PageBoxKind kind);
std::optional<Rect>& page_box_override(PageBoxes& boxes, PageBoxKind kind);
bool any_page_box_override(const PageBoxes& boxes);
// The box list's button text: the name and a marker, "•" when overridden.
std::string page_box_button(PageBoxKind kind, bool overridden);

// The chosen box in the fields' terms (measured from the media box's corner)
// and back. An entry missing from the list shows nothing.
std::optional<Rect> page_box_fields(const std::vector<std::pair<PageBoxKind, Rect>>& listed, PageBoxKind kind);
Rect page_box_from_fields(const std::vector<std::pair<PageBoxKind, Rect>>& listed, const Rect& fields);

// ---- Data tab ----

struct SeparatorOption {
  std::string_view label;
  std::optional<char32_t> value;
};
inline constexpr std::array<SeparatorOption, 5> separator_options{{
    {"detect", std::nullopt},
    {"comma", U','},
    {"semicolon", U';'},
    {"tab", U'\t'},
    {"pipe", U'|'},
}};
// The separator's closed text: the option's name, or any other character itself.
std::string separator_text(const std::optional<char32_t>& delimiter);

struct EncodingOption {
  std::string_view label;
  std::optional<Encoding> value;
};
inline constexpr std::array<EncodingOption, 5> encoding_options{{
    {"detect", std::nullopt},
    {"UTF-8", Encoding::Utf8},
    {"UTF-16 LE", Encoding::Utf16le},
    {"UTF-16 BE", Encoding::Utf16be},
    {"Windows-1252", Encoding::Windows1252},
}};
// The encoding's closed text: "detect", else the name the project file stores.
std::string_view encoding_text(const std::optional<Encoding>& encoding);

// "{records} rows · {columns} columns · {encoding}".
std::string data_summary(std::size_t records, std::size_t columns, std::string_view encoding);

// The record navigator over a list of `count` records.
std::uint64_t previous_record(std::uint64_t record);
std::uint64_t next_record(std::uint64_t record, std::uint64_t count);
std::uint64_t record_for_shown(std::int64_t shown);

// A block text with a field's placeholder put at the caret (a character
// index; past the end, or none, appends), and the caret past it.
struct PlaceholderInsertion {
  std::string text;
  std::optional<std::size_t> caret;
};
PlaceholderInsertion insert_placeholder(std::string_view text, std::optional<std::size_t> caret,
                                        std::string_view column);

}  // namespace corvane::app
