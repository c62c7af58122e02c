// The project's settings records: data file, sheet layout and output. A
// value-initialised record holds the values of a new project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"

namespace corvane {

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// ---- Data file ----

enum class Encoding { Utf8, Utf16le, Utf16be, Windows1252 };
// The names the project file stores, in the enumeration's order; the editor
// shows the same words.
inline constexpr std::array<std::string_view, 4> encoding_names{"utf8", "utf16le", "utf16be", "windows1252"};

// Data rows first to last, counting from 1, both ends included.
struct RecordRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const RecordRange&) const = default;
};

struct DataConfig {
  std::optional<Path> csv_path;
  bool has_header = true;
  std::optional<char32_t> delimiter;  // absent: detected
  std::optional<Encoding> encoding;   // absent: detected
  std::optional<RecordRange> range;
  std::optional<std::string> filter_nonempty;
  std::optional<std::string> copies_column;
  bool operator==(const DataConfig&) const = default;
};

// ---- Sheet layout ----

enum class Orientation { Portrait, Landscape };

struct Margins {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
  bool operator==(const Margins&) const = default;
};

struct Gap {
  double x = 0;
  double y = 0;
  bool operator==(const Gap&) const = default;
};

struct GridMode {
  struct Auto { bool operator==(const Auto&) const = default; };
  struct Pinned {
    std::uint64_t cols;
    std::uint64_t rows;
    bool operator==(const Pinned&) const = default;
  };
  std::variant<Auto, Pinned> kind;
  bool operator==(const GridMode&) const = default;
};

enum class Axis { Horizontal, Vertical };
enum class HDir { LeftToRight, RightToLeft };
enum class VDir { TopToBottom, BottomToTop };

struct Flow {
  Axis primary = Axis::Horizontal;
  HDir h_dir = HDir::LeftToRight;
  VDir v_dir = VDir::TopToBottom;
  bool operator==(const Flow&) const = default;
};

enum class SheetAlign { Start, Center, End, Distribute };
enum class LastSheet { Blank, RepeatLast, TemplateOnly };

struct RepeatMode {
  std::uint64_t record = 0;  // 0-based record repeated
  std::uint64_t sheets = 0;  // sheets it fills
  bool operator==(const RepeatMode&) const = default;
};

struct LayoutConfig {
  Size sheet{612, 792};  // the "letter" preset
  Orientation orientation = Orientation::Portrait;
  Margins margins{36, 36, 36, 36};
  Gap gap{18, 18};
  GridMode grid;
  Flow flow;
  SheetAlign align_h = SheetAlign::Start;
  SheetAlign align_v = SheetAlign::Start;
  std::uint64_t start_cell = 0;
  LastSheet last_sheet = LastSheet::Blank;
  std::optional<RepeatMode> repeat_mode;

  // The sheet as placed: portrait puts the smaller side across, landscape the
  // larger; equal or NaN sides stay as entered.
  Size oriented_sheet() const;
  bool operator==(const LayoutConfig&) const = default;
};

// ---- Output ----

struct CropMarks {
  double length = 0;
  double offset = 0;
  double weight = 0;
  bool operator==(const CropMarks&) const = default;
};

enum class BatchBy { Records, Sheets };

struct Batch {
  std::uint64_t size = 0;
  BatchBy by = BatchBy::Records;
  bool operator==(const Batch&) const = default;
};

enum class Duplex { Off, LongEdge, ShortEdge };

struct OutputConfig {
  Path path = "out.pdf";
  std::optional<CropMarks> crop_marks;
  bool cut_guides = false;
  std::optional<std::uint64_t> split_every;  // older form of a batch by sheets
  std::optional<Batch> batch;
  bool deterministic = false;
  Duplex duplex = Duplex::Off;
  bool operator==(const OutputConfig&) const = default;
};

namespace model {

struct SheetPreset {
  std::string_view name;
  Size size;
};

// The named sheet sizes, portrait, in the order the editor lists them.
inline constexpr SheetPreset sheet_presets[] = {
    {"a3", {841.89, 1190.55}},  {"a4", {595.28, 841.89}}, {"a5", {419.53, 595.28}},    {"sra3", {907.09, 1275.59}},
    {"letter", {612, 792}}, {"legal", {612, 1008}},   {"tabloid", {792, 1224}},
};

// Looks a preset up by name, ignoring surrounding white space, ASCII case and
// the characters '-', '_' and ' ' anywhere: "A4", " a-4 ", "SR_A3".
std::optional<Size> sheet_preset(std::string_view name);

}  // namespace model

}  // namespace corvane
