// The template as the job uses it: read once, a page chosen for every record,
// the pages checked, and embedded once into the base that every output file
// copies.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/format.hpp"
#include "core/job/output.hpp"
#include "core/job/prepare.hpp"
#include "core/pdf/parse.hpp"

namespace corvane::job {

namespace {

// One page embedded into the base, with what embedding it reported.
struct EmbeddedPage {
  std::uint64_t index;
  Result<EmbeddedTemplate> form;
  Warnings warnings;
};

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance &&
         inner.x + inner.width <= outer.x + outer.width + tolerance &&
         inner.y + inner.height <= outer.y + outer.height + tolerance;
}

bool same_size(const EmbeddedTemplate& a, const EmbeddedTemplate& b) {
  return std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

Warning size_warning(const EmbeddedPage& page, std::uint64_t first_index, const EmbeddedTemplate& first) {
  return Warning{Warning::Other{fmt::format(
      "template page {} trims to {:.1} x {:.1} pt but page {} trims to {:.1} x {:.1} pt; every instance is placed "
      "at the first size",
      {page.index + 1, page.form->width, page.form->height, first_index + 1, first.width, first.height})}};
}

void push_all(const Warnings& from, Warnings& into) {
  for (const Warning& warning : from.items) into.push(warning);
}

// Embedded in ascending order, the order in which each output file lists its
// forms. A page that fails adds nothing to the document, so the caller may
// still judge the first page before the others.
std::vector<EmbeddedPage> embed_pages(pdf::Document& document, const TemplateRef& template_ref,
                                      std::span<const std::uint64_t> indices) {
  const std::vector<pdf::ObjectId> page_ids = pdf::page_list(document);
  std::vector<EmbeddedPage> pages;
  pages.reserve(indices.size());
  for (const std::uint64_t index : indices) {
    Warnings warnings;
    Result<EmbeddedTemplate> form = template_::embed_page_with(document, template_ref.path, page_ids, index,
                                                               template_ref.boxes, template_ref.rotate, warnings);
    pages.push_back(EmbeddedPage{index, std::move(form), std::move(warnings)});
  }
  return pages;
}

// The first page's warnings come first. Those of a page that only some records
// use are reported as well: its cells are just as blank or unturned.
Result<EmbeddedTemplate> check_pages(const std::vector<EmbeddedPage>& pages, std::uint64_t fixed, Warnings& warnings) {
  const auto first = std::find_if(pages.begin(), pages.end(), [&](const EmbeddedPage& p) { return p.index == fixed; });
  if (!first->form) return first->form.error();
  push_all(first->warnings, warnings);
  for (const EmbeddedPage& page : pages) {
    if (page.index == fixed) continue;
    if (!page.form) return page.form.error();
    push_all(page.warnings, warnings);
    if (!same_size(*page.form, *first->form)) warnings.push(size_warning(page, fixed, *first->form));
  }
  return *first->form;
}

FileBase file_base(pdf::Document document, std::vector<pdf::Resource> forms) {
  const pdf::ObjectId page_tree = template_::clear_pages(document);
  std::vector<pdf::ObjectId> roots;
  roots.reserve(forms.size());
  for (const pdf::Resource& form : forms) roots.push_back(form.id);
  template_::prune(document, roots);
  return FileBase{std::move(document), page_tree, std::move(forms)};
}

}  // namespace

Result<JobTemplate> prepare_template(const TemplateRef& template_ref, const Dataset& dataset, bool two_sided,
                                     Warnings& warnings) {
  Result<template_::OpenedTemplate> opened = template_::open_file(template_ref.path);
  if (!opened) return std::move(opened).error();
  pdf::Document& document = opened->document;
  Result<TemplatePages> pages =
      template_page_per_record(template_ref, template_::page_count(document), dataset, two_sided);
  if (!pages) return std::move(pages).error();

  const std::vector<EmbeddedPage> embedded = embed_pages(document, template_ref, template_pages_needed(*pages));
  Result<EmbeddedTemplate> first = check_pages(embedded, pages->fixed, warnings);
  if (!first) return std::move(first).error();
  std::vector<pdf::Resource> forms;
  forms.reserve(embedded.size());
  for (const EmbeddedPage& page : embedded) forms.push_back({fmt::format("Tpl{}", {page.index}), page.form->form});
  return JobTemplate{std::move(*pages), *first, file_base(std::move(document), std::move(forms)), opened->file};
}

FileBase blank_base() { return file_base(new_document(), {}); }

void check_page_boxes(const EmbeddedTemplate& page, Warnings& warnings) {
  struct Pair {
    const Rect& inner;
    const Rect& outer;
    std::string_view inner_name;
    std::string_view outer_name;
  };
  const Pair pairs[] = {{page.trim, page.bleed, "trim", "bleed"},
                        {page.bleed, page.media, "bleed", "media"},
                        {page.crop, page.media, "crop", "media"}};
  for (const Pair& pair : pairs) {
    if (inside(pair.inner, pair.outer)) continue;
    warnings.push(Warning{
        Warning::Other{fmt::format("the {} box reaches outside the {} box; artwork will be missing where it does",
                                   {pair.inner_name, pair.outer_name})}});
  }
}

}  // namespace corvane::job
