// The canvas's exact previews: what it holds of the instance proof and of the
// sheet preview, and the per-frame schedule that takes a finished picture from
// its worker and starts a new one when the view needs it, never waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui/canvas/preview_keys.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"
#include "gui/platform/textures.hpp"
#include "gui/preview.hpp"

namespace corvane {

struct App;

// A request running on its worker: what it was made for and where its
// result will arrive.
template <class Key>
struct PendingPreview {
  Key key;
  platform::Receiver<PreviewResult> result;
};

struct ProofState {
  struct Cache {
    ProofContent content;
    raster::Bytes pdf;
  };
  struct Pixels {
    std::vector<std::uint8_t> rgba;  // straight RGBA, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  // What the picture in `texture` was made for and from; unlike shown_key
  // it does not follow a failed request.
  struct Picture {
    ProofKey key;
    std::shared_ptr<const canvas::ProofSource> source;
  };

  bool shown = false;
  Rect shown_region;
  std::optional<platform::TextureInfo> texture;  // "instance-proof"
  std::optional<ProofKey> shown_key;
  std::optional<PendingPreview<ProofKey>> pending;
  std::optional<Cache> cache;
  std::optional<ProofKey> failed_key;
  std::optional<Pixels> pixels;  // for the eyedropper
  std::optional<std::string> error;
  std::optional<Picture> picture;
  std::shared_ptr<const canvas::ProofSource> pending_source;  // of the pending request

  // The picture to draw under a view of `now`: none unless it was made for
  // the same record, data switch, side and template page.
  const Picture* picture_for(const ProofContent& now) const;

  // Forgets the shown proof, its PDF, failure and error so that a fresh one
  // is made; a pending request is left to end, and its key tells whether its
  // result still serves. The texture's name is reused by the next picture,
  // which replaces it.
  void reset();
};

struct SheetPreviewState {
  struct Cache {
    SheetContent content;
    raster::Bytes pdf;
  };

  bool shown = false;
  Rect shown_region;
  std::optional<platform::TextureInfo> texture;  // "sheet-preview"
  std::optional<PendingPreview<SheetPreviewKey>> pending;
  std::optional<std::string> error;
  std::optional<Cache> cache;
  std::optional<SheetPreviewKey> shown_key;
  std::optional<SheetPreviewKey> failed_key;
  // What the picture in `texture` was made for; unlike shown_key it does not
  // follow a failed request.
  std::optional<SheetContent> picture;

  // Whether the picture is drawn over the sheet, side and revision of `now`.
  bool shows(const SheetContent& now) const;

  // Forgets what the shown preview was made from, its PDF, failure and
  // picture, so that a fresh one is made: the picture showed what the files
  // it was made from held then, so it is not drawn again. A pending request
  // is left to end, and its key tells whether its result still serves.
  void forget();
};

// Where the canvas shows a page this frame: its screen rectangle, the page's
// corner on screen, screen points per point and the display's pixels per
// screen point.
struct PreviewView {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float pan_x = 0, pan_y = 0;
  float zoom = 1;
  float pixels_per_point = 1;
};

namespace app {

// The instance proof's step of a frame of the instance view, for an instance
// of `instance` points; `dragged_block` is the block a move, resize or
// rotation holds, left out of the proof and drawn live instead. `template_page`
// is the page the canvas shows under the instance; the proof is pinned to it.
void schedule_proof(App& app, platform::Host& host, const PreviewView& view, const Size& instance,
                    std::optional<std::size_t> dragged_block, std::uint64_t template_page);

// What a proof made now is made for, apart from its region and scale.
ProofContent proof_content(const App& app, std::optional<std::size_t> dragged_block, std::uint64_t template_page);

// The shown record's values while the data preview shows one; none otherwise.
std::vector<std::string> shown_record_values(const App& app);

// What a sheet preview made now is made for, apart from its region and scale.
SheetContent sheet_content(const App& app);

// The sheet preview's step of a frame of the sheet view, for the oriented
// sheet of `sheet` points.
void schedule_sheet_preview(App& app, platform::Host& host, const PreviewView& view, const Size& sheet);

}  // namespace app

}  // namespace corvane
