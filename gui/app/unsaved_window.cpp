// "Unsaved changes": what to do with a modified project before New, Open or
// closing the window.
#include <imgui/imgui.h>

#include "gui/app/windows.hpp"
#include "gui/platform/item_log.hpp"

namespace corvane::app {

namespace {

bool button(const char* label) {
  const bool clicked = ImGui::Button(label);
  platform::note_item(label);
  return clicked;
}

void finish(App& app, platform::Host& host, PendingAction action) {
  app.run_pending_action(host, action);
  if (action == PendingAction::Close) host.close();
}

// The changes are given up only by what replaces them: a new document, an
// opened one, or the closed window. An Open whose dialog is cancelled keeps
// the document, still edited, so a later close still asks.
void discard(App& app, platform::Host& host, PendingAction action) {
  if (action == PendingAction::Open && (app.dialog || app.typed_path)) {
    app.status = dialog_busy_status;
    return;
  }
  app.prompt.reset();
  finish(app, host, action);
}

}  // namespace

void unsaved_window(App& app, platform::Host& host, PendingAction action) {
  ImGui::TextUnformatted("This project has unsaved changes.");
  unsaved_buttons(app, host, action);
}

void unsaved_buttons(App& app, platform::Host& host, PendingAction action) {
  if (button("Save")) {
    switch (app.save(host)) {
      case SaveOutcome::Written:
        app.prompt.reset();
        finish(app, host, action);
        break;
      case SaveOutcome::WaitingForSaveAs:
        app.prompt.reset();
        app.resume_after_save_as = action;
        break;
      case SaveOutcome::Failed:
        app.prompt.reset();
        break;
      case SaveOutcome::DialogBusy:  // the prompt stays; the status says why
        break;
    }
  }
  ImGui::SameLine();
  if (button("Discard")) discard(app, host, action);
  ImGui::SameLine();
  if (button("Cancel")) app.prompt.reset();
}

}  // namespace corvane::app
