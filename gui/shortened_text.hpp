// A text shortened to a width: the longest start of it that, followed by an
// ellipsis, still fits, for a line that must show whole in too little room.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// How wide a text is drawn, in points.
using TextMeasure = std::function<float(std::string_view)>;

// `text` itself when it fits in `width`; else the longest start of it, cut
// between characters and with the white space before the cut dropped,
// followed by "…"; empty when not even the ellipsis fits.
std::string shortened_text(std::string_view text, float width, const TextMeasure& measure);

}  // namespace corvane
