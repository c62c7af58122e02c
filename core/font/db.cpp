// Finding faces by family name among the font files of the database.
#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "core/files.hpp"
#include "core/font/font.hpp"
#include "core/utf8.hpp"

namespace corvane {

namespace {

namespace sfnt = font::sfnt;

// The name is trimmed, every byte in `removed` is dropped, and only ASCII is lower-cased; UTF-8
// bytes pass unchanged. " Times-New Roman" with " -" gives "timesnewroman".
std::string normalized(std::string_view name, std::string_view removed) {
  std::string key;
  for (char c : utf8::trim(name)) {
    if (removed.find(c) != std::string_view::npos) continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return key;
}

std::string alias_key(std::string_view name) { return normalized(name, " -"); }

// Keys select an alias; names are the families it makes tried, in order.
struct Alias {
  std::vector<std::string_view> keys;
  std::vector<std::string_view> names;
};

const std::vector<Alias>& aliases() {
  static const std::vector<Alias> table = {
      {{"arial", "helvetica", "helveticaneue"}, {"Helvetica", "HelveticaNeue", "Arial", "LiberationSans", "DejaVuSans"}},
      {{"times", "timesroman", "timesnewroman"}, {"Times New Roman", "Times", "LiberationSerif", "DejaVuSerif"}},
      {{"courier", "couriernew"}, {"Courier New", "Courier", "LiberationMono", "DejaVuSansMono"}},
      {{"georgia"}, {"Georgia"}},
      {{"verdana"}, {"Verdana"}},
      {{"arialbold", "helveticabold"}, {"Helvetica-Bold", "Arial Bold", "DejaVuSans-Bold"}},
  };
  return table;
}

// The family itself, then the names its alias list gives.
std::vector<std::string> names_to_try(std::string_view family) {
  // The family itself is tried first. Every alias whose keys include its key appends its names in
  // table order.
  std::vector<std::string> names{std::string(family)};
  const std::string key = alias_key(family);
  for (const Alias& alias : aliases()) {
    if (std::find(alias.keys.begin(), alias.keys.end(), key) == alias.keys.end()) continue;
    names.insert(names.end(), alias.names.begin(), alias.names.end());
  }
  return names;
}

// These suffixes are appended to a match key to form the stems tried, in order. The empty suffix
// lets a regular request match a stem equal to the key itself.
std::vector<std::string_view> style_suffixes(bool bold, bool italic) {
  if (bold && italic) return {"bolditalic", "boldoblique", "semibolditalic", "bolditalicmt"};
  if (bold) return {"bold", "semibold", "demibold", "heavy", "black"};
  if (italic) return {"italic", "oblique", "it"};
  return {"", "regular", "roman", "book"};
}

// A stem that is not UTF-8 gives nothing and is never matched by stem. "Arial-Bold.ttf" gives
// "arialbold".
std::optional<std::string> stem_key(const Path& path) {
  const std::string stem = std::filesystem::path(path).stem().string();
  if (!utf8::valid(stem)) return std::nullopt;
  return font::match_key(stem);
}

// ASCII-lower-cased, then byte by byte.
bool name_before(const std::string& a, const std::string& b) {
  // Comparison is by unsigned bytes, so non-ASCII bytes sort after all ASCII.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

}  // namespace

// The list is built once: extra folders first, then installed ones, each walked to scan_depth.
// `files_` is filled at the same moment, which `font_files` depends on.
const std::vector<FontDb::FileEntry>& FontDb::entries() {
  if (entries_) return *entries_;
  std::vector<Path> dirs_to_scan = dirs;
  if (system_dirs) {
    const std::vector<Path> installed = font::system_font_dirs();
    dirs_to_scan.insert(dirs_to_scan.end(), installed.begin(), installed.end());
  }
  std::vector<Path> files;
  for (const Path& dir : dirs_to_scan) font::scan_dir(dir, font::scan_depth, files);
  entries_.emplace();
  for (const Path& path : files) entries_->push_back({path, stem_key(path)});
  files_ = std::move(files);
  return *entries_;
}

const std::vector<Path>& FontDb::font_files() {
  entries();
  return *files_;
}

// The result is cached per path, including the empty list of an unreadable file. Faces that fail
// to parse are left out.
const std::vector<FontDb::FaceInfo>& FontDb::faces_of(const Path& path) {
  if (const auto known = faces_.find(path); known != faces_.end()) return known->second;
  std::vector<FaceInfo> faces;
  if (const auto data = files::read_whole(path)) {
    const std::uint32_t count = sfnt::face_count(*data);
    for (std::uint32_t index = 0; index < count; ++index) {
      const auto parsed = sfnt::parse(*data, index);
      const auto* face = std::get_if<sfnt::Face>(&parsed);
      if (!face) continue;
      // A face without a family name gets an empty key and matches only an empty key.
      std::string family = sfnt::name_string(*face, 1).value_or("");
      std::string key = font::match_key(family);
      const sfnt::Style style = sfnt::style(*face);
      faces.push_back({index, std::move(family), std::move(key), style.bold, style.italic});
    }
  }
  return faces_[path] = std::move(faces);
}

// The first face whose key equals `key` and whose style matches wins; otherwise the first face
// with that key in any style. If loading the exact match fails, the search ends with nothing
// rather than falling back.
std::optional<SharedFont> FontDb::find_face(const std::vector<const FileEntry*>& files, std::string_view key,
                                            bool bold, bool italic) {
  std::optional<FontKey> first;
  for (const FileEntry* file : files) {
    for (const FaceInfo& face : faces_of(file->path)) {
      if (face.key != key) continue;
      if (face.bold == bold && face.italic == italic) {
        auto font = load_file(file->path, face.index);
        if (!font) return std::nullopt;
        return *font;
      }
      if (!first) first = FontKey{file->path, face.index};
    }
  }
  if (!first) return std::nullopt;
  auto font = load_file(first->path, first->index);
  if (!font) return std::nullopt;
  return *font;
}

// Stems are tried in suffix order, each over all files in list order, loading face 0. A regular
// request takes the first file that loads; a styled one also needs the loaded face's own bold and
// italic to agree. For key "arial" and bold, "arialbold" is tried before "arialsemibold".
std::optional<SharedFont> FontDb::match_stem(std::string_view key, bool bold, bool italic) {
  const bool regular = !bold && !italic;
  for (std::string_view suffix : style_suffixes(bold, italic)) {
    const std::string wanted = std::string(key) + std::string(suffix);
    for (const FileEntry& file : entries()) {
      if (file.stem_key != wanted) continue;
      auto font = load_file(file.path, 0);
      if (!font) continue;
      if (regular || ((*font)->bold == bold && (*font)->italic == italic)) return *font;
    }
  }
  return std::nullopt;
}

// Entries are keyed by the family as given, not by its match key, so "Arial" and "arial" are
// separate entries.
Result<SharedFont> FontDb::load_family_styled(std::string_view family, bool bold, bool italic) {
  auto key = std::make_tuple(std::string(family), bold, italic);
  if (const auto known = lookups_.find(key); known != lookups_.end()) return known->second;
  Result<SharedFont> found = look_up_family(family, bold, italic);
  lookups_.emplace(std::move(key), found);
  return found;
}

// For each name in turn, stems with style suffixes are tried, then the faces of files whose stem
// contains the key. After that, every file's faces are searched for each name. Last, a styled
// request falls back to the regular face.
Result<SharedFont> FontDb::look_up_family(std::string_view family, bool bold, bool italic) {
  const std::vector<std::string> names = names_to_try(family);
  for (const std::string& name : names) {
    const std::string key = font::match_key(name);
    if (auto font = match_stem(key, bold, italic)) return *font;
    std::vector<const FileEntry*> stems_containing;
    for (const FileEntry& file : entries()) {
      // Key "arial" also selects stems such as "arialnarrow". Files without a stem key are skipped
      // here but still reached in the full pass.
      if (file.stem_key && file.stem_key->find(key) != std::string::npos) stems_containing.push_back(&file);
    }
    if (auto font = find_face(stems_containing, key, bold, italic)) return *font;
  }
  std::vector<const FileEntry*> all;
  for (const FileEntry& file : entries()) all.push_back(&file);
  for (const std::string& name : names) {
    if (auto font = find_face(all, font::match_key(name), bold, italic)) return *font;
  }
  if (bold || italic) {
    // Going through load_family_styled keeps the regular answer, failure included, under its own
    // cache entry.
    if (auto font = load_family_styled(family, false, false)) return *font;
  }
  // The error carries the family as given and the number of files searched.
  return Error{Error::FontNotFound{std::string(family), entries().size()}};
}

const std::vector<std::string>& FontDb::families() {
  if (families_) return *families_;
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const FileEntry& file : entries()) {
    for (const FaceInfo& face : faces_of(file.path)) {
      const std::string_view name = utf8::trim(face.family);
      if (name.empty() || name.front() == '.') continue;
      // The first spelling of each match key wins, in file order; names that are empty or start
      // with '.' are skipped. Building the list parses every file.
      if (seen.insert(font::match_key(name)).second) names.emplace_back(name);
    }
  }
  std::stable_sort(names.begin(), names.end(), name_before);
  return *(families_ = std::move(names));
}

// The cache of loaded faces is kept, so a face loaded before is still served by its key. Clearing
// `files_read_` means the next read of a file makes a fresh copy.
void FontDb::refresh() {
  entries_.reset();
  files_.reset();
  families_.reset();
  faces_.clear();
  files_read_.clear();
  lookups_.clear();
}

namespace font {

// Unlike alias keys, this also removes '.' and '_': "Helvetica.Neue_Bold" gives
// "helveticaneuebold".
std::string match_key(std::string_view name) { return normalized(name, " -._"); }

}  // namespace font

}  // namespace corvane
