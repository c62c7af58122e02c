// What an exact preview was made for, and the rules that decide whether the
// picture shown still serves the view: the visible part of the page, the
// region asked for around it, the pixel scale, and when a new request is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace corvane {

// What a proof PDF was rendered for: it serves any region and scale.
struct ProofContent {
  std::optional<std::size_t> omit_block;
  std::uint64_t revision = 0;
  std::uint64_t record = 0;
  bool use_data = false;
  std::uint8_t side = 0;
  std::uint64_t template_page = 0;  // the page the canvas shows under the instance
  bool operator==(const ProofContent&) const = default;
};

// What an instance proof is, or was to be, made for. `files_read` is the
// editor's count of readings of the files a render reads for itself (the
// data, the template, the installed fonts) when it was asked for: a render
// asked for before one may show what they held then, whatever its revision.
struct ProofKey {
  std::optional<std::size_t> omit_block;
  std::uint64_t revision = 0;
  std::uint64_t files_read = 0;
  std::uint64_t record = 0;
  bool use_data = false;
  std::uint8_t side = 0;
  std::uint64_t template_page = 0;
  Rect region;  // instance points from the top-left corner, y down
  float scale = 1;
  ProofContent content() const { return {omit_block, revision, record, use_data, side, template_page}; }
  bool operator==(const ProofKey&) const = default;
};

// What a sheet PDF was rendered for.
struct SheetContent {
  std::uint64_t revision = 0;
  std::uint64_t sheet = 0;
  std::uint8_t side = 0;
  bool operator==(const SheetContent&) const = default;
};

// What a sheet preview is, or was to be, made for; `files_read` as in ProofKey.
struct SheetPreviewKey {
  std::uint64_t revision = 0;
  std::uint64_t files_read = 0;
  std::uint64_t sheet = 0;
  std::uint8_t side = 0;
  Rect region;  // points of the oriented sheet from its top-left corner, y down
  float scale = 1;
  SheetContent content() const { return {revision, sheet, side}; }
  bool operator==(const SheetPreviewKey&) const = default;
};

namespace canvas {

// A proof's region is grown by a fifth of the visible size on each side, a
// sheet preview's by 0.15, so that small scrolls need no new picture.
inline constexpr double proof_margin = 0.2;
inline constexpr double sheet_margin = 0.15;
// No preview is rasterised larger than this.
inline constexpr double max_preview_pixels = 24'000'000;

// The part of a page `page` points large that a canvas from (min_x, min_y) to
// (max_x, max_y) shows with the page's corner at `pan` and `zoom` screen
// points per point; at least a point on each axis. None when the canvas
// shows nothing of the page: a picture of no part of it would cover no view,
// and would be asked for again as soon as it came.
std::optional<Rect> visible_part(float min_x, float min_y, float max_x, float max_y, float pan_x, float pan_y,
                                 float zoom, const Size& page);

// The visible part grown by `margin` of its size on each side, within the page.
Rect wanted_region(const Rect& visible, const Size& page, double margin);

// Pixels per point of a preview: the display's pixels at this zoom in
// quarter steps (never below a quarter), lowered without rounding when the
// region would exceed max_preview_pixels.
float preview_scale(float zoom, float pixels_per_point, const Rect& region);

// Whether a picture of `shown` covers `visible`, within 0.01 point.
bool covers(const Rect& shown, const Rect& visible);

// Whether a proof already shown, pending or failed makes a request for `key`
// needless: shown for the same content and scale and covering the view, a
// request pending, or exactly this key failed.
bool proof_needless(const std::optional<ProofKey>& shown_key, bool shown, const Rect& shown_region,
                    const Rect& visible, bool pending, const std::optional<ProofKey>& failed_key,
                    const ProofKey& key);
bool sheet_needless(const std::optional<SheetPreviewKey>& shown_key, bool shown, const Rect& shown_region,
                    const Rect& visible, bool pending, const std::optional<SheetPreviewKey>& failed_key,
                    const SheetPreviewKey& key);

// Whether a sheet picture made for `made_for` (none: no picture yet) belongs
// over the sheet now shown: the same sheet, side and revision. A failed
// request leaves the picture of an earlier one, whose records would stand
// under this sheet's cell numbers; after an edit the plan may have moved them.
bool sheet_picture_belongs(const std::optional<SheetContent>& made_for, const SheetContent& now);

// What a proof was made from: the blocks as they were and the shown record's
// values, to tell which blocks a picture still shows as the canvas would now.
struct ProofSource {
  std::vector<Block> blocks;
  std::vector<std::string> record_values;  // none without data
};

// Whether a picture made for `made_for` belongs under the view of `now`: the
// same record, data switch, side and template page. Another record's picture
// (left on screen when its successor failed) would show other text.
bool proof_belongs(const ProofContent& made_for, const ProofContent& now);

// A proof picture on screen: the block it left out and what it was made from.
struct ShownProof {
  std::optional<std::size_t> omit_block;
  const ProofSource* source = nullptr;
};

// One flag per block of `blocks` (the project's now): whether its live runs
// and bars are painted. Without a picture every block is; over one, only the
// block it left out and the blocks it does not show as they are now (changed,
// added or moved in the list since it was made), so that no text is drawn
// twice. Other values of the shown record (`record_values`, none without
// data) make every block live.
std::vector<std::uint8_t> live_painted_blocks(const std::optional<ShownProof>& picture, std::span<const Block> blocks,
                                              std::span<const std::string> record_values);

}  // namespace canvas

}  // namespace corvane
