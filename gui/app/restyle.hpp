// Restyling a selected stretch of block text: the style controls of the
// inspector and the font picker change the shown characters of a selection,
// never its tags, and a placeholder always as a whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/model.hpp"
#include "core/span.hpp"

namespace corvane {

struct App;

using StyleEdit = std::function<void(SpanStyle&)>;

namespace restyle {

struct Restyled {
  std::string text;
  std::size_t start = 0;  // the selection over the same shown characters
  std::size_t end = 0;
  std::size_t first = 0;  // shown indices of the first restyled piece and one past the last
  std::size_t last = 0;
};

// `text` with `edit` applied to every shown character whose first source
// character lies in [a, b); nothing when the selection shows no character.
std::optional<Restyled> apply(std::string_view text, std::size_t a, std::size_t b, const StyleEdit& edit);

// The edits the controls make.
// "B", "I" or "U" by tag letter: off where the button showed on, else on.
StyleEdit toggle(char tag, bool was_selected);
// "clear": every property unset.
StyleEdit clear();
// "reset": size and colour unset.
StyleEdit reset_size_and_colour();
StyleEdit set_size(double points);
StyleEdit set_colour(const Color& colour);
// A family name, or none for the block's own font.
StyleEdit set_family(std::optional<std::string> family);

// The size the span-size field shows for the selection's common size: the
// block's own size when unset.
double shown_size(const std::optional<SpanSize>& size, double block_size_pt);

}  // namespace restyle

namespace app {

// Restyles the selected text of block `index` in the live project as one undo
// step and keeps the selection on the same characters; says "select some
// text first" without a selection, and refuses a text grown longer than a
// block may hold (App::refuses_text). Whether the text was restyled: not for
// a block that is gone, nor for a selection that shows no character.
bool restyle_selection(App& app, std::size_t index, const StyleEdit& edit);

}  // namespace app

}  // namespace corvane
