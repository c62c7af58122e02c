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

}  // namespace

void unsaved_window(App& app, platform::Host& host, PendingAction action) {
  ImGui::TextUnformatted("This project has unsaved changes.");
  unsaved_buttons(app, host, action);
}

void unsaved_buttons(App& app, platform::Host& host, PendingAction action) {
  if (button("Save")) {
    app.prompt.reset();
    switch (app.save(host)) {
      case SaveOutcome::Written:
        finish(app, host, action);
        break;
      case SaveOutcome::WaitingForSaveAs:
        app.resume_after_save_as = action;
        break;
      case SaveOutcome::Failed:
        break;
    }
  }
  ImGui::SameLine();
  if (button("Discard")) {
    app.prompt.reset();
    app.doc.mark_saved();
    finish(app, host, action);
  }
  ImGui::SameLine();
  if (button("Cancel")) app.prompt.reset();
}

}  // namespace corvane::app
