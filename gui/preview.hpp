// What the proof and sheet-preview workers hand back to the canvas, and the
// steps the two share: the temporary folder, the page and region handed to the
// rasteriser, and the text of a file-system failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"
#include "gui/raster.hpp"

namespace corvane {

// A worker's picture: straight RGBA, rows from the top down.
struct PreviewImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The PDF just rendered, kept by the canvas to rasterise again; null when
  // the request brought one.
  raster::Bytes pdf;
};

// A picture, or the text of why there is none.
using PreviewResult = std::variant<PreviewImage, std::string>;

namespace preview {

// "corvane-preview" in the system's temporary directory.
std::filesystem::path folder();
// Creates the folder with any missing parents; a failure is its message text.
Result<std::filesystem::path> make_folder();

// The page of the rendered file that shows `side`: the back is the second
// page only when the output is two-sided.
std::size_t page_for_side(const Project& project, std::uint8_t side);

// A region measured down from the top of a page `page_height` high, as the
// rasteriser measures it: up from the bottom.
Rect upward(const Rect& region, double page_height);

// The region of `pdf` as pixels, or the rasteriser's message.
PreviewResult rasterise(const raster::Bytes& pdf, std::size_t page, const Rect& region, float scale);

// What a file-system failure says: the system's message, " (os error N)".
std::string failure_text(const Error& error);

}  // namespace preview

}  // namespace corvane
