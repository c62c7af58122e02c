// The installed-font folders: where they are, the font files in them, and a
// cheap fingerprint of their contents.
#include <sys/stat.h>

#ifndef __APPLE__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/font/font.hpp"
#include "core/utf8.hpp"

namespace corvane::font {

namespace {

namespace fs = std::filesystem;

#ifdef __APPLE__
// The macOS folders hold their fonts directly, so their own entries suffice.
constexpr int fingerprint_depth = 1;

std::vector<Path> candidate_dirs() {
  std::vector<Path> dirs = {"/System/Library/Fonts", "/System/Library/Fonts/Supplemental", "/Library/Fonts"};
  if (const char* home = std::getenv("HOME")) dirs.push_back((fs::path(home) / "Library/Fonts").string());
  return dirs;
}
#else
constexpr int fingerprint_depth = scan_depth;

// What fontconfig reads to find its configuration and to expand the folders
// it names ("~", the XDG prefix, a system root).
constexpr const char* fontconfig_environment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
    "XDG_DATA_DIRS"};

std::vector<std::optional<std::string>> environment_of_fontconfig() {
  std::vector<std::optional<std::string>> values;
  for (const char* name : fontconfig_environment) {
    const char* value = std::getenv(name);
    values.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  return values;
}

// The font folders of the user's fontconfig configuration, in its order.
// Only the configuration is read: fontconfig scans no font for this.
std::vector<Path> fontconfig_dirs() {
  std::vector<Path> dirs;
  FcConfig* config = FcInitLoadConfig();
  if (!config) return dirs;
  FcStrList* list = FcConfigGetFontDirs(config);
  for (FcChar8* dir = list ? FcStrListNext(list) : nullptr; dir; dir = FcStrListNext(list)) {
    dirs.emplace_back(reinterpret_cast<const char*>(dir));
  }
  if (list) FcStrListDone(list);
  FcConfigDestroy(config);
  return dirs;
}

// Reading the configuration takes milliseconds and the fingerprint asks every
// few seconds, from any thread: the folders are kept, and read again only when
// the environment fontconfig reads has changed.
std::vector<Path> candidate_dirs() {
  static std::mutex mutex;
  static std::optional<std::vector<std::optional<std::string>>> read_with;
  static std::vector<Path> dirs;
  const std::lock_guard lock(mutex);
  std::vector<std::optional<std::string>> environment = environment_of_fontconfig();
  if (read_with != environment) {
    dirs = fontconfig_dirs();
    read_with = std::move(environment);
  }
  return dirs;
}
#endif

// Entry names sorted by their bytes, so that results do not depend on the
// order in which the file system lists them. An unreadable folder has none.
std::vector<std::string> sorted_names(const Path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool font_extension(const fs::path& path) {
  std::string extension = path.extension().string();
  if (extension.empty() || !utf8::valid(extension)) return false;
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".otc";
}

bool is_directory(const Path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// 64-bit FNV-1a; every text is fed with its length so that neighbours cannot blur.
struct Hasher {
  std::uint64_t value = 0xcbf29ce484222325;

  void bytes(std::string_view data) {
    for (unsigned char byte : data) value = (value ^ byte) * 0x100000001b3;
  }
  void number(std::uint64_t n) {
    for (int shift = 0; shift < 64; shift += 8) value = (value ^ ((n >> shift) & 0xFF)) * 0x100000001b3;
  }
  void text(std::string_view data) {
    number(data.size());
    bytes(data);
  }
};

struct EntryStamp {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t seconds = 0;  // modification time; 0 before 1970
  bool directory = false;
};

// In name order: names are unique within a folder.
std::vector<EntryStamp> stamps(const Path& folder) {
  std::vector<EntryStamp> entries;
  for (std::string& name : sorted_names(folder)) {
    struct stat info {};
    const Path path = (fs::path(folder) / name).string();
    if (::lstat(path.c_str(), &info) != 0) continue;
    entries.push_back({std::move(name), std::uint64_t(info.st_size),
                       info.st_mtime > 0 ? std::uint64_t(info.st_mtime) : 0, S_ISDIR(info.st_mode)});
  }
  return entries;
}

void fingerprint_dir(Hasher& hasher, const Path& folder, int depth) {
  hasher.text(folder);
  if (!is_directory(folder)) return;
  const std::vector<EntryStamp> entries = stamps(folder);
  hasher.number(entries.size());
  for (const EntryStamp& entry : entries) {
    hasher.text(entry.name);
    hasher.number(entry.size);
    hasher.number(entry.seconds);
  }
  if (depth <= 1) return;
  for (const EntryStamp& entry : entries) {
    if (entry.directory) fingerprint_dir(hasher, (fs::path(folder) / entry.name).string(), depth - 1);
  }
}

}  // namespace

std::vector<Path> system_font_dirs() {
  std::vector<Path> dirs = candidate_dirs();
  std::erase_if(dirs, [](const Path& dir) { return !is_directory(dir); });
  return dirs;
}

void scan_dir(const Path& folder, int depth, std::vector<Path>& files) {
  if (depth <= 0) return;
  for (const std::string& name : sorted_names(folder)) {
    const fs::path path = fs::path(folder) / name;
    if (is_directory(path.string())) {
      scan_dir(path.string(), depth - 1, files);
    } else if (font_extension(path)) {
      files.push_back(path.string());
    }
  }
}

std::uint64_t installed_fingerprint() {
  Hasher hasher;
  for (const Path& folder : system_font_dirs()) fingerprint_dir(hasher, folder, fingerprint_depth);
  return hasher.value;
}

}  // namespace corvane::font
