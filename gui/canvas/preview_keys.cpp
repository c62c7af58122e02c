/*
 * Converts the canvas's screen bounds, pan and zoom into the part of the page in view, grows that
 * part into the region a preview is asked for, and picks the preview's pixel scale. The proof and
 * sheet tests for a needless request share one template. That template uses covers to check the
 * shown picture's region against the view. live_painted_blocks compares a shown proof's source
 * with the current blocks and record values to decide which blocks are painted live.
 */
#include "gui/canvas/preview_keys.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::canvas {

namespace {

// One axis of the visible part, in 32-bit floats as the screen gives it;
// none when the canvas shows nothing of the page along it.
std::optional<std::pair<float, float>> visible_span(float min, float max, float pan, float zoom, double page) {
  // Screen to page is (screen − pan) / zoom: min 100, pan 50 and zoom 2 give 25. The start is
  // clamped at 0 and the end at the page size.
  const float start = std::max((min - pan) / zoom, 0.0f);
  const float end = std::min((max - pan) / zoom, static_cast<float>(page));
  // Because the test is negated, NaN bounds give none as well as an empty or reversed span.
  if (!(end > start)) return std::nullopt;
  // A sliver thinner than a point is widened: a span of 0.3 becomes 1.
  return std::pair{start, std::max(end - start, 1.0f)};
}

std::pair<double, double> wanted_span(double start, double size, double page, double margin) {
  // Start 100, size 50 and margin 0.2 grow by 10 on each side to 90..160 before clamping to the
  // page.
  const double grown = margin * size;
  const double from = std::max(start - grown, 0.0);
  const double to = std::min(start + size + grown, page);
  return {from, std::max(to - from, 1.0)};
}

template <class Key>
bool needless(const std::optional<Key>& shown_key, bool shown, const Rect& shown_region, const Rect& visible,
              bool pending, const std::optional<Key>& failed_key, const Key& key) {
  // The content comparison leaves out files_read, region and scale, so a picture read from older
  // files still counts. Scale must match exactly.
  const bool covered = shown_key && shown && shown_key->content() == key.content() &&
                       shown_key->scale == key.scale && covers(shown_region, visible);
  // A pending request blocks any new key. A failure blocks only its exact key, so a new region or
  // scale tries again.
  return covered || pending || (failed_key && *failed_key == key);
}

}  // namespace

std::optional<Rect> visible_part(float min_x, float min_y, float max_x, float max_y, float pan_x, float pan_y,
                                 float zoom, const Size& page) {
  const auto across = visible_span(min_x, max_x, pan_x, zoom, page.width);
  const auto down = visible_span(min_y, max_y, pan_y, zoom, page.height);
  if (!across || !down) return std::nullopt;
  return Rect{across->first, down->first, across->second, down->second};
}

Rect wanted_region(const Rect& visible, const Size& page, double margin) {
  const auto [x, width] = wanted_span(visible.x, visible.width, page.width, margin);
  const auto [y, height] = wanted_span(visible.y, visible.height, page.height, margin);
  return {x, y, width, height};
}

float preview_scale(float zoom, float pixels_per_point, const Rect& region) {
  // The 0.05 floor before the ceiling makes the result at least 0.25. Zoom 0.3 at 1 pixel per
  // point gives ceil(1.2) / 4 = 0.5.
  float scale = std::ceil(std::max(zoom * pixels_per_point, 0.05f) * 4) / 4;
  const double pixels = region.width * region.height * scale * scale;
  // Scaling by the square root of the ratio brings the pixel count down to the cap: 48 million
  // pixels multiply the scale by 1/√2.
  if (pixels > max_preview_pixels) scale = static_cast<float>(scale * std::sqrt(max_preview_pixels / pixels));
  return scale;
}

bool covers(const Rect& shown, const Rect& visible) {
  constexpr double slack = 0.01;
  return shown.x - slack <= visible.x && shown.y - slack <= visible.y &&
         visible.x + visible.width <= shown.x + shown.width + slack &&
         visible.y + visible.height <= shown.y + shown.height + slack;
}

bool proof_needless(const std::optional<ProofKey>& shown_key, bool shown, const Rect& shown_region,
                    const Rect& visible, bool pending, const std::optional<ProofKey>& failed_key,
                    const ProofKey& key) {
  return needless(shown_key, shown, shown_region, visible, pending, failed_key, key);
}

bool proof_belongs(const ProofContent& made_for, const ProofContent& now) {
  // Revision and omit_block are not compared, so an older revision's picture, or one that omits
  // another block, still belongs.
  return made_for.record == now.record && made_for.use_data == now.use_data && made_for.side == now.side &&
         made_for.template_page == now.template_page;
}

bool sheet_picture_belongs(const std::optional<SheetContent>& made_for, const SheetContent& now) {
  // None never belongs. Unlike proof_belongs, the revision counts here.
  return made_for && *made_for == now;
}

std::vector<std::uint8_t> live_painted_blocks(const std::optional<ShownProof>& picture, std::span<const Block> blocks,
                                              std::span<const std::string> record_values) {
  const std::size_t count = blocks.size();
  // With no picture, no source, or other record values, every block gets 1.
  if (!picture || !picture->source ||
      !std::ranges::equal(picture->source->record_values, record_values)) {
    return std::vector<std::uint8_t>(count, 1);
  }
  const std::vector<Block>& drawn = picture->source->blocks;
  std::vector<std::uint8_t> painted(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    // The block is live if it is the omitted one, lies past the drawn list, or differs from the
    // block drawn at the same index. A move in the list therefore also differs.
    painted[i] = picture->omit_block == i || i >= drawn.size() || drawn[i] != blocks[i];
  }
  return painted;
}

bool sheet_needless(const std::optional<SheetPreviewKey>& shown_key, bool shown, const Rect& shown_region,
                    const Rect& visible, bool pending, const std::optional<SheetPreviewKey>& failed_key,
                    const SheetPreviewKey& key) {
  return needless(shown_key, shown, shown_region, visible, pending, failed_key, key);
}

}  // namespace corvane::canvas
