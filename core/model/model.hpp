// The project model: the whole job as the user edits, saves and renders it.
// Plain values throughout: copying a Project copies everything in it. A
// value-initialised Project, FontRef or OutputConfig is the new-project value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/model/settings.hpp"

namespace corvane {

enum class Unit { Pt, Mm, Cm, In };

// ---- Template ----

struct PageSource {
  struct Fixed { bool operator==(const Fixed&) const = default; };
  struct Cycle { bool operator==(const Cycle&) const = default; };
  struct Column {
    std::string name;
    bool operator==(const Column&) const = default;
  };
  std::variant<Fixed, Cycle, Column> kind;
  bool operator==(const PageSource&) const = default;
};

// Page-box overrides in the template page's own space (y upward).
struct PageBoxes {
  std::optional<Rect> media;
  std::optional<Rect> crop;
  std::optional<Rect> bleed;
  std::optional<Rect> trim;
  std::optional<Rect> art;
  bool operator==(const PageBoxes&) const = default;
};

enum class Rotation { R0, R90, R180, R270 };

struct TemplateRef {
  Path path;
  std::uint64_t page_index = 0;
  PageSource pages;
  PageBoxes boxes;
  Rotation rotate = Rotation::R0;
  bool operator==(const TemplateRef&) const = default;
};

// ---- Block ----

struct FontRef {
  struct File {
    Path path;
    std::uint32_t index;
    bool operator==(const File&) const = default;
  };
  struct Family {
    std::string name;
    bool operator==(const Family&) const = default;
  };
  std::variant<File, Family> kind = Family{"Helvetica"};
  bool operator==(const FontRef&) const = default;
};

struct LineHeight {
  struct Multiple {
    double factor;
    bool operator==(const Multiple&) const = default;
  };
  struct Absolute {
    double pt;
    bool operator==(const Absolute&) const = default;
  };
  std::variant<Multiple, Absolute> kind;
  bool operator==(const LineHeight&) const = default;
};

enum class ColorSpace { Rgb, Cmyk, Gray };

// Components run from 0 to 1. Equal when the same variant with equal components.
// Value-initialised, a colour is black.
struct Color {
  struct Gray {
    double g;
    bool operator==(const Gray&) const = default;
  };
  struct Rgb {
    double r, g, b;
    bool operator==(const Rgb&) const = default;
  };
  struct Cmyk {
    double c, m, y, k;
    bool operator==(const Cmyk&) const = default;
  };
  std::variant<Gray, Rgb, Cmyk> kind;

  // The colour in another colour model; unchanged when already in it.
  Color to_space(ColorSpace target) const;
  bool operator==(const Color&) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Middle, Bottom };

struct Overflow {
  struct Shrink {
    double min_pt;
    bool operator==(const Shrink&) const = default;
  };
  struct Clip { bool operator==(const Clip&) const = default; };
  struct Visible { bool operator==(const Visible&) const = default; };  // drawn past the bounds, with a warning
  struct Error { bool operator==(const Error&) const = default; };
  std::variant<Shrink, Clip, Visible, Error> kind;
  bool operator==(const Overflow&) const = default;
};

enum class TextTransform { Upper, Lower, Title, Trim, CollapseWhitespace };
enum class Side { Front, Back, Both };

enum class Symbology { Qr, Code128, Code39, Ean13, Ean8 };
enum class EcLevel { Low, Medium, Quartile, High };

struct Barcode {
  Symbology symbology = Symbology::Qr;
  double quiet_zone = 4;  // module widths
  EcLevel ec_level = EcLevel::Medium;
  bool human_readable = true;
  bool operator==(const Barcode&) const = default;
};

enum class ImageFit { Fit, Fill, Stretch };
enum class MissingImage { Blank, Error };

// The test of a picture rule; every operand is text.
struct Comparison {
  struct Equals { std::string value; bool operator==(const Equals&) const = default; };
  struct NotEquals { std::string value; bool operator==(const NotEquals&) const = default; };
  struct Contains { std::string value; bool operator==(const Contains&) const = default; };
  struct StartsWith { std::string value; bool operator==(const StartsWith&) const = default; };
  struct EndsWith { std::string value; bool operator==(const EndsWith&) const = default; };
  struct Above { std::string value; bool operator==(const Above&) const = default; };
  struct Below { std::string value; bool operator==(const Below&) const = default; };
  struct Between {
    std::string low, high;
    bool operator==(const Between&) const = default;
  };
  struct IsEmpty { bool operator==(const IsEmpty&) const = default; };
  struct IsNotEmpty { bool operator==(const IsNotEmpty&) const = default; };
  struct Matches { std::string pattern; bool operator==(const Matches&) const = default; };
  std::variant<Equals, NotEquals, Contains, StartsWith, EndsWith, Above, Below, Between, IsEmpty, IsNotEmpty, Matches>
      kind;

  // The words of each kind in the editor's operator menu, in variant order.
  static constexpr std::string_view labels[] = {"is",       "is not",     "contains",     "starts with",
                                                "ends with", "is above",  "is below",     "is between",
                                                "is empty", "is not empty", "matches"};
  std::string_view label() const { return labels[kind.index()]; }
  // The single operand, or the low bound of Between; empty for the kinds
  // without one.
  std::string_view first_operand() const;

  // Another kind, keeping the operand where the new kind has one.
  Comparison with_label(std::string_view label) const;
  // The same kind with a new operand.
  Comparison with_value(std::string value) const;
  bool operator==(const Comparison&) const = default;
};

struct ImageRule {
  Comparison test;
  std::string image;  // picture name, with or without its extension
  bool operator==(const ImageRule&) const = default;
};

struct ImageRef {
  Path folder;
  ImageFit fit = ImageFit::Fit;
  HAlign align_h = HAlign::Left;
  VAlign align_v = VAlign::Top;
  MissingImage missing = MissingImage::Blank;
  std::string column;  // empty: the block's text names the picture
  std::vector<ImageRule> rules;
  std::string fallback;
  bool match_case = false;
  bool operator==(const ImageRef&) const = default;
};

struct Block {
  std::string id;
  Rect rect;
  std::string text;
  FontRef font;
  double size_pt = 0;
  LineHeight line_height{LineHeight::Multiple{1.2}};
  double letter_spacing = 0;
  Color color;
  HAlign align_h = HAlign::Left;
  VAlign align_v = VAlign::Top;
  double rotation_deg = 0;  // anticlockwise about the top-left corner
  Overflow overflow{Overflow::Shrink{6}};
  bool suppress_empty_lines = true;
  std::optional<TextTransform> transform;
  Side side = Side::Front;
  std::optional<std::uint64_t> page;  // 0-based template page; absent: every page
  std::optional<Barcode> barcode;
  std::optional<ImageRef> image;
  bool operator==(const Block&) const = default;
};

// ---- Project ----

struct Project {
  static constexpr std::uint32_t current_schema_version = 1;

  std::uint32_t schema_version = current_schema_version;
  std::optional<TemplateRef> template_;  // absent: blank-template mode
  std::optional<Size> instance = Size{288, 144};
  double bleed = 9;
  std::vector<Block> blocks;
  DataConfig data;
  LayoutConfig layout;
  OutputConfig output;
  Unit display_unit = Unit::In;

  // Checks that the project can be imposed at all; the first problem found.
  Status validate() const;

  // Makes every relative path absolute against `base`, the project file's folder.
  void resolve_paths(std::string_view base);
  // Makes every path under `base` relative to it again, before saving.
  void relativize_paths(std::string_view base);

  // The text of the project file, exactly as the project stands. Fails only
  // on what the file could not give back: a path or text that is not UTF-8,
  // a number that is not finite.
  Result<std::string> serialize() const;
  // Reads the text of a project file; the message of a failure ends with
  // " at line {} column {}". Checks the form only, not the meaning.
  static Result<Project> deserialize(std::string_view text);

  bool operator==(const Project&) const = default;
};

namespace model {

// The longest text a block may hold, in bytes: some thirty pages of prose,
// far more than any block shows, yet small enough that parsing, fitting and
// drawing it stay within a few megabytes.
inline constexpr std::size_t max_block_text = std::size_t(64) << 10;

// Why a text of `bytes` bytes, longer than max_block_text, cannot be the text
// of the block `block_id`: the job, the project file and the editor refuse it
// in these same words.
std::string text_too_long(std::string_view block_id, std::uint64_t bytes);

// The most blocks a project may hold: far more than any card, label or badge
// shows, while a project file within its size limit could otherwise hold some
// 300,000, each costing the editor a few kilobytes of its own.
inline constexpr std::size_t max_blocks = 10'000;

// Reads a project file: UTF-8 text, a schema version this build understands,
// paths made absolute against the file's folder, an old "split_every" turned
// into a batch of sheets. A file larger than a project may be, or a project
// of more blocks or a longer block text than one may hold, is refused.
Result<Project> open_project(const Path& path);

// A project as read, with which file that was.
struct OpenedProject {
  Project project;
  files::FileId file;  // taken from the file open while it was read
};
// As `open_project`, for a reader that must know later which file it read,
// whatever the path leads to by then.
Result<OpenedProject> open_project_file(const Path& path);

// Writes a copy of the project with schema version 1 and paths relative to
// the target's folder. The text goes to a temporary file in the same folder
// that then replaces the target, so a failed save leaves the old file whole.
// A target that is a file the project reads (its data file, its template, a
// font file of a block, a picture a block's rules or fallback name, or one of
// `pictures`: those the caller knows the records show) is refused, naming
// that file: the project would otherwise destroy what it is made from.
Status save_project(const Project& project, const Path& path, std::span<const Path> pictures = {});

// The project with its paths as saving it to `path` and opening that file
// again gives them: a relative path comes to mean the file's folder, as it
// does in the file.
Project reopened_paths(Project project, const Path& path);

}  // namespace model

}  // namespace corvane
