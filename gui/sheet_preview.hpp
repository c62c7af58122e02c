// The sheet preview: one imposed sheet rendered by the export's own job on a
// worker thread, its wanted region rasterised and sent back with the PDF.
#pragma once

#include <cstdint>

#include "core/model/model.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"
#include "gui/preview.hpp"

namespace corvane {

struct SheetPreviewRequest {
  Project project;  // the document's, copied when asked
  platform::Sender<PreviewResult> reply;
  Rect region;                // sheet points from the oriented sheet's top-left corner, y down
  std::uint64_t revision = 0;  // for the canvas's bookkeeping only
  std::uint64_t sheet = 0;
  std::uint8_t side = 0;  // 0 front, 1 back
  float scale = 1;        // pixels per point
  platform::Waker context;
  raster::Bytes cached_pdf;  // set: nothing is rendered
};

namespace sheet_preview {

// The thread's body: sends exactly one result, then asks for a repaint.
void run(SheetPreviewRequest request);

// The project the preview job renders: the sheet written to `pdf_path`.
Project job_project(const Project& project, const Path& pdf_path);

// The number the next sheet preview's file will carry.
std::uint64_t next_number();

}  // namespace sheet_preview

}  // namespace corvane
