// Narrowing a page of a finished PDF to a region, for rasterisers that only
// render whole pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane::pdf {

// The bytes of `pdf` with page `page` (from 0) cut to `rect`, a rectangle of
// the page's own space (lower-left corner at x, y): its crop and media boxes
// become that rectangle, nothing else changes. The input is read and written
// afresh on every call and never changed, so any thread may call it.
Result<std::string> crop_page(std::string_view pdf, std::uint64_t page, const Rect& rect);

}  // namespace corvane::pdf
