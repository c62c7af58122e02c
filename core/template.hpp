// The template PDF: reading it, turning its pages into form objects that fill
// an instance, and preparing a copy of it to become an output document.
//
// Page space is a template page's own user space (points, y upward); instance
// space has its origin at the instance's top-left corner, y downward.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/model/model.hpp"
#include "core/pdf/object.hpp"
#include "core/report.hpp"

namespace corvane {

// One template page embedded as a form object. The five boxes are page-space
// rectangles, lower-left corner at (x, y), after the overrides.
struct EmbeddedTemplate {
  Rect media;
  Rect crop;   // cut to the media box
  Rect bleed;
  Rect trim;   // the content box that becomes the instance
  Rect art;
  Rect visible;  // instance space: the crop box as the instance shows it
  double width = 0;   // instance size: the trim box, turned
  double height = 0;
  std::array<double, 6> matrix{};  // page space to the instance's bottom-up space
  pdf::ObjectId form;              // in the document the page was embedded in
  double bleed_margin = 0;         // least reach of the bleed box beyond the trim box, never below 0

  // A rectangle drawn in instance space as the smallest page-space rectangle
  // that holds it: the form in which page-box overrides are stored.
  Rect to_page(const Rect& instance_rect) const;
};

// `template` is a keyword, hence the underscore.
namespace template_ {

// The most bytes one page's content may decode to; beyond it the page is
// refused rather than held in memory.
inline constexpr std::size_t max_content = std::size_t(256) << 20;

// Reads the template whole and parses it; an encrypted file is opened with the
// empty password. The document is a plain value: a job reads the file once and
// starts each output file from a copy.
Result<pdf::Document> open(const Path& path);

// A template as read, with which file that was.
struct OpenedTemplate {
  pdf::Document document;
  files::FileId file;  // taken from the file open while it was read
};
// As `open`, for a reader that must know later which file it read, whatever
// the path leads to by then.
Result<OpenedTemplate> open_file(const Path& path);

// As `open`, from bytes already read; `path` only names the file in messages.
Result<pdf::Document> from_bytes(const Path& path, std::string_view bytes);

std::uint64_t page_count(const pdf::Document& document);

// The page box `key` ("MediaBox", "TrimBox", …) of a page, inherited from its
// ancestors, or the override when there is one. Malformed boxes count as
// absent.
std::optional<Rect> inherited_rect(const std::optional<Rect>& override_box, const pdf::Document& document,
                                   pdf::ObjectId page, std::string_view key);

// Adds page `page_index` (from 0) to the document as a form object with its
// boxes, turn and resources. Pushes a `Warning::TemplateIssue` for a page
// without content or with a turn that is not a quarter turn; a caller that
// embeds a page only for some records still collects these. `path` only names
// the file in messages.
Result<EmbeddedTemplate> embed_page_with(pdf::Document& document, const Path& path, std::uint64_t page_index,
                                         const PageBoxes& boxes, Rotation rotate, Warnings& warnings);

// As above, with the document's page list (`pdf::page_list`) made once by a
// caller that embeds many pages: walking the page tree again for every page
// made embedding every page of a long template take time in the square of its
// page count.
Result<EmbeddedTemplate> embed_page_with(pdf::Document& document, const Path& path,
                                         std::span<const pdf::ObjectId> pages, std::uint64_t page_index,
                                         const PageBoxes& boxes, Rotation rotate, Warnings& warnings);

// Gives the document a new, empty page tree and strips from its catalog what
// refers to the old pages or acts on them (outlines, names, destinations,
// threads, page labels, open action, form fields, structure tree), and drops
// its Info entry, which the output replaces. Adds a catalog when there is none.
// The old pages stay until `prune`.
pdf::ObjectId clear_pages(pdf::Document& document);

// The ids an object refers to, depth first in the order they stand; a stream
// through its dictionary only.
std::vector<pdf::ObjectId> references(const pdf::Object& object);

// Deletes every object that neither the trailer nor `roots` reach.
void prune(pdf::Document& document, std::span<const pdf::ObjectId> roots);

}  // namespace template_

}  // namespace corvane
