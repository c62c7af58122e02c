// The inspector's tabs. Each draws rows that edit the frame's working copy of
// the selected block and raise `changed` when a row changed it; the inspector
// commits the copy once, after all rows, as one undo step.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/model/model.hpp"
#include "gui/app/app.hpp"
#include "gui/platform/host.hpp"

namespace corvane::app {

// The Block tab's rows below the block text: geometry, type, colour, turn,
// overflow, page binding and side.
void block_rows(App& app, platform::Host& host, std::size_t index, Block& block, bool& changed);

// While a text field has the keyboard, the toolkit's copy of its text wins
// and is written back every frame; after an undo, or an edit of the same
// text elsewhere, that would put the old text back. Called before the field
// `id` with the text it is about to show, this makes the field let go of a
// copy that no longer matches.
void let_go_if_stale(const char* id, std::string_view text);

// The toolkit's one-line text field `id` on `text` (the hint shown while it is
// empty, when given), true when edited. It lets go of a stale copy first
// (let_go_if_stale), and a caret or selection moved without an edit ends the
// document's typing, so the next keystroke begins a new undo step.
bool typing_field(App& app, const char* id, std::string& text, const char* hint = nullptr);

// The toolkit's clock, which times the pauses in typing.
std::chrono::duration<double> typing_time();

// The Barcode tab.
void barcode_tab(App& app, std::size_t index, Block& block, bool& changed);

// The Images tab.
void images_tab(App& app, std::size_t index, Block& block, bool& changed);

}  // namespace corvane::app
