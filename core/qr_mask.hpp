// The mask of a QR symbol, chosen by the standard's penalty rules on a compact
// grid of modules.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/model.hpp"

namespace corvane::qr {

// A square symbol's modules, row by row from the top-left, 1 for dark.
struct Grid {
  int size = 0;  // modules per side: 17 + 4 × version
  std::vector<std::uint8_t> dark;
};

// `drawn` is a whole symbol of `version` and `level` drawn with mask 0, format
// bits included. Returns it with the mask whose penalty score is lowest
// (the first of equal scores) and that mask's format bits, and the mask's
// number in `chosen`.
//
// The encoder's own choice gives the same symbol; it scores the eight masks on
// nested vectors of bools, which made it most of the cost of a job of QR codes.
Grid with_best_mask(const Grid& drawn, int version, EcLevel level, int* chosen = nullptr);

}  // namespace corvane::qr
