// A template page as a form object: its boxes, its turn onto the instance and
// the resources its content uses.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "core/format.hpp"
#include "core/pdf/parse.hpp"
#include "core/template.hpp"

namespace corvane {

namespace {

using pdf::Array;
using pdf::Dict;
using pdf::Object;
using pdf::ObjectId;

// The page and at most 31 ancestors: deep enough for any real page tree, and
// a bound on what a hostile one costs.
constexpr int max_ancestry = 32;

constexpr double letter_width = 612;
constexpr double letter_height = 792;

// A page box as the PDF writes it: two corners.
struct Box {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

Box box_of(const Rect& rect) { return Box{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }
Rect rect_of(const Box& box) { return Rect{box.x0, box.y0, box.width(), box.height()}; }

struct Point {
  double x = 0;
  double y = 0;
};

// The smallest rectangle that holds the points.
Rect bounds(std::span<const Point> points) {
  double left = std::numeric_limits<double>::infinity();
  double bottom = left;
  double right = -left;
  double top = -left;
  for (const Point& p : points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  }
  return Rect{left, bottom, right - left, top - bottom};
}

// Calls `visit` with the page's dictionary, then each ancestor's, nearest
// first, until it answers true, the chain ends or `max_ancestry` is reached.
template <class Visit>
void walk_ancestry(const pdf::Document& document, ObjectId page, Visit visit) {
  const Object* object = document.get(page);
  for (int i = 0; i < max_ancestry && object; ++i) {
    const Dict* dict = object->as<Dict>();
    if (!dict || visit(*dict)) return;
    const Object* parent = dict->get("Parent");
    const ObjectId* parent_id = parent ? parent->as<ObjectId>() : nullptr;
    object = parent_id ? document.get(*parent_id) : nullptr;
  }
}

// A box value: an array of exactly four numbers, through single precision as
// every real of the object model.
std::optional<Box> box_value(const pdf::Document& document, const Object* value) {
  const Object* target = pdf::follow(document, value);
  const Array* array = target ? target->as<Array>() : nullptr;
  if (!array || array->size() != 4) return std::nullopt;
  double corners[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const Object& item = (*array)[i];
    if (const std::int64_t* n = item.as<std::int64_t>()) {
      corners[i] = double(static_cast<float>(*n));
    } else if (const float* x = item.as<float>()) {
      corners[i] = double(*x);
    } else {
      return std::nullopt;
    }
  }
  return Box{corners[0], corners[1], corners[2], corners[3]};
}

// The first well-formed box `key` of the page or its nearest ancestor.
std::optional<Box> own_box(const pdf::Document& document, ObjectId page, std::string_view key) {
  std::optional<Box> found;
  walk_ancestry(document, page, [&](const Dict& dict) {
    found = box_value(document, dict.get(key));
    return found.has_value();
  });
  return found;
}

std::optional<Box> inherited_box(const std::optional<Rect>& override_box, const pdf::Document& document,
                                 ObjectId page, std::string_view key) {
  if (override_box) return box_of(*override_box);
  return own_box(document, page, key);
}

// The page's own rotation in degrees, 0 to 359.
std::int64_t page_rotation(const pdf::Document& document, ObjectId page) {
  std::optional<std::int64_t> found;
  walk_ancestry(document, page, [&](const Dict& dict) {
    const Object* value = pdf::follow(document, dict.get("Rotate"));
    const std::int64_t* degrees = value ? value->as<std::int64_t>() : nullptr;
    if (degrees) found = *degrees;
    return degrees != nullptr;
  });
  return found ? (*found % 360 + 360) % 360 : 0;
}

// Nearer entries win. A category (fonts, XObjects, …) present at both levels
// is combined, so that a page that adds one font keeps those its parent
// shares.
void merge(Dict& into, const Dict& from, const pdf::Document& document) {
  for (const Dict::Entry& entry : from.entries()) {
    const Dict* present = pdf::dict_of(document, into.get(entry.key));
    const Dict* added = pdf::dict_of(document, &entry.value);
    if (!present || !added) {
      into.set(entry.key, entry.value);
      continue;
    }
    Dict combined = *present;
    for (const Dict::Entry& item : added->entries()) combined.set(item.key, item.value);
    into.set(entry.key, std::move(combined));
  }
}

// Resources held directly by an ancestor count as well as referred ones: a
// page tree may share one dictionary written into its root.
Dict merged_resources(const pdf::Document& document, ObjectId page) {
  std::vector<const Dict*> chain;
  walk_ancestry(document, page, [&](const Dict& dict) {
    if (const Dict* resources = pdf::dict_of(document, dict.get("Resources"))) chain.push_back(resources);
    return false;
  });
  Dict merged;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) merge(merged, **it, document);
  return merged;
}

struct Turn {
  std::array<double, 6> matrix;
  double width;
  double height;
};

// The content box's lower-left corner goes to the origin; 90 turns the page a
// quarter turn clockwise as seen, 270 anticlockwise.
Turn turn_for(std::int64_t total, const Box& content) {
  const double w = content.width();
  const double h = content.height();
  const double x0 = content.x0;
  const double y0 = content.y0;
  switch (total) {
    case 90: return Turn{{0, -1, 1, 0, -y0, x0 + w}, h, w};
    case 180: return Turn{{-1, 0, 0, -1, x0 + w, y0 + h}, w, h};
    case 270: return Turn{{0, 1, -1, 0, y0 + h, -x0}, h, w};
    default: return Turn{{1, 0, 0, 1, -x0, -y0}, w, h};
  }
}

Point apply(const std::array<double, 6>& m, Point p) {
  return Point{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

Point apply_inverse(const std::array<double, 6>& m, Point p) {
  const double det = m[0] * m[3] - m[1] * m[2];
  return Point{(m[3] * (p.x - m[4]) - m[2] * (p.y - m[5])) / det,
               (m[0] * (p.y - m[5]) - m[1] * (p.x - m[4])) / det};
}

// The crop box as the instance shows it, y measured down from its top.
Rect visible_area(const Box& crop, const Turn& turn) {
  const Point corners[] = {apply(turn.matrix, {crop.x0, crop.y0}), apply(turn.matrix, {crop.x1, crop.y0}),
                           apply(turn.matrix, {crop.x0, crop.y1}), apply(turn.matrix, {crop.x1, crop.y1})};
  const Rect up = bounds(corners);
  return Rect{up.x, turn.height - (up.y + up.height), up.width, up.height};
}

Box cut_to(const Box& box, const Box& limit) {
  return Box{std::max(box.x0, limit.x0), std::max(box.y0, limit.y0), std::min(box.x1, limit.x1),
             std::min(box.y1, limit.y1)};
}

double bleed_margin_of(const Box& content, const Box& bleed) {
  const double least = std::min({content.x0 - bleed.x0, content.y0 - bleed.y0, bleed.x1 - content.x1,
                                 bleed.y1 - content.y1});
  return std::max(0.0, least);
}

ObjectId add_form(pdf::Document& document, const Box& bleed, const Turn& turn, Dict resources,
                  std::string_view content) {
  Dict form;
  form.set("Type", pdf::name("XObject"));
  form.set("Subtype", pdf::name("Form"));
  form.set("FormType", std::int64_t(1));
  form.set("BBox", pdf::reals({bleed.x0, bleed.y0, bleed.x1, bleed.y1}));
  Array matrix;
  for (double value : turn.matrix) matrix.push_back(pdf::real(value));
  form.set("Matrix", std::move(matrix));
  form.set("Resources", std::move(resources));
  std::string body;
  body.reserve(content.size() + 4);
  body += "q\n";
  body += content;
  body += "\nQ";
  return document.add(pdf::flate_stream(std::move(form), body));
}

}  // namespace

Rect EmbeddedTemplate::to_page(const Rect& r) const {
  const double top = height - r.y;
  const double bottom = top - r.height;
  const Point corners[] = {apply_inverse(matrix, {r.x, bottom}), apply_inverse(matrix, {r.x + r.width, bottom}),
                           apply_inverse(matrix, {r.x, top}), apply_inverse(matrix, {r.x + r.width, top})};
  return bounds(corners);
}

namespace template_ {

std::optional<Rect> inherited_rect(const std::optional<Rect>& override_box, const pdf::Document& document,
                                   ObjectId page, std::string_view key) {
  if (override_box) return override_box;
  const std::optional<Box> found = own_box(document, page, key);
  if (!found) return std::nullopt;
  return rect_of(*found);
}

Result<EmbeddedTemplate> embed_page_with(pdf::Document& document, const Path& path, std::uint64_t page_index,
                                         const PageBoxes& boxes, Rotation rotate, Warnings& warnings) {
  return embed_page_with(document, path, pdf::page_list(document), page_index, boxes, rotate, warnings);
}

Result<EmbeddedTemplate> embed_page_with(pdf::Document& document, const Path& path, std::span<const ObjectId> pages,
                                         std::uint64_t page_index, const PageBoxes& boxes, Rotation rotate,
                                         Warnings& warnings) {
  if (page_index >= pages.size()) return Error{Error::TemplatePage{path, pages.size(), page_index}};
  const ObjectId page = pages[page_index];

  const Box media = inherited_box(boxes.media, document, page, "MediaBox")
                        .value_or(Box{0, 0, letter_width, letter_height});
  const std::optional<Box> found_crop = inherited_box(boxes.crop, document, page, "CropBox");
  const Box content = inherited_box(boxes.trim, document, page, "TrimBox").value_or(found_crop.value_or(media));
  const Box bleed = inherited_box(boxes.bleed, document, page, "BleedBox").value_or(media);
  if (!(content.width() > 0) || !(content.height() > 0)) {
    return Error::message(fmt::format("template page {} has an empty page box", {page_index}));
  }

  Result<std::string> content_text = pdf::page_content(document, page, template_::max_content);
  if (!content_text) {
    return Error{Error::TemplateRead{path, fmt::format("page {}: {}", {page_index, content_text.error().text()})}};
  }
  if (content_text->empty()) {
    warnings.push(Warning{Warning::TemplateIssue{
        fmt::format("page {} has no content stream; cells will be blank", {page_index})}});
  }
  Dict resources = merged_resources(document, page);

  std::int64_t total = (90 * std::int64_t(rotate) + page_rotation(document, page)) % 360;
  if (total % 90 != 0) {
    warnings.push(Warning{Warning::TemplateIssue{fmt::format("ignoring unsupported /Rotate {}", {total})}});
    total = 0;
  }
  const Turn turn = turn_for(total, content);
  const Box crop = found_crop ? cut_to(*found_crop, media) : media;
  const Box art = inherited_box(boxes.art, document, page, "ArtBox").value_or(content);
  const ObjectId form = add_form(document, bleed, turn, std::move(resources), *content_text);

  return EmbeddedTemplate{rect_of(media), rect_of(crop), rect_of(bleed), rect_of(content), rect_of(art),
                          visible_area(crop, turn), turn.width, turn.height, turn.matrix, form,
                          bleed_margin_of(content, bleed)};
}

}  // namespace template_

}  // namespace corvane
