// The document being edited: the one project with its undo and redo history,
// the project file it came from, and the revisions that tell the editor when
// it changed and whether it holds unsaved changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane {

struct Doc {
  // Snapshots are whole projects: the limit bounds the history's memory.
  static constexpr std::size_t history_limit = 128;

  Project project;
  std::vector<Project> undo_stack;  // oldest first
  std::vector<Project> redo_stack;  // most recently undone last
  std::optional<Path> path;         // none until first saved
  std::uint64_t revision = 0;       // raised by every committed change, undo and redo
  std::uint64_t saved_revision = 0;
  bool checkpointed = false;  // a canvas drag holds its one snapshot

  // A new document around the starter project.
  static Doc starter();
  // Reads a project file; the document it gives has an empty history.
  static Result<Doc> open(const Path& path);
  // Writes the project file; on success only, the document is saved there.
  Status save_to(const Path& target);

  // Pushes a snapshot of the project to undo to, and forgets what was undone.
  void checkpoint();
  // An editor's change to the project as one undo step is bracketed by these:
  // a snapshot unless a canvas drag holds one, then the change, then a new
  // revision.
  void begin_change() {
    if (!checkpointed) checkpoint();
  }
  void end_change() { revision += 1; }
  void undo();
  void redo();

  bool modified() const { return revision != saved_revision; }
  void mark_saved() { saved_revision = revision; }
};

namespace app {

// The project a new document begins with: one address block on a letter sheet.
Project starter_project();

}  // namespace app

}  // namespace corvane
