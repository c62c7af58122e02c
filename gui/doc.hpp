// The document being edited: the one project with its undo and redo history,
// the project file it came from, and the revisions that tell the editor when
// it changed and whether it holds unsaved changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane {

// The typing that the next keystroke may join: the field typed into, when
// its last edit was made, and the revision that edit gave the document.
struct TypingRun {
  std::string field;
  std::chrono::duration<double> at{};
  std::uint64_t revision = 0;
};

struct Doc {
  // Snapshots are whole projects, so the history is bounded both in steps and
  // in estimated bytes. 256 MB holds all 128 steps of any project up to 2 MB
  // in memory (some 4,000 blocks, far past a real card's tens), yet holds the
  // history of a 55,000-block project (25 MB a copy) to ten steps instead of
  // 3 GB. Past the budget the steps farthest from the project go first; the
  // one next to it on either side always stays, so the last change can always
  // be undone and the last undo redone.
  static constexpr std::size_t history_limit = 128;
  static constexpr std::size_t default_history_budget = std::size_t(256) << 20;
  // Typing pauses longer than this begin a new undo step.
  static constexpr std::chrono::duration<double> typing_pause{1.0};

  Project project;
  std::vector<Project> undo_stack;  // oldest first
  std::vector<Project> redo_stack;  // most recently undone last
  // Each snapshot's estimated size (doc::estimated_bytes), in the stacks' order.
  std::vector<std::size_t> undo_sizes;
  std::vector<std::size_t> redo_sizes;
  std::size_t history_budget = default_history_budget;  // in bytes; set otherwise only by tests and benches
  std::optional<Path> path;         // none until first saved
  std::optional<files::FileId> file;  // the file at `path` the project was read from or saved to
  std::uint64_t revision = 0;       // raised by every committed change, undo and redo
  std::uint64_t saved_revision = 0;
  bool checkpointed = false;  // a canvas drag holds its one snapshot
  std::optional<TypingRun> typing;

  // A new document around the starter project.
  static Doc starter();
  // Reads a project file; the document it gives has an empty history.
  static Result<Doc> open(const Path& path);
  // Writes the project file; on success only, the document is saved there,
  // and the project and every snapshot of its history name their files as
  // opening that file names them. A path that changes is a new revision, not
  // an undo step: views made for the old files are made again. `pictures`,
  // the pictures the loaded records show, are never written over either.
  Status save_to(const Path& target, std::span<const Path> pictures = {});

  // Pushes a snapshot of the project to undo to, and forgets what was undone.
  void checkpoint();
  // An editor's change to the project as one undo step is bracketed by these:
  // a snapshot unless a canvas drag holds one, then the change, then a new
  // revision.
  void begin_change() {
    if (!checkpointed) checkpoint();
  }
  void end_change() { revision += 1; }
  // A keystroke's change of the text of `field` at the time `now`, followed
  // by the change and end_change: it joins the undo step of the typing before
  // it when that typing was the document's last change, went into the same
  // field and was made less than a typing pause ago; otherwise it begins one.
  // Without this a paragraph typed in place would push every earlier step
  // out of the history.
  void begin_typing(std::string_view field, std::chrono::duration<double> now);
  // The caret moved without typing: the next keystroke begins a new step.
  void end_typing() { typing.reset(); }
  void undo();
  void redo();

  // What the undo and redo snapshots hold together, estimated.
  std::size_t history_bytes() const;

  bool modified() const { return revision != saved_revision; }
  void mark_saved() { saved_revision = revision; }
};

namespace doc {

// What a copy of the project holds in memory, in bytes, estimated cheaply
// from its lists' lengths and its strings' capacities; the allocator's own
// overhead is left out.
std::size_t estimated_bytes(const Project& project);

}  // namespace doc

namespace app {

// The project a new document begins with: one address block on a letter sheet.
Project starter_project();

}  // namespace app

}  // namespace corvane
