// The pages of an output file, the page tree, and the one resource dictionary
// that every page shares.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/pdf/font.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// A named resource: "Tpl3" for the form of template page 3, "Im0" for a
// picture.
struct Resource {
  std::string name;
  ObjectId id;
};

// Adds the resource dictionary: the full ProcSet, then the XObjects (template
// forms before pictures) and the fonts, both present even when empty.
ObjectId make_resources(Document& document, std::span<const Resource> templates, std::span<const Resource> images,
                        std::span<const EmbeddedFont> fonts);

// Adds a page of `width` × `height` points with its content stream, which is
// compressed and added first.
ObjectId make_page(Document& document, ObjectId parent, std::string_view content, ObjectId resources, double width,
                   double height);
// The same with a content stream made beforehand (compressed as it was made).
ObjectId make_page(Document& document, ObjectId parent, Stream content, ObjectId resources, double width,
                   double height);

// The dictionary of such a page, for a page written apart from its document.
Dict page_dict(ObjectId parent, ObjectId contents, ObjectId resources, double width, double height);

// Sets the kids, their count and the media box of the page-tree root `pages`;
// does nothing when `pages` is not a dictionary of the document.
void set_pages(Document& document, ObjectId pages, std::span<const ObjectId> kids, double width, double height);

}  // namespace corvane::pdf
