// The armed eyedropper's click on the canvas: the colour read from the kept
// proof pixels and set on the block's colour or on its selected text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/model/model.hpp"
#include "gui/app/previews.hpp"
#include "gui/canvas/geometry.hpp"

namespace corvane {

struct App;

namespace app {

// The red, green and blue bytes of the proof pixel under `point` (page
// points); none unless the proof is shown and the point lies inside its
// region, right and bottom edges excluded.
std::optional<std::array<std::uint8_t, 3>> proof_pixel(const ProofState& proof, Vec2 point);

// Applies a pick at `point` for the armed eyedropper and disarms it, also
// when there is nothing to pick.
void apply_pick(App& app, Vec2 point);

}  // namespace app

}  // namespace corvane
