// CFF2 outlines written as CFF. PDF readers take CFF programs only: a
// variable face is embedded at its default instance, where every blend keeps
// its default values, with its outlines in the older form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::font::cff2 {

using Bytes = std::span<const std::uint8_t>;

// What a charstring refers to outside itself.
struct CharstringContext {
  std::vector<Bytes> global_subrs;
  std::vector<Bytes> local_subrs;
  // For each item variation data of the variation store, its region count:
  // the deltas a blend carries per value.
  std::vector<std::uint16_t> region_counts;
  std::uint16_t vsindex = 0;  // the private dictionary's, until a charstring sets its own
};

// A CFF2 charstring as a CFF one: subroutines inlined, blends reduced to
// their default values, vsindex dropped, runs of more operands than CFF's
// 48 cut into operators that draw the same, hints kept and an endchar at the
// end. Nothing when it does not read.
std::optional<std::vector<std::uint8_t>> to_cff_charstring(Bytes charstring, const CharstringContext& context);

// The 'CFF2' table as a CID-keyed 'CFF ' table under `name`: each glyph keeps
// its index and is its own CID, each font dictionary keeps its private
// values. Nothing when the table does not read.
std::optional<std::vector<std::uint8_t>> to_cff(Bytes table, std::string_view name);

}  // namespace corvane::font::cff2
