/*
 * Keeps the user's swatch library in an .ase file and converts between that file and Swatch lists.
 * The path comes from an absolute XDG_DATA_HOME or HOME. load_library turns every failure into an
 * empty list. save_library creates the folder, moves aside an existing file that parse_ase
 * rejects, then writes through write_ase. encode_ase and parse_ase use big-endian fields: a
 * 12-byte header, then blocks with a 16-bit type and a 32-bit length. Colour entries hold a UTF-16
 * name, a four-byte model tag and float components.
 */
#include "gui/swatches.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::swatches {

namespace {

constexpr std::string_view not_ase = "not an Adobe swatch file (.ase)";
constexpr std::uint16_t colour_entry_type = 0x0001;
constexpr std::uint16_t colour_type_normal = 2;
// The name length is one 16-bit field that counts the terminating zero unit.
constexpr std::size_t max_name_units = 0xFFFE;

// A colour's model tag in the file and its components in file order.
struct Channels {
  // Four bytes, with "RGB " padded by a space, so the tag is written and matched byte for byte.
  std::string_view model;
  std::array<double, 4> values;
  std::size_t count;
};

Channels channels_of(const Color& color) {
  if (const auto* gray = std::get_if<Color::Gray>(&color.kind)) return {"Gray", {gray->g}, 1};
  if (const auto* rgb = std::get_if<Color::Rgb>(&color.kind)) return {"RGB ", {rgb->r, rgb->g, rgb->b}, 3};
  const auto& cmyk = std::get<Color::Cmyk>(color.kind);
  return {"CMYK", {cmyk.c, cmyk.m, cmyk.y, cmyk.k}, 4};
}

std::optional<std::size_t> component_count(std::span<const std::uint8_t> model) {
  const std::string_view tag(reinterpret_cast<const char*>(model.data()), model.size());
  if (tag == "Gray") return 1;
  if (tag == "RGB ") return 3;
  if (tag == "CMYK") return 4;
  return std::nullopt;
}

Color colour_from(std::size_t count, const std::array<double, 4>& v) {
  switch (count) {
    case 1: return Color{Color::Gray{v[0]}};
    case 3: return Color{Color::Rgb{v[0], v[1], v[2]}};
    // Only counts from component_count reach this, so the default case always has 4 components.
    default: return Color{Color::Cmyk{v[0], v[1], v[2], v[3]}};
  }
}

// Clamped to [0, 1]; NaN, which has no place in the range, counts as 0.
double unit(double x) { return x > 0 ? (x < 1 ? x : 1) : 0; }

// Rounded to the nearest whole number, halves away from zero.
long percent(double x) { return std::lround(unit(x) * 100); }
// Example: 0.5 × 255 = 127.5 rounds to 128.
unsigned long byte(double x) { return static_cast<unsigned long>(std::lround(unit(x) * 255)); }

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A relative folder would put the library wherever the program was started.
std::optional<std::string> absolute_env(const char* name) {
  auto value = env(name);
  // env has already ruled out an empty value, so front() has a character to read.
  if (!value || value->front() != '/') return std::nullopt;
  return value;
}

Path join(std::string base, std::string_view tail) {
  // base is never empty here, because absolute_env only passes values starting with '/'.
  if (base.back() != '/') base += '/';
  return base.append(tail);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, std::uint16_t(v >> 16));
  put16(out, std::uint16_t(v));
}

std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t(get16(bytes, at)) << 16 | get16(bytes, at + 2);
}

// UTF-16 units of the name, without the terminator, cut where the length
// field could no longer count them (never inside a surrogate pair).
std::vector<std::uint16_t> utf16_units(std::string_view name) {
  std::vector<std::uint16_t> units;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t ch = utf8::next(name, pos);
    const std::size_t needed = ch > 0xFFFF ? 2 : 1;
    // max_name_units leaves room for the terminator in the 16-bit length field; the first
    // character that would not fit ends the name, so a pair is never split.
    if (units.size() + needed > max_name_units) break;
    if (needed == 2) {
      // Example: U+10000 becomes 0xD800 followed by 0xDC00.
      units.push_back(std::uint16_t(0xD800 + ((ch - 0x10000) >> 10)));
      units.push_back(std::uint16_t(0xDC00 + ((ch - 0x10000) & 0x3FF)));
    } else {
      units.push_back(std::uint16_t(ch));
    }
  }
  return units;
}

bool is_high_surrogate(std::uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Big-endian UTF-16 up to the first zero unit; an unpaired surrogate becomes
// U+FFFD.
std::string decode_name(std::span<const std::uint8_t> bytes) {
  std::string name;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint16_t u = get16(bytes, 2 * i);
    if (u == 0) break;
    // A high surrogate is paired only when a next unit exists and is low; otherwise it falls to
    // the replacement branch.
    if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(get16(bytes, 2 * i + 2))) {
      const std::uint16_t low = get16(bytes, 2 * ++i);
      utf8::append(name, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      utf8::append(name, utf8::replacement);
    } else {
      utf8::append(name, u);
    }
  }
  return name;
}

void append_entry(std::vector<std::uint8_t>& out, const Swatch& swatch) {
  const std::vector<std::uint16_t> name = utf16_units(swatch.name);
  const Channels channels = channels_of(swatch.color);
  const std::size_t name_units = name.size() + 1;
  // The fields are the name length, the name with its terminator, the model tag, four bytes per
  // component and the colour type; the name "Red" in RGB gives 2 + 8 + 4 + 12 + 2 = 28.
  const std::size_t body = 2 + 2 * name_units + 4 + 4 * channels.count + 2;
  put16(out, colour_entry_type);
  put32(out, std::uint32_t(body));
  put16(out, std::uint16_t(name_units));
  for (const std::uint16_t unit : name) put16(out, unit);
  put16(out, 0);
  out.insert(out.end(), channels.model.begin(), channels.model.end());
  for (std::size_t i = 0; i < channels.count; ++i) {
    // Components are stored as 32-bit floats, so doubles lose precision on a round trip;
    // same_colour's tolerance allows for that.
    put32(out, std::bit_cast<std::uint32_t>(static_cast<float>(channels.values[i])));
  }
  put16(out, colour_type_normal);
}

// The swatch of a colour entry's body, or none when the entry is too short,
// has another model (Lab, for one) or a component that is not a number.
std::optional<Swatch> read_entry(std::span<const std::uint8_t> body) {
  if (body.size() < 2) return std::nullopt;
  // Two bytes per unit; decode_name stops at the first zero unit it finds.
  const std::size_t name_bytes = 2 * std::size_t(get16(body, 0));
  if (body.size() < name_bytes + 6) return std::nullopt;
  // The size check above keeps this tag and the start of the components within the body.
  const auto count = component_count(body.subspan(2 + name_bytes, 4));
  const auto components = body.subspan(name_bytes + 6);
  // Bytes after the components, such as the colour type, are not read.
  if (!count || components.size() < 4 * *count) return std::nullopt;
  std::array<double, 4> values{};
  for (std::size_t i = 0; i < *count; ++i) {
    const double v = std::bit_cast<float>(get32(components, 4 * i));
    // A NaN would travel into the project, which refuses to save it.
    if (std::isnan(v)) return std::nullopt;
    // Out-of-range components are cut to the range, not refused.
    values[i] = unit(v);
  }
  Swatch swatch{colour_from(*count, values), decode_name(body.subspan(2, name_bytes))};
  // A name of only white space is replaced by the colour's label, for example "#FF8000".
  if (utf8::trim(swatch.name).empty()) swatch.name = colour_label(swatch.color);
  return swatch;
}

Error save_failure(std::string_view reason) {
  return Error::message("could not save the swatches: " + std::string(reason));
}

// A library file that is there but cannot be read as swatches: what it holds
// may still be dear to its owner, so it is never written over.
bool unreadable_library(const Path& path) {
  std::error_code ignored;
  // A path with no file counts as readable, so save_library writes a new file without moving
  // anything aside.
  if (!std::filesystem::is_regular_file(path, ignored)) return false;
  const auto bytes = files::read_whole(path);
  // A wrong header or a block length that runs past the end makes the file unreadable; entries
  // that read_entry skips do not.
  return !bytes || !parse_ase(*bytes);
}

// Moves the library aside to "swatches.unreadable.ase", or with a number when
// that name is taken; the new name.
Result<Path> set_aside(const Path& path) {
  const std::filesystem::path library(path);
  const std::string stem = library.stem().string(), extension = library.extension().string();
  // Up to 999 names are tried: for swatches.ase, n = 1 gives "swatches.unreadable.ase" and n = 2
  // gives "swatches.unreadable-2.ase".
  for (std::uint64_t n = 1; n < 1000; ++n) {
    const std::string name =
        n == 1 ? stem + ".unreadable" + extension : fmt::format("{}.unreadable-{}{}", {stem, n, extension});
    const std::filesystem::path aside = library.parent_path() / name;
    std::error_code error;
    // symlink_status also sees a dangling link, so a name that exists in any form is passed over.
    if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) continue;
    // rename is the C library's, and a failure returns its errno's text.
    if (::rename(path.c_str(), aside.c_str()) != 0) return Error::message(os_error_text(errno));
    return aside.string();
  }
  // Every one of the 999 names is taken; the error carries EEXIST's text.
  return Error::message(os_error_text(EEXIST));
}

}  // namespace

std::optional<Path> library_path() {
#ifdef __APPLE__
  if (auto home = absolute_env("HOME")) return join(*home, "Library/Application Support/corvane/swatches.ase");
#else
  // XDG_DATA_HOME wins over HOME; a relative or empty value is skipped as if it were unset.
  if (auto data = absolute_env("XDG_DATA_HOME")) return join(*data, "corvane/swatches.ase");
  if (auto home = absolute_env("HOME")) return join(*home, ".local/share/corvane/swatches.ase");
#endif
  return std::nullopt;
}

std::vector<Swatch> load_library() {
  const auto path = library_path();
  // A missing path, a missing file, an unreadable file and a bad header all give an empty library,
  // and the caller cannot tell them apart.
  if (!path) return {};
  const auto bytes = files::read_whole(*path);
  if (!bytes) return {};
  auto library = parse_ase(*bytes);
  if (!library) return {};
  return std::move(*library);
}

Result<LibrarySaved> save_library(const std::vector<Swatch>& library) {
  const auto path = library_path();
  if (!path) return save_failure("nowhere to keep the swatches");
  const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
  std::error_code made;
  if (!folder.empty()) std::filesystem::create_directories(folder, made);
  if (made) return save_failure(os_error_text(made.value()));
  LibrarySaved saved;
  // The move comes before the write, so an unreadable library is moved and never overwritten; when
  // the move fails, nothing is written.
  if (unreadable_library(*path)) {
    auto kept = set_aside(*path);
    if (!kept) return save_failure(kept.error().text());
    saved.set_aside = std::move(*kept);
  }
  const Status written = write_ase(*path, library);
  if (!written) return save_failure(written.error().text());
  return saved;
}

std::string with_notice(std::string status, const LibrarySaved& saved) {
  if (!saved.set_aside) return status;
  const std::string notice = fmt::format("the old swatch library could not be read; it is kept as {}",
                                         {utf8::lossy(*saved.set_aside)});
  // Example: status "saved" becomes "saved; the old swatch library could not be read; it is kept
  // as …".
  return status.empty() ? notice : status + "; " + notice;
}

std::vector<std::uint8_t> encode_ase(const std::vector<Swatch>& library) {
  // The header is the signature, two 16-bit fields holding 1 and 0, and then the block count at
  // byte 8, where parse_ase reads it.
  std::vector<std::uint8_t> out{'A', 'S', 'E', 'F'};
  put16(out, 1);
  put16(out, 0);
  put32(out, std::uint32_t(library.size()));
  for (const Swatch& swatch : library) append_entry(out, swatch);
  return out;
}

Status write_ase(const Path& path, const std::vector<Swatch>& library) {
  const std::vector<std::uint8_t> bytes = encode_ase(library);
  Status written = files::write_whole(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The callers name the path themselves; only the system's reason is wanted.
  if (!written && written.error().is<Error::Io>()) {
    return Error::message(std::get<Error::Io>(written.error().kind).source);
  }
  return written;
}

Result<std::vector<Swatch>> parse_ase(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 4> signature{'A', 'S', 'E', 'F'};
  // Twelve bytes is the smallest header: the signature, two 16-bit fields and the 32-bit count.
  if (bytes.size() < 12 || !std::equal(signature.begin(), signature.end(), bytes.begin())) {
    return Error::message(std::string(not_ase));
  }
  const std::uint32_t count = get32(bytes, 8);
  std::vector<Swatch> library;
  // Every block takes at least 6 bytes, so the bytes bound the loop, not the
  // count the file claims.
  std::size_t offset = 12;
  // Stops at the claimed count or when fewer than 6 bytes remain for a block header; any bytes
  // after that are ignored.
  for (std::uint32_t counted = 0; counted < count && bytes.size() - offset >= 6; ++counted) {
    const std::uint16_t type = get16(bytes, offset);
    // Held in 64 bits so that 6 + length cannot wrap; the check below keeps offset at most
    // bytes.size().
    const std::uint64_t length = get32(bytes, offset + 2);
    if (length > bytes.size() - offset - 6) return Error::message("truncated");
    const auto body = bytes.subspan(offset + 6, std::size_t(length));
    // Blocks of any other type are skipped by their length.
    if (type == colour_entry_type) {
      if (auto swatch = read_entry(body)) library.push_back(std::move(*swatch));
    }
    offset += 6 + std::size_t(length);
  }
  return library;
}

std::string colour_label(const Color& color) {
  char text[32];
  if (const auto* gray = std::get_if<Color::Gray>(&color.kind)) {
    // The label shows 1 − g as a K percentage: g = 0.25 gives "K75".
    std::snprintf(text, sizeof text, "K%ld", percent(1 - unit(gray->g)));
  } else if (const auto* rgb = std::get_if<Color::Rgb>(&color.kind)) {
    std::snprintf(text, sizeof text, "#%02lX%02lX%02lX", byte(rgb->r), byte(rgb->g), byte(rgb->b));
  } else {
    const auto& cmyk = std::get<Color::Cmyk>(color.kind);
    std::snprintf(text, sizeof text, "C%ld M%ld Y%ld K%ld", percent(cmyk.c), percent(cmyk.m), percent(cmyk.y),
                  percent(cmyk.k));
  }
  return text;
}

bool same_colour(const Color& a, const Color& b) {
  // Colours of different kinds never match, even when their labels would look alike.
  if (a.kind.index() != b.kind.index()) return false;
  const Channels x = channels_of(a);
  const Channels y = channels_of(b);
  for (std::size_t i = 0; i < x.count; ++i) {
    // Written as a negated less-than so that a NaN component makes the colours differ.
    if (!(std::fabs(x.values[i] - y.values[i]) < 0.0001)) return false;
  }
  return true;
}

bool holds(const std::vector<Swatch>& library, const Color& color) {
  for (const Swatch& swatch : library) {
    if (same_colour(swatch.color, color)) return true;
  }
  return false;
}

}  // namespace corvane::swatches
