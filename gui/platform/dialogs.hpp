// The system's file dialogs, shown by a separate program (zenity, else
// kdialog) so that the editor links no second toolkit. The dialog is awaited
// on a thread of its own; the GUI keeps drawing and polls for the answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"

namespace corvane::platform {

struct DialogRequest {
  enum class Mode { OpenFile, SaveFile, ChooseFolder };
  Mode mode = Mode::OpenFile;
  std::string filter_name;              // "PDF"; no filter when `extensions` is empty
  std::vector<std::string> extensions;  // without the dot: "pdf"
  std::string default_name;             // proposed file name of a save; may be empty
  // A save panel that can asks before it replaces the chosen file; one that
  // writes other files than the one chosen, or none, is asked about by the
  // caller instead.
  bool confirm_overwrite = false;
};

// The chosen path, or none when the user cancelled.
using DialogChoice = std::optional<Path>;

// The dialog programs tried, in order, each looked up through PATH.
enum class DialogProgram { Zenity, KDialog };

// The command line that asks `program` for `request`, program name first.
std::vector<std::string> dialog_command(DialogProgram program, const DialogRequest& request);

// Shows the dialog and returns at once. A thread of its own awaits the
// program, sends its choice and wakes the GUI. Fails when no display is set,
// or no dialog program can be started; the caller then asks for a typed path.
Result<Receiver<DialogChoice>> start_dialog(const DialogRequest& request, Waker waker);

// Asks every dialog program still showing to end: a dialog outliving the
// editor would answer nobody.
void end_dialogs();

}  // namespace corvane::platform
