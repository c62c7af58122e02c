// The floating windows: "Export", "Unsaved changes" and "Choose a file" (or
// "Choose a folder" where a folder is chosen).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/dialogs.hpp"

namespace corvane::app {

enum class PathReport : std::uint8_t { Nothing, Confirm, Cancel, Replace };

// Opens a floating window with the editor's one frame for them: titled, sized
// by its contents, centred on the screen, without a close button.
bool begin_floating_window(const char* title);

void unsaved_window(App& app, platform::Host& host, PendingAction action);
void unsaved_buttons(App& app, platform::Host& host, PendingAction action);

// What "Choose a file" shows besides the path: `folder_line` says where a
// relative path is taken (none shows when empty), `hint` stands in the empty
// field, and `taken_line` gives, for the text as edited in this frame, what
// "OK" takes (none shows when empty).
struct PathWindowTexts {
  std::string_view folder_line;
  std::string_view hint;
  std::function<std::string(std::string_view)> taken_line;
};
void path_window(std::string& path, const PathWindowTexts& texts, PathReport& report);
void path_buttons(bool enter_pressed, PathReport& report);
// In place of the path: whether to replace the files (replace_question),
// answered by "Cancel" or "Replace".
void replace_window(const Replacing& replacing, PathReport& report);

// What the frame update does with the typed-path window's report. `taken` is
// what the window showed "OK" takes for the edited text: a path refused
// there keeps the window open on it, and a file a save would replace is
// asked about first. None for a blank text.
void apply_path_report(App& app, platform::Host& host, std::string edited, PathReport report,
                       const std::optional<Result<TypedChoice>>& taken);

// Acts on the path the system's panel chose for `dialog`: a save that would
// replace files the panel did not ask about (a batch export's numbered
// files) asks about them first, in the window of the typed path.
void apply_panel_choice(App& app, platform::Host& host, const PendingDialog& dialog, const Path& path);

// The floating window an Escape pressed now answers, asked before the
// toolkit's frame begins: the one on top of those the last frame showed.
// None while "Choose a file" is on top and its field holds typing it would
// restore: that Escape is the field's.
std::optional<FloatingWindow> window_for_escape(const App& app);

// Escape answers a floating window as its cancelling button would, but never
// stops an export that runs.
void escape_window(App& app, platform::Host& host, FloatingWindow window);

}  // namespace corvane::app
