// The Layout tab's texts and rules, without a frame: the paper presets, the
// size row's order of sides, the batch as shown, and the notes that explain
// sides, batches and file names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/layout.hpp"
#include "core/model/model.hpp"

namespace corvane::app::layout_model {

struct Preset {
  std::string_view name;
  Size size;  // the narrow side first
};

// The sheet sizes the paper list offers, in its order.
std::span<const Preset> presets();

// The name of the first preset of exactly this stored size, or "custom".
std::string_view paper_name(const Size& sheet);

// The size row's two values in points: in portrait the smaller side first, in
// landscape the larger.
std::pair<double, double> shown_size(const Size& sheet, Orientation orientation);
// The sheet and orientation a typed size gives: stored in the order typed,
// portrait unless the first value is the greater.
std::pair<Size, Orientation> typed_size(double first, double second);

// The batch the Output section shows: the project's own unless its size is 0,
// else the old split count as a batch of sheets, else none.
std::optional<Batch> shown_batch(const OutputConfig& output);

std::string sides_text(Duplex duplex);
// What a batch comes to for the plan, or the request for data without one.
std::string batch_summary(const Batch& batch, const Plan* plan);
std::string batch_explanation(BatchBy by);
// "written as {}_001.pdf, {0}_002.pdf, …" with the output file's stem.
std::string numbered_names(const Path& output);
// The output file's name, or "out.pdf" when the path has none.
std::string output_file_name(const Path& output);
// The folder that holds the output file as the row shows it ("~" for the
// home folder, "~/…" beneath it); none when the path has no folder.
std::optional<std::string> output_folder(const Path& output, std::optional<std::string_view> home);

}  // namespace corvane::app::layout_model
