// What the sidebar's tabs share: the row forms (label area, rows, notes,
// scoped groups) and the commit rule by which a section's edited copy of the
// project becomes one undo step.
#pragma once

#include <imgui.h>

#include <chrono>
#include <string_view>
#include <utility>

#include "gui/app/app.hpp"
#include "gui/app/number_field.hpp"
#include "gui/theme.hpp"

namespace corvane::app::rows {

inline constexpr float label_width = 52;
inline constexpr float label_height = 20;
inline constexpr float label_size = 11;
// The template's and the data's load errors, the same in both appearances.
inline constexpr Rgba error_colour{220, 120, 120};

// Vertical space before the next item.
void space(float points);

// The 52 × 20 label area, the label right-aligned and centred vertically in
// the row-label colour; an empty label leaves the area blank so that
// continuation rows line up with the labelled rows above.
void label_area(std::string_view label);
// A row: the label area, the row's controls following on the same line.
void begin(std::string_view label = {});
// A row for one control `width` wide: after the label area when it fits there,
// else on the next line from the panel's left edge, the label above it.
void begin_wide(std::string_view label, float width);
// The next control on the same row.
void next();
// Whether a control `width` wide still fits on the row after the last one.
bool fits_on_row(float width);
// The next control on the same row when it fits, else on a continuation row
// under the label area, so that a narrow panel keeps every control in reach.
void next_or_wrap(float width);

// A note: an empty label area and one line in the weak text style.
void note(std::string_view text);
// The same, wrapping onto further lines within the panel.
void wrapped_note(std::string_view text);
// A weak label after the previous control.
void weak(std::string_view text);
// A load error as a plain label at the panel's left edge.
void error_line(std::string_view text);

// Widgets noted under their label for the headless tests.
bool button(std::string_view label, std::string_view hover = {});
bool checkbox(std::string_view label, bool& value, std::string_view hover = {});

// A nested area that can be disabled: drawn at the disabled opacity and inert.
class ScopedGroup {
public:
  explicit ScopedGroup(bool disabled);
  ~ScopedGroup();
  ScopedGroup(const ScopedGroup&) = delete;
  ScopedGroup& operator=(const ScopedGroup&) = delete;
};

// What a commit reloads once the project holds the new values.
enum class Reload { None, Template, Data };

void reload(App& app, Reload what);

// Writes a change into the project at once: one undo step (none while a
// canvas drag holds its checkpoint), a new revision, the reload, and the
// derived state recomputed in the next frame.
template <class Write>
void write_now(App& app, Reload what, Write&& write) {
  app.commit(std::forward<Write>(write));
  reload(app, what);
  app.derived_revision.reset();
}

// The end of a section: its copy is written back only when a row changed it,
// so a frame without a change makes no undo step. True when it committed.
template <class Write>
bool commit_section(App& app, bool changed, Reload what, Write&& write) {
  if (!changed) return false;
  if (const auto typed = typed_number_field()) {
    app.commit_typing(*typed, std::chrono::duration<double>(ImGui::GetTime()), std::forward<Write>(write));
    reload(app, what);
    app.derived_revision.reset();
  } else {
    write_now(app, what, std::forward<Write>(write));
  }
  return true;
}

}  // namespace corvane::app::rows
