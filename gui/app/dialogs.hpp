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
// be placed. A path that names no regular file is refused as every chooser
// of a file refuses it (files::file_to_read); otherwise the error is the one
// its load would show.
Status first_page_opens(const Path& path);

// Starts the system's file panel for `request` on a dialog thread; nothing
// when it cannot be shown.
std::optional<platform::Receiver<std::optional<Path>>> start_native_dialog(platform::Host& host,
                                                                          const platform::DialogRequest& request);

// What the system's file panel is asked for. Its own question before it
// replaces a file is asked for where the chosen file is the one the save
// writes: not for the output chosen in the Layout tab, which writes nothing
// then, nor for an export cut into batches, which writes numbered files
// beside the chosen one and asks about them itself.
platform::DialogRequest dialog_request(const App& app, DialogKind kind);

// The text the "Choose a file" window starts with.
std::string typed_path_prefill(const App& app, DialogKind kind, std::size_t argument);

// The folder a relative path typed into "Choose a file" is taken in: the
// saved project's folder, where a user looking at the project expects it, or
// the working directory for a project never saved. None when the working
// directory is gone and the project's path does not name its folder whole.
std::optional<Path> typed_path_folder(const std::optional<Path>& project_path);

// The line of "Choose a file" that says which folder that is.
std::string typed_path_folder_line(const std::optional<Path>& project_path, std::string_view folder);

// The folder a typed "~" means: HOME when it names one whole, else the user
// database's home of the user the editor runs as.
std::optional<Path> home_folder();

// The folder a typed "~name" means, as a shell takes it: the home folder the
// user database names for the user `name`. Refused, in words, when the
// database knows no such user or names no whole folder for it.
Result<Path> user_home(std::string_view name);

// A path typed into "Choose a file", taken as a file chooser takes it: "~"
// alone or before a "/" means `home`, "~name" the home of the user `name`
// (user_home), and a relative path is taken in `folder` (typed_path_folder)
// and held whole: stored relative, it would name another file once the
// project is saved, since a saved project's relative paths mean its own
// folder. Without a folder a relative path is left as typed; a "~" without a
// home, or of a user the database does not know, is refused, as writing into
// a folder named "~" or "~name" would surprise.
Result<Path> typed_path_as_chosen(std::string_view typed, const std::optional<Path>& folder,
                                  const std::optional<Path>& home);

// What "OK" in "Choose a file" takes.
struct TypedChoice {
  Path path;
  bool in_folder = false;  // the text named a folder and `path` is a file in it
  bool replaces = false;   // a save, and a file stands at `path`: asked about first
};

// The path a typed text chooses (typed_path_as_chosen) for what `asked` asks
// for. For a save, which proposes a file name, a text that names a folder
// (by its spelling: a last "/", a last name "." or "..", "~" or "~name"
// alone; or because a folder stands there) means the file of that name in
// the folder, as a save panel takes a folder: never a file named after the
// folder, nor a folder for a file. A choice of a file to open that names a
// folder or no regular file that is there (files::file_to_read: nothing, a
// link to nothing, a pipe, a device), and a choice of a folder that names
// something else that stands there, are refused in words: taken, the one
// would fail to load and the other would find no pictures, later and in words
// that no longer say why.
Result<TypedChoice> typed_choice(std::string_view typed, const std::optional<Path>& folder,
                                 const std::optional<Path>& home, const platform::DialogRequest& asked);

// The line of "Choose a file" that says what "OK" takes, or why it takes
// nothing; `folder_kind` when a folder is chosen.
std::string typed_choice_line(const Result<TypedChoice>& choice, bool folder_kind);

// What is asked before a save replaces `files` (at least one), as the
// desktop's save panels ask: of one file by its name, of several by the
// first's name and how many others.
std::string replace_question(const std::vector<Path>& files);

// The line under that question that names the whole path of the file, or of
// the first of several.
std::string replaced_files_line(const std::vector<Path>& files);

// Those of `paths` at which a file stands, which writing them would replace.
std::vector<Path> existing_files(const std::vector<Path>& paths);

// The files a save of `kind` into the path `chosen` would replace: those of
// an export's files that are there; none for the output chosen in the Layout
// tab, which writes nothing; for any other save the chosen file when one is
// there.
std::vector<Path> replaced_by_save(const App& app, DialogKind kind, const TypedChoice& chosen);

// Whether `kind` chooses a folder rather than a file.
bool chooses_folder(DialogKind kind);

// The file name a save panel proposes; empty for the other kinds.
std::string default_file_name(const App& app, DialogKind kind);

}  // namespace corvane::app
