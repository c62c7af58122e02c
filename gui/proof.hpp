// The instance proof: one instance rendered by the export's own job into a
// temporary PDF on a worker thread, its wanted region rasterised and sent back
// with the PDF, so that a later change of zoom or scroll only rasterises again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"
#include "gui/preview.hpp"

namespace corvane {

struct ProofRequest {
  Project project;                       // the document's, copied when asked
  std::optional<std::size_t> omit_block;  // dragged or edited in place: drawn live instead
  std::uint64_t revision = 0;            // for the canvas's bookkeeping only
  std::uint64_t record = 0;
  bool use_data = false;
  std::uint8_t side = 0;  // 0 front, 1 back
  Rect region;            // instance points from the top-left corner, y down
  float scale = 1;        // pixels per point
  platform::Sender<PreviewResult> reply;
  platform::Waker context;
  double instance_width = 0;
  double instance_height = 0;
  raster::Bytes cached_pdf;  // set: nothing is rendered
  // The record's front template page when the pages follow the record
  // number: the job is pinned to it and embeds that page alone rather than
  // every page the whole data would use (a proof on a 200-page template
  // carried all 200).
  std::optional<std::uint64_t> template_page;
};

namespace proof {

// The thread's body: only runs the request.
void thread_entry(ProofRequest request);

// Sends exactly one result on the request's channel, then asks for a repaint.
void run(ProofRequest request);

// One field of the placeholder data file, quoted when it holds a comma, a
// double quote or a line feed.
std::string csv_field(std::string_view text);

// The project the proof job renders: one instance on a sheet of its own size
// written to `pdf_path`, the omitted block left out.
Project job_project(const ProofRequest& request, const Path& pdf_path);

// The front template page of `record` when the template's pages cycle with
// the record number and the template has `pages` pages; none otherwise.
std::optional<std::uint64_t> cycled_front_page(const Project& project, std::uint64_t pages, std::uint64_t record);

// The placeholder names of the blocks, block by block, each block's in sorted
// order, each name once; "Column" when there are none.
std::vector<std::string> placeholder_names(const Project& project);

// The placeholder data file: the names as header, each shown as itself
// between double braces as the one record.
std::string placeholder_csv(const std::vector<std::string>& names);

// The number the next proof's files will carry.
std::uint64_t next_number();

}  // namespace proof

}  // namespace corvane
