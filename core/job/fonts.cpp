// The faces a job shows, prepared once and added to every output file.
#include "core/format.hpp"
#include "core/job/job.hpp"

namespace corvane::job {

namespace {

// A face whose subset fails is embedded whole, except one with CFF2
// outlines: no PDF reader draws those, so the job stops rather than print in
// a substitute typeface.
Result<pdf::PreparedFont> prepare(const Font& font, const GlyphChars& glyphs) {
  std::vector<pdf::UsedGlyph> used;
  std::vector<std::uint16_t> ids;
  used.reserve(glyphs.size());
  ids.reserve(glyphs.size());
  for (const auto& [gid, ch] : glyphs) {
    const std::optional<Glyph> glyph = font.glyph(ch);
    used.push_back({gid, ch, glyph ? glyph->advance : 0});
    ids.push_back(gid);
  }
  std::optional<FontSubset> subset = font.subset(ids);
  if (!subset && font::sfnt::has_cff2(font.data, font.key.index)) {
    return Error::message(fmt::format(
        "font file {} has variable CFF2 outlines that could not be written as CFF for embedding", {font.key.path}));
  }
  return pdf::prepare_font(pdf::face_of(font), used, std::move(subset));
}

}  // namespace

Result<std::vector<JobFont>> prepare_fonts(const UsedGlyphs& used, FontDb& fonts, std::stop_token stop) {
  std::vector<JobFont> prepared;
  prepared.reserve(used.size());
  for (const auto& [key, glyphs] : used) {
    if (stop.stop_requested()) return Error{Error::Cancelled{}};
    Result<SharedFont> font = fonts.load_file(key.path, key.index);
    if (!font) return std::move(font).error();
    Result<pdf::PreparedFont> face = prepare(**font, glyphs);
    if (!face) return std::move(face).error();
    prepared.push_back({key, std::move(*face)});
  }
  return prepared;
}

FileFonts embed_fonts(pdf::Document& document, std::span<const JobFont> fonts) {
  FileFonts file;
  for (const JobFont& font : fonts) {
    const std::uint64_t n = file.fonts.size();
    file.fonts.push_back(pdf::embed_font(document, font.prepared, fmt::format("F{}", {n})));
    file.index.emplace(font.key, n);
  }
  return file;
}

}  // namespace corvane::job
