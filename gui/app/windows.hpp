// The floating windows: "Export", "Unsaved changes" and "Choose a file".
#pragma once

#include <string>
#include <string_view>

#include "gui/app/app.hpp"

namespace corvane::app {

enum class PathReport : std::uint8_t { Nothing, Confirm, Cancel };

// Opens a floating window with the editor's one frame for them: titled, sized
// by its contents, centred on the screen, without a close button.
bool begin_floating_window(const char* title);

void unsaved_window(App& app, platform::Host& host, PendingAction action);
void unsaved_buttons(App& app, platform::Host& host, PendingAction action);

// `folder_line` says where a relative path is taken; none shows when empty.
void path_window(std::string& path, std::string_view folder_line, PathReport& report);
void path_buttons(bool enter_pressed, PathReport& report);

// What the frame update does with the typed-path window's report.
void apply_path_report(App& app, platform::Host& host, std::string edited, PathReport report);

// The floating window an Escape pressed now answers, asked before the
// toolkit's frame begins: the one on top of those the last frame showed.
// None while "Choose a file" is on top and its field holds typing it would
// restore: that Escape is the field's.
std::optional<FloatingWindow> window_for_escape(const App& app);

// Escape answers a floating window as its cancelling button would, but never
// stops an export that runs.
void escape_window(App& app, platform::Host& host, FloatingWindow window);

}  // namespace corvane::app
