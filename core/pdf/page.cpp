/*
 * Builds the page objects of an output file around one resource dictionary that all pages share.
 * `make_resources` and the page-tree root are made first, because every page dictionary refers to
 * both. `make_page` adds a content stream and then its page. Once every page id is known,
 * `set_pages` fills in the root's kids, count and media box.
 */
#include "core/pdf/page.hpp"

namespace corvane::pdf {

namespace {

// The origin is 0,0, and `real` clamps each size to single precision.
Array media_box(double width, double height) { return Array{0, 0, real(width), real(height)}; }

}  // namespace

ObjectId make_resources(Document& document, std::span<const Resource> templates, std::span<const Resource> images,
                        std::span<const EmbeddedFont> fonts) {
  // The names are distinct, "Tpl" and "Im" each with a number of its own; a
  // file may show tens of thousands of pictures, too many to look each up.
  Dict xobjects;
  for (const Resource& resource : templates) xobjects.append(resource.name, resource.id);
  for (const Resource& resource : images) xobjects.append(resource.name, resource.id);
  Dict font_dict;
  for (const EmbeddedFont& font : fonts) font_dict.append(font.name, font.font_id);
  Dict resources;
  resources.set("ProcSet", Array{name("PDF"), name("Text"), name("ImageB"), name("ImageC"), name("ImageI")});
  resources.set("XObject", std::move(xobjects));
  resources.set("Font", std::move(font_dict));
  return document.add(std::move(resources));
}

ObjectId make_page(Document& document, ObjectId parent, std::string_view content, ObjectId resources, double width,
                   double height) {
  // `flate_stream` keeps the content uncompressed when compression fails.
  return make_page(document, parent, flate_stream(Dict(), content), resources, width, height);
}

ObjectId make_page(Document& document, ObjectId parent, Stream content, ObjectId resources, double width,
                   double height) {
  // The content stream is added first, so the page can refer to it. With `add` numbering, content
  // n is followed by its page at n+1.
  const ObjectId contents = document.add(std::move(content));
  return document.add(page_dict(parent, contents, resources, width, height));
}

Dict page_dict(ObjectId parent, ObjectId contents, ObjectId resources, double width, double height) {
  Dict page;
  page.set("Type", name("Page"));
  page.set("Parent", parent);
  page.set("MediaBox", media_box(width, height));
  page.set("Contents", contents);
  page.set("Resources", resources);
  return page;
}

void set_pages(Document& document, ObjectId pages, std::span<const ObjectId> kids, double width, double height) {
  Object* object = document.get(pages);
  Dict* root = object ? object->as<Dict>() : nullptr;
  if (!root) return;
  // Existing Kids, Count and MediaBox entries are replaced where they stand; three kids, for
  // example, give Count 3.
  Array references(kids.begin(), kids.end());
  root->set("Kids", std::move(references));
  root->set("Count", static_cast<std::int64_t>(kids.size()));
  root->set("MediaBox", media_box(width, height));
}

}  // namespace corvane::pdf
