// The faces a job shows, prepared once and added to every output file.
#include "core/format.hpp"
#include "core/job/job.hpp"

namespace corvane::job {

namespace {

pdf::PreparedFont prepare(const Font& font, const GlyphChars& glyphs) {
  std::vector<pdf::UsedGlyph> used;
  std::vector<std::uint16_t> ids;
  used.reserve(glyphs.size());
  ids.reserve(glyphs.size());
  for (const auto& [gid, ch] : glyphs) {
    const std::optional<Glyph> glyph = font.glyph(ch);
    used.push_back({gid, ch, glyph ? glyph->advance : 0});
    ids.push_back(gid);
  }
  return pdf::prepare_font(pdf::face_of(font), used, font.subset(ids));
}

}  // namespace

Result<std::vector<JobFont>> prepare_fonts(const UsedGlyphs& used, FontDb& fonts) {
  std::vector<JobFont> prepared;
  prepared.reserve(used.size());
  for (const auto& [key, glyphs] : used) {
    Result<SharedFont> font = fonts.load_file(key.path, key.index);
    if (!font) return std::move(font).error();
    prepared.push_back({key, prepare(**font, glyphs)});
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
