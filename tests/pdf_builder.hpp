// PDF files written by the tests the way a designer's tool would lay them out:
// a catalog, a page tree, pages with their content and whatever entries a
// test puts on them.
#pragma once

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/object.hpp"
#include "core/pdf/serialize.hpp"

namespace corvane::testing {

class PdfBuilder {
public:
  pdf::Document doc;
  pdf::ObjectId root;  // the page-tree root
  pdf::ObjectId catalog;

  PdfBuilder() {
    root = doc.add(node_dict());
    pdf::Dict catalog_dict;
    catalog_dict.set("Type", pdf::name("Catalog"));
    catalog_dict.set("Pages", root);
    catalog = doc.add(std::move(catalog_dict));
    doc.trailer.set("Root", catalog);
  }

  pdf::Dict& dict(pdf::ObjectId id) { return *doc.get(id)->as<pdf::Dict>(); }

  // An intermediate page-tree node below `parent`.
  pdf::ObjectId add_node(pdf::ObjectId parent) {
    pdf::Dict node = node_dict();
    node.set("Parent", parent);
    const pdf::ObjectId id = doc.add(std::move(node));
    add_kid(parent, id);
    return id;
  }

  // A page below `parent` (the root when none) with `entries`, and `content`
  // as one Flate stream unless it is empty.
  pdf::ObjectId add_page(std::string_view content, pdf::Dict entries = {},
                         std::optional<pdf::ObjectId> parent = std::nullopt) {
    const pdf::ObjectId parent_id = parent.value_or(root);
    pdf::Dict page = std::move(entries);
    page.set("Type", pdf::name("Page"));
    page.set("Parent", parent_id);
    if (!content.empty()) page.set("Contents", doc.add(pdf::flate_stream(pdf::Dict(), content)));
    const pdf::ObjectId id = doc.add(std::move(page));
    add_kid(parent_id, id);
    count_page_below(parent_id);
    return id;
  }

  std::string bytes() const { return pdf::to_bytes(doc).value(); }

private:
  std::map<pdf::ObjectId, std::vector<pdf::ObjectId>> kids_;

  // The array is made afresh from the ids rather than grown in place: GCC 12
  // takes growing a vector of objects for a use of uninitialised memory.
  void add_kid(pdf::ObjectId parent, pdf::ObjectId kid) {
    std::vector<pdf::ObjectId>& kids = kids_[parent];
    kids.push_back(kid);
    dict(parent).set("Kids", pdf::Array(kids.begin(), kids.end()));
  }

  void count_page_below(pdf::ObjectId node) {
    while (true) {
      pdf::Dict& d = dict(node);
      d.set("Count", *d.get("Count")->as<std::int64_t>() + 1);
      const pdf::Object* up = d.get("Parent");
      if (!up) return;
      node = *up->as<pdf::ObjectId>();
    }
  }

  static pdf::Dict node_dict() {
    pdf::Dict tree;
    tree.set("Type", pdf::name("Pages"));
    tree.set("Kids", pdf::Array());
    tree.set("Count", std::int64_t(0));
    return tree;
  }
};

// A dictionary from key and value pairs, in order.
inline pdf::Dict dict_of(std::initializer_list<std::pair<std::string_view, pdf::Object>> entries) {
  pdf::Dict dict;
  for (const auto& [key, value] : entries) dict.set(key, value);
  return dict;
}

// A template of one 288 × 144 page filled blue.
inline std::string one_page_pdf() {
  PdfBuilder builder;
  pdf::Dict entries;
  entries.set("MediaBox", pdf::reals({0, 0, 288, 144}));
  builder.add_page("0 0 1 rg 0 0 288 144 re f", std::move(entries));
  return builder.bytes();
}

// A file of `count` pages of 200 × 100 points, each showing a picture of its
// own: 30,000 bytes of noise, which compression does not shrink.
inline std::string noisy_pages(int count) {
  PdfBuilder builder;
  std::mt19937 noise(7);
  for (int i = 0; i < count; ++i) {
    std::string samples(30000, '\0');
    for (char& c : samples) c = char(noise());
    const pdf::Dict picture = dict_of({{"Type", pdf::name("XObject")},
                                       {"Subtype", pdf::name("Image")},
                                       {"Width", 100},
                                       {"Height", 100},
                                       {"ColorSpace", pdf::name("DeviceRGB")},
                                       {"BitsPerComponent", 8}});
    const pdf::ObjectId image = builder.doc.add(pdf::Stream{picture, std::move(samples)});
    builder.add_page("q 200 0 0 100 0 0 cm /Im Do Q",
                     dict_of({{"MediaBox", pdf::reals({0, 0, 200, 100})},
                              {"Resources", dict_of({{"XObject", dict_of({{"Im", image}})}})}}));
  }
  return builder.bytes();
}

// A template with the trimmings of a designer's file: two pages, an
// annotation, a form field, outlines, named destinations, page labels, an
// article thread, an open action, document information and metadata.
struct DesignerFile {
  PdfBuilder builder;
  pdf::ObjectId metadata;

  DesignerFile() {
    builder.dict(builder.root).set("MediaBox", pdf::reals({0, 0, 200, 100}));
    const pdf::ObjectId front = builder.add_page("1 0 0 rg 0 0 200 100 re f");
    const pdf::ObjectId back = builder.add_page("0 0 1 rg 0 0 100 100 re f 0 1 0 rg 100 0 100 100 re f");
    const pdf::ObjectId widget = builder.doc.add(dict_of({{"Type", pdf::name("Annot")},
                                                          {"Subtype", pdf::name("Widget")},
                                                          {"FT", pdf::name("Tx")},
                                                          {"T", pdf::literal("name")},
                                                          {"Rect", pdf::reals({0, 0, 50, 20})},
                                                          {"P", back}}));
    builder.dict(back).set("Annots", pdf::Array{widget});
    const pdf::ObjectId outline_item = builder.doc.add(
        dict_of({{"Title", pdf::literal("Back")}, {"Dest", pdf::Array{back, pdf::name("Fit")}}}));
    const pdf::ObjectId outlines = builder.doc.add(
        dict_of({{"Type", pdf::name("Outlines")}, {"First", outline_item}, {"Last", outline_item}, {"Count", 1}}));
    builder.dict(outline_item).set("Parent", outlines);
    const pdf::ObjectId bead = builder.doc.add(dict_of({{"P", front}, {"R", pdf::reals({0, 0, 10, 10})}}));
    metadata = builder.doc.add(pdf::Stream{dict_of({{"Type", pdf::name("Metadata")}, {"Subtype", pdf::name("XML")}}),
                                           "<x:xmpmeta/>"});
    pdf::Dict& catalog = builder.dict(builder.catalog);
    catalog.set("Outlines", outlines);
    catalog.set("AcroForm", dict_of({{"Fields", pdf::Array{widget}}}));
    catalog.set("Names", dict_of({{"Dests", dict_of({{"Names", pdf::Array{pdf::literal("b"), pdf::Array{back}}}})}}));
    catalog.set("Dests", dict_of({{"back", pdf::Array{back, pdf::name("Fit")}}}));
    catalog.set("PageLabels", dict_of({{"Nums", pdf::Array{0, dict_of({{"S", pdf::name("r")}})}}}));
    catalog.set("Threads", pdf::Array{dict_of({{"F", bead}})});
    catalog.set("OpenAction", pdf::Array{front, pdf::name("Fit")});
    catalog.set("StructTreeRoot", dict_of({{"K", pdf::Array{front}}}));
    catalog.set("Metadata", metadata);
    builder.doc.trailer.set("Info", builder.doc.add(dict_of({{"Title", pdf::literal("Template title")}})));
  }
};

}  // namespace corvane::testing
