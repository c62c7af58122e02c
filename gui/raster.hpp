// PDF pages turned into pixels for the canvas: the exact previews' regions,
// the template page under the instance, and the page sizes a rasteriser sees.
// Each call opens its own rasteriser context, so calls on different threads
// share nothing and no cache outlives a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane::raster {

// PDF bytes shared with the rasteriser, which reads them in place.
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Straight (not premultiplied) RGBA, rows from the top, stored back to back.
struct Image {
  std::vector<std::uint8_t> rgba;  // width × height × 4 bytes
  std::size_t width = 0;
  std::size_t height = 0;
  bool operator==(const Image&) const = default;
};

// Limits of the pixels-per-point scale of a preview region.
inline constexpr float min_region_scale = 0.05f;
inline constexpr float max_region_scale = 40.0f;

// Region `region` (page space, y upward) of page `page` at `scale` pixels per
// point, clamped to min_region_scale..max_region_scale, on opaque white.
// Failures are message texts ready to show.
Result<Image> render_region(std::span<const std::uint8_t> pdf, std::size_t page, const Rect& region, float scale);

// The template page image of the canvas: the file's page `page` about
// `width_bucket` pixels wide, turned by the template's turn. Failures are
// message texts that the canvas does not show.
Result<Image> render_page(const Path& template_path, std::size_t page, std::uint32_t width_bucket, Rotation turn);

// Each page's size in points as it will be rendered: its visible box, sides
// exchanged for a page the file turns by 90° or 270°. `name` is how a load
// failure names the bytes (a path, "the preview").
Result<std::vector<Size>> page_sizes(const Bytes& pdf, std::string_view name);

// Page `page` at exactly `scale` pixels per point on opaque white.
Result<Image> render_scaled(const Bytes& pdf, std::string_view name, std::size_t page, float scale);

// The template image's pixel width for a canvas showing an instance
// `instance_width` points wide at `zoom` screen pixels per point (the
// canvas's zoom times the screen's content scale): a few fixed steps, so
// that zooming does not rasterise the page again at every step.
std::uint32_t width_bucket(float zoom, double instance_width);

// The image turned clockwise by `turn`; an unturned one is handed back as it
// is, without a copy of its pixels.
Image turned(Image image, Rotation turn);

// Gives the pages a finished rasterisation freed back to the system. The
// allocator keeps freed memory of each thread's arena for reuse, and a
// rasteriser's context and pictures leave tens of megabytes there; call it
// after taking a worker's picture, once the picture is gone. Returns at once:
// the work is done on a thread of its own.
void return_freed_memory();

// Runs return_freed_memory when it goes out of scope, once `armed`: declared
// before a worker's result, so that it runs after the result is destroyed.
struct FreedMemoryReturn {
  bool armed = false;
  FreedMemoryReturn() = default;
  FreedMemoryReturn(const FreedMemoryReturn&) = delete;
  FreedMemoryReturn& operator=(const FreedMemoryReturn&) = delete;
  ~FreedMemoryReturn() {
    if (armed) return_freed_memory();
  }
};

// Premultiplied RGBA bytes as straight RGBA; a fully transparent pixel keeps
// its bytes.
std::vector<std::uint8_t> unpremultiply(std::span<const std::uint8_t> premultiplied);

}  // namespace corvane::raster
