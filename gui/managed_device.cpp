/*
 * Stands between MuPDF's interpreter and a target device, turning colours that end up in
 * DeviceCMYK into sRGB through colour_management before forwarding them. Fill and stroke colours
 * of paths, text and image masks are swapped for RGB triples held in each callback's frame. Images
 * and shadings that reach CMYK are decoded or painted into a CMYK pixmap, converted pixel by
 * pixel, and drawn through the target as an RGB image. Groups and mask backdrops in CMYK are
 * switched to RGB, and clips, tiles, layers and flags pass straight through. The area given to
 * new_managed_device bounds the pixmaps of converted shadings.
 */
#include "gui/managed_device.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/colour_management.hpp"

// MuPDF reports failures by longjmp through these callbacks: no frame below
// holds an object with a destructor while MuPDF code runs, and what must be
// freed is freed in fz_always blocks.

namespace corvane::raster {
namespace {

// MuPDF allocates and passes the device as an fz_device pointer; because super is the first
// member, that pointer and a ManagedDevice pointer share one address.
struct ManagedDevice {
  fz_device super;  // first: MuPDF sees a plain device
  fz_device* target;
  // Device pixels; a converted shading is never painted beyond it.
  fz_irect area;
};

// Valid only for devices made by new_managed_device, which is where every callback here is
// installed.
fz_device* target_of(fz_device* dev) { return reinterpret_cast<ManagedDevice*>(dev)->target; }

// Whether colours of `cs` end up as DeviceCMYK: CMYK itself, or an indexed or
// separation space built on it (spot colours with a CMYK alternate).
bool reaches_cmyk(fz_context* ctx, fz_colorspace* cs) {
  // Follows indexed and separation bases at most 8 deep. A null colour space, or one reached after
  // 8 steps, counts as not CMYK.
  for (int depth = 0; cs && depth < 8; ++depth) {
    if (fz_colorspace_is_cmyk(ctx, cs)) return true;
    switch (fz_colorspace_type(ctx, cs)) {
      case FZ_COLORSPACE_INDEXED: cs = cs->u.indexed.base; break;
      case FZ_COLORSPACE_SEPARATION: cs = cs->u.separation.base; break;
      default: return false;
    }
  }
  return false;
}

// The colour as DeviceCMYK components 0..1.
void cmyk_of(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params, float cmyk[4]) {
  // CMYK components are copied as they are; other spaces go through MuPDF's conversion to
  // DeviceCMYK.
  if (fz_colorspace_is_cmyk(ctx, cs)) {
    std::copy(color, color + 4, cmyk);
    return;
  }
  fz_convert_color(ctx, cs, color, fz_device_cmyk(ctx), cmyk, nullptr, params);
}

// A fill or stroke colour as the draw device should get it: CMYK colours are
// written to `rgb` and `cs`/`color` pointed at it; others stay as they are.
void manage_colour(fz_context* ctx, fz_colorspace*& cs, const float*& color, fz_color_params params, float rgb[3]) {
  // A null colour, or one that does not reach CMYK, is left alone. `rgb` lies in the calling
  // callback's frame, which forwards the colour before it returns, so the pointer outlives its
  // use.
  if (!color || !reaches_cmyk(ctx, cs)) return;
  float cmyk[4];
  cmyk_of(ctx, cs, color, params, cmyk);
  const colour_management::Srgb8 shown = colour_management::cmyk_to_srgb8(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
  // The 8-bit result becomes components 0..1.
  for (int i = 0; i < 3; ++i) rgb[i] = float(shown[i]) / 255.0f;
  cs = fz_device_rgb(ctx);
  color = rgb;
}

// One row of premultiplied CMYK(A) to premultiplied RGB(A).
void convert_row(const std::uint8_t* src, std::uint8_t* dst, int width, bool alpha, std::vector<std::uint8_t>& cmyk,
                 std::vector<std::uint8_t>& rgb) {
  if (!alpha) {
    // Without alpha, the samples are 4 bytes per pixel, converted straight into 3.
    colour_management::cmyk_pixels_to_srgb8(src, dst, std::size_t(width));
    return;
  }
  // The profile maps colours, not colours times coverage: divide out the
  // alpha first and multiply it in again after.
  for (int x = 0; x < width; ++x) {
    // With alpha, each pixel is 5 bytes and the last is alpha. Unpremultiplying rounds to nearest:
    // value 64 at alpha 128 gives (16320 + 64) / 128 = 128. A transparent pixel gives 0.
    const std::uint8_t* p = src + x * 5;
    const int a = p[4];
    for (int i = 0; i < 4; ++i) cmyk[std::size_t(x) * 4 + std::size_t(i)] = a ? std::uint8_t(std::min(255, (p[i] * 255 + a / 2) / a)) : 0;
  }
  colour_management::cmyk_pixels_to_srgb8(cmyk.data(), rgb.data(), std::size_t(width));
  for (int x = 0; x < width; ++x) {
    const int a = src[x * 5 + 4];
    // Premultiplied again with rounding, 4 bytes out per pixel: 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100.
    for (int i = 0; i < 3; ++i) dst[x * 4 + i] = std::uint8_t((rgb[std::size_t(x) * 3 + std::size_t(i)] * a + 127) / 255);
    dst[x * 4 + 3] = std::uint8_t(a);
  }
}

// A DeviceCMYK pixmap (with or without alpha, no spots) as a new sRGB one.
fz_pixmap* srgb_pixmap(fz_context* ctx, fz_pixmap* cmyk) {
  const int width = fz_pixmap_width(ctx, cmyk);
  const int height = fz_pixmap_height(ctx, cmyk);
  const bool alpha = fz_pixmap_alpha(ctx, cmyk) != 0;
  fz_pixmap* rgb = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, alpha ? 1 : 0);
  // The new pixmap keeps the old one's place in device space. The caller owns the result.
  rgb->x = cmyk->x;
  rgb->y = cmyk->y;
  const std::ptrdiff_t src_stride = fz_pixmap_stride(ctx, cmyk);
  const std::ptrdiff_t dst_stride = fz_pixmap_stride(ctx, rgb);
  const std::uint8_t* src = fz_pixmap_samples(ctx, cmyk);
  std::uint8_t* dst = fz_pixmap_samples(ctx, rgb);
  // Work rows for unpremultiplied pixels; a vector here is safe, as nothing
  // below can throw a MuPDF exception.
  std::vector<std::uint8_t> cmyk_row(alpha ? std::size_t(width) * 4 : 0);
  std::vector<std::uint8_t> rgb_row(alpha ? std::size_t(width) * 3 : 0);
  // Rows are addressed by each pixmap's stride, not by width times bytes, so padded rows are
  // handled.
  for (int y = 0; y < height; ++y) convert_row(src + y * src_stride, dst + y * dst_stride, width, alpha, cmyk_row, rgb_row);
  return rgb;
}

// The decoded pixels of an image that reaches CMYK, as sRGB; null when the
// decoded pixmap turns out not to be CMYK after all (then the image is drawn
// as it is).
fz_pixmap* srgb_image_pixels(fz_context* ctx, fz_image* image, fz_matrix ctm) {
  fz_pixmap* pixels = nullptr;
  fz_pixmap* rgb = nullptr;
  // fz_var keeps these variables' values valid after a longjmp into fz_always or fz_catch.
  fz_var(pixels);
  fz_var(rgb);
  fz_try(ctx) {
    pixels = fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, nullptr, nullptr);
    // Indexed and separation pixmaps are unpacked to their base, at most 8 times, each step
    // dropping the pixmap it replaces. A result that is not CMYK, or that carries spots, leaves
    // rgb null.
    for (int depth = 0; depth < 8 && !fz_colorspace_is_cmyk(ctx, fz_pixmap_colorspace(ctx, pixels)); ++depth) {
      fz_pixmap* base = nullptr;
      if (fz_colorspace_is_indexed(ctx, fz_pixmap_colorspace(ctx, pixels)))
        base = fz_convert_indexed_pixmap_to_base(ctx, pixels);
      else if (fz_colorspace_is_device_n(ctx, fz_pixmap_colorspace(ctx, pixels)))
        base = fz_convert_separation_pixmap_to_base(ctx, pixels);
      else
        break;
      fz_drop_pixmap(ctx, pixels);
      pixels = base;
    }
    if (fz_colorspace_is_cmyk(ctx, fz_pixmap_colorspace(ctx, pixels)) && fz_pixmap_spots(ctx, pixels) == 0)
      rgb = srgb_pixmap(ctx, pixels);
  }
  // The decoded pixmap is dropped whether or not conversion succeeded; only the sRGB copy goes
  // back.
  fz_always(ctx) fz_drop_pixmap(ctx, pixels);
  fz_catch(ctx) fz_rethrow(ctx);
  return rgb;
}

// Draws `pixels` through the target as an image; drops them.
void fill_pixels(fz_context* ctx, fz_device* target, fz_pixmap* pixels, fz_matrix ctm, float alpha,
                 fz_color_params params, int interpolate) {
  fz_image* image = nullptr;
  fz_var(image);
  fz_try(ctx) {
    // Both the image and the pixels are dropped in fz_always, so the pixels passed in are released
    // on success and on failure alike.
    image = fz_new_image_from_pixmap(ctx, pixels, nullptr);
    image->interpolate = interpolate;
    fz_fill_image(ctx, target, image, ctm, alpha, params);
  }
  fz_always(ctx) {
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pixels);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

// A shading that reaches CMYK, painted in DeviceCMYK within `box` and
// converted as pixels.
fz_pixmap* srgb_shade_pixels(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_color_params params, fz_irect box) {
  fz_pixmap* cmyk = nullptr;
  fz_pixmap* rgb = nullptr;
  fz_var(cmyk);
  fz_var(rgb);
  fz_var(box);
  fz_try(ctx) {
    // With alpha, and cleared to transparent, so pixels the shading leaves uncovered draw nothing.
    cmyk = fz_new_pixmap_with_bbox(ctx, fz_device_cmyk(ctx), box, nullptr, 1);
    fz_clear_pixmap(ctx, cmyk);
    // A shading with a background first fills every pixel with it, converted to CMYK bytes at full
    // alpha. A component of 0.5 becomes 128.
    if (shade->use_background) {
      float background[4];
      cmyk_of(ctx, shade->colorspace, shade->background, params, background);
      std::uint8_t value[5] = {0, 0, 0, 0, 255};
      for (int i = 0; i < 4; ++i) value[i] = std::uint8_t(std::clamp(background[i], 0.0f, 1.0f) * 255 + 0.5f);
      const int w = fz_pixmap_width(ctx, cmyk), h = fz_pixmap_height(ctx, cmyk);
      const std::ptrdiff_t stride = fz_pixmap_stride(ctx, cmyk);
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = fz_pixmap_samples(ctx, cmyk) + y * stride;
        for (int x = 0; x < w; ++x) std::copy(value, value + 5, row + x * 5);
      }
    }
    fz_paint_shade(ctx, shade, nullptr, ctm, cmyk, params, box, nullptr, nullptr);
    rgb = srgb_pixmap(ctx, cmyk);
  }
  fz_always(ctx) fz_drop_pixmap(ctx, cmyk);
  fz_catch(ctx) fz_rethrow(ctx);
  return rgb;
}

// The callbacks: colours in, forwarded to the target.

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, color, params, rgb);
  fz_fill_path(ctx, target_of(dev), path, even_odd, ctm, cs, color, alpha, params);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, color, params, rgb);
  fz_stroke_path(ctx, target_of(dev), path, stroke, ctm, cs, color, alpha, params);
}

void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
  fz_clip_path(ctx, target_of(dev), path, even_odd, ctm, scissor);
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_path(ctx, target_of(dev), path, stroke, ctm, scissor);
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
               const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, color, params, rgb);
  fz_fill_text(ctx, target_of(dev), text, ctm, cs, color, alpha, params);
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, color, params, rgb);
  fz_stroke_text(ctx, target_of(dev), text, stroke, ctm, cs, color, alpha, params);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  fz_clip_text(ctx, target_of(dev), text, ctm, scissor);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_text(ctx, target_of(dev), text, stroke, ctm, scissor);
}

void ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_ignore_text(ctx, target_of(dev), text, ctm);
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params) {
  fz_device* target = target_of(dev);
  // Shadings outside CMYK go straight to the target.
  if (!reaches_cmyk(ctx, shade->colorspace)) {
    fz_fill_shade(ctx, target, shade, ctm, alpha, params);
    return;
  }
  // The shading's bounds are cut to the device area, so an unbounded shading paints only what can
  // be shown. An empty intersection draws nothing.
  const fz_irect box =
      fz_intersect_irect(fz_irect_from_rect(fz_bound_shade(ctx, shade, ctm)), reinterpret_cast<ManagedDevice*>(dev)->area);
  if (fz_is_empty_irect(box)) return;
  fz_pixmap* pixels = srgb_shade_pixels(ctx, shade, ctm, params, box);
  // Maps the unit square of the image onto the box. A box from (10, 20) to (110, 70) gives scales
  // 100 and 50 and offsets 10 and 20.
  const fz_matrix placed{float(box.x1 - box.x0), 0, 0, float(box.y1 - box.y0), float(box.x0), float(box.y0)};
  fill_pixels(ctx, target, pixels, placed, alpha, params, 0);
}

void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params params) {
  fz_device* target = target_of(dev);
  // Only images whose colour space reaches CMYK are decoded here. A null result falls back to
  // drawing the image as given.
  fz_pixmap* pixels = reaches_cmyk(ctx, image->colorspace) ? srgb_image_pixels(ctx, image, ctm) : nullptr;
  if (!pixels) {
    fz_fill_image(ctx, target, image, ctm, alpha, params);
    return;
  }
  // The converted image keeps the original's interpolation setting.
  fill_pixels(ctx, target, pixels, ctm, alpha, params, image->interpolate);
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, color, params, rgb);
  fz_fill_image_mask(ctx, target_of(dev), image, ctm, cs, color, alpha, params);
}

void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
  fz_clip_image_mask(ctx, target_of(dev), image, ctm, scissor);
}

void pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, target_of(dev)); }

void begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* backdrop,
                fz_color_params params) {
  float rgb[3];
  manage_colour(ctx, cs, backdrop, params, rgb);
  // manage_colour swaps the space only when a backdrop is given, so this line covers a CMYK mask
  // without one.
  if (reaches_cmyk(ctx, cs)) cs = fz_device_rgb(ctx);  // a mask without a backdrop colour
  fz_begin_mask(ctx, target_of(dev), area, luminosity, cs, backdrop, params);
}

void end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, target_of(dev)); }

// A group blended in CMYK would take our sRGB back through the naive formula:
// blend in RGB instead.
void begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                 int blendmode, float alpha) {
  if (reaches_cmyk(ctx, cs)) cs = fz_device_rgb(ctx);
  fz_begin_group(ctx, target_of(dev), area, cs, isolated, knockout, blendmode, alpha);
}

void end_group(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, target_of(dev)); }

int begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
               int id) {
  // The target's answer is returned unchanged.
  return fz_begin_tile_id(ctx, target_of(dev), area, view, xstep, ystep, ctm, id);
}

void end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, target_of(dev)); }

void render_flags(fz_context* ctx, fz_device* dev, int set, int clear) {
  fz_render_flags(ctx, target_of(dev), set, clear);
}

void set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* defaults) {
  fz_set_default_colorspaces(ctx, target_of(dev), defaults);
}

void begin_layer(fz_context* ctx, fz_device* dev, const char* name) { fz_begin_layer(ctx, target_of(dev), name); }

void end_layer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, target_of(dev)); }

}  // namespace

fz_device* new_managed_device(fz_context* ctx, fz_device* target, fz_irect area) {
  // Allocates room for the whole struct, so target and area follow the base device in one block.
  // No close or drop callback is set, so the target is left to the caller.
  auto* dev = reinterpret_cast<ManagedDevice*>(fz_new_device_of_size(ctx, sizeof(ManagedDevice)));
  dev->target = target;
  dev->area = area;
  fz_device& d = dev->super;
  d.fill_path = fill_path;
  d.stroke_path = stroke_path;
  d.clip_path = clip_path;
  d.clip_stroke_path = clip_stroke_path;
  d.fill_text = fill_text;
  d.stroke_text = stroke_text;
  d.clip_text = clip_text;
  d.clip_stroke_text = clip_stroke_text;
  d.ignore_text = ignore_text;
  d.fill_shade = fill_shade;
  d.fill_image = fill_image;
  d.fill_image_mask = fill_image_mask;
  d.clip_image_mask = clip_image_mask;
  d.pop_clip = pop_clip;
  d.begin_mask = begin_mask;
  d.end_mask = end_mask;
  d.begin_group = begin_group;
  d.end_group = end_group;
  d.begin_tile = begin_tile;
  d.end_tile = end_tile;
  d.render_flags = render_flags;
  d.set_default_colorspaces = set_default_colorspaces;
  d.begin_layer = begin_layer;
  d.end_layer = end_layer;
  // The same address as dev, since super is its first member.
  return &dev->super;
}

}  // namespace corvane::raster
