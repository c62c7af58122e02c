/*
 * Shared by the proof and sheet-preview workers: one fixed temporary folder, the page and upward
 * region handed to rasterise, and the text of a file-system error.
 */
#include "gui/preview.hpp"

#include <system_error>

namespace corvane::preview {

std::filesystem::path folder() {
  std::error_code ignored;
  // When no temporary directory is found, the error is dropped and the empty path joins to the
  // relative "corvane-preview".
  return std::filesystem::temp_directory_path(ignored) / "corvane-preview";
}

Result<std::filesystem::path> make_folder() {
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) return Error::message(os_error_text(error.value()));
  auto path = temp / "corvane-preview";
  // Permission bits 0777 less the creation mask: create_directories' default.
  std::filesystem::create_directories(path, error);
  if (error) return Error::message(os_error_text(error.value()));
  return path;
}

std::size_t page_for_side(const Project& project, std::uint8_t side) {
  // Side 1 with duplex on gives page 1; every other case, including a back side on one-sided
  // output, gives page 0.
  return project.output.duplex != Duplex::Off && side == 1 ? 1 : 0;
}

Rect upward(const Rect& region, double page_height) {
  // Example: y 10, height 20 on a page 100 high gives y 70, the region's lower edge.
  return {region.x, page_height - region.y - region.height, region.width, region.height};
}

PreviewResult rasterise(const raster::Bytes& pdf, std::size_t page, const Rect& region, float scale) {
  auto image = raster::render_region(*pdf, page, region, scale);
  if (!image) return image.error().text();
  // pdf is left null here; the caller attaches the bytes it rendered.
  return PreviewImage{std::move(image->rgba), static_cast<std::uint32_t>(image->width),
                      static_cast<std::uint32_t>(image->height), nullptr};
}

std::string failure_text(const Error& error) {
  if (const auto* io = std::get_if<Error::Io>(&error.kind)) return io->source;
  return error.text();
}

}  // namespace corvane::preview
