#include "core/job/draw_symbols.hpp"

#include <algorithm>

#include "core/barcode.hpp"
#include "core/job/passes.hpp"
#include "core/pdf/content.hpp"

namespace corvane::job {

namespace {

// Unlike a barcode's, a picture's leftover may be negative: a filled picture
// overhangs its block, on both sides alike when centred.
double align_offset(double leftover, HAlign align) {
  switch (align) {
    case HAlign::Left:
    case HAlign::Justify: return 0;
    case HAlign::Center: return leftover * 0.5;
    case HAlign::Right: return leftover;
  }
  return 0;
}

double align_offset(double leftover, VAlign align) {
  switch (align) {
    case VAlign::Top: return 0;
    case VAlign::Middle: return leftover * 0.5;
    case VAlign::Bottom: return leftover;
  }
  return 0;
}

// Where the picture lies inside its block, from the block's top-left corner,
// y downward; empty for a picture or a block without area.
Rect picture_box(const ImageRef& ref, double w, double h, double pw, double ph) {
  if (!(pw > 0) || !(ph > 0) || !(w > 0) || !(h > 0)) return {};
  double dw = w;
  double dh = h;
  if (ref.fit != ImageFit::Stretch) {
    const double s = ref.fit == ImageFit::Fit ? std::min(w / pw, h / ph) : std::max(w / pw, h / ph);
    dw = s * pw;
    dh = s * ph;
  }
  return {align_offset(w - dw, ref.align_h), align_offset(h - dh, ref.align_v), dw, dh};
}

bool one_band(std::span<const Rect> bars) {
  for (const Rect& bar : bars) {
    if (bar.y != bars.front().y || bar.height != bars.front().height) return false;
  }
  return true;
}

// The bars from the block's top-left corner, y upward. Bars that share one
// band, as most linear symbols' do, are drawn in the band's own units, one
// high, which writes each bar's height and place once instead of per bar.
void append_bars(std::string& out, std::span<const Rect> bars, double left, double top) {
  if (bars.size() > 1 && bars.front().height > 0 && one_band(bars)) {
    const Rect& band = bars.front();
    pdf::append_ops(out, "1 0 0 {} 0 {} cm\n", {band.height, (top - band.y) - band.height});
    for (const Rect& bar : bars) pdf::append_rect(out, bar.x - left, 0, bar.width, 1);
    return;
  }
  for (const Rect& bar : bars) pdf::append_rect(out, bar.x - left, (top - bar.y) - bar.height, bar.width, bar.height);
}

Error block_error(const Block& block, std::uint64_t record, Error error) {
  if (const auto* encode = std::get_if<Error::BarcodeEncode>(&error.kind)) {
    return Error{Error::BlockBarcode{block.id, record, encode->kind, encode->message}};
  }
  return error;
}

}  // namespace

void append_picture(std::string& out, const Block& block, const EmbeddedPicture& picture, const CellPlace& cell) {
  const ImageRef& ref = *block.image;
  const double w = block.rect.width;
  const double h = block.rect.height;
  const Rect box = picture_box(ref, w, h, picture.width, picture.height);
  out += "q\n";
  append_block_transform(out, block, block.rect.x, block.rect.y, cell.x, cell.top);
  if (ref.fit == ImageFit::Fill) pdf::append_ops(out, "0 {} {} {} re W n\n", {-h, w, h});
  pdf::append_ops(out, "{} 0 0 {} {} {} cm\n/", {box.width, box.height, box.x, -(box.height + box.y)});
  out += picture.name;
  out += " Do\nQ\n";
}

Status append_barcode(std::string& out, const Block& block, std::span<const Line> lines, const TextFonts& fonts,
                      const CellPlace& cell, Warnings& warnings) {
  Result<RenderedBarcode> rendered = barcode::render_block(block, barcode_payload(lines));
  if (!rendered) return block_error(block, cell.record, std::move(rendered).error());
  out += "q\n";
  pdf::append_fill_color(out, block.color);
  out += '\n';
  append_block_transform(out, block, block.rect.x, block.rect.y, cell.x, cell.top);
  append_bars(out, rendered->barcode.bars, block.rect.x, block.rect.y);
  out += "f\nQ\n";
  if (!rendered->text_block) return {};
  return append_text(out, *rendered->text_block, barcode::text_lines(*rendered), fonts, block, cell, warnings);
}

}  // namespace corvane::job
