/*
 * The Layout tab's texts, worked out from the project's stored values without drawing anything.
 * Paper names come from an exact match against a fixed table of sizes in points. The size row
 * reorders sides for the orientation, while typed sizes are stored as entered. The shown batch
 * falls back from the project's batch to the older split count. File and folder texts come from
 * the output path, with "out" fallbacks and "~" for the home folder.
 */
#include "gui/app/layout_model.hpp"

#include <algorithm>
#include <filesystem>

#include "core/format.hpp"
#include "core/utf8.hpp"

namespace corvane::app::layout_model {

namespace {

// Matching is exact and in stored order, so an A4 typed wide side first (841.89 × 595.28) reads as
// "custom".
constexpr Preset preset_table[] = {
    {"a3", {841.89, 1190.55}},  {"a4", {595.28, 841.89}}, {"a5", {419.53, 595.28}}, {"sra3", {907.09, 1275.59}},
    {"letter", {612, 792}},     {"legal", {612, 1008}},   {"tabloid", {792, 1224}},
};

// A path ending in a separator has an empty file name. "." and ".." also count as no name, so
// callers fall back to "out".
std::string file_name_of(const Path& output) {
  const std::string name = std::filesystem::path(output).filename().string();
  return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::span<const Preset> presets() { return preset_table; }

std::string_view paper_name(const Size& sheet) {
  for (const auto& preset : preset_table) {
    if (preset.size.width == sheet.width && preset.size.height == sheet.height) return preset.name;
  }
  return "custom";
}

// For example, A4 in landscape gives (841.89, 595.28), whichever order the sheet was stored in.
std::pair<double, double> shown_size(const Size& sheet, Orientation orientation) {
  const double small = std::min(sheet.width, sheet.height);
  const double large = std::max(sheet.width, sheet.height);
  return orientation == Orientation::Portrait ? std::pair{small, large} : std::pair{large, small};
}

// Equal sides count as portrait.
std::pair<Size, Orientation> typed_size(double first, double second) {
  return {Size{first, second}, first <= second ? Orientation::Portrait : Orientation::Landscape};
}

// A size of 0 means no batch, for both the batch and the split count.
std::optional<Batch> shown_batch(const OutputConfig& output) {
  if (output.batch && output.batch->size != 0) return output.batch;
  if (output.split_every && *output.split_every != 0) return Batch{*output.split_every, BatchBy::Sheets};
  return std::nullopt;
}

std::string sides_text(Duplex duplex) {
  switch (duplex) {
    case Duplex::Off:
      return "every sheet written once";
    case Duplex::LongEdge:
      return "each sheet written twice; backs mirrored left to right, for a sheet turned about its long edge";
    case Duplex::ShortEdge:
      return "each sheet written twice; backs mirrored top to bottom, for a sheet turned about its short edge";
  }
  return {};
}

std::string batch_summary(const Batch& batch, const Plan* plan) {
  if (!plan) return "load some data to see what this comes to";
  // A size of 0 is treated as 1 so the division below cannot fault. With 10 sheets in batches of
  // 4, the result is 10/4 + 1 = 3 files and the tail ", the last of 2".
  const std::uint64_t q = std::max<std::uint64_t>(batch.size, 1);
  const std::uint64_t n = batch.by == BatchBy::Sheets ? plan->sheets : plan->records;
  const std::uint64_t files = n / q + (n % q != 0 ? 1 : 0);
  // With a single file there is no shorter last file to name.
  const std::string tail = n % q != 0 && files > 1 ? fmt::format(", the last of {}", {n % q}) : std::string();
  if (batch.by == BatchBy::Sheets) return fmt::format("{} file(s) of {} sheet(s){}", {files, q, tail});
  return fmt::format("{} file(s) of {}{} · {} sheet(s)", {files, q, tail, plan->sheets});
}

std::string batch_explanation(BatchBy by) {
  if (by == BatchBy::Sheets)
    return "the sheets are filled as usual and cut into files; the pieces per file follow from what fits";
  return "every file holds the quantity; a batch starts on a fresh sheet, so the one that ends it may be part empty";
}

std::string numbered_names(const Path& output) {
  const std::string name = file_name_of(output);
  const std::string stem = name.empty() ? "out" : utf8::lossy(std::filesystem::path(name).stem().string());
  // Both names take the stem.
  return "written as " + stem + "_001.pdf, " + stem + "_002.pdf, \u2026";
}

std::string output_file_name(const Path& output) {
  const std::string name = file_name_of(output);
  return name.empty() ? "out.pdf" : utf8::lossy(name);
}

// With home "/home/u", "/home/u/out" shows as "~/out". "/home/uu" is relative "../uu", so it keeps
// its full path.
std::optional<std::string> output_folder(const Path& output, std::optional<std::string_view> home) {
  const std::string folder = std::filesystem::path(output).parent_path().string();
  if (folder.empty()) return std::nullopt;
  if (home && !home->empty()) {
    const std::filesystem::path base(*home), path(folder);
    if (path == base) return "~";
    const auto relative = path.lexically_relative(base);
    if (!relative.empty() && *relative.begin() != "..") return "~/" + utf8::lossy(relative.string());
  }
  return utf8::lossy(folder);
}

}  // namespace corvane::app::layout_model
