// Font subsetting through HarfBuzz's subset plan. The plan decides the new
// glyph numbers: it keeps the components of composite glyphs (an accented
// letter is often built from its base letter and the accent), which a
// renumbering of the requested glyphs alone would leave out.
#include <hb-subset.h>

#include <limits>
#include <memory>

#include "core/font/font.hpp"

namespace corvane {

namespace {

template <class T, void (*destroy)(T*)>
struct Release {
  void operator()(T* object) const { destroy(object); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, Release<hb_blob_t, hb_blob_destroy>>;
using FacePtr = std::unique_ptr<hb_face_t, Release<hb_face_t, hb_face_destroy>>;
using InputPtr = std::unique_ptr<hb_subset_input_t, Release<hb_subset_input_t, hb_subset_input_destroy>>;
using PlanPtr = std::unique_ptr<hb_subset_plan_t, Release<hb_subset_plan_t, hb_subset_plan_destroy>>;

// The PDF draws glyphs by id and never shapes, so the layout tables only cost bytes.
constexpr hb_tag_t dropped_tables[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                       HB_TAG('G', 'D', 'E', 'F')};

InputPtr subset_input(std::span<const std::uint16_t> glyphs) {
  InputPtr input(hb_subset_input_create_or_fail());
  if (!input) return input;
  hb_set_t* kept = hb_subset_input_glyph_set(input.get());
  hb_set_add(kept, 0);
  for (std::uint16_t glyph : glyphs) hb_set_add(kept, glyph);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t table : dropped_tables) hb_set_add(dropped, table);
  return input;
}

// New ids are dense, so walking them finds every kept glyph.
std::map<std::uint16_t, std::uint16_t> glyph_map_of(const hb_subset_plan_t* plan) {
  const hb_map_t* new_to_old = hb_subset_plan_new_to_old_glyph_mapping(plan);
  const unsigned count = hb_map_get_population(new_to_old);
  std::map<std::uint16_t, std::uint16_t> map;
  for (unsigned new_id = 0; new_id < count && new_id <= 0xFFFF; ++new_id) {
    const hb_codepoint_t old_id = hb_map_get(new_to_old, new_id);
    if (old_id != HB_MAP_VALUE_INVALID && old_id <= 0xFFFF) map[std::uint16_t(old_id)] = std::uint16_t(new_id);
  }
  return map;
}

}  // namespace

std::optional<FontSubset> Font::subset(std::span<const std::uint16_t> glyphs) const {
  if (data.size() > std::numeric_limits<unsigned>::max()) return std::nullopt;
  BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(data.data()), unsigned(data.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  FacePtr source(hb_face_create(blob.get(), key.index));
  InputPtr input = subset_input(glyphs);
  if (!input) return std::nullopt;
  PlanPtr plan(hb_subset_plan_create_or_fail(source.get(), input.get()));
  if (!plan) return std::nullopt;
  FacePtr result(hb_subset_plan_execute_or_fail(plan.get()));
  if (!result) return std::nullopt;
  BlobPtr program(hb_face_reference_blob(result.get()));
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(program.get(), &length);
  if (length == 0) return std::nullopt;
  return FontSubset{
      .program = std::vector<std::uint8_t>(bytes, bytes + length),
      .glyph_map = glyph_map_of(plan.get()),
  };
}

}  // namespace corvane
