// Fonts: the faces of font files, read once and shared, and the database
// that finds installed faces by family name.
//
// A FontDb and the faces it loads stay on the thread that created them: a
// face's glyph cache changes through shared references without a lock.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/font/sfnt.hpp"

struct hb_font_t;

namespace corvane {

// The identity of one face: the font file and the face's index in it.
struct FontKey {
  Path path;
  std::uint32_t index = 0;

  // Paths compare component by component, so "a//b.ttf" and "a/b.ttf" are one file.
  std::strong_ordering operator<=>(const FontKey& other) const;
  bool operator==(const FontKey& other) const { return (*this <=> other) == 0; }
};

struct Glyph {
  std::uint16_t id = 0;
  double advance = 0;  // em
};

// Where a combining mark stands: em from the origin of the letter it follows,
// y up.
struct MarkPlace {
  double x = 0;
  double y = 0;
};

// A reduced font program and where each kept glyph went.
struct FontSubset {
  std::vector<std::uint8_t> program;
  std::map<std::uint16_t, std::uint16_t> glyph_map;  // old id -> new id
};

// The bytes of a font file, shared by the faces loaded from it.
using FontFile = std::shared_ptr<const std::vector<std::uint8_t>>;

// One parsed face. Metrics are in em (font units / units_per_em), except the
// bounding box, which is in thousandths of an em as PDF wants it.
struct Font {
  FontFile file;                       // keeps `data` alive
  std::span<const std::uint8_t> data;  // the whole file; `face` views into it
  FontKey key;
  std::optional<files::FileId> read_from;  // the file `data` was read from; none for bytes given
  std::string postscript_name;
  std::string family;  // name id 1 as found, untrimmed; empty when absent
  double units_per_em = 0;
  double ascent = 0;
  double descent = 0;  // negative below the baseline
  double cap_height = 0;
  double italic_angle = 0;  // degrees
  std::array<double, 4> bbox{};
  double underline_position = 0;
  double underline_thickness = 0;
  bool italic = false;
  bool bold = false;
  bool monospaced = false;
  font::sfnt::Face face;

  Font() = default;
  Font(const Font&) = delete;  // `face` would view the original's bytes
  Font& operator=(const Font&) = delete;

  // The glyph of a character through the first Unicode character map that
  // maps it; nothing when no map does. Answers are cached per character.
  std::optional<Glyph> glyph(char32_t ch) const;
  // Pair kerning from the 'kern' table, em; 0 when it has no value. Answers
  // are cached per pair.
  double kern(std::uint16_t left, std::uint16_t right) const;
  // The font program reduced to these glyphs, .notdef and the components of
  // composite glyphs; nothing when the subsetter fails.
  std::optional<FontSubset> subset(std::span<const std::uint16_t> glyphs) const;
  // Where the marks of a cluster (a letter, then the combining marks after
  // it, with the glyphs the character map gives them) stand: at the face's
  // mark anchors, or centred on the letter where the face has none. Nothing
  // when shaping would set other glyphs than these.
  std::optional<std::vector<MarkPlace>> place_marks(std::u32string_view cluster,
                                                    std::span<const std::uint16_t> glyphs) const;
  // The middle of a glyph's ink, em right of its origin; nothing for a glyph
  // without outline.
  std::optional<double> ink_middle(std::uint16_t glyph) const;

private:
  struct ShapingRelease {
    void operator()(hb_font_t* font) const;
  };
  // Made on the first mark placed: most jobs never need it.
  hb_font_t* shaping_font() const;
  mutable std::unique_ptr<hb_font_t, ShapingRelease> shaping_;

  // Both caches change through shared references: a face stays on one thread.
  mutable std::unordered_map<char32_t, std::optional<Glyph>> glyph_cache_;
  mutable std::unordered_map<std::uint32_t, double> kern_cache_;  // (left << 16 | right) -> em
};

using SharedFont = std::shared_ptr<const Font>;

// Installed fonts plus extra folders, with a cache of every face loaded.
class FontDb {
public:
  std::vector<Path> dirs;    // searched before the installed-font folders
  bool system_dirs = true;   // false leaves the installed fonts out (tests)

  // The face for a family and a bold and italic wish, through aliases and
  // style suffixes of file names, then through the family names of faces.
  // Answers are kept until `refresh`: the same question costs one map lookup.
  Result<SharedFont> load_family_styled(std::string_view family, bool bold, bool italic);
  // The face `index` of a file, parsed once and kept.
  Result<SharedFont> load_file(const Path& path, std::uint32_t index);
  // Installed family names, sorted, each once.
  const std::vector<std::string>& families();
  // Forgets the file and family lists so that the next question rescans.
  void refresh();
  // The font files, in search order; listed on first need.
  const std::vector<Path>& font_files();

private:
  struct FileEntry {
    Path path;
    std::optional<std::string> stem_key;  // absent when the stem is not UTF-8
  };
  struct FaceInfo {
    std::uint32_t index = 0;
    std::string family;  // name id 1, empty when absent
    std::string key;     // its match key
    bool bold = false;
    bool italic = false;
  };

  const std::vector<FileEntry>& entries();
  const std::vector<FaceInfo>& faces_of(const Path& path);
  std::optional<SharedFont> find_face(const std::vector<const FileEntry*>& files, std::string_view key, bool bold,
                                      bool italic);
  std::optional<SharedFont> match_stem(std::string_view key, bool bold, bool italic);
  Result<SharedFont> look_up_family(std::string_view family, bool bold, bool italic);

  std::optional<std::vector<FileEntry>> entries_;
  std::optional<std::vector<Path>> files_;
  std::optional<std::vector<std::string>> families_;
  // Each file's parsable faces, so that a lookup that misses reads no file twice.
  std::unordered_map<Path, std::vector<FaceInfo>> faces_;
  std::map<FontKey, SharedFont> cache_;
  // Family lookups by family, bold and italic, failures included, since the
  // answer changes only when the file list does.
  std::map<std::tuple<std::string, bool, bool>, Result<SharedFont>, std::less<>> lookups_;
  // The file read for a face, while some face still holds it, so that the
  // faces of a collection share one copy rather than one each, and which
  // file that was.
  struct FileRead {
    FontFile::weak_type bytes;
    files::FileId read_from;
  };
  std::unordered_map<Path, FileRead> files_read_;
};

namespace font {

// A face from a file's bytes; the key names the file in messages and the cache.
Result<SharedFont> load(std::vector<std::uint8_t> data, FontKey key);
// The same from bytes that other faces of the file may share, read from the
// file `read_from` when given.
Result<SharedFont> load(FontFile file, FontKey key, std::optional<files::FileId> read_from = std::nullopt);

// The number of faces a file holds (a collection's count, clamped to what the
// file can hold; 1 otherwise).
std::uint32_t face_count(std::span<const std::uint8_t> data);

// Family names and file stems compare by this key: trimmed, ASCII lower-cased,
// without ' ', '-', '.' and '_'.
std::string match_key(std::string_view name);

// The installed-font folders that exist, in search order: on Linux those the
// fontconfig configuration names, in its order.
std::vector<Path> system_font_dirs();

// How deep the installed-font folders are walked: a folder's own files and
// two levels of subfolders (Debian keeps its fonts two folders down).
inline constexpr int scan_depth = 3;

// The font files under a folder, `depth` levels deep (1: the folder's own).
void scan_dir(const Path& folder, int depth, std::vector<Path>& files);

// A value that changes when the installed-font folders change.
std::uint64_t installed_fingerprint();

}  // namespace font

}  // namespace corvane
