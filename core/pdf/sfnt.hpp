// Just enough of the sfnt container (TrueType and OpenType files and
// collections) to embed a face: its table list and its face on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::pdf::sfnt {

// Whether face `index` of the file (0 for a single-face file) has CFF
// outlines ('CFF ' or 'CFF2' table) rather than TrueType ones.
bool has_cff(std::string_view file, std::uint32_t index);

// Face `index` of a collection as a font file of its own (its own table
// directory and a copy of each of its tables); none when the file is not a
// collection or does not hold that face whole.
std::optional<std::string> extract_face(std::string_view file, std::uint32_t index);

}  // namespace corvane::pdf::sfnt
