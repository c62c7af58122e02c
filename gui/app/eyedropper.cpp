#include "gui/app/eyedropper.hpp"

#include <algorithm>
#include <cmath>

#include "gui/app/app.hpp"
#include "gui/app/colour_editor.hpp"
#include "gui/app/restyle.hpp"
#include "gui/swatches.hpp"

namespace corvane::app {

namespace {

// The cell of `count` cells across `length` that `offset` falls in; the last
// cell takes any rounding past the end.
std::uint32_t cell(double offset, double length, std::uint32_t count) {
  return std::min(std::uint32_t(std::trunc(offset / length * count)), count - 1);
}

ColorSpace target_model(const App& app, std::size_t block) {
  const auto& blocks = app.doc.project.blocks;
  return block < blocks.size() ? model_of(blocks[block].color) : ColorSpace::Rgb;
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> proof_pixel(const ProofState& proof, Vec2 point) {
  if (!proof.shown || !proof.pixels || proof.pixels->width == 0 || proof.pixels->height == 0) return std::nullopt;
  const ProofState::Pixels& pixels = *proof.pixels;
  const Rect& r = proof.shown_region;
  const double dx = point.x - r.x, dy = point.y - r.y;
  if (!(dx >= 0 && dx < r.width && dy >= 0 && dy < r.height)) return std::nullopt;
  const std::size_t at =
      (std::size_t(cell(dy, r.height, pixels.height)) * pixels.width + cell(dx, r.width, pixels.width)) * 4;
  if (at + 2 >= pixels.rgba.size()) return std::nullopt;
  return std::array{pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2]};
}

void apply_pick(App& app, Vec2 point) {
  const std::optional<Eyedropper> armed = app.eyedropper;
  app.eyedropper.reset();
  const auto rgb = proof_pixel(app.proof, point);
  if (!armed || !rgb) {
    app.status = "nothing to pick there yet";
    return;
  }
  const Color colour = picked_colour(*rgb, target_model(app, armed->block));
  bool recoloured = false;
  if (armed->target == PickTarget::BlockColour) {
    if (armed->block < app.doc.project.blocks.size()) {
      app.commit([&](Project& p) { p.blocks[armed->block].color = colour; });
      app.derived_revision.reset();
      recoloured = true;
    }
  } else {
    const auto& selection = app.text_selection;
    if (!selection || selection->second <= selection->first) {
      app.status = "select some text first";
      return;
    }
    const std::string before = app.status;
    recoloured = restyle_selection(app, armed->block, restyle::set_colour(colour));
    // A restyle refused for its length has said why.
    if (!recoloured && app.status != before) return;
  }
  // Only what was recoloured is reported: the block may have gone since the
  // eyedropper was armed, or the selection may hold tags and no text.
  app.status = recoloured ? "picked " + swatches::colour_label(colour) : "nothing was recoloured";
}

}  // namespace corvane::app
