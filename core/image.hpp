// Pictures of picture blocks: which name a record chooses, which file in the
// block's folder that name stands for, and what the file holds.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/model/model.hpp"
#include "core/text.hpp"

namespace re2 {
class RE2;
}

namespace corvane {

// The picture name a record's rules (or the block's text) choose.
struct ImageChoice {
  std::optional<std::size_t> rule;  // index of the rule that passed
  std::string name;                 // trimmed; empty: no picture on this record
  bool used_fallback = false;
  bool operator==(const ImageChoice&) const = default;
};

enum class PictureColor { Gray, Rgb, Cmyk };

struct PictureData {
  // A JPEG file kept whole: it goes into the PDF as DCT data, never decoded.
  struct Jpeg {
    std::vector<std::uint8_t> bytes;
    bool inverted = false;  // CMYK stored inverted, as Adobe applications write it
    PictureColor color = PictureColor::Gray;
    bool operator==(const Jpeg&) const = default;
  };
  // 8-bit components of each pixel together, rows top to bottom, no padding.
  struct Samples {
    std::vector<std::uint8_t> samples;
    std::optional<std::vector<std::uint8_t>> alpha;  // one opacity byte per pixel
    PictureColor color = PictureColor::Gray;          // Gray or Rgb
    bool operator==(const Samples&) const = default;
  };
  std::variant<Jpeg, Samples> kind;
  bool operator==(const PictureData&) const = default;
};

// A loaded picture file; width and height are never 0.
struct Picture {
  PictureData pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Picture&) const = default;
};

namespace image {

// A compiled "matches" pattern; copies share the compiled form.
class Pattern {
public:
  explicit Pattern(std::shared_ptr<const re2::RE2> regex) : regex_(std::move(regex)) {}
  // Whether a match starts anywhere in the text.
  bool found_in(std::string_view text) const;

private:
  std::shared_ptr<const re2::RE2> regex_;
};

// The compiled pattern, or a one-line message saying why it does not compile.
using Compiled = std::variant<Pattern, std::string>;

// Compiled patterns kept by whoever tests many values against the same rules
// (a render job tests them for every placement in two passes). Compiling is
// deterministic, so a cached result is the one a fresh compilation would give.
// Not shared between threads.
class PatternCache {
public:
  const Compiled& get(std::string_view pattern, bool match_case);

private:
  std::map<std::string, Compiled, std::less<>> by_case_[2];
};

// The largest picture, in pixels, that is read; a 16384 x 16384 picture still
// loads. A JPEG is never decoded here, but a reader of the output would have
// to, so its header is held to the same limit.
inline constexpr std::uint64_t max_pixels = std::uint64_t(1) << 28;

// The file of the folder that a picture name stands for: the name itself, then
// the name with ".jpg", ".jpeg", ".png", ".JPG", ".JPEG", ".PNG" appended. A
// name that is blank, starts with "/" or has a ".." component gives none.
std::optional<Path> resolve(std::string_view folder, std::string_view name);

// For a name that `resolve` finds no file for: what the name leads to when
// that is something other than a file, in words that follow the name ("is a
// named pipe, not a picture file", "leads to /dev/null, a device, not a
// picture file", "is a loop of links, not a picture file"), or where a
// link at the name leads when nothing is there ("leads to pics/gone.png,
// where there is nothing"); when nothing stands at the name itself, what
// stands at the first of the names with an extension that has something
// there ("leads to pics/ann.jpg, a folder, not a picture file"); none when
// nothing is there. Paths are shown as messages show them (fmt::path_shown).
std::optional<std::string> not_a_picture_file(std::string_view folder, std::string_view name);

// Whether the block's rendered text names the picture (no column is set).
bool by_text(const ImageRef& ref);

// The rendered block text as a picture name sees it: the text of every piece of
// every line, with nothing between them.
std::string flatten(std::span<const Line> lines);

// The picture name for one record. `column_value` is the record's value of the
// block's column (none without a record or when the data lacks the column);
// `rendered_text` is only read when `by_text`. Without a cache every pattern is
// compiled afresh.
ImageChoice name_for(const ImageRef& ref, std::optional<std::string_view> column_value,
                     std::string_view rendered_text, PatternCache* patterns = nullptr);

// What a picture block shows on one placement.
struct Selection {
  ImageChoice choice;
  std::optional<Path> path;  // none: nothing chosen, or no such file
};

// The one choice that both the picture pass and the drawing pass make for a
// picture block on a placement, so that a picture listed for embedding is the
// picture drawn: `name_for`, then `resolve` when a name was chosen.
Selection choose(const ImageRef& ref, std::optional<std::string_view> column_value, std::string_view rendered_text,
                 PatternCache* patterns = nullptr);

// Whether a field value passes a rule's test.
bool matches(const Comparison& test, std::string_view value, bool match_case, PatternCache* patterns = nullptr);

// The value against the operand: as numbers when both read as numbers once
// their commas are removed (NaN counts as equal), otherwise as texts.
std::weak_ordering compare_values(std::string_view value, std::string_view operand, bool match_case);

// Compiles a pattern for unanchored searches; its compiled form may take at
// most 1 MiB.
Compiled compile(std::string_view pattern, bool match_case);

// Reads a JPEG or PNG file: Error::Io when it cannot be read, Error::ImageLoad
// when it is not a picture this reads. A JPEG is never decoded, but its
// markers must show a whole picture: a frame header, scans that hold every
// channel it declares, and an end-of-image marker after them.
Result<Picture> load(const Path& path);
// The same for a file's bytes already in memory; `path` names it in messages.
Result<Picture> from_bytes(const Path& path, std::vector<std::uint8_t> bytes);

// What the head of a picture file tells before its pixels are read.
struct PictureShape {
  bool alpha = false;       // the pixels come with an alpha plane, which adds a soft mask to the image objects
  std::uint64_t bytes = 0;  // the memory `open` takes for the pixels; none for a JPEG, which stays in its file
  std::uint64_t alpha_bytes = 0;  // of those, the alpha plane's; the rest is the colour samples' memory
  bool operator==(const PictureShape&) const = default;
};

// A picture's shape, read from the head of its file alone, so that the objects
// of many pictures can be numbered, and the memory they take shared out,
// before any is loaded. A JPEG is read no further than the bytes that tell it
// is one; what is read fails as `load` fails on it.
Result<PictureShape> look(const Path& path);
// The same for a file `files::open_regular` has just opened, for a caller
// that keeps which file it looked at; `path` names it in messages.
Result<PictureShape> look(const files::ReadFile& file, const Path& path);

// A JPEG left in its open file, whose bytes are copied from there into the
// output rather than held.
struct JpegFile {
  files::ReadFile file;
  bool inverted = false;
  PictureColor color = PictureColor::Gray;
};

// A picture made ready to embed: a PNG decoded (one row in memory at a time
// besides the samples), a JPEG's markers checked and the file left open.
struct OpenedPicture {
  std::variant<JpegFile, PictureData::Samples> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  files::FileId file;  // the file read, whatever its path leads to by now
};

// Memory that a decoded picture's samples and alpha plane may take over. A
// thread that opens picture after picture hands back the planes of the last
// one, so that each picture does not take fresh pages from the system: on a
// busy virtual machine the first touch of each page costs as much as the
// decoding.
struct PlaneBuffers {
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> alpha;
};

// The words of `Error::ImageLoad` for a picture file found changed since it
// was looked at or opened.
inline constexpr char changed_while_read[] = "changed while it was read";

// Opens a JPEG or PNG file as `load` reads it, with the same failures; a PNG
// is decoded into `reuse` where its memory suffices. Given the shape the file
// was looked at with, a file that has since gained or lost its alpha plane,
// or that needs more memory, fails as "changed while it was read" before its
// pixels are read: what was counted on would not hold. So does a PNG found
// changed once decoded (files::unchanged); a JPEG's file is opened for that
// question (files::open_settled), which its copier asks once it is copied.
Result<OpenedPicture> open(const Path& path, PlaneBuffers reuse = {},
                           std::optional<PictureShape> looked = std::nullopt);

// Decoded pixels split into colour samples and, when the pixels carry one, an
// alpha plane.
struct Planes {
  std::vector<std::uint8_t> samples;
  std::optional<std::vector<std::uint8_t>> alpha;
};
// Splits up to `pixel_count` decoded pixels and appends them to planes made
// before (with an alpha plane when `has_alpha`), so that pixels may come a
// row at a time. Bytes at the end that make no whole pixel are ignored.
void split_alpha_into(std::uint64_t pixel_count, std::span<const std::uint8_t> decoded, unsigned components,
                      bool has_alpha, Planes& planes);

}  // namespace image

}  // namespace corvane
