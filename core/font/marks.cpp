// Where a face sets the combining marks that follow a letter: through the
// shaping library, which applies the face's mark anchors ('GPOS' mark and
// mark-to-mark) and, for a face without them, centres marks on the letter
// by their combining class and the glyphs' outlines.
#include <hb-ot.h>
#include <hb.h>

#include <limits>

#include "core/font/font.hpp"

namespace corvane {

namespace {

// Substitutions are turned off: the glyphs must stay the ones the character
// map gave, which measuring and embedding count on.
constexpr hb_feature_t kept_glyphs[] = {
    {HB_TAG('c', 'c', 'm', 'p'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'o', 'c', 'l'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

struct BufferRelease {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

}  // namespace

void Font::ShapingRelease::operator()(hb_font_t* font) const { hb_font_destroy(font); }

hb_font_t* Font::shaping_font() const {
  if (!shaping_ && data.size() <= std::numeric_limits<unsigned>::max()) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), unsigned(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, key.index);
    shaping_.reset(hb_font_create(face));
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  return shaping_.get();
}

std::optional<std::vector<MarkPlace>> Font::place_marks(std::u32string_view cluster,
                                                        std::span<const std::uint16_t> glyphs) const {
  hb_font_t* font = shaping_font();
  if (!font || cluster.size() != glyphs.size() || cluster.size() > 64) return std::nullopt;
  const std::unique_ptr<hb_buffer_t, BufferRelease> buffer(hb_buffer_create());
  hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(cluster.data()), int(cluster.size()), 0,
                      int(cluster.size()));
  hb_buffer_guess_segment_properties(buffer.get());
  hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
  hb_shape(font, buffer.get(), kept_glyphs, std::size(kept_glyphs));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), &count);
  if (count != glyphs.size()) return std::nullopt;
  for (unsigned i = 0; i < count; ++i) {
    if (info[i].codepoint != glyphs[i]) return std::nullopt;
  }
  std::vector<MarkPlace> places;
  places.reserve(count - 1);
  double pen = position[0].x_advance;
  for (unsigned i = 1; i < count; ++i) {
    places.push_back({(pen + position[i].x_offset) / units_per_em, position[i].y_offset / units_per_em});
    pen += position[i].x_advance;
  }
  return places;
}

std::optional<double> Font::ink_middle(std::uint16_t glyph) const {
  hb_font_t* font = shaping_font();
  hb_glyph_extents_t extents{};
  if (!font || !hb_font_get_glyph_extents(font, glyph, &extents) || extents.width == 0) return std::nullopt;
  return (extents.x_bearing + extents.width * 0.5) / units_per_em;
}

}  // namespace corvane
