#include "gui/raster.hpp"

#include <mupdf/fitz.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/pdf/crop.hpp"
#include "core/threads.hpp"
#include "gui/colour_management.hpp"
#include "gui/managed_device.hpp"

namespace corvane::raster {
namespace {

constexpr std::string_view preview_name = "the preview";
constexpr float min_template_scale = 0.05f;
constexpr float max_template_scale = 12.0f;
constexpr std::uint32_t width_buckets[] = {256, 384, 512, 768, 1024, 1536, 2048};
constexpr std::uint32_t widest_bucket = 3072;
// MuPDF counts a pixmap's row bytes and sample bytes in int.
constexpr std::size_t max_pixel_side = 1 << 16;
constexpr std::size_t max_pixels = (std::size_t(1) << 29) - 1;

// MuPDF prints repairs and failures on standard error unless told otherwise;
// the failures that matter reach us as its caught message.
void ignore_message(void*, const char*) {}

struct ContextDrop {
  void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDrop>;

struct DocumentDrop {
  fz_context* ctx;
  void operator()(fz_document* doc) const { fz_drop_document(ctx, doc); }
};
using DocumentPtr = std::unique_ptr<fz_document, DocumentDrop>;

struct PageDrop {
  fz_context* ctx;
  void operator()(fz_page* page) const { fz_drop_page(ctx, page); }
};
using PagePtr = std::unique_ptr<fz_page, PageDrop>;

// The bridges below hold MuPDF's setjmp-based exceptions: each keeps one try
// block with nothing but plain pointers in reach, and reports a failure as a
// null or empty result, the reason staying in fz_caught_message.

fz_document* open_document(fz_context* ctx, const std::uint8_t* data, std::size_t size) {
  fz_stream* stream = nullptr;
  fz_document* doc = nullptr;
  fz_var(stream);
  fz_var(doc);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    stream = fz_open_memory(ctx, data, size);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
  }
  fz_always(ctx) fz_drop_stream(ctx, stream);
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    return nullptr;
  }
  return doc;
}

// Whether the document stays locked after MuPDF tried the empty password.
bool needs_password(fz_context* ctx, fz_document* doc) {
  int locked = 1;
  fz_var(locked);
  fz_try(ctx) locked = fz_needs_password(ctx, doc);
  fz_catch(ctx) return true;
  return locked != 0;
}

// -1 when the page tree cannot be read.
int count_pages(fz_context* ctx, fz_document* doc) {
  int count = -1;
  fz_var(count);
  fz_try(ctx) count = fz_count_pages(ctx, doc);
  fz_catch(ctx) return -1;
  return count;
}

std::optional<fz_rect> page_bounds(fz_context* ctx, fz_document* doc, int index) {
  fz_page* page = nullptr;
  std::optional<fz_rect> bounds;
  fz_var(page);
  fz_var(bounds);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    bounds = fz_bound_page(ctx, page);
  }
  fz_always(ctx) fz_drop_page(ctx, page);
  fz_catch(ctx) return std::nullopt;
  return bounds;
}

fz_page* load_page(fz_context* ctx, fz_document* doc, int index) {
  fz_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) page = fz_load_page(ctx, doc, index);
  fz_catch(ctx) return nullptr;
  return page;
}

// The page's pixels at `scale`, as MuPDF rounds the scaled page box.
std::optional<fz_irect> pixel_box(fz_context* ctx, fz_page* page, float scale) {
  std::optional<fz_irect> box;
  fz_var(box);
  fz_try(ctx) box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), fz_scale(scale, scale)));
  fz_catch(ctx) return std::nullopt;
  return box;
}

// Draws the page on opaque white into `samples`, premultiplied RGBA rows of
// exactly the box's width × 4 bytes, through the colour-managed device when
// the CMYK profile is there.
bool draw_page(fz_context* ctx, fz_page* page, float scale, fz_irect box, unsigned char* samples) {
  fz_pixmap* pixmap = nullptr;
  fz_device* draw = nullptr;
  fz_device* managed = nullptr;
  fz_var(pixmap);
  fz_var(draw);
  fz_var(managed);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), box, nullptr, 1, samples);
    fz_clear_pixmap_with_value(ctx, pixmap, 255);  // alpha too: opaque white
    draw = fz_new_draw_device(ctx, fz_identity, pixmap);
    if (colour_management::managed()) managed = new_managed_device(ctx, draw, box);
    fz_run_page(ctx, page, managed ? managed : draw, fz_scale(scale, scale), nullptr);
    if (managed) fz_close_device(ctx, managed);
    fz_close_device(ctx, draw);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, managed);
    fz_drop_device(ctx, draw);
    fz_drop_pixmap(ctx, pixmap);  // the samples stay ours
  }
  fz_catch(ctx) return false;
  return true;
}

std::string caught(fz_context* ctx) { return fz_caught_message(ctx); }

Error out_of_range(std::size_t page, std::size_t count) {
  return Error::message(fmt::format("page {} is out of range ({} pages)", {std::uint64_t(page), std::uint64_t(count)}));
}

Error page_failure(std::string_view what, std::size_t page, std::string reason) {
  return Error::message(fmt::format("page {} could not be {}: {}", {std::uint64_t(page), what, reason}));
}

// A PDF open in a context of its own. MuPDF reads the bytes in place, so they
// are kept for as long as the document.
class OpenPdf {
public:
  static Result<OpenPdf> open(Bytes bytes, std::string_view name) {
    ContextPtr ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    if (!ctx) return not_readable(name, "out of memory");
    fz_set_warning_callback(ctx.get(), ignore_message, nullptr);
    fz_set_error_callback(ctx.get(), ignore_message, nullptr);
    DocumentPtr doc(open_document(ctx.get(), bytes->data(), bytes->size()), DocumentDrop{ctx.get()});
    if (!doc) return not_readable(name, caught(ctx.get()));
    if (needs_password(ctx.get(), doc.get())) return not_readable(name, "decryption (password-protected file)");
    const int count = count_pages(ctx.get(), doc.get());
    if (count < 0) return not_readable(name, caught(ctx.get()));
    return OpenPdf(std::move(bytes), std::move(ctx), std::move(doc), std::size_t(count));
  }

  std::size_t page_count() const { return count_; }

  // The page's rendered size in points; the page must be in range.
  Result<Size> page_size(std::size_t page) const {
    const std::optional<fz_rect> bounds = page_bounds(ctx_.get(), doc_.get(), int(page));
    if (!bounds) return page_failure("read", page, caught(ctx_.get()));
    return Size{double(bounds->x1) - bounds->x0, double(bounds->y1) - bounds->y0};
  }

  // The page's size, refusing what cannot give a picture.
  Result<Size> drawable_size(std::size_t page) const {
    if (page >= count_) return out_of_range(page, count_);
    Result<Size> size = page_size(page);
    if (size.ok() && !(size->width > 0 && size->height > 0)) return Error::message("page has no area");
    return size;
  }

  // MuPDF draws straight into the image's bytes. Everything lands on opaque
  // white, so every pixel stays opaque and its premultiplied bytes are
  // already straight.
  Result<Image> render(std::size_t page, float scale) const {
    const PagePtr loaded(load_page(ctx_.get(), doc_.get(), int(page)), PageDrop{ctx_.get()});
    if (!loaded) return page_failure("rendered", page, caught(ctx_.get()));
    const std::optional<fz_irect> box = pixel_box(ctx_.get(), loaded.get(), scale);
    if (!box) return page_failure("rendered", page, caught(ctx_.get()));
    const std::size_t width = std::size_t(std::max(0, box->x1 - box->x0));
    const std::size_t height = std::size_t(std::max(0, box->y1 - box->y0));
    if (width > max_pixel_side || height > max_pixel_side || width * height > max_pixels)
      return page_failure("rendered", page, "the picture would be too large");
    Image image{{}, width, height};
    try {
      image.rgba.resize(width * height * 4);
    } catch (const std::bad_alloc&) {
      return page_failure("rendered", page, "out of memory");
    }
    if (!draw_page(ctx_.get(), loaded.get(), scale, *box, image.rgba.data()))
      return page_failure("rendered", page, caught(ctx_.get()));
    return image;
  }

private:
  Bytes bytes_;
  ContextPtr ctx_;
  DocumentPtr doc_;
  std::size_t count_;

  OpenPdf(Bytes bytes, ContextPtr ctx, DocumentPtr doc, std::size_t count)
      : bytes_(std::move(bytes)), ctx_(std::move(ctx)), doc_(std::move(doc)), count_(count) {}

  static Error not_readable(std::string_view name, std::string_view reason) {
    return Error::message(fmt::format("{} is not a readable PDF: {}", {name, reason}));
  }
};

Result<Image> render_checked(const OpenPdf& pdf, std::size_t page, float scale) {
  const Result<Size> size = pdf.drawable_size(page);
  if (!size) return size.error();
  return pdf.render(page, scale);
}

// NaN falls to the floor, so that a broken zoom still draws something small.
float clamped(float scale, float low, float high) {
  if (!(scale >= low)) return low;
  return std::min(scale, high);
}

// Width and height print in the failure text, so infinite ones are refused
// with it; a region placed at a non-finite point has no picture either.
bool has_area(const Rect& region) {
  return region.width > 0 && region.height > 0 && std::isfinite(region.width) && std::isfinite(region.height) &&
         std::isfinite(region.x) && std::isfinite(region.y);
}

std::array<std::size_t, 2> turned_position(std::size_t x, std::size_t y, std::size_t w, std::size_t h, Rotation turn) {
  switch (turn) {
    case Rotation::R90: return {h - 1 - y, x};
    case Rotation::R180: return {w - 1 - x, h - 1 - y};
    case Rotation::R270: return {y, w - 1 - x};
    case Rotation::R0: break;
  }
  return {x, y};
}

// The alpha bytes of two RGBA pixels read as one word, in either byte order.
constexpr std::uint64_t pair_alpha_mask =
    std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0, 0, 0, 255, 0, 0, 0, 255});

void unpremultiply_pixel(std::uint8_t* rgba) {
  const std::uint8_t alpha = rgba[3];
  if (alpha == 0) return;
  const float factor = 255.0f / float(alpha);
  for (int channel = 0; channel < 3; ++channel) {
    const auto value = std::uint32_t(float(rgba[channel]) * factor + 0.5f);
    rgba[channel] = std::uint8_t(std::min<std::uint32_t>(255, value));
  }
}

}  // namespace

Result<Image> render_region(std::span<const std::uint8_t> pdf, std::size_t page, const Rect& region, float scale) {
  if (!has_area(region)) {
    return Error::message(fmt::format("a region {} x {} has no picture in it", {region.width, region.height}));
  }
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  Result<std::string> cropped = pdf::crop_page(text, page, region);
  if (!cropped) return cropped.error();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(cropped->begin(), cropped->end());
  const Result<OpenPdf> opened = OpenPdf::open(std::move(bytes), preview_name);
  if (!opened) return opened.error();
  return render_checked(*opened, page, clamped(scale, min_region_scale, max_region_scale));
}

Result<Image> render_page(const Path& template_path, std::size_t page, std::uint32_t width_bucket, Rotation turn) {
  Result<std::vector<std::uint8_t>> read = files::read_whole(template_path);
  if (!read) return read.error();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(read).value());
  const Result<OpenPdf> opened = OpenPdf::open(std::move(bytes), template_path);
  if (!opened) return opened.error();
  const Result<Size> size = opened->drawable_size(page);
  if (!size) return size.error();
  const float scale = clamped(float(width_bucket / size->width), min_template_scale, max_template_scale);
  Result<Image> image = opened->render(page, scale);
  if (!image) return image.error();
  return turned(std::move(*image), turn);
}

Result<std::vector<Size>> page_sizes(const Bytes& pdf, std::string_view name) {
  const Result<OpenPdf> opened = OpenPdf::open(pdf, name);
  if (!opened) return opened.error();
  std::vector<Size> sizes;
  sizes.reserve(opened->page_count());
  for (std::size_t page = 0; page < opened->page_count(); ++page) {
    Result<Size> size = opened->page_size(page);
    if (!size) return size.error();
    sizes.push_back(*size);
  }
  return sizes;
}

Result<Image> render_scaled(const Bytes& pdf, std::string_view name, std::size_t page, float scale) {
  const Result<OpenPdf> opened = OpenPdf::open(pdf, name);
  if (!opened) return opened.error();
  return render_checked(*opened, page, scale);
}

std::uint32_t width_bucket(float zoom, double instance_width) {
  // max() with 1 first: a NaN product gives the narrowest bucket.
  const double target = std::trunc(std::max(1.0, double(zoom) * instance_width));
  for (const std::uint32_t bucket : width_buckets) {
    if (bucket >= target) return bucket;
  }
  return widest_bucket;
}

Image turned(Image image, Rotation turn) {
  if (turn == Rotation::R0) return image;
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  const bool quarter = turn == Rotation::R90 || turn == Rotation::R270;
  Image out{std::vector<std::uint8_t>(image.rgba.size()), quarter ? h : w, quarter ? w : h};
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const auto [tx, ty] = turned_position(x, y, w, h, turn);
      std::memcpy(&out.rgba[(ty * out.width + tx) * 4], &image.rgba[(y * w + x) * 4], 4);
    }
  }
  return out;
}

void return_freed_memory() {
#if defined(__GLIBC__)
  // Trimming walks every arena and takes up to tens of milliseconds, so it
  // runs beside the GUI thread. One at a time: memory freed while one runs is
  // given back by the next.
  static std::atomic<bool> trimming{false};
  if (trimming.exchange(true)) return;
  const int refused = threads::start_detached([] {
    malloc_trim(0);
    trimming = false;
  });
  // No thread: the memory is given back by a later call, not at a frame's cost.
  if (refused != 0) trimming = false;
#endif
}

std::vector<std::uint8_t> unpremultiply(std::span<const std::uint8_t> premultiplied) {
  std::vector<std::uint8_t> straight(premultiplied.begin(), premultiplied.end());
  // A page on opaque white is opaque throughout, and opaque pixels are
  // already straight: the copy is looked over two pixels to a word, and only
  // pairs with another alpha are divided.
  const std::size_t pixels = straight.size() / 4;
  std::size_t pixel = 0;
  for (; pixel + 2 <= pixels; pixel += 2) {
    std::uint64_t pair;
    std::memcpy(&pair, &straight[pixel * 4], sizeof pair);
    if ((pair & pair_alpha_mask) == pair_alpha_mask) continue;
    unpremultiply_pixel(&straight[pixel * 4]);
    unpremultiply_pixel(&straight[pixel * 4 + 4]);
  }
  if (pixel < pixels) unpremultiply_pixel(&straight[pixel * 4]);
  return straight;
}

}  // namespace corvane::raster
