// Font subsetting through HarfBuzz's subset plan. The plan decides the new
// glyph numbers: it keeps the components of composite glyphs (an accented
// letter is often built from its base letter and the accent), which a
// renumbering of the requested glyphs alone would leave out.
//
// A variable face is subset at its default instance: every axis pinned, so
// that the variation tables go. CFF2 outlines, which HarfBuzz keeps as CFF2,
// are then written as CFF, the form PDF readers draw.
#include <hb-ot.h>
#include <hb-subset.h>

#include <limits>
#include <memory>

#include "core/font/cff2.hpp"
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

constexpr hb_tag_t cff2_tag = HB_TAG('C', 'F', 'F', '2');
constexpr hb_tag_t cff_tag = HB_TAG('C', 'F', 'F', ' ');

// The PDF draws glyphs by id and never shapes, so the layout tables only cost bytes.
constexpr hb_tag_t dropped_tables[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                       HB_TAG('G', 'D', 'E', 'F')};

// Every axis at its default; false when HarfBuzz cannot pin one.
bool pin_axes(hb_subset_input_t* input, hb_face_t* face) {
  const unsigned count = hb_ot_var_get_axis_count(face);
  std::vector<hb_ot_var_axis_info_t> axes(count);
  unsigned read = count;
  hb_ot_var_get_axis_infos(face, 0, &read, axes.data());
  for (unsigned i = 0; i < read; ++i) {
    if (!hb_subset_input_pin_axis_to_default(input, face, axes[i].tag)) return false;
  }
  return true;
}

InputPtr subset_input(hb_face_t* face, std::span<const std::uint16_t> glyphs) {
  InputPtr input(hb_subset_input_create_or_fail());
  if (!input || !pin_axes(input.get(), face)) return nullptr;
  hb_set_t* kept = hb_subset_input_glyph_set(input.get());
  hb_set_add(kept, 0);
  for (std::uint16_t glyph : glyphs) hb_set_add(kept, glyph);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t table : dropped_tables) hb_set_add(dropped, table);
  return input;
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
  BlobPtr table(hb_face_reference_table(face, tag));
  return hb_blob_get_length(table.get()) > 0;
}

// The subsetter leaves out a table it cannot subset and still succeeds; a
// program without the outlines its face has would draw nothing. TrueType
// outlines are known by their 'loca', since glyphs without contours leave
// 'glyf' empty.
bool keeps_outlines(hb_face_t* source, hb_face_t* subset) {
  const std::pair<hb_tag_t, hb_tag_t> outlines[] = {
      {HB_TAG('g', 'l', 'y', 'f'), HB_TAG('l', 'o', 'c', 'a')}, {cff_tag, cff_tag}, {cff2_tag, cff2_tag}};
  for (const auto& [in_source, in_subset] : outlines) {
    if (has_table(source, in_source) && !has_table(subset, in_subset)) return false;
  }
  return true;
}

// The subset as it is embedded: with the outlines of its face, CFF2 ones
// written as CFF. Nothing when they were lost or do not convert.
FacePtr embeddable(FacePtr subset, hb_face_t* source, std::string_view name) {
  if (!subset) return nullptr;
  // Read back from its bytes: the face the subsetter returns lists no table tags.
  BlobPtr program(hb_face_reference_blob(subset.get()));
  FacePtr face(hb_face_create(program.get(), 0));
  if (!keeps_outlines(source, face.get())) return nullptr;
  BlobPtr cff2(hb_face_reference_table(face.get(), cff2_tag));
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(cff2.get(), &length);
  if (length == 0) return subset;
  const std::optional<std::vector<std::uint8_t>> cff =
      font::cff2::to_cff(font::cff2::Bytes(reinterpret_cast<const std::uint8_t*>(bytes), length), name);
  if (!cff || cff->size() > std::numeric_limits<unsigned>::max()) return nullptr;

  FacePtr rebuilt(hb_face_builder_create());
  unsigned tag_count = hb_face_get_table_tags(face.get(), 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(tag_count);
  hb_face_get_table_tags(face.get(), 0, &tag_count, tags.data());
  for (hb_tag_t tag : tags) {
    if (tag == cff2_tag) continue;
    BlobPtr table(hb_face_reference_table(face.get(), tag));
    if (!hb_face_builder_add_table(rebuilt.get(), tag, table.get())) return nullptr;
  }
  BlobPtr converted(hb_blob_create(reinterpret_cast<const char*>(cff->data()), unsigned(cff->size()),
                                   HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
  if (!hb_face_builder_add_table(rebuilt.get(), cff_tag, converted.get())) return nullptr;
  return rebuilt;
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
  InputPtr input = subset_input(source.get(), glyphs);
  if (!input) return std::nullopt;
  PlanPtr plan(hb_subset_plan_create_or_fail(source.get(), input.get()));
  if (!plan) return std::nullopt;
  FacePtr result = embeddable(FacePtr(hb_subset_plan_execute_or_fail(plan.get())), source.get(), postscript_name);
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
