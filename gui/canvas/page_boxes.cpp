/*
 * Converts a page box between template-page coordinates and the instance, and stores an edited box
 * into its matching field.
 */
#include "gui/canvas/page_boxes.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::canvas {

Rect box_in_instance(const EmbeddedTemplate& page, const Rect& r) {
  const auto& m = page.matrix;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // All four corners go through the affine matrix, so a turned placement gives its upright
  // bounding box.
  for (double x : {r.x, r.x + r.width}) {
    for (double y : {r.y, r.y + r.height}) {
      const double tx = m[0] * x + m[2] * y + m[4];
      const double ty = m[1] * x + m[3] * y + m[5];
      min_x = std::min(min_x, tx), max_x = std::max(max_x, tx);
      min_y = std::min(min_y, ty), max_y = std::max(max_y, ty);
    }
  }
  // The y axis is flipped against page.height; for example, height 800 and max_y 700 give a top of
  // 100.
  return Rect{min_x, page.height - max_y, max_x - min_x, max_y - min_y};
}

Rect box_on_page(const EmbeddedTemplate& page, const Rect& instance_box) { return page.to_page(instance_box); }

void set_box(PageBoxes& boxes, PageBoxKind kind, const Rect& box) {
  switch (kind) {
    case PageBoxKind::Media:
      boxes.media = box;
      return;
    case PageBoxKind::Crop:
      boxes.crop = box;
      return;
    case PageBoxKind::Bleed:
      boxes.bleed = box;
      return;
    case PageBoxKind::Trim:
      boxes.trim = box;
      return;
    case PageBoxKind::Art:
      boxes.art = box;
      return;
  }
}

}  // namespace corvane::canvas
