/*
 * Supports the app's file dialogs. shape_of and dialog_request turn a DialogKind into a request
 * for the system's file panel. The typed-path functions resolve text the user typed against the
 * project's folder or the working directory, expand ~ and ~user, and check the result against the
 * mode: folder, file to open or file to save. replaced_by_save lists the existing files a save
 * would overwrite. App::apply_dialog_result then acts on the final path by kind, committing
 * project changes, reloading the template or data, or reading and writing swatch files, and it
 * leaves the outcome in status.
 */
#include "gui/app/dialogs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/utf8.hpp"
#include "gui/app/layout_model.hpp"
#include "gui/platform/dialogs.hpp"

namespace corvane {

namespace app {

namespace {

using Mode = platform::DialogRequest::Mode;

// `tail` in `folder`, one separator between them.
Path join(Path folder, std::string_view tail) {
  // join("/a", "b") and join("/a/", "b") both give "/a/b"; an empty folder gives "/b".
  if (!folder.ends_with('/')) folder += '/';
  return folder.append(tail);
}

// The file name a save of the output proposes: the output's own, unless a
// folder stands at its path, whose file would then be named after it.
std::string output_file_name(const App& app) {
  const Path& output = app.doc.project.output.path;
  std::error_code no_folder;
  // When the output path is an existing folder, "out.pdf" is proposed. A failed check counts as
  // not a folder.
  if (std::filesystem::is_directory(output, no_folder)) return "out.pdf";
  return layout_model::output_file_name(output);
}

// What the system's file panel is asked for by kind.
struct Shape {
  Mode mode;
  std::string_view filter;
  std::vector<std::string> extensions;
};

Shape shape_of(DialogKind kind) {
  // Each kind maps to a panel mode, a filter name and its extensions; only ImageFolder chooses a
  // folder.
  switch (kind) {
    case DialogKind::OpenProject: return {Mode::OpenFile, "corvane project", {"json"}};
    case DialogKind::SaveProjectAs: return {Mode::SaveFile, "corvane project", {"json"}};
    case DialogKind::ExportPdf: return {Mode::SaveFile, "PDF", {"pdf"}};
    case DialogKind::TemplatePdf: return {Mode::OpenFile, "PDF", {"pdf"}};
    case DialogKind::DataFile: return {Mode::OpenFile, "CSV", {"csv", "tsv", "txt"}};
    case DialogKind::FontFile: return {Mode::OpenFile, "font", {"ttf", "otf", "ttc", "otc"}};
    case DialogKind::ImageFolder: return {Mode::ChooseFolder, "", {}};
    case DialogKind::OutputFile: return {Mode::SaveFile, "PDF", {"pdf"}};
    case DialogKind::ImportSwatches: return {Mode::OpenFile, "swatches", {"ase"}};
    case DialogKind::ExportSwatches: return {Mode::SaveFile, "swatches", {"ase"}};
  }
  // Reached only by a value outside the enumerators.
  return {Mode::OpenFile, "", {}};
}

// The user database's entry found by `lookup` (a getpw*_r call without its
// last three arguments), read into a buffer as large as the entry needs.
// The entry's home folder; none when there is no entry or it names no whole
// folder; the lookup's error number when the database could not be read.
struct DatabaseHome {
  bool known = false;
  std::optional<Path> home;
  int error = 0;
};

template <class Lookup>
DatabaseHome database_home(Lookup lookup) {
  // Starts at 16 KiB and doubles on ERANGE up to 1 MiB. An ERANGE at 1 MiB falls through and is
  // returned as an error.
  std::vector<char> buffer(16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // Some systems say that no entry was found by one of these numbers.
    if (error == ENOENT || error == ESRCH || error == EBADF || error == EPERM) return {};
    if (error != 0) return {false, std::nullopt, error};
    if (!found) return {};
    // An entry whose folder is missing or relative counts as known but gives no home.
    if (!found->pw_dir || found->pw_dir[0] != '/') return {true, std::nullopt, 0};
    return {true, Path(found->pw_dir), 0};
  }
}

// Whether a typed text names a folder by its spelling alone.
bool spelled_as_folder(std::string_view typed) {
  // "out/", ".", "~bob" and "a/.." count as folders; "a/b" does not, though typed_choice may still
  // find it is one on disk.
  if (typed.ends_with('/')) return true;
  const std::size_t slash = typed.rfind('/');
  if (slash == std::string_view::npos) return typed == "." || typed == ".." || typed.starts_with('~');
  const std::string_view last = typed.substr(slash + 1);
  return last == "." || last == "..";
}

// A folder's path without the separators and "." names that end it, which
// name the folder itself: "sub/./" is "sub", "/" stays.
std::string_view folder_itself(std::string_view folder) {
  for (;;) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (!folder.ends_with("/.")) return folder;
    folder.remove_suffix(1);
  }
}

// The folder "~" (an empty `user`) or "~user" means.
Result<Path> tilde_folder(std::string_view user, const std::optional<Path>& home) {
  // "~user" goes to the user database; a bare "~" uses the home passed in, which may come from
  // HOME.
  if (!user.empty()) return user_home(user);
  if (!home) return Error::message("there is no home folder for ~: neither HOME nor the user database names one");
  return *home;
}

// A path as the window shows it: decoded leniently, controls escaped.
std::string shown(std::string_view path) { return fmt::escape_controls(utf8::lossy(path)); }

}  // namespace

std::string default_file_name(const App& app, DialogKind kind) {
  // SaveProjectAs, the two PDF saves and the swatch export propose a name; every other kind
  // proposes none.
  switch (kind) {
    case DialogKind::SaveProjectAs:
      return "job.corv.json";
    case DialogKind::ExportPdf:
    case DialogKind::OutputFile:
      return output_file_name(app);
    case DialogKind::ExportSwatches:
      return "swatches.ase";
    default:
      return {};
  }
}

std::string typed_path_prefill(const App& app, DialogKind kind, std::size_t argument) {
  const Project& project = app.doc.project;
  switch (kind) {
    case DialogKind::OpenProject:
    case DialogKind::SaveProjectAs:
      // The text box starts from the current path of whatever the kind would change, or from a
      // sample name when there is none.
      return app.doc.path ? utf8::lossy(*app.doc.path) : "job.corv.json";
    case DialogKind::ExportPdf:
    case DialogKind::OutputFile:
      return utf8::lossy(project.output.path);
    case DialogKind::TemplatePdf:
      return project.template_ ? utf8::lossy(project.template_->path) : "template.pdf";
    case DialogKind::DataFile:
      return project.data.csv_path ? utf8::lossy(*project.data.csv_path) : "data.csv";
    case DialogKind::FontFile:
#ifdef __APPLE__
      return "/System/Library/Fonts/Helvetica.ttc";
#else
      return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
    case DialogKind::ImageFolder:
      // For ImageFolder, `argument` indexes the block; an index out of range or a block without an
      // image falls back to "images".
      if (argument < project.blocks.size() && project.blocks[argument].image)
        return utf8::lossy(project.blocks[argument].image->folder);
      return "images";
    case DialogKind::ImportSwatches:
    case DialogKind::ExportSwatches:
      return "swatches.ase";
  }
  return {};
}

std::optional<Path> typed_path_folder(const std::optional<Path>& project_path) {
  std::error_code no_working_directory;
  // With no project path, relative typed paths start in the working directory. Otherwise they
  // start in the folder holding the project file, which is made absolute first and so also needs
  // the working directory. The result is none when that directory can't be found.
  if (!project_path) {
    const std::filesystem::path here = std::filesystem::current_path(no_working_directory);
    if (no_working_directory) return std::nullopt;
    return here.string();
  }
  const std::filesystem::path whole = std::filesystem::absolute(*project_path, no_working_directory);
  if (no_working_directory) return std::nullopt;
  return whole.parent_path().string();
}

std::string typed_path_folder_line(const std::optional<Path>& project_path, std::string_view folder) {
  return fmt::format("Relative paths start in {}, {}.",
                     {project_path ? "the project's folder" : "the working directory", fmt::escape_controls(folder)});
}

std::optional<Path> home_folder() {
  // HOME is used only when it is absolute; otherwise the user database entry for the process's
  // real user id is used.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return Path(home);
  return database_home([](passwd* entry, char* buffer, std::size_t size, passwd** found) {
           return ::getpwuid_r(::getuid(), entry, buffer, size, found);
         }).home;
}

Result<Path> user_home(std::string_view name) {
  const std::string user(name);
  const DatabaseHome found = database_home([&](passwd* entry, char* buffer, std::size_t size, passwd** result) {
    return ::getpwnam_r(user.c_str(), entry, buffer, size, result);
  });
  if (found.home) return *found.home;
  const std::string shown = fmt::escape_controls(utf8::lossy(user));
  // The reason depends on what the lookup found: a read error, a user with no usable folder, or no
  // such user.
  const std::string why = found.error != 0 ? "the user database could not be read: " + os_error_text(found.error)
                          : found.known    ? "the user database names no folder for " + shown
                                           : "the user database knows no user " + shown;
  return Error::message(fmt::format("there is no home folder for ~{}: {}", {shown, why}));
}

Result<Path> typed_path_as_chosen(std::string_view typed, const std::optional<Path>& folder,
                                  const std::optional<Path>& home) {
  if (typed.starts_with('~')) {
    // "~/x" gives user "" and home + "x"; "~bob/x" gives bob's home + "x"; "~bob" alone gives
    // bob's home as is.
    const std::size_t slash = typed.find('/');
    const std::string_view user = typed.substr(1, slash == std::string_view::npos ? slash : slash - 1);
    auto base = tilde_folder(user, home);
    if (!base || slash == std::string_view::npos) return base;
    return join(std::move(*base), typed.substr(slash + 1));
  }
  // Absolute paths are taken as typed, and so is any path when there is no folder to resolve
  // against.
  if (typed.starts_with('/') || !folder) return Path(typed);
  return join(*folder, typed);
}

Result<TypedChoice> typed_choice(std::string_view typed, const std::optional<Path>& folder,
                                 const std::optional<Path>& home, const platform::DialogRequest& asked) {
  auto chosen = typed_path_as_chosen(typed, folder, home);
  if (!chosen) return std::move(chosen).error();
  std::error_code unseen;
  // A path names a folder by its spelling or by an existing directory on disk; a failed check
  // counts as no directory.
  const bool names_folder = spelled_as_folder(typed) || std::filesystem::is_directory(*chosen, unseen);
  switch (asked.mode) {
    case Mode::ChooseFolder: {
      const std::filesystem::path itself(folder_itself(*chosen));
      // Folder choice refuses only a path that exists as something else; a path that doesn't exist
      // yet is accepted.
      if (std::filesystem::exists(itself, unseen) && !std::filesystem::is_directory(itself, unseen))
        return Error::message("That names a file, not a folder: " + shown(*chosen));
      return TypedChoice{std::move(*chosen)};
    }
    case Mode::OpenFile:
      // Opening needs a path that is not a folder and that passes files::file_to_read.
      if (names_folder) return Error::message("That names a folder, not a file: " + shown(*chosen));
      if (Status file = files::file_to_read(*chosen); !file) return std::move(file).error();
      return TypedChoice{std::move(*chosen)};
    case Mode::SaveFile:
      break;
  }
  TypedChoice choice{std::move(*chosen)};
  // A save aimed at a folder gets the request's default name appended: typed "out/" with
  // "job.corv.json" gives "out/job.corv.json". With no default name the folder path is kept as it
  // is.
  if (names_folder && !asked.default_name.empty()) {
    choice.path = join(Path(folder_itself(choice.path)), asked.default_name);
    choice.in_folder = true;
  }
  // Only an existing non-folder counts as being replaced.
  choice.replaces =
      std::filesystem::exists(choice.path, unseen) && !std::filesystem::is_directory(choice.path, unseen);
  return choice;
}

std::string typed_choice_line(const Result<TypedChoice>& choice, bool folder_kind) {
  if (!choice) return choice.error().text();
  const std::string path = shown(choice->path);
  if (choice->in_folder) return "That names a folder, so the file is " + path;
  return (folder_kind ? "The folder: " : "The file: ") + path;
}

std::string replace_question(const std::vector<Path>& files) {
  // `files` must not be empty, since front() is read.
  const std::string first = shown(std::filesystem::path(files.front()).filename().string());
  const std::size_t others = files.size() - 1;
  if (others == 0) return first + " already exists. Do you want to replace it?";
  // For example, three files give "a.pdf and 2 other files already exist. Do you want to replace
  // them?".
  return fmt::format("{} and {} other {} already exist. Do you want to replace them?",
                     {first, std::uint64_t(others), others == 1 ? "file" : "files"});
}

std::string replaced_files_line(const std::vector<Path>& files) {
  return (files.size() == 1 ? "The file: " : "The first file: ") + shown(files.front());
}

std::vector<Path> existing_files(const std::vector<Path>& paths) {
  std::vector<Path> there;
  std::error_code unseen;
  for (const Path& path : paths) {
    if (std::filesystem::exists(path, unseen) && !std::filesystem::is_directory(path, unseen)) there.push_back(path);
  }
  return there;
}

std::vector<Path> replaced_by_save(const App& app, DialogKind kind, const TypedChoice& chosen) {
  // An ExportPdf save may write several files, so all of export_files' paths that already exist
  // are listed. OutputFile only records the path, so nothing is replaced. Other kinds use the
  // single chosen path.
  switch (kind) {
    case DialogKind::ExportPdf:
      return existing_files(app.export_files(chosen.path));
    case DialogKind::OutputFile:
      return {};
    default:
      return chosen.replaces ? std::vector<Path>{chosen.path} : std::vector<Path>{};
  }
}

namespace {

// The panel's question is the export's only while the export writes the
// one file chosen.
bool panel_asks(const App& app, DialogKind kind) {
  switch (kind) {
    case DialogKind::OutputFile:
      return false;
    case DialogKind::ExportPdf:
      // Counted with the proposed default name; more than one file means the panel's own replace
      // question couldn't cover them all.
      return app.export_files(default_file_name(app, kind)).size() <= 1;
    default:
      return true;
  }
}

}  // namespace

bool chooses_folder(DialogKind kind) { return shape_of(kind).mode == Mode::ChooseFolder; }

platform::DialogRequest dialog_request(const App& app, DialogKind kind) {
  Shape shape = shape_of(kind);
  const bool save = shape.mode == Mode::SaveFile;
  // The panel is asked to confirm replacing a file only for saves, and only when panel_asks
  // agrees.
  return {shape.mode, std::string(shape.filter), std::move(shape.extensions), default_file_name(app, kind),
          save && panel_asks(app, kind)};
}

Status first_page_opens(const Path& path) {
  // Checks the template the way it will be used: a readable file, a document that opens, and page
  // 0 embedding with default boxes and no rotation. Warnings are discarded.
  if (Status file = files::file_to_read(path); !file) return file;
  auto document = template_::open(path);
  if (!document) return std::move(document).error();
  Warnings ignored;
  auto embedded = template_::embed_page_with(*document, path, 0, PageBoxes{}, Rotation::R0, ignored);
  if (!embedded) return std::move(embedded).error();
  return {};
}

std::optional<platform::Receiver<std::optional<Path>>> start_native_dialog(platform::Host& host,
                                                                          const platform::DialogRequest& request) {
  // None when no panel could be started. The receiver later yields the chosen path or none, and
  // the host's waker is handed to the panel.
  auto started = platform::start_dialog(request, host.waker());
  if (!started) return std::nullopt;
  return std::move(*started);
}

}  // namespace app

void App::import_swatches(const Path& path) {
  // An I/O error shows its source, and any other error shows its text.
  const auto unread = [&](const Error& error) {
    const auto* io = std::get_if<Error::Io>(&error.kind);
    status = fmt::format("could not read {}: {}", {utf8::lossy(path), io ? io->source : error.text()});
  };
  if (Status file = files::file_to_read(path); !file) return unread(file.error());
  auto bytes = files::read_whole(path);
  if (!bytes) return unread(bytes.error());
  auto read = swatches::parse_ase(*bytes);
  if (!read) {
    status = fmt::format("could not read {}: {}", {utf8::lossy(path), read.error().text()});
    return;
  }
  std::uint64_t added = 0;
  for (auto& swatch : *read) {
    // Colours already in the library are skipped; they count in the read total but not in `added`.
    if (swatches::holds(swatches, swatch.color)) continue;
    swatches.push_back(std::move(swatch));
    ++added;
  }
  // The library is written even when nothing new was added.
  const auto saved = swatches::save_library(swatches);
  if (!saved) {
    status = saved.error().text();
    return;
  }
  status = swatches::with_notice(fmt::format("read {} swatch(es), {} new", {std::uint64_t(read->size()), added}), *saved);
}

void App::apply_dialog_result(platform::Host& host, DialogKind kind, std::size_t argument, const Path& path) {
  // `argument` indexes a block only for the font and image kinds; an index out of range ignores
  // their result.
  const bool names_block = argument < doc.project.blocks.size();
  // A file the project is to read from is one that is there: a path that
  // names nothing, a pipe or a device, taken, would be saved with the project
  // in place of the file that worked, and fail only once it is read.
  const auto no_file_at = [&] {
    Status file = files::file_to_read(path);
    if (!file) status = "error: " + file.error().text();
    return !file;
  };
  switch (kind) {
    case DialogKind::OpenProject: {
      auto opened = Doc::open(path);
      if (!opened) {
        status = "error: " + opened.error().text();
        return;
      }
      doc = std::move(*opened);
      // After doc is replaced, any text editing is dropped, fitting restarts, and the template and
      // data are reloaded from the new project.
      forget_text_editing();
      fit_countdown = {3, 3};
      display_unit = doc.project.display_unit;
      load_template();
      load_data();
      status = "opened " + utf8::lossy(path);
      return;
    }
    case DialogKind::SaveProjectAs: {
      // The pending action is taken out before saving, so a failed save also drops it.
      const auto resume = std::exchange(resume_after_save_as, std::nullopt);
      if (auto saved = save_doc_to(path); !saved) {
        status = "error: " + saved.error().text();
        return;
      }
      status = "saved " + utf8::lossy(path);
      if (resume == PendingAction::New) run_pending_action(host, PendingAction::New);
      // Close runs its pending action and then closes the host window.
      if (resume == PendingAction::Close) {
        run_pending_action(host, PendingAction::Close);
        host.close();
      }
      return;
    }
    case DialogKind::ExportPdf:
      return start_export(path);
    case DialogKind::TemplatePdf:
      // A file that cannot be opened changes nothing: the project keeps its
      // template (or none) and its instance size, and the reason is shown.
      if (auto opened = app::first_page_opens(path); !opened) {
        template_error = opened.error().text();
        status = "error: " + *template_error;
        return;
      }
      commit([&](Project& p) {
        // A new template starts at page 0 with the default source and boxes and no rotation, and
        // the instance size is reset.
        p.template_ = TemplateRef{path, 0, PageSource{}, PageBoxes{}, Rotation::R0};
        p.instance.reset();
      });
      load_template();
      fit_countdown = {3, 3};
      derived_revision.reset();
      return;
    case DialogKind::DataFile:
      // no_file_at has already set the status when it refuses.
      if (no_file_at()) return;
      commit([&](Project& p) { p.data.csv_path = path; });
      load_data();
      return;
    case DialogKind::FontFile:
      // A font is set only for an existing block and a readable file.
      if (!names_block || no_file_at()) return;
      commit([&](Project& p) { p.blocks[argument].font = FontRef{FontRef::File{path, 0}}; });
      derived_revision.reset();
      return;
    case DialogKind::ImageFolder:
      if (!names_block) return;
      commit([&](Project& p) {
        auto& image = p.blocks[argument].image;
        // A block without an image gets a new one, centred both ways, before its folder is set; an
        // existing image keeps its alignment.
        if (!image) {
          image = ImageRef{};
          image->align_h = HAlign::Center;
          image->align_v = VAlign::Middle;
        }
        image->folder = path;
      });
      derived_revision.reset();
      return;
    case DialogKind::OutputFile:
      // The output path isn't checked for existence, since it names a file to be written.
      commit([&](Project& p) { p.output.path = path; });
      derived_revision.reset();
      return;
    case DialogKind::ImportSwatches:
      return import_swatches(path);
    case DialogKind::ExportSwatches:
      // Writes the whole library, and the status reports either the write error or the number of
      // swatches written.
      if (auto written = swatches::write_ase(path, swatches); !written)
        status = fmt::format("could not write {}: {}", {utf8::lossy(path), written.error().text()});
      else
        status = fmt::format("wrote {} swatch(es) to {}", {std::uint64_t(swatches.size()), utf8::lossy(path)});
      return;
  }
}

}  // namespace corvane
