// Template page boxes at the editor's edge. The project keeps them in the
// template page's own space (y upward from the page's lower-left corner); the
// canvas and the Template tab show them in instance points (y downward from
// the instance's top-left corner). These two are the only crossings.
#pragma once

#include "core/template.hpp"
#include "gui/app/app.hpp"

namespace corvane::canvas {

// A page-space box as the instance shows it: the bounds of its turned corners.
Rect box_in_instance(const EmbeddedTemplate& page, const Rect& page_box);
// An instance-space box as the page keeps it.
Rect box_on_page(const EmbeddedTemplate& page, const Rect& instance_box);

// Stores `box` (page space) as the override of `kind`.
void set_box(PageBoxes& boxes, PageBoxKind kind, const Rect& box);

}  // namespace corvane::canvas
