/*
 * Builds shared Font objects from a file's bytes. `load` parses the requested face, takes its
 * PostScript and family names and derives its metrics in em. `FontDb::load_file` caches faces by
 * key and lets the faces of one file share a single read of its bytes while any of them lives.
 * Glyph and kerning answers are computed once per character or pair and then cached on the face.
 */
#include "core/font/font.hpp"
#include "core/files.hpp"

#include <filesystem>

namespace corvane {

namespace {

namespace sfnt = font::sfnt;

// Only the characters a PDF name and the PostScript conventions allow.
std::string postscript_name(const sfnt::Face& face) {
  // Name id 6 is used, or name id 4 when 6 is absent. Only ASCII letters, digits, '+' and '-' are
  // kept, so "My Font-Bold" becomes "MyFont-Bold". A name with nothing left falls back to the
  // fixed name.
  auto name = sfnt::name_string(face, 6);
  if (!name) name = sfnt::name_string(face, 4);
  std::string kept;
  for (char c : name.value_or("")) {
    const bool ascii_alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (ascii_alnum || c == '+' || c == '-') kept += c;
  }
  return kept.empty() ? "EmbeddedFont" : kept;
}

void derive_metrics(Font& font) {
  const sfnt::Face& face = font.face;
  // Every metric is divided by units_per_em. For example, with 2048 units an ascender of 1854
  // gives about 0.905 em.
  const double em = face.units_per_em;
  font.units_per_em = em;
  font.ascent = face.ascender / em;
  font.descent = face.descender / em;
  const auto cap = sfnt::cap_height(face);
  // When no cap height or 'post' values are found, fixed defaults stand in: cap height 0.7 em,
  // angle 0, underline at −0.1 em and 0.05 em thick.
  font.cap_height = cap ? *cap / em : 0.7;
  // With 2048 units, an x_max of 2000 becomes 2000 × 1000 / 2048 ≈ 976.6.
  font.bbox = {face.x_min * 1000 / em, face.y_min * 1000 / em, face.x_max * 1000 / em, face.y_max * 1000 / em};
  const auto post = sfnt::post(face);
  font.italic_angle = post ? post->italic_angle : 0;
  font.underline_position = post ? post->underline_position / em : -0.1;
  font.underline_thickness = post ? post->underline_thickness / em : 0.05;
  font.monospaced = post && post->fixed_pitch;
  const sfnt::Style style = sfnt::style(face);
  font.bold = style.bold;
  font.italic = style.italic;
}

}  // namespace

// Paths are compared as std::filesystem paths, component by component. Only equal paths fall
// through to the face index.
std::strong_ordering FontKey::operator<=>(const FontKey& other) const {
  const int order = std::filesystem::path(path).compare(std::filesystem::path(other.path));
  if (order != 0) return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return index <=> other.index;
}

std::optional<Glyph> Font::glyph(char32_t ch) const {
  // Misses are cached too, so a character that no map covers costs one lookup. A glyph without an
  // advance gets 0.
  if (const auto cached = glyph_cache_.find(ch); cached != glyph_cache_.end()) return cached->second;
  std::optional<Glyph> answer;
  if (const auto id = sfnt::glyph_index(face, ch)) {
    answer = Glyph{*id, sfnt::advance(face, *id).value_or(0) / units_per_em};
  }
  glyph_cache_.emplace(ch, answer);
  return answer;
}

double Font::kern(std::uint16_t left, std::uint16_t right) const {
  // Both ids pack into one key: left 3 and right 7 give 0x00030007.
  const std::uint32_t pair = std::uint32_t(left) << 16 | right;
  if (const auto cached = kern_cache_.find(pair); cached != kern_cache_.end()) return cached->second;
  const double value = sfnt::kerning(face, left, right).value_or(0) / units_per_em;
  kern_cache_.emplace(pair, value);
  return value;
}

// A cached key returns at once. Otherwise the bytes are reused while some face of the file still
// holds them. Once all those faces are gone, the file is read again, and the entry records the new
// bytes and the file id.
Result<SharedFont> FontDb::load_file(const Path& path, std::uint32_t index) {
  FontKey key{path, index};
  if (const auto cached = cache_.find(key); cached != cache_.end()) return cached->second;
  // operator[] makes an empty entry on first use; its expired pointer forces a read.
  FileRead& read = files_read_[path];
  FontFile file = read.bytes.lock();
  if (!file) {
    const Result<files::ReadFile> opened = files::open_regular(path);
    if (!opened) return opened.error();
    auto data = files::read_whole(*opened, path);
    if (!data) return std::move(data).error();
    file = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
    read = FileRead{file, opened->id()};
  }
  auto font = font::load(std::move(file), key, read.read_from);
  // Only successful parses are cached, so a face that fails is parsed again on the next request.
  if (font) cache_.emplace(std::move(key), *font);
  return font;
}

namespace font {

Result<SharedFont> load(std::vector<std::uint8_t> data, FontKey key) {
  return load(std::make_shared<const std::vector<std::uint8_t>>(std::move(data)), std::move(key));
}

Result<SharedFont> load(FontFile file, FontKey key, std::optional<files::FileId> read_from) {
  auto font = std::make_shared<Font>();
  // `data` is taken before `file` is moved into the font, because the local pointer is empty after
  // the move. The bytes stay alive through `font->file`, which `face` views into.
  font->data = *file;
  font->file = std::move(file);
  font->read_from = read_from;
  auto parsed = sfnt::parse(font->data, key.index);
  // A parse failure becomes a FontParse error naming the key's path and the failure text.
  if (const auto* failure = std::get_if<sfnt::Failure>(&parsed)) {
    return Error{Error::FontParse{key.path, std::string(sfnt::failure_text(*failure))}};
  }
  font->face = std::get<sfnt::Face>(parsed);
  font->key = std::move(key);
  font->postscript_name = postscript_name(font->face);
  font->family = sfnt::name_string(font->face, 1).value_or("");
  derive_metrics(*font);
  return SharedFont(std::move(font));
}

std::uint32_t face_count(std::span<const std::uint8_t> data) { return sfnt::face_count(data); }

}  // namespace font

}  // namespace corvane
