// The file choices of the editor: what each kind asks the system's file panel
// for, what the typed-path window starts with, and what a chosen path does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/platform/dialogs.hpp"

namespace corvane::app {

// Whether a chosen template PDF can be used: it opens and its first page can
// be placed. The error is the one its load would show.
Status first_page_opens(const Path& path);

// Starts the system's file panel for `kind` on a dialog thread; nothing when
// it cannot be shown.
std::optional<platform::Receiver<std::optional<Path>>> start_native_dialog(const App& app, platform::Host& host,
                                                                          DialogKind kind);

// What the system's file panel is asked for.
platform::DialogRequest dialog_request(const App& app, DialogKind kind);

// The text the "Choose a file" window starts with.
std::string typed_path_prefill(const App& app, DialogKind kind, std::size_t argument);

// A path typed into "Choose a file", taken as a shell takes it: a relative
// one against the working directory. Stored relative, it would name another
// file once the project is saved, since a saved project's relative paths
// mean its own folder. Left as typed when the working directory is gone.
Path typed_path_as_chosen(std::string_view typed);

// The file name a save panel proposes; empty for the other kinds.
std::string default_file_name(const App& app, DialogKind kind);

}  // namespace corvane::app
