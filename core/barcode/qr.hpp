// QR symbols from the encoder's segments: codewords, error correction,
// placement and the mask chosen by the standard's penalty rules.
#pragma once

#include <qrcodegen/qrcodegen.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/model.hpp"

namespace corvane::qr {

// A square symbol's modules, row by row from the top-left, true for dark.
struct Symbol {
  int size = 0;  // modules per side: 17 + 4 × version
  std::vector<bool> dark;
};

// The segments at `level` in the smallest version that holds them, with the
// mask whose penalty score is lowest (the first of equal scores): module for
// module the symbol qrcodegen makes with its own choice of mask. Nothing when
// version 40 cannot hold them.
//
// qrcodegen draws and scores its eight masks on nested vectors of bools, which
// made it most of the cost of a job of QR codes; here rows and columns are
// bit sets.
std::optional<Symbol> encode(const std::vector<qrcodegen::QrSegment>& segments, EcLevel level);

}  // namespace corvane::qr
